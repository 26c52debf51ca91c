/*
 * Prints on Windows through the GDI spooler: it lists the installed printers, checks that one
 * exists, and draws report pages straight onto a printer device context with cairo's Win32
 * printing surface. ImprimirPaginasGdi resolves the printer name (NomeOuPadrao) and builds a
 * device mode that forces A4, the first page's orientation and one copy (ConfiguracaoA4). It then
 * opens one spooler job and prints the pages once per requested copy, asking the caller's callback
 * before each page whether to go on. Names reach these functions as UTF-8 and are converted to and
 * from the ANSI code page that the spooler's A functions use.
 */
#include "platform/impressora.h"

#include <windows.h>
#include <winspool.h>

#include <cairo-win32.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "base/falha.h"
#include "base/mensagens.h"
#include "base/texto.h"
#include "platform/windows/impressao_gdi.h"
#include "render/desenho.h"

namespace corvexa::platform {
namespace {

// Names are UTF-8 in the library; the spooler's ANSI functions take the
// code page: the printer to use, as the spooler names it.
std::string NomeOuPadrao(const std::string& impressora) {
    // An empty name or the literal "Default" selects the system's default printer.
    if (!impressora.empty() && impressora != "Default") return texto::Utf8ParaAnsi(impressora).Bytes();
    DWORD n = 0;
    // The first call only reports the size needed, terminator included: a nine-character name
    // gives n = 10, and the resize below trims the string back to the nine characters before the
    // NUL.
    GetDefaultPrinterA(nullptr, &n);
    std::string nome(n, '\0');
    if (n == 0 || !GetDefaultPrinterA(nome.data(), &n)) throw Falha("Nenhuma impressora padrão está definida.");
    nome.resize(nome.find('\0') == std::string::npos ? nome.size() : nome.find('\0'));
    return nome;
}

// The printer's settings with A4 paper in the orientation of the first page
// and one copy (copies are printed one after the other here, whatever the
// driver can do).
std::vector<char> ConfiguracaoA4(const std::string& nome, bool paisagem) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<char*>(nome.c_str()), &h, nullptr))
        throw Falha("Impressora não encontrada: " + texto::Citar(texto::Ansi(nome)));
    // Closes the printer handle on every exit, including the throws below.
    std::unique_ptr<void, decltype(&ClosePrinter)> fechar(h, &ClosePrinter);
    // Called with no buffers, it returns the full size of the device mode, driver-private data
    // included, which may exceed sizeof(DEVMODEA); the buffer is made that large so the driver's
    // part is kept.
    const LONG tamanho = DocumentPropertiesA(nullptr, h, const_cast<char*>(nome.c_str()), nullptr, nullptr, 0);
    if (tamanho < static_cast<LONG>(sizeof(DEVMODEA)))
        throw Falha("Impressora sem configuração: " + texto::Citar(texto::Ansi(nome)));
    std::vector<char> dm(static_cast<size_t>(tamanho));
    auto* modo = reinterpret_cast<DEVMODEA*>(dm.data());
    if (DocumentPropertiesA(nullptr, h, const_cast<char*>(nome.c_str()), modo, nullptr, DM_OUT_BUFFER) != IDOK)
        throw Falha("Impressora sem configuração: " + texto::Citar(texto::Ansi(nome)));
    // The dmFields bits mark which members were set; the call below merges them into the printer's
    // settings and writes the driver's result back into the same buffer.
    modo->dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES;
    modo->dmPaperSize = DMPAPER_A4;
    modo->dmOrientation = paisagem ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    modo->dmCopies = 1;
    DocumentPropertiesA(nullptr, h, const_cast<char*>(nome.c_str()), modo, modo, DM_IN_BUFFER | DM_OUT_BUFFER);
    return dm;
}

}  // namespace

void ImprimirPdf(std::string_view, const std::string&, int, const std::string&) {
    // The Windows spooler takes drawn pages (ImprimirPaginasGdi), not PDF files.
    throw Falha("A impressão de PDF não está disponível no Windows.");
}

std::vector<std::string> Impressoras() {
    DWORD bytes = 0, n = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // Level 4 gives names and attributes only; this first call just sizes the buffer. Nothing to
    // size and a failed second call both give an empty list, not an error.
    EnumPrintersA(flags, nullptr, 4, nullptr, 0, &bytes, &n);
    std::vector<std::string> r;
    if (bytes == 0) return r;
    std::vector<BYTE> buf(bytes);
    if (!EnumPrintersA(flags, nullptr, 4, buf.data(), bytes, &bytes, &n)) return r;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buf.data());
    for (DWORD i = 0; i < n; ++i)
        if (info[i].pPrinterName) r.push_back(texto::AnsiParaUtf8(info[i].pPrinterName));
    return r;
}

bool ImpressoraExiste(const std::string& nome) {
    // An empty name is reported as missing; it does not mean the default printer here.
    if (nome.empty()) return false;
    std::string ansi = texto::Utf8ParaAnsi(nome).Bytes();
    HANDLE h = nullptr;
    if (!OpenPrinterA(ansi.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
}

void ImprimirPaginasGdi(const report::Documento& documento, const std::string& impressora, int copias,
                        const std::string& nomeTrabalho, const std::function<bool(size_t, size_t)>& continuar) {
    const std::string nome = NomeOuPadrao(impressora);
    // Landscape when the first page is wider than tall; an empty document prints in portrait. The
    // device mode is set once, so the whole job uses that one orientation.
    const bool paisagem = !documento.paginas.empty() && documento.paginas[0].largura > documento.paginas[0].altura;
    std::vector<char> dm = ConfiguracaoA4(nome, paisagem);
    HDC dc = CreateDCA("WINSPOOL", nome.c_str(), nullptr, reinterpret_cast<DEVMODEA*>(dm.data()));
    if (!dc) throw Falha("Não foi possível abrir a impressora " + texto::Citar(texto::Ansi(nome)) + ".");
    std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&DeleteDC)> liberar(dc, &DeleteDC);

    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    // An empty job name shows as "DANFE" in the spooler queue.
    doc.lpszDocName = nomeTrabalho.empty() ? "DANFE" : nomeTrabalho.c_str();
    if (StartDocA(dc, &doc) <= 0)
        throw Falha("A impressora " + texto::Citar(texto::Ansi(nome)) + " recusou o trabalho.");

    // Device units: the page's thousandths of a millimetre at the printer's
    // resolution, from the paper's edge (not from the printable area's).
    const double dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // The physical offsets are where the printable area starts on the paper, in device pixels;
    // translating by their negative before scaling puts the origin at the paper's corner. At 600
    // dpi the scale is 600 / 25400, about 0.0236 pixels per thousandth of a millimetre, so an A4
    // width of 210000 becomes about 4961 pixels.
    const double margemX = GetDeviceCaps(dc, PHYSICALOFFSETX), margemY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    const size_t total = documento.paginas.size();
    // Zero or negative copies print once. Copies repeat the whole page sequence: two copies of a
    // three-page document send six pages, in the order 1 2 3 1 2 3.
    const int vias = copias < 1 ? 1 : copias;
    for (int via = 0; via < vias; ++via) {
        for (size_t i = 0; i < total; ++i) {
            // The callback gets the page index within the current copy, so it starts again at 0
            // for each copy. A false answer aborts the spooler job and returns without error, as a
            // cancellation.
            if (!continuar(i, total)) {
                AbortDoc(dc);
                return;
            }
            if (StartPage(dc) <= 0) {
                AbortDoc(dc);
                throw Falha("A impressora " + texto::Citar(texto::Ansi(nome)) + " recusou a página.");
            }
            // A new printing surface is made for each page, after StartPage has opened it.
            cairo_surface_t* s = cairo_win32_printing_surface_create(dc);
            cairo_t* cr = cairo_create(s);
            cairo_translate(cr, -margemX, -margemY);
            cairo_scale(cr, dpiX / 25400.0, dpiY / 25400.0);
            render::DesenharPagina(cr, documento.paginas[i], render::OpcoesDesenho{1.0});
            // The context's status is read before cairo_destroy discards it; the surface's status
            // is read after finish, since finishing is when the drawing is replayed into the
            // device context and may fail.
            cairo_status_t st = cairo_status(cr);
            cairo_destroy(cr);
            cairo_surface_finish(s);  // the page goes to the device context here
            if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(s);
            cairo_surface_destroy(s);
            if (st != CAIRO_STATUS_SUCCESS) {
                AbortDoc(dc);
                throw Falha("Falha ao imprimir em " + texto::Citar(texto::Ansi(nome)) +
                            ": erro ao desenhar a página (cairo " + std::to_string(static_cast<int>(st)) + ")");
            }
            if (EndPage(dc) <= 0) {
                AbortDoc(dc);
                throw Falha("A impressora " + texto::Citar(texto::Ansi(nome)) + " recusou a página.");
            }
        }
    }
    // One last call with the index equal to the total, so the caller can still cancel after every
    // page is drawn and before EndDoc commits the job.
    if (!continuar(total, total)) {
        AbortDoc(dc);
        return;
    }
    if (EndDoc(dc) <= 0) throw Falha("A impressora " + texto::Citar(texto::Ansi(nome)) + " recusou o trabalho.");
}

}  // namespace corvexa::platform
