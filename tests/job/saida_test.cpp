#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/falha.h"
#include "base/texto.h"
#include "comum.h"
#include "job/saida.h"
#include "job/uDM_Danfe.h"
#include "job/uDanfeUtils.h"

namespace {

using namespace corvexa;
using namespace corvexa::teste;
using job::Dispositivo;
using job::ModoExecucao;

TEST(NomeArquivoTest, RegraDoNome) {
    struct Caso {
        const char *pasta, *xml, *ext, *esperado;
    };
    const Caso casos[] = {
        {"/saida", "/notas/nota-nfe.xml", ".pdf", "/saida/nota-nfe.pdf"},
        {"/saida", "C:\\notas\\nota-nfe.xml", ".jpg", "/saida/nota-nfe.jpg"},
        {"/saida", "C:\\nota.v2.xml", ".pdf", "/saida/nota.v2.pdf"},
        // ":" is part of a Linux name: "a:b.xml" and "b.xml" stay apart.
        {"/saida", "a:b.xml", ".pdf", "/saida/a:b.pdf"},
        {"/saida", "/notas/x:nota.xml", ".pdf", "/saida/x:nota.pdf"},
        // A Windows-1252 name from the host is written as UTF-8.
        {"/saida", "C:\\notas\\nota-a\xe7\xe3o.xml", ".pdf", "/saida/nota-a\xc3\xa7\xc3\xa3o.pdf"},
        {"/saida", "nota-a\xc3\xa7\xc3\xa3o.xml", ".pdf", "/saida/nota-a\xc3\xa7\xc3\xa3o.pdf"},
        {"/saida", "nota", ".pdf", "/saida/nota.pdf"},
        {"/saida", "/notas.v2/nota", ".pdf", "/saida/nota.pdf"},     // the point of a folder is no extension
        {"/saida", "nota.", ".pdf", "/saida/nota.pdf"},
        // Nothing left of the name: a visible one.
        {"/saida", "/notas/.xml", ".pdf", "/saida/danfe.pdf"},
        {"/saida", "", ".pdf", "/saida/danfe.pdf"},
        {"/saida", "/notas/", ".jpg", "/saida/danfe.jpg"},
        {"/saida", ".", ".pdf", "/saida/danfe.pdf"},
        {"/saida", ".oculto.xml", ".pdf", "/saida/.oculto.pdf"},
        {"/", "nota.xml", ".pdf", "//nota.pdf"},
        {"/saida/", "nota.xml", ".pdf", "/saida//nota.pdf"},
    };
    for (const auto& c : casos) EXPECT_EQ(job::NomeArquivoSaida(c.pasta, c.xml, c.ext), c.esperado) << c.xml;

    EXPECT_EQ(job::NomePaginaJpeg("/s/nota-nfe.jpg", 1), "/s/nota-nfe.jpg");
    EXPECT_EQ(job::NomePaginaJpeg("/s/nota-nfe.jpg", 2), "/s/nota-nfe-2.jpg");
    EXPECT_EQ(job::NomePaginaJpeg("/s/.jpg", 12), "/s/-12.jpg");
    EXPECT_EQ(job::NomePaginaJpeg("/s.v2/nota", 3), "/s.v2/nota-3");
}

// What a step of the mode table expects of the session afterwards.
struct Estado {
    job::Dispositivo dispositivo;
    std::string arquivo;
    bool dialogoImpressao, dialogoCancelar;
    int copias;
    std::string impressora;
    bool imprimirHora;
};

void ConferirEstado(job::TDM_Danfe& dm, const Estado& e) {
    const job::SessaoDanfe& s = dm.sessao;
    EXPECT_EQ(s.dispositivo, e.dispositivo);
    EXPECT_EQ(s.arquivo, e.arquivo);
    EXPECT_EQ(s.dialogoImpressao, e.dialogoImpressao);
    EXPECT_EQ(s.dialogoCancelar, e.dialogoCancelar);
    EXPECT_EQ(s.copias, e.copias);
    EXPECT_EQ(s.impressora, e.impressora);
    // Creation settings, written by every job.
    EXPECT_TRUE(s.imprimirEmArquivo);
    EXPECT_TRUE(s.emailHabilitado);
    EXPECT_EQ(dm.flags.ImprimirHora, e.imprimirHora);
}

// One process's calls in a row: each writes only what its mode writes.
TEST(ModosTest, CadaModoEscreveSoOQueLheCabe) {
    PastaTemporaria a("modos-a"), b("modos-b");
    struct Passo {
        const char* nome;
        ModoExecucao modo;
        std::optional<std::string> ini;  // nfeConfig.ini, or none
        std::string pasta;               // answer of the folder chooser
        Estado depois;
        int visualizacoes, trabalhos, progressos;  // outputs of this step
    };
    const std::string jpgA = a / "nota-nfe.jpg", pdfB = b / "nota-nfe.pdf";
    const Passo passos[] = {
        {"preview sem configuracao", ModoExecucao::Tela, std::nullopt, "",
         {Dispositivo::Tela, "", true, true, 1, "Default", true}, 1, 0, 0},
        // JPEG keeps the progress dialog switched on, and shows it.
        {"jpeg", ModoExecucao::Jpeg, "[DANFE]\nImprimeHora=0\n", (*a).string(),
         {Dispositivo::ArquivoGrafico, jpgA, false, true, 1, "Default", true}, 0, 0, 1},
        {"impressora configurada", ModoExecucao::Impressora, "[danfe]\nVias=$3\nImpressora= HP \nImprimeHora=0\n", "",
         {Dispositivo::Impressora, jpgA, false, false, 3, "HP", false}, 0, 1, 0},
        {"pdf", ModoExecucao::Pdf, "[DANFE]\nVias=5\nImprimeHora=1\n", (*b).string(),
         {Dispositivo::Pdf, pdfB, false, false, 3, "HP", false}, 0, 0, 0},
        // No folder: nothing changes and the earlier file is not written over.
        {"pdf sem pasta", ModoExecucao::Pdf, std::nullopt, "", {Dispositivo::Pdf, pdfB, false, false, 3, "HP", false}, 0, 0, 0},
        // Copies below 1 and a printer that is not installed keep what was set;
        // the dialogs still go off.
        {"preview com impressora ausente", ModoExecucao::Tela, "[DANFE]\nVias=0\nImpressora=Nenhuma\n", "",
         {Dispositivo::Tela, pdfB, false, false, 3, "HP", true}, 1, 0, 0},
        {"impressora sem configuracao", ModoExecucao::Impressora, std::nullopt, "",
         {Dispositivo::Impressora, pdfB, true, true, 1, "HP", true}, 0, 1, 1},
        {"impressora hexadecimal", ModoExecucao::Impressora, "[DANFE]\nVias=0x2\nImprimeHora=$1\n", "",
         {Dispositivo::Impressora, pdfB, true, true, 2, "HP", true}, 0, 1, 1},
    };

    job::TDM_Danfe dm;
    ImpressoraGravada impressora;
    const std::u16string xml = texto::Utf8ParaUtf16(Nota());
    std::string pdfAnterior;
    for (const auto& p : passos) {
        SCOPED_TRACE(p.nome);
        if (p.ini) Gravar("nfeConfig.ini", *p.ini);
        else fs::remove("nfeConfig.ini");
        PlataformaGravada plataforma;
        plataforma.pasta = p.pasta;
        impressora.trabalhos.clear();
        {
            job::TDanfeUtils danfe(dm, plataforma, impressora.Servico());
            danfe.Executar(p.modo, xml, "/entrada/nota-nfe.xml");
        }
        ConferirEstado(dm, p.depois);
        EXPECT_EQ(plataforma.visualizacoes, p.visualizacoes);
        EXPECT_EQ(impressora.trabalhos.size(), static_cast<size_t>(p.trabalhos));
        EXPECT_EQ(plataforma.progressos, p.progressos);
        const bool exporta = p.modo == ModoExecucao::Pdf || p.modo == ModoExecucao::Jpeg;
        ASSERT_EQ(plataforma.pedidosPasta.size(), exporta ? 1u : 0u);
        if (exporta) {
            EXPECT_EQ(plataforma.pedidosPasta[0].titulo, "");
            EXPECT_EQ(plataforma.pedidosPasta[0].flags, 65);
        }
        for (const auto& t : impressora.trabalhos) {
            EXPECT_EQ(t.impressora, p.depois.impressora);
            EXPECT_EQ(t.copias, p.depois.copias);
            EXPECT_EQ(t.nome, "Report");
            EXPECT_TRUE(t.pdf.starts_with("%PDF-"));
        }
        // A print with the dialog switched on offers it the layout's copies and printer.
        const bool dialogo = p.modo == ModoExecucao::Impressora && p.depois.dialogoImpressao;
        ASSERT_EQ(plataforma.dialogosImpressao.size(), dialogo ? 1u : 0u);
        if (dialogo) {
            EXPECT_EQ(plataforma.dialogosImpressao[0].impressora, p.depois.impressora);
            EXPECT_EQ(plataforma.dialogosImpressao[0].copias, p.depois.copias);
        }
        if (std::string(p.nome) == "pdf") pdfAnterior = LerArquivo(pdfB);
    }
    EXPECT_EQ(a.Nomes(), (std::set<std::string>{"nota-nfe.jpg"}));
    EXPECT_TRUE(LerArquivo(jpgA).starts_with("\xFF\xD8\xFF"));
    EXPECT_EQ(b.Nomes(), (std::set<std::string>{"nota-nfe.pdf"}));
    EXPECT_TRUE(pdfAnterior.starts_with("%PDF-"));
    EXPECT_EQ(LerArquivo(pdfB), pdfAnterior);
}

// The configuration file is the host's own 8-bit text: a printer named in
// Windows-1252 or in UTF-8 reaches the spooler in UTF-8.
TEST(ModosTest, NomeDaImpressoraDoArquivoChegaEmUtf8) {
    for (const std::string ini : {"[DANFE]\nImpressora=Balc\xE3o\n", "[DANFE]\nImpressora=Balcão\n"}) {
        Gravar("nfeConfig.ini", ini);
        job::TDM_Danfe dm;
        ImpressoraGravada impressora;
        impressora.instaladas = {"Balcão"};
        PlataformaGravada plataforma;
        job::TDanfeUtils(dm, plataforma, impressora.Servico())
            .Executar(ModoExecucao::Impressora, texto::Utf8ParaUtf16(Nota()), "nota.xml");
        ASSERT_EQ(impressora.trabalhos.size(), 1u);
        EXPECT_EQ(impressora.trabalhos[0].impressora, "Balcão");
    }
    fs::remove("nfeConfig.ini");
}

// An export without a folder produces nothing, unless the layout is still on
// the preview window.
TEST(ModosTest, ExportacaoSemPasta) {
    struct Caso {
        std::optional<ModoExecucao> antes;
        int visualizacoes;
    };
    const Caso casos[] = {{std::nullopt, 1}, {ModoExecucao::Tela, 1}, {ModoExecucao::Impressora, 0}};
    for (const auto& c : casos) {
        job::TDM_Danfe dm;
        ImpressoraGravada impressora;
        const std::u16string xml = texto::Utf8ParaUtf16(Nota());
        if (c.antes) {
            PlataformaGravada p;
            job::TDanfeUtils(dm, p, impressora.Servico()).Executar(*c.antes, xml, "nota.xml");
        }
        impressora.trabalhos.clear();
        for (const auto modo : {ModoExecucao::Pdf, ModoExecucao::Jpeg}) {
            PlataformaGravada plataforma;
            job::TDanfeUtils(dm, plataforma, impressora.Servico()).Executar(modo, xml, "nota.xml");
            EXPECT_EQ(plataforma.visualizacoes, c.visualizacoes);
            EXPECT_TRUE(impressora.trabalhos.empty());
            EXPECT_TRUE(plataforma.dialogosImpressao.empty());
        }
    }
}

TEST(ModosTest, LayoutPeloFormatoDaUltimaNota) {
    const std::string nota = Nota();
    auto comTpImp = [&](const std::string& tpImp) { return Trocar(nota, "<tpImp>1</tpImp>", tpImp); };
    const std::pair<std::string, const char*> casos[] = {
        {comTpImp("<tpImp>2</tpImp>"), "RelDanfePais"},
        {comTpImp("<tpImp>2</tpImp>") + nota, "RelDanfe"},
        {nota + comTpImp("<tpImp>2</tpImp>"), "RelDanfePais"},
        {comTpImp(""), "RelDanfe"},
        {comTpImp("<tpImp>A</tpImp>"), "RelDanfe"},
        {"<nada/>", "RelDanfe"},
    };
    for (const auto& [xml, layout] : casos) {
        job::TDM_Danfe dm;
        PlataformaGravada plataforma;
        ImpressoraGravada impressora;
        std::string produzido;
        plataforma.naJanela = [&](const report::Documento& d, const platform::AcoesVisualizacao&) { produzido = d.layout; };
        job::TDanfeUtils(dm, plataforma, impressora.Servico()).Executar(ModoExecucao::Tela, texto::Utf8ParaUtf16(xml), "");
        EXPECT_EQ(produzido, layout);
    }
}

class DispositivoTest : public ::testing::Test {
protected:
    // Reads the sample into the tables and puts the session on `dispositivo`.
    const report::Relatorio& Preparar(Dispositivo dispositivo, const std::string& amostra = "") {
        PlataformaGravada p;
        job::TDanfeUtils danfe(dm, p, impressora.Servico());
        danfe.Ler(texto::Utf8ParaUtf16(amostra.empty() ? Nota() : LerAmostra(amostra)));
        dm.sessao.dispositivo = dispositivo;
        return dm.Layout(danfe.TipoImpressao());
    }
    void Imprimir(const report::Relatorio& r) { job::Imprimir(dm, r, plataforma, impressora.Servico()); }

    job::TDM_Danfe dm;
    PlataformaGravada plataforma;
    ImpressoraGravada impressora;
    PastaTemporaria pasta{"dispositivo"};
};

TEST_F(DispositivoTest, ImpressoraComDialogoEProgresso) {
    struct Caso {
        const char* nome;
        bool dialogo, progresso, confirma;
        int cancelarNaPagina;
        std::function<void(platform::ConfigImpressao&)> usuario;
        bool imprime;
        std::string impressoraEsperada;
        int copiasEsperadas;
    };
    const Caso casos[] = {
        {"sem dialogos", false, false, true, -1, nullptr, true, "Default", 2},
        {"usuario troca impressora e copias", true, false, true, -1,
         [](platform::ConfigImpressao& c) {
             EXPECT_EQ(c.impressora, "");  // "Default": the default destination
             c.impressora = "Outra";
             c.copias = 4;
         },
         true, "Outra", 4},
        {"dialogo cancelado", true, true, false, -1, nullptr, false, "", 0},
        {"progresso cancelado", false, true, true, 0, nullptr, false, "", 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const report::Relatorio& r = Preparar(Dispositivo::Impressora);
        job::SessaoDanfe& s = dm.sessao;
        s.copias = 2;
        s.dialogoImpressao = c.dialogo;
        s.dialogoCancelar = c.progresso;
        plataforma = PlataformaGravada();
        plataforma.confirmarImpressao = c.confirma;
        plataforma.cancelarNaPagina = c.cancelarNaPagina;
        plataforma.aoDialogo = c.usuario;
        impressora.trabalhos.clear();
        Imprimir(r);
        EXPECT_EQ(plataforma.dialogosImpressao.size(), c.dialogo ? 1u : 0u);
        ASSERT_EQ(impressora.trabalhos.size(), c.imprime ? 1u : 0u);
        if (c.imprime) {
            EXPECT_EQ(impressora.trabalhos[0].impressora, c.impressoraEsperada);
            EXPECT_EQ(impressora.trabalhos[0].copias, c.copiasEsperadas);
        }
        // The dialog's choices hold for that print only.
        EXPECT_EQ(s.impressora, "Default");
        EXPECT_EQ(s.copias, 2);
    }
}

TEST_F(DispositivoTest, JanelaDeVisualizacao) {
    const report::Relatorio& r = Preparar(Dispositivo::Tela);
    const std::string pdf = pasta / "salvo.pdf";
    plataforma.naJanela = [&](const report::Documento& doc, const platform::AcoesVisualizacao& a) {
        EXPECT_TRUE(a.maximizada);
        EXPECT_EQ(a.zoom, platform::Zoom::LarguraPagina);
        ASSERT_TRUE(a.desenhar && a.imprimir && a.salvarPdf && a.enviarEmail);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 210, 297);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, 0.001, 0.001);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        a.desenhar(cr, 0);
        a.desenhar(cr, doc.paginas.size());  // past the end: nothing
        cairo_surface_flush(s);
        int tinta = 0;
        const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
        for (int i = 0; i < 210 * 297; ++i) tinta += (px[i] & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GT(tinta, 1000);
        cairo_destroy(cr);
        cairo_surface_destroy(s);

        a.imprimir();                 // through the print dialog, as the layout says
        a.salvarPdf(pdf);
        a.salvarPdf(pasta / "nao-existe/x.pdf");
        a.enviarEmail();
    };
    Imprimir(r);
    EXPECT_EQ(plataforma.visualizacoes, 1);
    EXPECT_EQ(plataforma.dialogosImpressao.size(), 1u);
    ASSERT_EQ(impressora.trabalhos.size(), 1u);
    EXPECT_TRUE(LerArquivo(pdf).starts_with("%PDF-"));
    // Failures inside the window are shown there; the window stays.
    ASSERT_EQ(plataforma.mensagens.size(), 2u);
    EXPECT_NE(plataforma.mensagens[0].find("nao-existe/x.pdf"), std::string::npos) << plataforma.mensagens[0];
    EXPECT_EQ(plataforma.mensagens[1], "Nenhum destinatário informado para o envio do e-mail.");

    // E-mail switched off: not offered.
    dm.sessao.emailHabilitado = false;
    plataforma.naJanela = [](const report::Documento&, const platform::AcoesVisualizacao& a) {
        EXPECT_FALSE(a.enviarEmail);
    };
    Imprimir(r);
    EXPECT_EQ(plataforma.visualizacoes, 2);
}

TEST_F(DispositivoTest, JpegUmArquivoPorPaginaInteiroOuNenhum) {
    const report::Relatorio& r = Preparar(Dispositivo::ArquivoGrafico, "bfr-v400-paisagem-29itens.xml");
    dm.sessao.dialogoCancelar = false;
    dm.sessao.arquivo = pasta / "nota.jpg";
    Imprimir(r);
    const std::set<std::string> quatro{"nota.jpg", "nota-2.jpg", "nota-3.jpg", "nota-4.jpg"};
    ASSERT_EQ(pasta.Nomes(), quatro);
    for (const auto& n : quatro) EXPECT_TRUE(LerArquivo(pasta / n).starts_with("\xFF\xD8\xFF")) << n;

    // The third page cannot be written: the pages of this call go too.
    PastaTemporaria outra("jpeg");
    fs::create_directory(*outra / "nota-3.jpg");
    dm.sessao.arquivo = outra / "nota.jpg";
    EXPECT_THROW(Imprimir(r), Falha);
    EXPECT_EQ(outra.Nomes(), (std::set<std::string>{"nota-3.jpg"}));

    // Cancelled while drawing: nothing written.
    fs::remove(*outra / "nota-3.jpg");
    dm.sessao.dialogoCancelar = true;
    plataforma.cancelarNaPagina = 2;
    Imprimir(r);
    EXPECT_TRUE(outra.Nomes().empty());
}

// The pictures of a document are one set: a later export under the same name
// replaces the whole earlier set, and one that fails leaves it as it was.
TEST_F(DispositivoTest, JpegSubstituiOConjuntoInteiro) {
    const report::Relatorio& quatro = Preparar(Dispositivo::ArquivoGrafico, "bfr-v400-paisagem-29itens.xml");
    dm.sessao.dialogoCancelar = false;
    dm.sessao.arquivo = pasta / "n.jpg";
    Imprimir(quatro);
    ASSERT_EQ(pasta.Nomes(), (std::set<std::string>{"n.jpg", "n-2.jpg", "n-3.jpg", "n-4.jpg"}));
    const std::string antiga = LerArquivo(pasta / "n.jpg");

    // Page 3 cannot take its name: nothing of the earlier set changes.
    fs::remove(pasta / "n-3.jpg");
    fs::create_directory(pasta / "n-3.jpg");
    Gravar(pasta / "n-2.jpg", "antiga 2");
    EXPECT_THROW(Imprimir(quatro), Falha);
    EXPECT_EQ(pasta.Nomes(), (std::set<std::string>{"n.jpg", "n-2.jpg", "n-3.jpg", "n-4.jpg"}));
    EXPECT_EQ(LerArquivo(pasta / "n.jpg"), antiga);
    EXPECT_EQ(LerArquivo(pasta / "n-2.jpg"), "antiga 2");

    // A one-page document under the same name: the pages it has not go; a
    // folder in the way of the removal ends it.
    fs::remove(pasta / "n-3.jpg");
    Gravar(pasta / "n-3.jpg", "antiga 3");
    fs::create_directory(pasta / "n-5.jpg");
    Gravar(pasta / "n-6.jpg", "de outro");
    const report::Relatorio& uma = Preparar(Dispositivo::ArquivoGrafico);
    Imprimir(uma);
    EXPECT_EQ(pasta.Nomes(), (std::set<std::string>{"n.jpg", "n-5.jpg", "n-6.jpg"}));
    EXPECT_NE(LerArquivo(pasta / "n.jpg"), antiga);
}

// One encoded page at a time: each page is on the disk, under its temporary
// name, before the next is drawn, and the memory the set takes stays that of
// a page.
TEST(GravarImagensTest, UmaPaginaNaMemoriaPorVez) {
    PastaTemporaria pasta("imagens");
    const auto temporarios = [&] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(*pasta)) n += e.path().extension() == ".tmp";
        return n;
    };
    const auto picoKb = [] {
        std::ifstream status("/proc/self/status");
        for (std::string linha; std::getline(status, linha);)
            if (linha.starts_with("VmHWM:")) return std::stol(linha.substr(6));
        return -1L;
    };
    // The peak is measured from here (Linux: "5" resets it).
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long antes = picoKb();
    constexpr size_t kPaginas = 40, kTamanho = 2 << 20;
    std::vector<size_t> paginas(kPaginas);
    for (size_t i = 0; i < kPaginas; ++i) paginas[i] = i + 1;
    const auto gravados = job::GravarImagens((pasta / "p.png").string(), paginas, [&](size_t n) {
        EXPECT_EQ(temporarios(), n - 1) << n;
        EXPECT_FALSE(fs::exists(pasta / "p.png"));
        return std::string(kTamanho, static_cast<char>('a' + n % 26));
    });
    const long pico = picoKb();
    ASSERT_EQ(gravados.size(), kPaginas);
    EXPECT_EQ(temporarios(), 0u);
    EXPECT_EQ(fs::file_size(pasta / "p-40.png"), kTamanho);
    // 80 MiB encoded in all; at most a few pages' worth held at once. (The
    // address sanitizer holds freed memory back for a while: there, the
    // temporary files above show the pages leaving one at a time.)
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_GT(antes, 0);
    EXPECT_LT(pico - antes, 8 * 2048L) << "pico de " << pico << " kB, antes " << antes << " kB";
#else
    (void)pico;
    (void)antes;
#endif
}

TEST_F(DispositivoTest, PdfQueNaoPodeSerGravadoFalhaSemDeixarArquivo) {
    const report::Relatorio& r = Preparar(Dispositivo::Pdf);
    dm.sessao.arquivo = pasta / "nao-existe/nota.pdf";
    EXPECT_THROW(Imprimir(r), Falha);
    EXPECT_TRUE(pasta.Nomes().empty());
}

}  // namespace
