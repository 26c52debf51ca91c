// The library's C++ functions, as a host that needs no windows uses them.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/texto.h"
#include "comum.h"
#include "corvexa/corvexa.hpp"
#include "job/uDM_Danfe.h"
#include "job/uDanfeUtils.h"
#include "platform/plataforma.h"
#include "report/json.h"

namespace {

using namespace corvexa;
using namespace corvexa::teste;


// The Simples Nacional sample that most tests here read.
std::string Simples() { return LerAmostra("br_danfe-v200-simples-nacional.xml"); }

// The pages the exported functions' render job lays out for the same text.
std::string JsonDoJob(const std::string& utf8) {
    // The chain the exported functions run, on a platform with no display: TDanfeUtils reads the
    // UTF-16 text into the data module, the print type it found picks the layout, and the produced
    // pages come back as JSON to compare with Produzir().Json().
    platform::PlataformaSemTela semTela;
    job::TDM_Danfe dm;
    job::TDanfeUtils danfe(dm, semTela);
    danfe.Ler(texto::Utf8ParaUtf16(utf8));
    return report::DocumentoParaJson(dm.Produzir(dm.Layout(danfe.TipoImpressao())));
}

bool Contem(const std::string& s, const std::string& parte) { return s.find(parte) != std::string::npos; }

// A 2 x 2 BMP, 24 bits, bottom-up.
std::string Bmp2x2() {
    std::string b = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    // Standard BMP sizes: the 14-byte file header and 40-byte info header put the pixels at offset
    // 54, and the 16 pixel bytes make the file 70 bytes long.
    u32(54 + 16), u32(0), u32(54);
    u32(40), u32(2), u32(2), u16(1), u16(24), u32(0), u32(16), u32(2835), u32(2835), u32(0), u32(0);
    // Each row is two 3-byte pixels padded to a multiple of 4, hence 8 bytes a row.
    for (int linha = 0; linha < 2; ++linha) b += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    return b;
}

TEST(ApiCpp, LeituraNasTresCodificacoesEResumoDaNota) {
    PastaTemporaria pasta("api-cpp-leitura");
    const std::string utf8 = Trocar(Simples(), "Tijolo Macico Tipo A", "Tijolo Maci\xC3\xA7o Tipo A");
    // Writing each byte followed by a zero gives little-endian UTF-16 only because every character
    // is below U+0100; ç is U+00E7, the same value as its Windows-1252 byte.
    std::string le = "\xFF\xFE";
    // The sample is ASCII apart from the one "ç" put in above.
    for (unsigned char c : Trocar(utf8, "\xC3\xA7", "\xE7")) le += {static_cast<char>(c), '\0'};
    Gravar(*pasta / "utf16.xml", le);

    // One reader per input form: UTF-8 text, UTF-16 text, Windows-1252 bytes with ç as one byte,
    // and the file starting with the little-endian byte-order mark; all four must give the same
    // summary.
    const Notas lidas[] = {Notas::LerUtf8(utf8), Notas::LerUtf16(texto::Utf8ParaUtf16(utf8)),
                           Notas::LerAnsi(Trocar(utf8, "\xC3\xA7", "\xE7")), Notas::LerArquivo(pasta / "utf16.xml")};
    for (const Notas& n : lidas) {
        ASSERT_EQ(n.Quantidade(), 1u);
        EXPECT_EQ(n.TipoImpressao(), 1);
        const Nota a = n.Obter(0);
        EXPECT_EQ(a.numero, "1");
        EXPECT_EQ(a.serie, "1");
        EXPECT_EQ(a.chave, "35131260891033000109550010000000011000000016");
        EXPECT_EQ(a.emissao, "2013-12-28");
        EXPECT_EQ(a.emitente, "KRON INSTRUMENTOS ELETRICOS LTDA");
        EXPECT_EQ(a.valorTotal, "200.00");
        EXPECT_EQ(a.itens, 3u);
        EXPECT_EQ(a.duplicatas, 5u);
        EXPECT_FALSE(a.homologacao);
    }
    // Notas::Obter counts from 0, so index 1 of a single note is out of range and throws Erro;
    // Paginas::Obter below counts from 1.
    EXPECT_THROW(lidas[0].Obter(1), Erro);

    // The library reads top-level NF-e only: one inside nfeProc is none.
    const Notas proc = Notas::LerUtf8(LerAmostra("br_danfe-v200-nfeproc-15itens.xml"));
    EXPECT_EQ(proc.Quantidade(), 0u);
    EXPECT_EQ(proc.TipoImpressao(), 0);
    // With no note read the print type is 0, and production still gives a page.
    EXPECT_EQ(Produzir(proc).Quantidade(), 1u);  // one blank page
}

TEST(ApiCpp, FalhasSaoErroComAMensagemDaBiblioteca) {
    const struct {
        const char* nome;
        std::function<void()> chamada;
        std::string inicio;
    } casos[] = {
        {"xml quebrado", [] { Notas::LerUtf8("<NFe><ide>"); }, "XML inválido na linha 1"},
        {"sem chave", [] { Notas::LerUtf8(Trocar(Trocar(Simples(), "<infNFe", "<infNFX"), "</infNFe>", "</infNFX>")); },
         "Existe Nota sem Chave (ID)."},
        {"arquivo ausente", [] { Notas::LerArquivo("/nao/existe.xml"); },
         "Não foi possível abrir o arquivo: /nao/existe.xml"},
        {"logo ausente", [] { Logo::DoArquivo("/nao/existe.bmp"); },
         "Arquivo do logotipo de Emitente não localizado: /nao/existe.bmp"},
        {"logo gif", [] { Logo::DosBytes("GIF89a", "gif"); }, "Unknown picture file extension (.gif)"},
        {"logo irreconhecível", [] { Logo::DosBytes("nada disso"); }, "Arquivo do logotipo inválido: <memória>"},
        {"png truncado", [] { Logo::DosBytes("\x89PNG\r\n\x1A\n", ""); }, "Arquivo do logotipo inválido: <memória> ("},
        {"hora", [] {
             OpcoesLayout o;
             // 86400 seconds is a full day, which is refused.
             o.hora = 86400;
             Produzir(Notas::LerUtf8(Simples()), o);
         }, "Hora de impressão inválida: 86400"},
        {"página", [] { GerarPng(Produzir(Notas::LerUtf8(Simples())), 2); }, "Página inexistente: 2 (o documento tem 1)"},
        {"qualidade", [] {
             OpcoesImagem o;
             o.qualidadeJpeg = 0;
             GerarJpeg(Produzir(Notas::LerUtf8(Simples())), 1, o);
         }, "Qualidade JPEG inválida: 0"},
        {"pasta ausente", [] { EscreverPdf(Produzir(Notas::LerUtf8(Simples())), "/nao/existe/nota.pdf"); },
         ""},
    };
    // Each call must throw Erro with a message starting with the expected text; the empty prefix
    // of "pasta ausente" only asks for a non-empty message, and a call that returns records a
    // failure.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.chamada();
            ADD_FAILURE() << "no failure";
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.inicio.size()), c.inicio) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
}

// The C++ functions and the exported ones lay out the same pages.
TEST(ApiCpp, PaginasIguaisAsDoJobDasFuncoesExportadas) {
    // For each sample the C++ path and the job must give identical JSON.
    for (const std::string& xml : {Simples(), LerAmostra("bfr-v400-paisagem-29itens.xml"), Exemplo()})
        EXPECT_EQ(Produzir(Notas::LerUtf8(xml)).Json(), JsonDoJob(xml));
}

TEST(ApiCpp, OpcoesDoLayout) {
    const Notas notas = Notas::LerUtf8(Simples());
    const Paginas padrao = Produzir(notas);
    ASSERT_EQ(padrao.Quantidade(), 1u);
    EXPECT_EQ(padrao.Layout(), "RelDanfe");
    const Paginas::Pagina p = padrao.Obter(1);
    // Sizes are A4 in thousandths of a millimetre: 210000 by 297000 in portrait.
    EXPECT_EQ(p.largura, 210000);
    EXPECT_EQ(p.altura, 297000);
    // nota is the note's number counted from 1; numero and total are the page within that note.
    EXPECT_EQ(p.nota, 1);
    EXPECT_EQ(p.numero, 1);
    EXPECT_EQ(p.total, 1);
    // By default neither the homologation notice nor the printed time appears.
    EXPECT_FALSE(Contem(padrao.Json(), "Sem Valor Fiscal"));
    EXPECT_FALSE(Contem(padrao.Json(), "12:34:56"));

    OpcoesLayout o;
    o.orientacao = Orientacao::Paisagem;
    o.homologacao = true;
    o.contingencia = true;
    o.imprimirHora = true;
    // 12 × 3600 + 34 × 60 + 56 = 45296 seconds after midnight, printed as "12:34:56".
    o.hora = 12 * 3600 + 34 * 60 + 56;
    const Paginas paisagem = Produzir(notas, o);
    EXPECT_EQ(paisagem.Layout(), "RelDanfePais");
    EXPECT_EQ(paisagem.Obter(1).largura, 297000);
    const std::string json = paisagem.Json();
    EXPECT_TRUE(Contem(json, "\"Sem Valor Fiscal\""));
    EXPECT_TRUE(Contem(json, "\"DANFE EM CONTINGÊNCIA\""));
    EXPECT_TRUE(Contem(json, "\"12:34:56\""));

    // A layout lent to that call keeps nothing of it for the next one.
    OpcoesLayout soPaisagem;
    soPaisagem.orientacao = Orientacao::Paisagem;
    // Landscape by option must give the same pages as an NF-e whose tpImp is 2.
    EXPECT_EQ(Produzir(notas, soPaisagem).Json(),
              Produzir(Notas::LerUtf8(Trocar(Simples(), "<tpImp>1</tpImp>", "<tpImp>2</tpImp>"))).Json());
    EXPECT_EQ(Produzir(notas).Json(), padrao.Json());
}

TEST(ApiCpp, LogoDeArquivoOuDeBytesVaiParaAPagina) {
    PastaTemporaria pasta("api-cpp-logo");
    Gravar(*pasta / "logo.BMP", Bmp2x2());
    const Logo deBytes = Logo::DosBytes(Bmp2x2());
    const Logo doArquivo = Logo::DoArquivo((*pasta / "logo.BMP").string());
    EXPECT_TRUE(Logo().Vazio());
    // A blank path gives an empty logo rather than an error.
    EXPECT_TRUE(Logo::DoArquivo("  ").Vazio());
    ASSERT_FALSE(deBytes.Vazio());
    ASSERT_FALSE(doArquivo.Vazio());

    const Notas notas = Notas::LerUtf8(Simples());
    for (const Logo* logo : {&deBytes, &doArquivo}) {
        OpcoesLayout o;
        o.logo = *logo;
        EscreverPdf(Produzir(notas, o), (*pasta / "com-logo.pdf").string());
        const std::string imagens =
            Executar("pdfimages -list " + Aspas((*pasta / "com-logo.pdf").string()) + " 2>&1").saida;
        // pdfimages lists the 2 by 2 RGB picture, so the logo was embedded whether it came from
        // bytes or from the file with an upper-case extension.
        EXPECT_TRUE(Contem(imagens, "     2     2  rgb")) << imagens;
    }
    // Without a logo the page shows the layout's own picture again.
    EscreverPdf(Produzir(notas), (*pasta / "sem-logo.pdf").string());
    EXPECT_FALSE(
        Contem(Executar("pdfimages -list " + Aspas((*pasta / "sem-logo.pdf").string())).saida, "     2     2  rgb"));
}

TEST(ApiCpp, SaidasEmArquivoEEmMemoria) {
    PastaTemporaria pasta("api-cpp-saida");
    const Paginas paginas = Produzir(Notas::LerUtf8(LerAmostra("bfr-v400-paisagem-29itens.xml")));
    ASSERT_EQ(paginas.Quantidade(), 4u);

    // GerarPdf returns the whole file in memory; written out, it keeps all 4 pages and the default
    // title and author.
    const std::string pdf = GerarPdf(paginas);
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    Gravar(*pasta / "memoria.pdf", pdf);
    EXPECT_EQ(PaginasPdf(*pasta / "memoria.pdf"), 4);
    const std::string info = Executar("pdfinfo " + Aspas((*pasta / "memoria.pdf").string())).saida;
    EXPECT_TRUE(Contem(info, "Author:          Tessalin")) << info;
    EXPECT_TRUE(Contem(info, "Title:           NFe - DANFE")) << info;

    OpcoesPdf duas;
    // Two pages listed out of order give a two-page PDF; only the count is checked.
    duas.paginas = {4, 1};
    duas.titulo = "Lote";
    EscreverPdf(paginas, (*pasta / "duas.pdf").string(), duas);
    EXPECT_EQ(PaginasPdf(*pasta / "duas.pdf"), 2);
    EXPECT_TRUE(Contem(Executar("pdfinfo " + Aspas((*pasta / "duas.pdf").string())).saida, "Title:           Lote"));

    OpcoesImagem baixa;
    baixa.dpi = 50;
    baixa.paginas = {1, 3};
    const auto jpegs = EscreverJpeg(paginas, (*pasta / "nota.jpg").string(), baixa);
    // The first page keeps the given name and later ones take "-N" before the extension: pages 1
    // and 3 give nota.jpg and nota-3.jpg.
    ASSERT_EQ(jpegs, (std::vector<std::string>{(*pasta / "nota.jpg").string(), (*pasta / "nota-3.jpg").string()}));
    for (const auto& j : jpegs) EXPECT_TRUE(LerArquivo(j).starts_with("\xFF\xD8\xFF"));
    EXPECT_EQ(EscreverPng(paginas, (*pasta / "nota.png").string(), baixa).size(), 2u);

    // Landscape A4 at 50 dpi: 585 x 413 pixels, in the PNG's header.
    const std::string png = GerarPng(paginas, 2, baixa);
    ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1A\n"));
    // The PNG signature is 8 bytes and the IHDR chunk's length and type 8 more, so width and
    // height are the big-endian 32-bit words at offsets 16 and 20.
    auto u32 = [&](size_t i) {
        return uint32_t(uint8_t(png[i])) << 24 | uint32_t(uint8_t(png[i + 1])) << 16 | uint32_t(uint8_t(png[i + 2])) << 8 |
               uint8_t(png[i + 3]);
    };
    // 297 mm at 50 dpi is 297 / 25.4 × 50 = 584.6, rounded to 585; 210 mm gives 413.4, rounded to
    // 413.
    EXPECT_EQ(u32(16), 585u);
    EXPECT_EQ(u32(20), 413u);

    // A page that cannot be written takes the ones already written with it.
    fs::create_directory(*pasta / "x-3.png");  // page 3's name is a folder
    EXPECT_THROW(EscreverPng(paginas, (*pasta / "x.png").string(), baixa), Erro);
    // Page 1's file x.png was written before page 3 failed and is gone again.
    EXPECT_FALSE(fs::exists(*pasta / "x.png"));
}

TEST(ApiCpp, AcrescentarNumeraCadaNotaEPreservaCopias) {
    const Paginas a = Produzir(Notas::LerUtf8(LerAmostra("bfr-v400-paisagem-29itens.xml")));
    const Paginas b = Produzir(Notas::LerUtf8(Simples()));
    Paginas unidas = a;
    // The 4 pages of a plus the 1 of b make 5, and appending unidas to itself doubles that to 10,
    // its copied notes numbered 3 and 4.
    unidas.Acrescentar(b).Acrescentar(unidas);
    // Copying a into unidas and appending to the copy left a with its 4 pages.
    EXPECT_EQ(a.Quantidade(), 4u);
    ASSERT_EQ(unidas.Quantidade(), 10u);
    // The layout name stays that of the pages appended to.
    EXPECT_EQ(unidas.Layout(), "RelDanfePais");
    const Paginas::Pagina quinta = unidas.Obter(5), ultima = unidas.Obter(10);
    // Page 5 is the only page of b: note 2, page 1 of 1, in portrait A4 although the combined
    // layout is landscape.
    EXPECT_EQ(quinta.nota, 2);
    EXPECT_EQ(quinta.numero, 1);
    EXPECT_EQ(quinta.total, 1);
    EXPECT_EQ(quinta.largura, 210000);
    // Page 10 is the copy of b, now note 4.
    EXPECT_EQ(ultima.nota, 4);
    EXPECT_EQ(ultima.numero, 1);
}

// Different documents laid out and written by several threads at once come
// out as they do one at a time.
TEST(ApiCpp, VariasThreadsAoMesmoTempo) {
    const std::vector<std::string> xmls = {Simples(), LerAmostra("bfr-v400-paisagem-29itens.xml"), Exemplo(),
                                           Trocar(Simples(), "<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>")};
    std::vector<std::string> esperado;
    for (const auto& x : xmls) esperado.push_back(Produzir(Notas::LerUtf8(x)).Json());

    // In round v thread t takes document (t + v) % 4, so in each round the four threads work on
    // four different documents.
    constexpr int kThreads = 4, kVoltas = 6;
    // One result vector per thread, each written only by its own thread, so the results need no
    // lock.
    std::vector<std::vector<std::string>> obtido(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int v = 0; v < kVoltas; ++v) {
                const size_t i = (t + v) % xmls.size();
                // The PDF is generated and thrown away so that writing also runs in several
                // threads at once.
                const Paginas p = Produzir(Notas::LerUtf8(xmls[i]));
                (void)GerarPdf(p);
                // A mismatch records the document's index, so the failure names which one
                // differed.
                obtido[t].push_back(p.Json() == esperado[i] ? "ok" : "diferente: " + std::to_string(i));
            }
        });
    for (auto& t : threads) t.join();
    for (const auto& o : obtido) EXPECT_EQ(o, std::vector<std::string>(kVoltas, "ok"));
}

}  // namespace
