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

// What happens to the pages of an earlier set of pictures under the same name.
struct OpcoesConjunto {
    // The new set is the whole document (pages 1 to N): the files of later
    // pages of an earlier set (N+1, N+2, ... while there is one) are removed
    // once the new set is in place, so that two documents never mix.
    bool documentoInteiro = false;
    // When given, asked about each such file first: false keeps it and ends
    // the removal (a batch whose other outputs carry such names).
    std::function<bool(const std::string& caminho)> podeApagar{};
};

// The picture files of pages `paginas` (numbers from 1) of a document
// exported as `arquivo`, named by NomePaginaJpeg, written as one set: each
// page encoded (`codificar`) and written under a temporary name in turn, so
// that one encoded page at a time is held; then, with signals held off, every
// one renamed over its name and the leftover pages of an earlier set removed
// (`conjunto`). A failure, a cancel or a signal before that leaves every file
// of the earlier set as it was. `continuar`, when given, is asked before
// each page (page index, count) and once before the renames (count, count):
// false stops with nothing changed. Returns the files written.
std::vector<std::string> GravarImagens(const std::string& arquivo, const std::vector<size_t>& paginas,
                                       const std::function<std::string(size_t pagina)>& codificar,
                                       const std::function<bool(size_t, size_t)>& continuar = {},
                                       const OpcoesConjunto& conjunto = {});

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
//   ArquivoGrafico one JPEG file per page at 200 dpi, named by NomePaginaJpeg,
//                  written as one set (GravarImagens) over an earlier one.
// With the progress dialog switched on, cancelling it stops without output.
// Files appear whole or not at all, and a failure keeps the earlier files.
void Imprimir(TDM_Danfe& dm, const report::Relatorio& layout, platform::Plataforma& plataforma,
              const ServicoImpressao& impressao);

// Sends the pages of `documento` by e-mail: one message with the pages
// attached as a PDF named "NFeDANFE.pdf", logged in with `login` when its
// user is not empty. Fails with the server's reply when the message is not
// taken.
void EnviarEmailDoLayout(const MensagemSalva& mensagem, const Credenciais& login,
                         const report::Documento& documento);

}  // namespace corvexa::job
