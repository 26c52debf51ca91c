/*
 * Exercises the XML reader Documento through its public lookups: loading text, walking the
 * top-level nodes, finding descendants by name without regard to case, and reading an element's
 * own text and its attributes. The tests also check the messages a failed load gives. Every load
 * goes through Carregar, which wraps the test's byte string with texto::Ansi before
 * Documento::Carregar sees it, and then reads the result through No handles. A reload or a failed
 * load empties the document, and handles taken from it before then read empty. The hostile tests
 * push the limits in limites (nesting depth, attributes per element, total size). They also check
 * that DOCTYPE entities stay unexpanded and that truncated or mutated text either loads or fails
 * with a Falha.
 */
#include "xml/documento.h"

#include <gtest/gtest.h>

#include "base/falha.h"
#include "base/limites.h"
#include "comum/arquivos.h"

using namespace corvexa;
using namespace corvexa::xml;
using namespace std::string_literals;

namespace {

// The tests' texts are ASCII, or code-page bytes written as such.
void Carregar(Documento& doc, std::string texto) { doc.Carregar(texto::Ansi(std::move(texto))); }

// The message of the failure of a load, or "" when the text loads.
std::string FalhaDe(Documento& doc, std::string texto) {
    // Only Falha is caught, and any other exception escapes and fails the test, so each expected
    // message also shows that the reader reports its errors as Falha.
    try {
        Carregar(doc, std::move(texto));
    } catch (const Falha& f) {
        return f.what();
    }
    return "";
}

// Skips the declaration, comments, doctype and instructions and returns the first top-level
// element, or an empty handle when there is none, as after a failed load.
No Raiz(const Documento& doc) {
    for (No n : doc.NosTopo())
        if (n.Tipo() == TipoNo::Elemento) return n;
    return {};
}

// Reserves the whole size once and then appends n copies; it builds the deep and huge inputs of
// the hostile tests.
std::string Repetir(std::string_view s, size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) r.append(s);
    return r;
}

}  // namespace

TEST(Documento, NosDeTopoEmOrdemComVariosElementos) {
    Documento doc;
    // A fresh document has no nodes and no root.
    EXPECT_TRUE(doc.NosTopo().empty());
    EXPECT_FALSE(doc.TemElementoRaiz());

    // The DOCTYPE hides "]>" both inside an entity literal and inside a comment, so its real end
    // is found only by tracking quotes and comments; the loose text between the two top-level
    // elements leaves no node.
    Carregar(doc,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- antes -->\n"
        "<!DOCTYPE NFe [ <!ENTITY e \"a]>b\"> <!-- ]> --> ]>\n"
        "<?estilo href='x'?>\n"
        "<NFe/> texto solto <nfe:NFe xmlns:nfe=\"u\"><a/></nfe:NFe>\n"
        "<!-- depois -->");
    const std::vector<No> topo = doc.NosTopo();
    // Declarations, comments and the doctype have empty names, an instruction is named by its
    // target, and an element keeps its prefix.
    const std::vector<std::pair<TipoNo, std::string_view>> esperado = {
        {TipoNo::Declaracao, ""}, {TipoNo::Comentario, ""}, {TipoNo::TipoDocumento, ""},
        {TipoNo::Instrucao, "estilo"}, {TipoNo::Elemento, "NFe"}, {TipoNo::Elemento, "nfe:NFe"},
        {TipoNo::Comentario, ""}};
    // ASSERT rather than EXPECT, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(topo.size(), esperado.size());
    for (size_t i = 0; i < topo.size(); ++i) {
        EXPECT_EQ(topo[i].Tipo(), esperado[i].first) << i;
        EXPECT_EQ(topo[i].Nome(), esperado[i].second) << i;
    }
    // Several top-level elements load without complaint; TemElementoRaiz only asks whether at
    // least one exists.
    EXPECT_TRUE(doc.TemElementoRaiz());
    // The second NF-e is its own subtree: the first one has no descendants.
    EXPECT_FALSE(doc.PrimeiroDescendente(topo[4], "a"));
    EXPECT_TRUE(doc.PrimeiroDescendente(topo[5], "a"));
}

TEST(Documento, DescendentesEmOrdemDeDocumento) {
    Documento doc;
    // The id attributes number the candidates: 1, 2, 3 and 5 are named a or A, 4 is x:a, 6 has a
    // longer name, and 7 lies under s, a second top-level element outside r.
    Carregar(doc,
        "<r><a id='1'><b><a id='2'/></b><A id='3'/></a><x:a id='4'/><c><a id='5'>"
        "<A\xC7\xC3O id='6'/></a></c></r><s><a id='7'/></s>");
    const No r = Raiz(doc);
    // Joins the id of each node, so the order of the returned vector reads as a string of digits.
    auto ids = [&](const std::vector<No>& nos) {
        std::string s;
        for (No n : nos) s += doc.Atributo(n, "id");
        return s;
    };
    // Case ignored, prefix kept, and matched subtrees are entered; the search
    // never leaves the start element.
    EXPECT_EQ(ids(doc.TodosDescendentes(r, "a")), "1235");
    // The search name is compared with the full prefixed name, so "X:A" finds only x:a.
    EXPECT_EQ(ids(doc.TodosDescendentes(r, "X:A")), "4");
    EXPECT_EQ(ids(doc.TodosDescendentes(r, "nada")), "");

    // The lookup ignores case, but Nome returns the element's name as written.
    const No a1 = doc.PrimeiroDescendente(r, "A");
    EXPECT_EQ(doc.Atributo(a1, "id"), "1");
    EXPECT_EQ(a1.Nome(), "a");
    EXPECT_EQ(doc.Atributo(doc.PrimeiroDescendente(a1, "a"), "id"), "2");  // the start is no match
    EXPECT_EQ(doc.Atributo(doc.PrimeiroDescendente(r, "a\xe7\xe3o"), "id"), "6");  // ação ~ AÇÃO
    // The start element is never its own descendant, not even for the root.
    EXPECT_FALSE(doc.PrimeiroDescendente(r, "r"));
    // b has no descendant named c, and the search does not go on to b's siblings.
    EXPECT_FALSE(doc.PrimeiroDescendente(doc.PrimeiroDescendente(r, "b"), "c"));
    // An empty name matches nothing.
    EXPECT_FALSE(doc.PrimeiroDescendente(r, ""));

    // An empty handle finds nothing and reads empty.
    EXPECT_FALSE(doc.PrimeiroDescendente(No{}, "a"));
    EXPECT_TRUE(doc.TodosDescendentes(No{}, "a").empty());
    EXPECT_EQ(doc.TextoProprio(No{}), "");
    EXPECT_EQ(doc.Atributo(No{}, "id"), "");
    EXPECT_EQ(No{}.Nome(), "");

    // A handle of another document is no handle of this one.
    Documento outro;
    Carregar(outro, "<r><a/></r>");
    // a1 came from doc, so outro finds nothing under it, even though outro also has an a under its
    // root.
    EXPECT_FALSE(outro.PrimeiroDescendente(a1, "a"));
}

TEST(Documento, TextoProprio) {
    // Whitespace is kept as written, CRLF included, unless the whole text is whitespace, which
    // reads empty; CDATA is copied without decoding, and &amp;amp; is decoded only once to &amp;.
    const struct {
        std::string xml, esperado;
    } casos[] = {
        {"<v>  A &amp; B  </v>", "  A & B  "},
        {"<v>\r\n linha\r\n</v>", "\r\n linha\r\n"},
        // CDATA, comments and processing instructions: the text goes on across
        // them, CDATA as written, up to the next element.
        {"<v><![CDATA[Acme & Filhos]]></v>", "Acme & Filhos"},
        {"<v><![CDATA[&amp;<b>]]]]></v>", "&amp;<b>]]"},
        {"<v> <![CDATA[1234]]> </v>", " 1234 "},
        {"<v>A&amp;<![CDATA[&lt;]]>&lt;<!-- c -->B<?pi x?>C</v>", "A&&lt;<BC"},
        {"<v><![CDATA[]]></v>", ""},
        {"<v> <!-- c --> \n</v>", ""},
        {"<v></v>", ""},
        {"<v/>", ""},
        {"<v> \r\n\t </v>", ""},
        {"<v>antes<f>filho</f>depois</v>", "antes"},
        {"<v><!-- c -->depois</v>", "depois"},
        {"<v>antes<!-- c -->depois</v>", "antesdepois"},
        {"<v>antes<?pi x?>depois</v>", "antesdepois"},
        {"<v>antes<![CDATA[x]]>depois<f>filho</f>fim</v>", "antesxdepois"},
        {"<v>&lt;&gt;&apos;&quot;&amp;amp;</v>", "<>'\"&amp;"},
        {"<v>&#65;&#x42;&#233;&#8364;&#x20ac;&#0000067;</v>", "AB\xE9\x80\x80" "C"},
        // What the code page lacks, or what is no reference, stays as written.
        {"<v>&#x4E2D;&#0;&#;&#x;&#65&#X43;&#99999999999999999999;&#xD800;</v>",
         "&#x4E2D;&#0;&#;&#x;&#65&#X43;&#99999999999999999999;&#xD800;"},
        {"<v>a & b &nbsp; &AMP; &amp &lol9; &</v>", "a & b &nbsp; &AMP; &amp &lol9; &"},
        {"<v>S\xE9rie \x80 > ]]> x</v>", "S\xE9rie \x80 > ]]> x"},
        {"<v>a\0b</v>"s, "a\0b"s},
    };
    // Only the five lowercase named entities with a semicolon are decoded; &#8364; and &#x20ac;
    // are the same number (0x20AC = 8364) and give the same byte, and leading zeros as in
    // &#0000067; are accepted.
    for (const auto& c : casos) {
        Documento doc;
        Carregar(doc, c.xml);
        // Each case gets a fresh document, and v is its root.
        EXPECT_EQ(doc.TextoProprio(Raiz(doc)), c.esperado) << c.xml;
    }
}

TEST(Documento, Atributos) {
    Documento doc;
    // Values take either quote, allow spaces around '=', and may hold '>' or the other quote; the
    // names dup and DUP collide when case is ignored.
    Carregar(doc,
        "<e Id=\"NFe123\" versao='4.00' a=\"x &amp; &lt;y&gt; &#233; &z;\" b = \"1\"\n"
        "   dup=\"primeiro\" DUP=\"segundo\" vazio=\"\" gt=\"a>b\" sq=\"it's\">texto</e>");
    const No e = Raiz(doc);
    const std::pair<std::string_view, std::string_view> casos[] = {
        {"id", "NFe123"}, {"VERSAO", "4.00"}, {"a", "x & <y> \xE9 &z;"}, {"b", "1"},
        {"Dup", "primeiro"}, {"vazio", ""}, {"gt", "a>b"}, {"sq", "it's"}, {"ausente", ""}};
    // Names match without regard to case, and of dup and DUP the first wins; a missing attribute
    // reads empty, the same as an empty one.
    for (const auto& [nome, valor] : casos) EXPECT_EQ(doc.Atributo(e, nome), valor) << nome;
    EXPECT_EQ(doc.TextoProprio(e), "texto");
}

TEST(Documento, MarcasDeFimIgnoramCaixa) {
    // End tags are compared without regard to case, code-page letters included, and may carry
    // whitespace before '>'.
    for (const std::string xml : {"<NFe></nfe>", "<A\xC7\xC3O></a\xE7\xE3o>", "<a></a >",
                                  "<a\n  b = 'x'\n></A>", "<a><b></B></A>"}) {
        Documento doc;
        EXPECT_EQ(FalhaDe(doc, xml), "") << xml;
        EXPECT_TRUE(doc.TemElementoRaiz()) << xml;
    }
}

TEST(Documento, FalhasDizemOQueEOnde) {
    const struct {
        std::string xml, mensagem;
    } casos[] = {
        {"<r>\n<a>\n   x  </b></a></r>", "linha 3, coluna 7: a marca </b> não fecha <a>"},
        {"<a><b></a>", "linha 1, coluna 7: a marca </a> não fecha <b>"},
        {"<a\xE7\xE3o></acao>", "linha 1, coluna 7: a marca </acao> não fecha <ação>"},
        {"<a>\n</a>\n</a>", "linha 3, coluna 1: a marca </a> não fecha nenhum elemento"},
        {"<a>\n  <b></b>", "linha 1, coluna 1: a marca <a> não foi fechada"},
        {"<a><b>x", "linha 1, coluna 4: a marca <b> não foi fechada"},
        {"", "linha 1, coluna 1: o texto não contém nenhum elemento"},
        {"texto", "linha 1, coluna 6: o texto não contém nenhum elemento"},
        {"<?xml version=\"1.0\"?>\n<!-- só -->", "linha 2, coluna 13: o texto não contém nenhum elemento"},
        {"<a><!-- x</a>", "linha 1, coluna 4: comentário não terminado"},
        {"<a><![CDATA[x</a>", "linha 1, coluna 4: seção CDATA não terminada"},
        {"<?xml version='1.0'", "linha 1, coluna 1: instrução de processamento não terminada"},
        {"<!DOCTYPE a [ <!ENTITY x \"]>\"> <a/>", "linha 1, coluna 1: declaração de tipo de documento não terminada"},
        {"<a><!DOCTYPE a></a>", "linha 1, coluna 4: declaração de tipo de documento dentro de um elemento"},
        {"<a><!ELEMENT a></a>", "linha 1, coluna 4: marcação desconhecida depois de \"<!\""},
        {"<a b=1/>", "linha 1, coluna 6: o valor do atributo \"b\" não está entre aspas"},
        {"<a b/>", "linha 1, coluna 5: falta \"=\" depois do atributo \"b\""},
        {"<a b=\"1/>", "linha 1, coluna 1: a marca <a> não foi terminada"},
        {"<a b='1' <c/>", "linha 1, coluna 10: caractere inesperado '<' na marca <a>"},
        {"<a\0/>"s, "linha 1, coluna 3: caractere inesperado de código 0 na marca <a>"},
        {"<a b=\"x\0\"/>"s, "linha 1, coluna 8: caractere inesperado de código 0 no atributo \"b\""},
        {"<a>1 < 2</a>", "linha 1, coluna 7: caractere inesperado ' ' depois de \"<\""},
        {"<a></ a>", "linha 1, coluna 6: caractere inesperado ' ' depois de \"</\""},
        {"<a></a b>", "linha 1, coluna 8: caractere inesperado 'b' na marca </a>"},
        {"<a/><", "linha 1, coluna 5: marcação não terminada"},
        {"<a/><!-", "linha 1, coluna 5: marcação não terminada"},
    };
    // One document is reused, and each case first loads "<ok/>" so the failure has an earlier good
    // load to undo.
    Documento doc;
    for (const auto& c : casos) {
        Carregar(doc, "<ok/>");
        const No velho = Raiz(doc);
        EXPECT_EQ(FalhaDe(doc, c.xml), "XML inválido na " + c.mensagem) << c.xml;
        // A failed load leaves the document empty, and old handles read empty.
        EXPECT_TRUE(doc.NosTopo().empty());
        EXPECT_FALSE(doc.TemElementoRaiz());
        EXPECT_EQ(velho.Nome(), "");
    }
}

TEST(Documento, NotasReais) {
    // Each pair is a sample file read by teste::LerAmostra and the count of det elements expected
    // in it.
    const std::pair<const char*, size_t> amostras[] = {
        {"br_danfe-v200-nfeproc-15itens.xml", 15}, {"sped-da-v400-nfeproc-41itens.xml", 41},
        {"bfr-v400-paisagem-29itens.xml", 29}, {"br_danfe-v200-simples-nacional.xml", 3}};
    for (const auto& [arquivo, itens] : amostras) {
        const std::string xml = teste::LerAmostra(arquivo);
        ASSERT_FALSE(xml.empty()) << arquivo;
        Documento doc;
        Carregar(doc, xml);
        const No raiz = Raiz(doc);
        // "INFNFE" and "id" find their targets only because the lookups ignore case.
        const No inf = doc.PrimeiroDescendente(raiz, "INFNFE");
        const std::string id = doc.Atributo(inf, "id");
        // 47 bytes: the "NFe" prefix plus 44 more.
        EXPECT_EQ(id.size(), 47u) << arquivo;
        EXPECT_EQ(id.substr(0, 3), "NFe") << arquivo;
        // The first CNPJ of an NF-e is the emitter's.
        const No cnpj = doc.PrimeiroDescendente(raiz, "CNPJ");
        EXPECT_EQ(cnpj.Nome(), "CNPJ");
        // The same text as the CNPJ under emit shows that the first CNPJ in document order is that
        // one.
        EXPECT_EQ(doc.TextoProprio(cnpj),
                  doc.TextoProprio(doc.PrimeiroDescendente(doc.PrimeiroDescendente(raiz, "emit"), "CNPJ")));
        EXPECT_EQ(doc.TextoProprio(cnpj).size(), 14u) << arquivo;
        EXPECT_EQ(doc.TodosDescendentes(raiz, "det").size(), itens) << arquivo;
    }
}

TEST(DocumentoHostil, AninhamentoProfundo) {
    // As deep as the reader goes; one level more is refused.
    constexpr size_t kNiveis = limites::kProfundidadeXml;
    // Each "<a>" is 3 bytes, so the opening tags fill columns 1 to 3*kNiveis, and whatever follows
    // them starts at column 3*kNiveis+1.
    const std::string abre = Repetir("<a>", kNiveis), fecha = Repetir("</a>", kNiveis);
    Documento doc;
    Carregar(doc, abre + "fundo" + fecha);
    const std::vector<No> todos = doc.TodosDescendentes(Raiz(doc), "a");
    // kNiveis - 1, because the root does not count as its own descendant.
    ASSERT_EQ(todos.size(), kNiveis - 1);
    EXPECT_EQ(doc.TextoProprio(todos.back()), "fundo");
    // An element's text stops at its first child, so only the innermost a reads "fundo".
    EXPECT_EQ(doc.TextoProprio(Raiz(doc)), "");

    // With one end tag short, the element left open is the outermost, at column 1.
    EXPECT_EQ(FalhaDe(doc, abre + fecha.substr(4)), "XML inválido na linha 1, coluna 1: a marca <a> não foi fechada");
    EXPECT_EQ(FalhaDe(doc, abre + "</b>" + fecha),
              "XML inválido na linha 1, coluna " + std::to_string(3 * kNiveis + 1) + ": a marca </b> não fecha <a>");
    // The extra start tag is refused where it begins, before any end tag is read.
    EXPECT_EQ(FalhaDe(doc, abre + "<a>" + fecha + "</a>"),
              "XML inválido na linha 1, coluna " + std::to_string(3 * kNiveis + 1) + ": mais de 1000 elementos aninhados");
}

TEST(DocumentoHostil, TextosEnormes) {
    // 60 MB of references that never expand: the reading must stay linear.
    const std::string corpo = Repetir("&#9999&", 30'000'000 / 7);
    Documento doc;
    Carregar(doc, "<v a='" + corpo + "'>" + corpo + "</v>");
    EXPECT_EQ(doc.TextoProprio(Raiz(doc)), corpo);
    EXPECT_EQ(doc.Atributo(Raiz(doc), "a"), corpo);

    std::string xml = "<v";
    // kAtributosPorElemento - 1 attributes named a0, a1 and so on; the repeated a0 added below
    // brings the count to exactly the limit, which still loads.
    for (size_t i = 0; i + 1 < limites::kAtributosPorElemento; ++i)
        xml += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    Carregar(doc, xml + " a0='de novo'/>");
    EXPECT_EQ(doc.Atributo(Raiz(doc), "A254"), "254");
    // The first a0 wins, but the repeat still counts toward the limit.
    EXPECT_EQ(doc.Atributo(Raiz(doc), "a0"), "0");
    const std::string excesso = xml + " a0='de novo' z='1'/>";
    // The column, excesso.size() - 6, falls on the z of the trailing " z='1'/>", the attribute one
    // past the limit.
    EXPECT_EQ(FalhaDe(doc, excesso), "XML inválido na linha 1, coluna " + std::to_string(excesso.size() - 6) +
                                         ": a marca <v> tem mais de 256 atributos");

    // Past the size limit: refused before any parsing.
    EXPECT_EQ(FalhaDe(doc, "<v>" + std::string(limites::kTamanhoXml, 'x') + "</v>"),
              "O texto do XML excede o limite de 64 MiB.");
}

TEST(DocumentoHostil, EntidadesDeDoctypeNuncaSeExpandem) {
    Documento doc;
    // lol3 would stand for a hundred copies of lol (10 × 10) if entities were expanded; the reader
    // keeps the reference exactly as written.
    Carregar(doc,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
        " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n]>\n"
        "<lolz a='&lol3;'>&lol3;</lolz>");
    EXPECT_EQ(doc.TextoProprio(Raiz(doc)), "&lol3;");
    EXPECT_EQ(doc.Atributo(Raiz(doc), "a"), "&lol3;");
}

TEST(DocumentoHostil, TextoCortadoEmCadaPosicao) {
    // The root closes only at the very end, so every shorter cut must fail.
    const std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><!-- c --><r a=\"1 &amp; 2\" b='x'>"
        " t&#233;xto <f/><![CDATA[<no>]]><?pi y?><g h = \"v\">&lt;</g></R>";
    Documento doc;
    ASSERT_EQ(FalhaDe(doc, xml), "");
    for (size_t n = 0; n < xml.size(); ++n)
        EXPECT_EQ(FalhaDe(doc, xml.substr(0, n)).rfind("XML inválido na linha 1, coluna ", 0), 0u) << n;
}

TEST(DocumentoHostil, BytesTrocadosAoAcaso) {
    // Mutations of a small document: each one loads or fails cleanly, and a
    // loaded one answers every lookup.
    const std::string base = "<?xml version='1.0'?><r a=\"1\"><b>x &amp; y</b><!-- c --><c d='&#65;'/></r>";
    // The replacement bytes are mostly markup delimiters, plus a NUL, a space and two letters.
    const std::string trocas = "<>/&;#\"'=!?-[] \0ax"s;
    uint32_t semente = 12345;
    // A linear congruential generator with a fixed seed gives the same 5000 mutations on every
    // run; the draw uses the upper 16 bits of the state.
    auto sorteio = [&](uint32_t n) {
        semente = semente * 1103515245u + 12345u;
        return (semente >> 16) % n;
    };
    Documento doc;
    for (int i = 0; i < 5000; ++i) {
        std::string xml = base;
        // One to four bytes are overwritten, and the positions may repeat.
        for (int k = 0, n = 1 + sorteio(4); k < n; ++k)
            xml[sorteio(static_cast<uint32_t>(xml.size()))] = trocas[sorteio(static_cast<uint32_t>(trocas.size()))];
        // A failed load only has to be a Falha; the documents that load are then walked.
        if (!FalhaDe(doc, xml).empty()) continue;
        for (No n : doc.NosTopo())
            for (No d : doc.TodosDescendentes(n, "b")) {
                // The results are discarded; these calls only have to run to the end on a mutated
                // tree.
                doc.TextoProprio(d);
                doc.Atributo(d, "d");
            }
    }
}
