// danfe as an operator runs it: many files, folders, failures per file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comum.h"

namespace {

using namespace corvexa::teste;

// Runs danfe with the C locale (the thousands separator of the totals is ",").
Execucao Rodar(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(CORVEXA_BIN) + "/danfe");
    return ExecutarPrograma(args, {.erros = true, .ambiente = {"LC_ALL=C"}});
}

std::vector<std::string> Linhas(const std::string& s) {
    std::vector<std::string> r;
    size_t i = 0;
    while (i < s.size()) {
        const size_t f = s.find('\n', i);
        r.push_back(s.substr(i, f == std::string::npos ? std::string::npos : f - i));
        if (f == std::string::npos) break;
        i = f + 1;
    }
    return r;
}

// The files under a folder, by their path inside it.
std::set<std::string> Arquivos(const fs::path& pasta) {
    std::set<std::string> r;
    if (fs::exists(pasta))
        for (const auto& e : fs::recursive_directory_iterator(pasta))
            if (e.is_regular_file()) r.insert(e.path().lexically_relative(pasta).string());
    return r;
}

// An NF-e of layout 3.10 as it is stored once authorised: inside nfeProc,
// after its protocol's declaration of the namespace.
std::string NfeProc310() {
    std::string nfe = Trocar(LerAmostra("bfr-v400-paisagem-29itens.xml"), "versao=\"4.00\"", "versao=\"3.10\"");
    nfe.erase(0, nfe.find("<NFe"));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\">" +
           nfe +
           "<protNFe versao=\"3.10\"><infProt><tpAmb>2</tpAmb><chNFe>35200159594315000157550010000000022062777169"
           "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>\n";
}

// Real NF-e of layouts 2.00, 3.10 and 4.00, bare and inside nfeProc, with and
// without billing, with Simples Nacional items: the PDF shows the issue date,
// an item and the total of the XML.
TEST(Danfe, AmostrasEmPdfConferidasPeloTexto) {
    PastaTemporaria pasta("cli-amostras");
    const struct {
        const char* arquivo;
        std::string xml;
        std::vector<std::string> textos;  // date, item code and description, total
    } casos[] = {
        {"exemplo.xml", Exemplo(), {"10/06/2024", "PAR-0001", "PARAFUSO SEXTAVADO ZINCADO M8", "910.83"}},
        {"simples.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"),
         {"28/12/2013", "Tijolo Macico Tipo A", "0102 6101", "200.00"}},  // origin 0 + CSOSN 102
        {"proc-200.xml", LerAmostra("br_danfe-v200-nfeproc-15itens.xml"),
         {"29/10/2011", "00005", "LIVRO POR LIT GRAMATICA", "110,635.20"}},
        {"proc-400.xml", LerAmostra("sped-da-v400-nfeproc-41itens.xml"),
         {"12/05/2025", "/136520", "FRIGIDEIRA RETA ALTA 20", "238,643.07"}},
        {"paisagem-400.xml", LerAmostra("bfr-v400-paisagem-29itens.xml"),
         {"01/01/2020", "FURN_9001", "Flipover", "58,500.00"}},
        {"proc-310.xml", NfeProc310(), {"01/01/2020", "FURN_9001", "Flipover", "58,500.00"}},
    };
    std::vector<std::string> args = {"pdf", "-v", "-o", (pasta / "saida").string()};
    for (const auto& c : casos) {
        Gravar(pasta / "xml" / c.arquivo, c.xml);
        args.push_back((pasta / "xml" / c.arquivo).string());
    }
    const Execucao s = Rodar(args);
    ASSERT_EQ(s.status, 0) << s.erros;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        const std::string pdf = std::string(c.arquivo).replace(std::string(c.arquivo).size() - 4, 4, ".pdf");
        const std::string texto = TextoPdf(pasta / "saida" / pdf);
        for (const auto& t : c.textos) EXPECT_NE(texto.find(t), std::string::npos) << t;
    }
    // -v tells which NF-e were taken out of their nfeProc.
    EXPECT_NE(s.erros.find("proc-310.xml: NF-e 2 dentro de <nfeProc> -> "), std::string::npos) << s.erros;
    EXPECT_NE(s.erros.find("simples.xml: NF-e 1 -> "), std::string::npos) << s.erros;
}

// One broken file among good ones: every good PDF is written, the broken one
// is named on one line, and the exit code says that something failed.
TEST(Danfe, LoteContinuaDepoisDeArquivoQuebrado) {
    PastaTemporaria pasta("cli-lote");
    const fs::path entrada = pasta / "entrada";
    Gravar(entrada / "a.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"));
    Gravar(entrada / "b.XML", LerAmostra("br_danfe-v200-nfeproc-15itens.xml"));
    Gravar(entrada / "c.xml", Exemplo());
    Gravar(entrada / "quebrado.xml", LerAmostra("br_danfe-v200-simples-nacional.xml").substr(0, 1500));
    Gravar(entrada / "evento.xml", "<procEventoNFe><evento><infEvento/></evento></procEventoNFe>");
    Gravar(entrada / "leia-me.txt", "não é XML");

    const Execucao s = Rodar({"pdf", entrada.string(), "-o", (pasta / "saida").string(), "-j", "2"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.saida, "");
    EXPECT_EQ(Arquivos(pasta / "saida"), (std::set<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    for (const char* pdf : {"a.pdf", "b.pdf", "c.pdf"}) EXPECT_EQ(PaginasPdf(pasta / "saida" / pdf), 1) << pdf;
    std::vector<std::string> linhas = Linhas(s.erros);
    std::sort(linhas.begin(), linhas.end());
    ASSERT_EQ(linhas.size(), 2u) << s.erros;
    EXPECT_EQ(linhas[0], (entrada / "evento.xml").string() + ": nenhuma NF-e no arquivo");
    EXPECT_TRUE(linhas[1].starts_with((entrada / "quebrado.xml").string() + ": XML inválido na linha ")) << linhas[1];
}

// Values and names that would clear the terminal or forge a line of another
// file reach stderr escaped, as one line each, and cut when long.
TEST(Danfe, LinhasDeFalhaCitamNomesEValores) {
    PastaTemporaria pasta("cli-citar");
    const fs::path entrada = pasta / "entrada";
    Gravar(entrada / "a\nb.xml: ok\x1B[2J.xml", "<NFe>");
    Gravar(entrada / "c\xE7.xml", Trocar(Exemplo(), "<vNF>910.83</vNF>",
                                         "<vNF>1\x1B]0;x\x07\r\nz.xml: ok" + std::string(100000, '9') + "</vNF>"));
    const Execucao s = Rodar({"pdf", entrada.string(), "-o", (pasta / "saida").string(), "-j", "1"});
    EXPECT_EQ(s.status, 1);
    std::vector<std::string> linhas = Linhas(s.erros);
    ASSERT_EQ(linhas.size(), 2u) << s.erros;
    std::sort(linhas.begin(), linhas.end());
    const std::string e = entrada.string();
    EXPECT_TRUE(linhas[0].starts_with(e + "/a\\nb.xml: ok\\x1B[2J.xml: XML inválido na linha 1")) << linhas[0];
    EXPECT_EQ(linhas[1], e + "/c\\xE7.xml: <vNF>: '1\\x1B]0;x\\x07\\r\\nz.xml: ok" + std::string(174, '9') +
                             "\u2026' is not a valid floating point value");
}

// The DANFE keeps the exported functions' sizes; -v says once per file
// which texts were cut.
TEST(Danfe, VerbosoAvisaDosTextosCortados) {
    PastaTemporaria pasta("cli-cortes");
    const std::string xml = Trocar(Exemplo(), "</infCpl>", std::string(6000, 'c') + "</infCpl>");
    Gravar(pasta / "a.xml", xml);
    Gravar(pasta / "b.xml", Exemplo());
    const Execucao calado = Rodar({"pdf", (pasta / "a.xml").string()});
    EXPECT_EQ(calado.status, 0);
    EXPECT_EQ(calado.erros, "");
    const Execucao s = Rodar({"pdf", "-v", "-j", "1", (pasta / "a.xml").string(), (pasta / "b.xml").string()});
    EXPECT_EQ(s.status, 0) << s.erros;
    std::vector<std::string> avisos;
    for (const auto& l : Linhas(s.erros))
        if (l.find("aviso:") != std::string::npos) avisos.push_back(l);
    ASSERT_EQ(avisos.size(), 1u) << s.erros;
    EXPECT_TRUE(avisos[0].starts_with((pasta / "a.xml").string() + ": aviso: NF-e ")) << avisos[0];
    EXPECT_NE(avisos[0].find(": ObsContribuinte (texto de "), std::string::npos) << avisos[0];
    EXPECT_NE(avisos[0].find(" caracteres) cortado em 5000 caracteres"), std::string::npos) << avisos[0];
}

// One PDF of several files: the pages of each, each NF-e numbered on its own,
// also when two files hold NF-e of the same number.
TEST(Danfe, UnirSomaAsPaginasDeCadaArquivo) {
    PastaTemporaria pasta("cli-unir");
    const std::string simples = LerAmostra("br_danfe-v200-simples-nacional.xml");
    Gravar(pasta / "1.xml", LerAmostra("bfr-v400-paisagem-29itens.xml"));                        // 4 pages
    Gravar(pasta / "2.xml", simples);                                                        // NF-e 1
    Gravar(pasta / "3.xml", LerAmostra("sped-da-v400-nfeproc-41itens.xml"));                    // 2 pages
    Gravar(pasta / "4.xml", Trocar(simples, "Tijolo Macico Tipo A", "Telha Colonial"));      // NF-e 1 again
    Gravar(pasta / "5.xml", "<NFe>");
    const fs::path unido = pasta / "lote" / "todas.pdf";
    const Execucao s = Rodar({"pdf", "--unir", "-o", unido.string(), (pasta / "1.xml").string(),
                                   (pasta / "2.xml").string(), (pasta / "3.xml").string(),
                                   (pasta / "4.xml").string(), (pasta / "5.xml").string()});
    EXPECT_EQ(s.status, 1);  // 5.xml
    EXPECT_EQ(Linhas(s.erros).size(), 1u) << s.erros;
    EXPECT_EQ(PaginasPdf(unido), 4 + 1 + 2 + 1);
    const std::string texto = TextoPdf(unido);
    EXPECT_NE(texto.find("Tijolo Macico Tipo A"), std::string::npos);
    EXPECT_NE(texto.find("Telha Colonial"), std::string::npos);
    EXPECT_EQ(Arquivos(pasta / "lote"), std::set<std::string>{"todas.pdf"});
}

// An input is read only up to the size the reader takes, whatever it is: a
// device that never ends and a sparse file of 1 GiB are refused at once, in
// a small address space; a pipe of a real NF-e is read whole.
TEST(Danfe, EntradaAlemDoLimiteRecusadaSemSerLida) {
    PastaTemporaria pasta("cli-grande");
    const fs::path esparso = pasta / "grande.xml", quase = pasta / "quase.xml";
    Gravar(esparso, "");
    fs::resize_file(esparso, std::uintmax_t{1} << 30);
    // Past the limit of a UTF-8 text, within that of a UTF-16 one.
    Gravar(quase, "");
    fs::resize_file(quase, (std::uintmax_t{64} << 20) + 4);
    const std::string danfe = Aspas(std::string(CORVEXA_BIN) + "/danfe");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of address space for its shadow: the
    // bound is checked by the plain build.
    const std::string limite;
#else
    const std::string limite = "ulimit -v 1500000; ";
#endif
    for (const std::string& entrada : {std::string("/dev/zero"), esparso.string(), quase.string()}) {
        const auto inicio = std::chrono::steady_clock::now();
        const Execucao s = Executar(limite + "LC_ALL=C " + danfe + " pdf " + Aspas(entrada) + " -o " +
                                        Aspas((pasta / "saida.pdf").string()),
                                    {.erros = true, .limite = std::chrono::seconds(60)});
        EXPECT_EQ(s.status, 1) << entrada;
        EXPECT_EQ(s.erros, entrada + ": O texto do XML excede o limite de 64 MiB.\n") << entrada;
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10)) << entrada;
    }
    EXPECT_FALSE(fs::exists(pasta / "saida.pdf"));

    Gravar(pasta / "nota.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"));
    const Execucao s = Executar("cat " + Aspas((pasta / "nota.xml").string()) + " | " + danfe +
                                    " pdf /dev/stdin -o " + Aspas((pasta / "tubo.pdf").string()),
                                {.erros = true});
    EXPECT_EQ(s.status, 0) << s.erros;
    EXPECT_EQ(PaginasPdf(pasta / "tubo.pdf"), 1);
}

// Folders: their XML files only, subfolders with -r, mirrored under -o; and
// running in parallel changes no byte of what is written.
TEST(Danfe, PastasRecursivasEParalelo) {
    PastaTemporaria pasta("cli-pastas");
    const fs::path entrada = pasta / "entrada";
    Gravar(entrada / "topo.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"));
    Gravar(entrada / "sub" / "proc.xml", LerAmostra("sped-da-v400-nfeproc-41itens.xml"));
    Gravar(entrada / "sub" / "fundo" / "paisagem.xml", LerAmostra("bfr-v400-paisagem-29itens.xml"));
    Gravar(entrada / "sub" / "fundo" / "exemplo.xml", Exemplo());

    Execucao s = Rodar({"pdf", entrada.string(), "-o", (pasta / "raso").string()});
    EXPECT_EQ(s.status, 0) << s.erros;
    EXPECT_EQ(Arquivos(pasta / "raso"), std::set<std::string>{"topo.pdf"});

    const std::set<std::string> todos = {"topo.pdf", "sub/proc.pdf", "sub/fundo/paisagem.pdf", "sub/fundo/exemplo.pdf"};
    for (const char* j : {"1", "2"}) {
        s = Rodar({"pdf", "-r", "-j", j, entrada.string(), "-o", (pasta / (std::string("j") + j)).string()});
        EXPECT_EQ(s.status, 0) << s.erros;
        EXPECT_EQ(Arquivos(pasta / (std::string("j") + j)), todos);
    }
    // Only the creation time may differ.
    const std::regex criacao("/CreationDate\\(D:[0-9]+Z\\)");
    for (const auto& a : todos)
        EXPECT_EQ(std::regex_replace(LerArquivo(pasta / "j1" / a), criacao, ""),
                  std::regex_replace(LerArquivo(pasta / "j2" / a), criacao, ""))
            << a;

    // Without -o each picture goes beside its XML.
    s = Rodar({"jpeg", "-r", "--dpi", "30", (entrada / "sub").string()});
    EXPECT_EQ(s.status, 0) << s.erros;
    for (const char* j : {"proc.jpg", "proc-2.jpg", "fundo/paisagem.jpg", "fundo/paisagem-4.jpg", "fundo/exemplo.jpg"})
        EXPECT_TRUE(LerArquivo(entrada / "sub" / j).starts_with("\xFF\xD8\xFF")) << j;
}

// Ctrl-C in the middle of a batch: the tool ends by the signal, as the
// shell expects, and leaves no temporary file in the output folder.
TEST(Danfe, InterrompidoNaoDeixaTemporarios) {
    PastaTemporaria pasta("cli-sinal");
    const std::string xml = Exemplo();
    for (int i = 0; i < 400; ++i) Gravar(pasta / "entrada" / ("n" + std::to_string(i) + ".xml"), xml);
    const std::string danfe = std::string(CORVEXA_BIN) + "/danfe", entrada = (pasta / "entrada").string(),
                      saida = (pasta / "saida").string();
    std::vector<const char*> argv = {danfe.c_str(), "png", "--dpi", "150", "-j", "2",
                                     entrada.c_str(), "-o", saida.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, danfe.c_str(), nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
    // Interrupted once it has begun writing.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Arquivos(pasta / "saida").empty() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool comecou = !Arquivos(pasta / "saida").empty();
    kill(pid, SIGINT);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(comecou) << "nada escrito em 30 s: o sinal não chegou no meio do lote";
    ASSERT_TRUE(WIFSIGNALED(estado)) << "terminou antes do sinal: aumente o lote";
    EXPECT_EQ(WTERMSIG(estado), SIGINT);
    std::vector<std::string> temporarios;
    for (const auto& f : Arquivos(pasta / "saida"))
        if (f.ends_with(".tmp")) temporarios.push_back(f);
    EXPECT_EQ(temporarios, std::vector<std::string>{});
}

// One input and -o naming a file; two inputs that would write the same file.
TEST(Danfe, NomesDasSaidas) {
    PastaTemporaria pasta("cli-nomes");
    Gravar(pasta / "a" / "nota.xml", Exemplo());
    Gravar(pasta / "b" / "nota.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"));

    Execucao s = Rodar({"png", (pasta / "a" / "nota.xml").string(), "-o", (pasta / "nova" / "x.png").string(),
                             "--dpi", "20"});
    EXPECT_EQ(s.status, 0) << s.erros;
    EXPECT_EQ(Arquivos(pasta / "nova"), std::set<std::string>{"x.png"});

    s = Rodar({"pdf", (pasta / "a" / "nota.xml").string(), (pasta / "b" / "nota.xml").string(), "-o",
                       (pasta / "saida").string()});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(Arquivos(pasta / "saida"), std::set<std::string>{"nota.pdf"});
    EXPECT_EQ(s.erros, (pasta / "b" / "nota.xml").string() + ": o arquivo de saída " + (pasta / "saida" / "nota.pdf").string() +
                         " já é o de " + (pasta / "a" / "nota.xml").string() + "\n");
    EXPECT_NE(TextoPdf(pasta / "saida" / "nota.pdf").find("PAR-0001"), std::string::npos);

    // No output replaces an input.
    Gravar(pasta / "c" / "nota.pdf", Exemplo());
    s = Rodar({"pdf", (pasta / "c" / "nota.pdf").string()});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.erros, (pasta / "c" / "nota.pdf").string() + ": a saída seria o próprio arquivo de entrada\n");
    s = Rodar({"pdf", "--unir", (pasta / "a" / "nota.xml").string(), "-o", (pasta / "a" / "nota.xml").string()});
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(LerArquivo(pasta / "a" / "nota.xml"), Exemplo());
}

// Every picture of a run has its own name: a.xml's second page would be
// a-2.xml's picture, so a.xml fails whole and a-2.jpg stays a-2.xml's; a
// leftover page of an earlier run is removed, another input's never.
TEST(Danfe, PaginasDeUmLoteNaoTomamONomeDeOutraSaida) {
    PastaTemporaria pasta("cli-paginas");
    Gravar(pasta / "entrada" / "a.xml", LerAmostra("bfr-v400-paisagem-29itens.xml"));
    Gravar(pasta / "entrada" / "a-2.xml", Exemplo());
    Gravar(pasta / "entrada" / "b.xml", Exemplo());
    Gravar(pasta / "saida" / "b-2.jpg", "de um lote anterior");
    const std::string saida = (pasta / "saida").string();
    for (const char* j : {"1", "3"}) {
        const Execucao s = Rodar({"jpeg", "--dpi", "20", "-j", j, (pasta / "entrada").string(), "-o", saida});
        EXPECT_EQ(s.status, 1) << s.erros;
        EXPECT_EQ(s.erros, (pasta / "entrada" / "a.xml").string() + ": a página 2 seria o arquivo " +
                               (pasta / "saida" / "a-2.jpg").string() + ", que é o de " +
                               (pasta / "entrada" / "a-2.xml").string() + "\n");
        EXPECT_EQ(Arquivos(pasta / "saida"), (std::set<std::string>{"a-2.jpg", "b.jpg"}));
        EXPECT_EQ(LerArquivo(pasta / "saida" / "a-2.jpg"), LerArquivo(pasta / "saida" / "b.jpg"));
    }
    // One page in a.xml now: a-2.jpg is a-2.xml's, not a leftover of a.xml.
    Gravar(pasta / "entrada" / "a.xml", Exemplo());
    const Execucao s = Rodar({"jpeg", "--dpi", "20", "-j", "1", (pasta / "entrada").string(), "-o", saida});
    EXPECT_EQ(s.status, 0) << s.erros;
    EXPECT_EQ(Arquivos(pasta / "saida"), (std::set<std::string>{"a.jpg", "a-2.jpg", "b.jpg"}));
}

TEST(Danfe, AjudaVersaoEUso) {
    PastaTemporaria pasta("cli-uso");
    for (const char* c : {"pdf", "jpeg", "png", "tabelas", "paginas", "exportar", "imprimir", "visualizar", "email"}) {
        const Execucao s = Rodar({c, "--help"});
        EXPECT_EQ(s.status, 0) << c;
        EXPECT_TRUE(s.saida.starts_with(std::string("Uso: danfe ") + c + " ")) << s.saida;
    }
    Execucao s = Rodar({"--help"});
    EXPECT_EQ(s.status, 0);
    EXPECT_NE(s.saida.find("  png "), std::string::npos);
    s = Rodar({"--version"});
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(std::regex_match(s.saida, std::regex("danfe \\(Corvexa\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << s.saida;

    const struct {
        std::vector<std::string> args;
        std::string mensagem;
    } usos[] = {
        {{"pdf"}, "danfe pdf: nenhum arquivo indicado\n"},
        {{"pdf", "a.xml", "--unir"}, "danfe pdf: --unir precisa de -o ARQUIVO.pdf\n"},
        {{"jpeg", "a.xml", "--unir"}, "danfe jpeg: opção desconhecida: --unir\n"},
        {{"pdf", "a.xml", "-j", "0"}, "danfe pdf: valor inválido para -j: \"0\" (de 1 a 1024)\n"},
        {{"jpeg", "a.xml", "--qualidade", "101"}, "danfe jpeg: valor inválido para --qualidade: \"101\" (de 1 a 100)\n"},
        {{"png", "a.xml", "-o"}, "danfe png: falta o valor de -o\n"},
    };
    for (const auto& u : usos) {
        s = Rodar(u.args);
        EXPECT_EQ(s.status, 2) << u.mensagem;
        EXPECT_TRUE(s.erros.starts_with(u.mensagem + "Uso: danfe " + u.args[0] + " ")) << s.erros;
    }
    // Many files into what is a file.
    Gravar(pasta / "arquivo", "x");
    s = Rodar({"pdf", "a.xml", "b.xml", "-o", (pasta / "arquivo").string()});
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.erros.find("não é uma pasta"), std::string::npos) << s.erros;
}

}  // namespace
