/*
 * Starts a private CUPS scheduler through a shell script and, for the life of a CupsPrivado,
 * points this process's libcups at it through CUPS_SERVER, restoring the earlier environment when
 * the object is destroyed. Trabalhos asks a queue for its jobs over IPP, sorted by id.
 * EsperarUltimo polls that list until the newest job settles. Saida names the PDF a queue writes
 * into the scheduler's folder. PdfDePaginas builds a minimal blank PDF, and PaginasDoPdf counts
 * pages with pdfinfo. Trabalhos and Saida rely on servidor_ and pasta_, which only a constructor
 * that did not throw has set.
 */
#include "cups_privado.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "comum/comandos.h"

namespace corvexa::teste {

namespace {

// Beside this file's folder: tests/tools.
const std::string kScript = [] {
    // The path comes from the compile-time location of this source, so the script is found
    // whatever the working directory. For example, ".../tests/platform/cups_privado.cpp" gives
    // ".../tests/platform/../tools/cups_privado.sh".
    const std::string aqui = __FILE__;
    return aqui.substr(0, aqui.rfind('/')) + "/../tools/cups_privado.sh";
}();

// Returns the text after "chave=" on the first line that begins with it, without the newline, or
// an empty string if no line does. Only line starts are compared, because i jumps past each
// newline. For example, saida "A=1\nCUPS_SERVER=localhost:45123" with chave "CUPS_SERVER" gives
// "localhost:45123", even with no final newline.
std::string Valor(const std::string& saida, const std::string& chave) {
    const std::string prefixo = chave + "=";
    size_t i = 0;
    while (i < saida.size()) {
        size_t fim = saida.find('\n', i);
        if (fim == std::string::npos) fim = saida.size();
        if (saida.compare(i, prefixo.size(), prefixo) == 0) return saida.substr(i + prefixo.size(), fim - i - prefixo.size());
        i = fim + 1;
    }
    return {};
}

}  // namespace

// libcups caches the server name, so setenv alone is not seen. Passing null makes it fall back to
// the default, which it reads again from CUPS_SERVER.
void RelerServidorCups() {
    cupsSetServer(nullptr);
}

CupsPrivado::CupsPrivado() {
    // The script is told this process id and must print CUPS_SERVER= and CUPS_PRIVADO_DIR= lines
    // on stdout. A nonzero status or either value missing aborts construction.
    const Execucao r = Executar("bash " + Aspas(kScript) + " start " + std::to_string(getpid()));
    servidor_ = Valor(r.saida, "CUPS_SERVER");
    pasta_ = Valor(r.saida, "CUPS_PRIVADO_DIR");
    if (r.status != 0 || servidor_.empty() || pasta_.empty())
        throw std::runtime_error("the private CUPS server did not start (see stderr): " + r.saida);

    // Records whether each variable was set, not just its value, so the destructor can unset the
    // ones that were absent. LPDEST and PRINTER are cleared because libcups consults them for the
    // default destination, which would steer "Default" away from the private scheduler.
    for (const char* nome : {"CUPS_SERVER", "LPDEST", "PRINTER"}) {
        const char* v = std::getenv(nome);
        salvas_.push_back({nome, v != nullptr, v ? v : ""});
    }
    setenv("CUPS_SERVER", servidor_.c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    RelerServidorCups();
}

// The scheduler is stopped first and the variables restored afterwards. The reread then makes
// later libcups calls reach the original server again.
CupsPrivado::~CupsPrivado() {
    Executar("bash " + Aspas(kScript) + " stop " + Aspas(pasta_));
    for (const auto& v : salvas_) {
        if (v.havia)
            setenv(v.nome.c_str(), v.valor.c_str(), 1);
        else
            unsetenv(v.nome.c_str());
    }
    RelerServidorCups();
}

// Only builds the path "<pasta_>/saida/<fila>.pdf"; it does not check that the file exists.
std::string CupsPrivado::Saida(const std::string& fila) const {
    return pasta_ + "/saida/" + fila + ".pdf";
}

std::vector<CupsPrivado::Trabalho> CupsPrivado::Trabalhos(const std::string& fila) const {
    std::vector<Trabalho> trabalhos;
    // servidor_ is "host:port" and is split at the last colon. For example, "localhost:45123"
    // connects to host "localhost" on port 45123. The connection is blocking, with a 5000 ms
    // timeout.
    http_t* http = httpConnect2(servidor_.substr(0, servidor_.rfind(':')).c_str(),
                                std::atoi(servidor_.c_str() + servidor_.rfind(':') + 1), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    // A failed connection gives an empty list, which EsperarUltimo treats as a queue with no jobs.
    if (!http) return trabalhos;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", fila.c_str());
    ipp_t* pedido = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const kAtributos[] = {"job-id", "job-name", "copies", "job-state", "document-format"};
    // The count 5 must match the number of names in kAtributos.
    ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, kAtributos);
    ipp_t* resposta = cupsDoRequest(http, pedido, "/");
    ipp_attribute_t* a = resposta ? ippFirstAttribute(resposta) : nullptr;
    while (a) {
        // One group of job attributes per job.
        while (a && ippGetGroupTag(a) != IPP_TAG_JOB) a = ippNextAttribute(resposta);
        if (!a) break;
        Trabalho t;
        // Reads one job group until the group tag changes, then the outer loop skips to the next
        // job group. Attributes the server does not return leave the Trabalho defaults in place.
        for (; a && ippGetGroupTag(a) == IPP_TAG_JOB; a = ippNextAttribute(resposta)) {
            const std::string nome = ippGetName(a) ? ippGetName(a) : "";
            if (nome == "job-id") t.id = ippGetInteger(a, 0);
            else if (nome == "job-name") t.titulo = ippGetString(a, 0, nullptr);
            else if (nome == "copies") t.copias = ippGetInteger(a, 0);
            else if (nome == "document-format") t.formato = ippGetString(a, 0, nullptr);
            else if (nome == "job-state") t.estado = ippEnumString("job-state", ippGetInteger(a, 0));
        }
        trabalhos.push_back(t);
    }
    ippDelete(resposta);
    httpClose(http);
    // Sorting by id puts the newest job last, and EsperarUltimo and the tests' UltimoId read
    // back() on that basis.
    std::sort(trabalhos.begin(), trabalhos.end(), [](const Trabalho& a, const Trabalho& b) { return a.id < b.id; });
    return trabalhos;
}

// Polls every 20 ms. It returns an empty Trabalho if the queue has no jobs. After 10 s it returns
// the newest job whatever its state, so callers must check estado themselves.
CupsPrivado::Trabalho CupsPrivado::EsperarUltimo(const std::string& fila) const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto trabalhos = Trabalhos(fila);
        if (trabalhos.empty()) return {};
        const Trabalho& t = trabalhos.back();
        if (t.estado == "completed" || t.estado == "aborted" || t.estado == "canceled" ||
            std::chrono::steady_clock::now() > limite)
            return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Object 1 is the catalog, object 2 the page tree, and objects 3 to 2+paginas are blank A4-sized
// pages, each with parent 2. For example, paginas 2 gives Kids [3 0 R 4 0 R ] with /Count 2, four
// objects in all.
std::string PdfDePaginas(int paginas) {
    std::vector<std::string> objetos;
    objetos.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string filhos;
    for (int i = 0; i < paginas; ++i) filhos += std::to_string(3 + i) + " 0 R ";
    objetos.push_back("<< /Type /Pages /Kids [" + filhos + "] /Count " + std::to_string(paginas) + " >>");
    for (int i = 0; i < paginas; ++i) objetos.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");

    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> posicoes;
    for (size_t i = 0; i < objetos.size(); ++i) {
        // Records the byte offset of each "N 0 obj" header, which the xref table must list.
        posicoes.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table has one entry per object plus the free entry for object 0. Each entry is a fixed
    // 20 bytes: a 10-digit offset, a 5-digit generation and a type, ending in " \n".
    pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t p : posicoes) {
        char linha[32];
        std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", p);
        pdf += linha;
    }
    // startxref gives the byte offset where the xref keyword begins.
    pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Returns -1 if pdfinfo fails or prints no "Pages:" line after the first line. The +7 skips
// "\nPages:", and atoi skips the spaces before the number.
int PaginasDoPdf(const std::string& caminho) {
    const Execucao r = Executar("pdfinfo " + Aspas(caminho) + " 2>/dev/null");
    const size_t i = r.saida.find("\nPages:");
    if (r.status != 0 || i == std::string::npos) return -1;
    return std::atoi(r.saida.c_str() + i + 7);
}

}  // namespace corvexa::teste
