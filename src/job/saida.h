#pragma once
// Producing a layout on the device its output settings name, and the names
// of exported files.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plataforma.h"
#include "report/modelo.h"
#include "job/sessao.h"
#include "report/pagina.h"

namespace corvexa::job {

struct TDM_Danfe;

// The print spooler as the jobs see it: the CUPS functions of the platform,
// or recorders in tests.
struct ServicoImpressao {
    // Sends a PDF to a print queue; "Default" or empty: the default queue.
    std::function<void(std::string_view pdf, const std::string& impressora, int copias, const std::string& nomeTrabalho)>
        imprimirPdf;
    // Whether a queue of that name is installed.
    std::function<bool(const std::string& nome)> impressoraExiste;
    // Where the spooler takes drawn pages rather than a PDF (a Windows GDI
    // printer): prints the pages itself, asking `continuar` (page, total)
    // before each page; false there cancels the print. Empty: the PDF goes
    // to imprimirPdf.
    std::function<void(const report::Documento& documento, const std::string& impressora, int copias,
                       const std::string& nomeTrabalho, const std::function<bool(size_t, size_t)>& continuar)>
        imprimirPaginas{};

    static ServicoImpressao Cups();
};

// The name of an exported file: the XML file name without its folder (the
// text up to its last "/" or "\", and on Windows also ":") and without its
// extension (from its last "."), or kNomePadrao when nothing is left; then
// `extensao`; then the folder, "/" and that name. The separator goes in even
// when the folder ends with one. On Linux the name, 8-bit text from the
// host, is made UTF-8 (texto::HostParaUtf8).
//   ("/saida", "/notas/nota-nfe.xml", ".pdf") -> "/saida/nota-nfe.pdf"
//   ("/", "nota", ".pdf") -> "//nota.pdf";  ("/saida", "", ".pdf") -> "/saida/danfe.pdf"
//   Linux: ("/saida", "a:b.xml", ".pdf") -> "/saida/a:b.pdf"
inline constexpr const char* kNomePadrao = "danfe";
std::string NomeArquivoSaida(std::string_view pasta, std::string_view nomeXml, std::string_view extensao);

// The picture file of page `pagina` (from 1) of a document exported as
// `arquivo`: the first page is `arquivo` itself, later ones carry "-n" before
// the extension ("nota.jpg", "nota-2.jpg"), or at the end without one.
std::string NomePaginaJpeg(std::string_view arquivo, size_t pagina);

// The picture files of pages `paginas` (numbers from 1) of a document
// exported as `arquivo`, named by NomePaginaJpeg: every page encoded first
// (`codificar`), then every file written whole (a temporary name, then the
// rename). When one cannot be written, the files this call wrote are removed
// and the failure goes on. `continuar`, when given, is asked before each
// page (page index, count) and once before writing (count, count): false
// stops with nothing written. Returns the files written.
std::vector<std::string> GravarImagens(const std::string& arquivo, const std::vector<size_t>& paginas,
                                       const std::function<std::string(size_t pagina)>& codificar,
                                       const std::function<bool(size_t, size_t)>& continuar = {});

// The login of one e-mail run (8-bit texts as the host passed them); it is
// never kept.
struct Credenciais {
    std::string usuario;
    std::string senha;
};

// Produces `layout` over the tables of `dm` on the device of its session:
//   Tela           the modal preview window (draw, print, save as PDF, and
//                  e-mail when the session's e-mail is enabled);
//   Impressora     the print dialog when asked for (cancelled: no output),
//                  then the PDF to the spooler with the session's copies and
//                  printer;
//   Pdf            one PDF file, the session's `arquivo`;
//   ArquivoGrafico one JPEG file per page at 200 dpi, named by NomePaginaJpeg.
// With the progress dialog switched on, cancelling it stops without output.
// Files appear whole or not at all: when a page cannot be written, the pages
// of this call already written are removed.
void Imprimir(TDM_Danfe& dm, const report::Relatorio& layout, platform::Plataforma& plataforma,
              const ServicoImpressao& impressao);

// Sends the pages of `documento` by e-mail: one message with the pages
// attached as a PDF named "NFeDANFE.pdf", logged in with `login` when its
// user is not empty. Fails with the server's reply when the message is not
// taken.
void EnviarEmailDoLayout(const MensagemSalva& mensagem, const Credenciais& login,
                         const report::Documento& documento);

}  // namespace corvexa::job
