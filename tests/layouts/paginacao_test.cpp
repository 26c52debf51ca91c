// The DANFE's page logic on invoices built in the test: the instalment list
// growing the header, rows per page, where the closing blocks go, numbering
// per invoice and long additional data.
#include <gtest/gtest.h>

#include <string>

#include "base/texto.h"
#include "data/tabelas_danfe.h"
#include "layouts/danfe.h"
#include "nfe/leitor.h"
#include "report/motor.h"

using namespace corvexa;
using namespace corvexa::report;

namespace {

// The page margin, added to every expected position below, which are measured from the paper's
// top-left edge.
constexpr Mm kMargem = 6350;

// Searches depth first: an element matches on its field only when it is neither a region nor a
// sub-report, but both kinds are still searched through their children, and a sub-report's title,
// column header, detail and summary bands are searched in that order; the first match wins and
// nullptr means no match at any depth.
const Elemento* PorCampo(const std::vector<Elemento>& els, std::string_view campo) {
    for (const auto& e : els) {
        if (e.tipo != TipoElemento::Regiao && e.tipo != TipoElemento::SubRelatorio && e.campo == campo) return &e;
        if (auto* f = PorCampo(e.filhos, campo)) return f;
        if (e.sub)
            for (const Banda* b : {&e.sub->titulo, &e.sub->cabecalhoColuna, &e.sub->detalhe, &e.sub->sumario})
                if (auto* f = PorCampo(b->elementos, campo)) return f;
    }
    return nullptr;
}

// The name of the element that shows a field (the id of its items).
std::string Id(const Relatorio& r, std::string_view campo) {
    // Searches the group header, then the detail, then the page footer; a field shown in more than
    // one band resolves to the first.
    for (const Banda* b : {&r.cabecalhoGrupo, &r.detalhe, &r.rodapePagina})
        if (auto* e = PorCampo(b->elementos, campo)) return e->nome;
    // A non-fatal failure, so the test goes on with an empty id that matches no page item and the
    // count checks that follow report the gap.
    ADD_FAILURE() << "no element shows " << campo;
    return {};
}

// Items of one variant kind whose id equals the element name, kept in page order; the tests that
// index the result rely on that order.
template <class T>
std::vector<const T*> Itens(const Pagina& p, const std::string& id) {
    std::vector<const T*> r;
    for (const auto& i : p.itens)
        if (auto* t = std::get_if<T>(&i); t && t->id == id) r.push_back(t);
    return r;
}

// Each test starts from empty tables, default flags and freshly built layouts, so cases inside one
// test must empty the tables themselves.
struct Paginacao : ::testing::Test {
    data::TabelasDanfe t;
    layouts::FlagsDanfe flags;
    std::unique_ptr<layouts::LayoutsDanfe> l = layouts::CriarLayouts();

    // Adds one invoice keyed by nnf, with itens item rows and duplicatas instalments under the
    // same key; for example Nota("1", 2, 1) gives item codes "1.1" and "1.2" with totals 0 and 1,
    // and one instalment "1" worth 1000.
    void Nota(const std::string& nnf, int itens, int duplicatas = 0, const std::string& obs = {},
              const std::string& descricao = "Produto") {
        t.cdsNFE.Adicionar();
        t.cdsNFE.DefinirTexto(data::CampoNFE::nNF, nnf);
        t.cdsNFE.DefinirDecimal(data::CampoNFE::ValorTotNota, Decimal::DeInteiro(100));
        t.cdsNFE.DefinirTexto(data::CampoNFE::ObsContribuinte, obs);
        t.cdsNFE.Gravar();
        for (int i = 0; i < itens; ++i) {
            t.cdsNFE_Itens.Adicionar();
            t.cdsNFE_Itens.DefinirTexto(data::CampoItem::nNF, nnf);
            t.cdsNFE_Itens.DefinirTexto(data::CampoItem::ItemCodigo, nnf + "." + std::to_string(i + 1));
            t.cdsNFE_Itens.DefinirTexto(data::CampoItem::ItemDescricao, descricao);
            t.cdsNFE_Itens.DefinirDecimal(data::CampoItem::ItemVTotal, Decimal::DeInteiro(i));
            t.cdsNFE_Itens.Gravar();
        }
        for (int i = 0; i < duplicatas; ++i) {
            t.cdsCobranca.Adicionar();
            t.cdsCobranca.DefinirTexto(data::CampoCobranca::nNF, nnf);
            t.cdsCobranca.DefinirTexto(data::CampoCobranca::NumDuplicata, std::to_string(i + 1));
            t.cdsCobranca.DefinirData(data::CampoCobranca::DtVencimento, Data{2009, 4, 17});
            t.cdsCobranca.DefinirDecimal(data::CampoCobranca::ValorDuplicata, Decimal::DeInteiro(1000 + i));
            t.cdsCobranca.Gravar();
        }
    }

    // Pins the time of day to zero and takes the signals from the fixture's flags as they stand
    // when called, so a test that changes flags must do so before Rodar.
    Documento Rodar(Relatorio& r) {
        OpcoesMotor o;
        o.segundosDoDia = 0;
        o.sinais = layouts::Sinais(flags);
        return Gerar(r, t.Pipelines(), fontes::Metricas::Padrao(), o);
    }

    // (page number, page count) of every page.
    static std::vector<std::pair<int, int>> Numeracao(const Documento& d) {
        std::vector<std::pair<int, int>> r;
        for (const auto& p : d.paginas) r.push_back({p.numero, p.total});
        return r;
    }
};

// The expected growth is a base of 2911 (portrait) or 2117 (landscape) plus 3175 for each
// instalment row after the first: 7 instalments take 2 rows (2911 + 3175 = 6086), and 40 take 7
// rows (2911 + 6 × 3175 = 21961).
TEST_F(Paginacao, DuplicatasEmSeisColunasEmpurramARegion6) {
    struct Caso {
        int duplicatas;
        Mm retrato, paisagem;  // how far Region6 moves down
    };
    const Caso casos[] = {{1, 2911, 2117}, {7, 6086, 5292}, {13, 9261, 8467}, {40, 21961, 21167}};
    // Left offsets of the six instalment columns; each number is printed 265 inside its column.
    const Mm colunas[] = {2000, 34000, 65000, 96000, 127000, 158000};
    for (const auto& c : casos) {
        for (Relatorio* r : {&l->RelDanfe, &l->RelDanfePais}) {
            SCOPED_TRACE(r->nome + " com " + std::to_string(c.duplicatas) + " duplicatas");
            const bool retrato = r == &l->RelDanfe;
            // Emptied on every pass so that only this pass's invoice is laid out.
            t.cdsNFE.Esvaziar();
            t.cdsNFE_Itens.Esvaziar();
            t.cdsCobranca.Esvaziar();
            Nota("1", 1, c.duplicatas);
            // (In landscape, 40 instalments leave too little room for the
            // closing blocks, which then go to a second page.)
            const Documento d = Rodar(*r);
            // At least one page, not exactly one, because of the landscape case noted above; only
            // the first page is checked.
            ASSERT_GE(d.paginas.size(), 1u);
            const Pagina& p = d.paginas[0];
            const Mm crescimento = retrato ? c.retrato : c.paisagem;
            // Region6's top when it has not moved; the expected position adds the growth to it.
            const Mm topoRegion6 = retrato ? 98425 : 87048;
            auto fill = Itens<ItemRetangulo>(p, "Region6");
            ASSERT_EQ(fill.size(), 1u);
            EXPECT_EQ(fill[0]->caixa.y, kMargem + topoRegion6 + crescimento);
            // The header band grows as much: the first row starts below it.
            auto codigo = Itens<ItemTexto>(p, Id(*r, "ItemCodigo"));
            ASSERT_EQ(codigo.size(), 1u);
            EXPECT_EQ(codigo[0]->caixa.y, kMargem + (retrato ? 157427 : 135467) + crescimento);

            // Instalments fill the six columns left to right, then the next row.
            const Mm topoSub = retrato ? 89959 : 79640;
            // Row k of the instalment list sits (k / 6) × 3175 below topoLinhas, and k % 6 picks
            // the column; instalment 7 (k = 6) opens the second row in the first column.
            const Mm topoLinhas = topoSub + 794 + (retrato ? 3704 : 2910);
            auto numeros = Itens<ItemTexto>(p, Id(*r, "NumDuplicata"));
            ASSERT_EQ(numeros.size(), static_cast<size_t>(c.duplicatas));
            for (int k = 0; k < c.duplicatas; ++k) {
                EXPECT_EQ(numeros[k]->texto, std::to_string(k + 1));
                EXPECT_EQ(numeros[k]->caixa.x, kMargem + colunas[k % 6] + 265) << k;
                EXPECT_EQ(numeros[k]->caixa.y, kMargem + topoLinhas + (k / 6) * 3175) << k;
            }
            // The frame is drawn whole from the list's top; Region6's fill,
            // drawn later, covers what lies below its top.
            auto moldura = Itens<ItemRetangulo>(p, "Fatura1");
            ASSERT_EQ(moldura.size(), 1u);
            // The frame's height is the same for every instalment count; only the fill drawn after
            // it hides the part below Region6's top.
            EXPECT_EQ(moldura[0]->caixa, (Caixa{kMargem, kMargem + topoSub, retrato ? 188913 : 274638, 24606}));
            // Finds an item's index by comparing the address of the alternative each variant holds
            // with the given pointer; an item not on the page gives p.itens.size().
            const auto pos = [&](const void* item) {
                for (size_t i = 0; i < p.itens.size(); ++i)
                    if (std::visit([](const auto& x) -> const void* { return &x; }, p.itens[i]) == item) return i;
                return p.itens.size();
            };
            // The frame must come before the fill in page order, since later items paint over
            // earlier ones.
            EXPECT_LT(pos(moldura[0]), pos(fill[0]));
        }
    }
}

TEST_F(Paginacao, LinhasPorPaginaEOndeFicaOSumario) {
    struct Caso {
        bool retrato;
        int itens;
        std::vector<size_t> linhas;  // item rows on each page
        size_t paginaDoSumario;
    };
    // Portrait fits 26 rows with the closing blocks, so the 27th row and the summary move on;
    // landscape fits 7 rows with them, and with 8 to 10 rows every row fits but the closing blocks
    // do not, leaving a last page with no rows and only the summary.
    const Caso casos[] = {
        {true, 26, {26}, 0},        {true, 27, {26, 1}, 1},    {false, 7, {7}, 0},
        {false, 8, {8, 0}, 1},      {false, 10, {10, 0}, 1},   {false, 11, {10, 1}, 1},
    };
    for (const auto& c : casos) {
        Relatorio& r = c.retrato ? l->RelDanfe : l->RelDanfePais;
        SCOPED_TRACE(r.nome + " com " + std::to_string(c.itens) + " itens");
        t.cdsNFE.Esvaziar();
        t.cdsNFE_Itens.Esvaziar();
        t.cdsCobranca.Esvaziar();
        Nota("5", c.itens);
        const Documento d = Rodar(r);
        ASSERT_EQ(d.paginas.size(), c.linhas.size());
        const std::string codigo = Id(r, "ItemCodigo"), total = Id(r, "ValorTotNota");
        // Appears once, on the page given by paginaDoSumario.
        const std::string sumario = "Sumario6";  // "CÁLCULO DO ISSQN" of the closing blocks
        // The lowest edge any item may reach: the paper's height less the bottom margin.
        const Mm fundoPapel = r.alturaPapel - kMargem;
        for (size_t i = 0; i < d.paginas.size(); ++i) {
            const Pagina& p = d.paginas[i];
            // Every page carries the document's page count, not its own position.
            EXPECT_EQ(p.total, static_cast<int>(d.paginas.size()));
            EXPECT_EQ(Itens<ItemTexto>(p, codigo).size(), c.linhas[i]) << "página " << i + 1;
            const bool ultima = i + 1 == d.paginas.size();
            EXPECT_EQ(Itens<ItemTexto>(p, total).size(), ultima ? 1u : 0u) << "página " << i + 1;
            // Pages before the last show the mask item "218" and the continuation footer in place
            // of the totals.
            EXPECT_EQ(Itens<ItemTexto>(p, "218").size(), ultima ? 0u : 1u) << "página " << i + 1;  // mask
            EXPECT_EQ(Itens<ItemTexto>(p, "Rodape16").size(), ultima ? 0u : 1u) << "página " << i + 1;
            EXPECT_EQ(Itens<ItemTexto>(p, sumario).size(), i == c.paginaDoSumario ? 1u : 0u) << "página " << i + 1;
            // Allows one unit beyond the bottom edge for rounding.
            for (const auto& item : p.itens)
                std::visit([&](const auto& x) { EXPECT_LE(x.caixa.y + x.caixa.h, fundoPapel + 1); }, item);
        }
        // Moved to a page of its own, the summary band starts right below the header.
        if (c.linhas.back() == 0) {
            // Only landscape cases end on an empty page, and 135467 is the offset at which the
            // first test expects the landscape item row.
            auto linha = Itens<ItemLinha>(d.paginas.back(), "Sumario1");
            ASSERT_EQ(linha.size(), 1u);
            EXPECT_EQ(linha[0]->caixa.y, kMargem + 135467);
        }
    }
}

TEST_F(Paginacao, DescricaoSemEspacosQuebraPorCaractereEAlongaALinha) {
    // A 255-character description with no spaces, so it can only break between characters.
    Nota("3", 2, 0, {}, std::string(255, 'W'));
    Relatorio& r = l->RelDanfe;
    const Documento d = Rodar(r);
    ASSERT_EQ(d.paginas.size(), 1u);
    const Pagina& p = d.paginas[0];
    const std::string memo = Id(r, "ItemDescricao");
    auto linhas = Itens<ItemTexto>(p, memo);
    const fontes::Fonte a6{fontes::Familia::Arial, 6, false};
    const Mm lh = fontes::Metricas::Padrao().AlturaLinha(a6);
    ASSERT_GT(linhas.size(), 2u);
    // Both items carry the same description, so each must take the same number of lines, and the
    // first half of the list belongs to the first item.
    ASSERT_EQ(linhas.size() % 2, 0u);
    const size_t porItem = linhas.size() / 2;
    std::string junto;
    for (size_t i = 0; i < porItem; ++i) {
        // No line may be wider than the description column.
        EXPECT_LE(linhas[i]->caixa.w, 49742);
        EXPECT_EQ(linhas[i]->caixa.y, linhas[0]->caixa.y + static_cast<Mm>(i) * lh);
        junto += linhas[i]->texto;
    }
    // Joining the lines must give back the text exactly: no character lost or repeated at a break.
    EXPECT_EQ(junto, std::string(255, 'W'));
    // Every rule of the first row spans the grown row; the second row starts below it.
    const Mm altura = static_cast<Mm>(porItem) * lh;
    int regras = 0;
    for (const auto& i : p.itens)
        if (auto* q = std::get_if<ItemLinha>(&i); q && q->caixa.y == linhas[0]->caixa.y && q->caixa.w == 265) {
            EXPECT_EQ(q->caixa.h, altura);
            ++regras;
        }
    EXPECT_EQ(regras, 15);
    // The second item's first line starts right where the grown first row ends.
    EXPECT_EQ(linhas[porItem]->caixa.y, linhas[0]->caixa.y + altura);
}

TEST_F(Paginacao, DuasNotasRecomecamANumeracaoECadaUltimaTemTotais) {
    // 30 rows take two portrait pages (26 fit on a page), and the second invoice takes one page of
    // its own.
    Nota("1", 30);
    Nota("2", 1);
    Relatorio& r = l->RelDanfe;
    const Documento d = Rodar(r);
    // Numbering and page counts restart for each invoice.
    const std::vector<std::pair<int, int>> esperado = {{1, 2}, {2, 2}, {1, 1}};
    ASSERT_EQ(Numeracao(d), esperado);
    const std::string total = Id(r, "ValorTotNota");
    // Only the last page of each invoice has the totals.
    EXPECT_TRUE(Itens<ItemTexto>(d.paginas[0], total).empty());
    EXPECT_EQ(Itens<ItemTexto>(d.paginas[1], total).size(), 1u);
    EXPECT_EQ(Itens<ItemTexto>(d.paginas[2], total).size(), 1u);
    // "Folha: n / N" as printed.
    for (const auto& p : d.paginas) {
        // at(0) throws if the element is missing, so each page must have both items.
        EXPECT_EQ(Itens<ItemTexto>(p, "42").at(0)->texto, std::to_string(p.numero));
        EXPECT_EQ(Itens<ItemTexto>(p, "91").at(0)->texto, std::to_string(p.total));
    }
}

// NF-e of equal number in one text: each is a DANFE of its own, with its own
// key, items, instalments and totals.
TEST_F(Paginacao, NotasDeMesmoNumeroTemCadaUmaSeuDanfe) {
    // All three notes share the number 7 and differ only by key, items, instalments and total.
    struct Nf {
        const char* chave;
        std::vector<std::string> itens, duplicatas;
        const char* total;
    };
    const Nf nfs[] = {
        {"35240612345678000195550010000000071000000011", {"A1", "A2"}, {"a1"}, "10.00"},
        {"35240612345678000195550020000000071000000022", {"B1"}, {}, "20.00"},
        {"35240612345678000195550030000000071000000033", {"C1"}, {"c1", "c2"}, "30.00"},
    };
    std::string xml;
    for (const Nf& n : nfs) {
        // Each note is written as its own NFe element, one after another in a single text.
        xml += std::string("<NFe><infNFe Id=\"NFe") + n.chave +
               "\"><ide><nNF>7</nNF><dEmi>2024-06-10</dEmi><tpAmb>1</tpAmb></ide>";
        for (const auto& i : n.itens) xml += "<det><prod><cProd>" + i + "</cProd><vProd>1</vProd></prod></det>";
        xml += std::string("<total><ICMSTot><vNF>") + n.total + "</vNF></ICMSTot></total>";
        for (const auto& d : n.duplicatas) xml += "<dup><nDup>" + d + "</nDup><dVenc>2024-07-10</dVenc></dup>";
        xml += "</infNFe></NFe>";
    }
    nfe::LeitorNFe leitor(t);
    leitor.CarregarXml(texto::Ansi(xml));
    leitor.LerNotas();
    for (Relatorio* r : {&l->RelDanfe, &l->RelDanfePais}) {
        SCOPED_TRACE(r->nome);
        const Documento d = Rodar(*r);
        // Each note gets one page, numbered 1 of 1.
        ASSERT_EQ(Numeracao(d), (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
        const auto textos = [&](const Pagina& p, const char* campo) {
            std::vector<std::string> v;
            for (const auto* i : Itens<ItemTexto>(p, Id(*r, campo))) v.push_back(i->texto);
            return v;
        };
        for (size_t k = 0; k < d.paginas.size(); ++k) {
            const Pagina& p = d.paginas[k];
            // Page k must show only note k's data, so pages follow the notes' order in the text.
            EXPECT_EQ(textos(p, "CodBarra"), std::vector<std::string>{nfs[k].chave});
            EXPECT_EQ(textos(p, "ItemCodigo"), nfs[k].itens);
            EXPECT_EQ(textos(p, "NumDuplicata"), nfs[k].duplicatas);
            EXPECT_EQ(textos(p, "ValorTotNota"), std::vector<std::string>{nfs[k].total});
        }
    }
}

TEST_F(Paginacao, DadosAdicionaisLongosContinuamSemPerderLinhas) {
    // Numbered sentences make every line distinct, so a lost or repeated line changes the joined
    // text; cutting at 5000 characters may end it mid-word.
    std::string obs;
    while (obs.size() < 5000) obs += "Informacao complementar numero " + std::to_string(obs.size()) + ". ";
    obs.resize(5000);
    for (Relatorio* r : {&l->RelDanfe, &l->RelDanfePais}) {
        SCOPED_TRACE(r->nome);
        t.cdsNFE.Esvaziar();
        t.cdsNFE_Itens.Esvaziar();
        // The tables are emptied first so each layout reads only this invoice.
        Nota("9", 5, 0, obs);
        const Documento d = Rodar(*r);
        // 5000 characters do not fit on one page in either layout.
        ASSERT_GE(d.paginas.size(), 2u);
        const std::string memo = Id(*r, "ObsContribuinte"), total = Id(*r, "ValorTotNota");
        std::string junto;
        for (size_t i = 0; i < d.paginas.size(); ++i) {
            const Pagina& p = d.paginas[i];
            EXPECT_EQ(p.numero, static_cast<int>(i) + 1);
            EXPECT_EQ(p.total, static_cast<int>(d.paginas.size()));
            const bool ultima = i + 1 == d.paginas.size();
            EXPECT_EQ(Itens<ItemTexto>(p, total).size(), ultima ? 1u : 0u);
            EXPECT_EQ(Itens<ItemTexto>(p, "Rodape16").size(), ultima ? 0u : 1u);
            // The memo never runs into the continuation footer.
            const Mm fundo = r->alturaPapel - kMargem - (ultima ? 0 : r->rodapePagina.altura);
            for (auto* linha : Itens<ItemTexto>(p, memo)) {
                EXPECT_LE(linha->caixa.y + linha->caixa.h, fundo);
                junto += linha->texto;
            }
        }
        // The joined lines must equal the whole text as the layout receives it, after the
        // ANSI-to-UTF-8 conversion; since obs is plain ASCII, that is obs itself.
        EXPECT_EQ(junto, texto::AnsiParaUtf8(obs));
    }
}

}  // namespace
