// The desktop services on Windows: the system's message box, folder chooser
// and print dialog, and windows of our own for the progress of an output and
// the preview, drawn with cairo. Everything is modal and runs on the calling
// thread, as the host called us.
#include "platform/plataforma.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cairo-win32.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/falha.h"
#include "base/texto.h"

namespace corvexa::platform {

// ---------------------------------------------------------------- headless

// The rest of the headless platform is in sem_tela.cpp.
void PlataformaSemTela::Visualizar(const report::Documento&, const AcoesVisualizacao&) {
    // The headless platform has no window to show, so previewing there fails with this text.
    throw Falha("Não há tela disponível para visualizar o DANFE.");
}

namespace {

// ---------------------------------------------------------------- texts

std::wstring Utf16(std::string_view utf8) {
    // Empty input returns at once because MultiByteToWideChar reports 0 for it. The first call
    // measures and the second converts; a failed measurement (n <= 0) gives an empty string.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

// UTF-8 to the system's ANSI code page; characters it lacks become its
// default character.
std::string Ansi(std::string_view utf8) {
    // WideCharToMultiByte takes UTF-16 only, so the text is widened first; an empty result from
    // that step returns at once.
    const std::wstring w = Utf16(utf8);
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr, nullptr);
    return r;
}

// The host's window that our modal windows belong to (it is disabled while
// they are open).
HWND JanelaDoHost() {
    // Takes the root owner of this thread's active window, so that a dialog of the host's is not
    // used as the owner. It is null when the thread has no active window; our windows are then
    // ownerless and nothing gets disabled.
    HWND w = GetActiveWindow();
    return w ? GetAncestor(w, GA_ROOTOWNER) : nullptr;
}

HINSTANCE Instancia() {
    // The module that holds this code, found from the address of one of its functions, so the
    // window classes are registered under it and not under the host's executable; with
    // UNCHANGED_REFCOUNT there is nothing to release.
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&JanelaDoHost), &m);
    return m;
}

// ---------------------------------------------------------------- progress

class ProgressoWindows : public Progresso {
public:
    // Opens the progress window, modal over the host's window, and returns; the window lives as
    // long as the object. The class is registered once per process through the function-local
    // static, and `this` goes as the creation parameter so that Procedimento finds the object. If
    // the window cannot be created the object still works: Avancar only pumps messages and never
    // reports a cancel.
    explicit ProgressoWindows(std::string_view titulo) {
        static const char* kClasse = Registrar();
        dono_ = JanelaDoHost();
        janela_ = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClasse, Ansi(titulo).c_str(),
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 320, 130, dono_,
                                  nullptr, Instancia(), this);
        if (!janela_) return;
        RECT r{};
        GetWindowRect(janela_, &r);
        // Centres on the primary screen: a 320-pixel-wide window on a 1920-pixel screen goes to x
        // = 800.
        SetWindowPos(janela_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HFONT fonte = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        texto_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 16, 16, 280, 20, janela_, nullptr,
                                 Instancia(), nullptr);
        HWND botao = CreateWindowExA(0, "BUTTON", "Cancelar", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 110, 50, 90, 26,
                                     janela_, reinterpret_cast<HMENU>(IDCANCEL), Instancia(), nullptr);
        SendMessageA(texto_, WM_SETFONT, reinterpret_cast<WPARAM>(fonte), TRUE);
        SendMessageA(botao, WM_SETFONT, reinterpret_cast<WPARAM>(fonte), TRUE);
        // Disabling the owner is what makes the window modal; the first pump lets it paint before
        // any page is reported.
        if (dono_) EnableWindow(dono_, FALSE);
        Bombear();
    }
    ~ProgressoWindows() override {
        // The owner is enabled before the window is destroyed so that Windows hands the focus back
        // to it.
        if (dono_) EnableWindow(dono_, TRUE);
        if (janela_) DestroyWindow(janela_);
    }

    bool Avancar(int pagina, int total) override {
        if (texto_) {
            char t[64];
            // Shows the page being produced, counted from one and capped at the total: with total
            // 5, both pagina 4 and the final call's pagina 5 show "Página 5 de 5". The text goes
            // through Ansi as UTF-8.
            std::snprintf(t, sizeof t, "Página %d de %d", std::min(pagina + 1, std::max(total, 1)), total);
            SetWindowTextA(texto_, Ansi(t).c_str());
        }
        // The window only handles input while messages are pumped, so a click on Cancelar is seen
        // at the next Avancar call.
        Bombear();
        return !cancelado_;
    }

private:
    static const char* Registrar() {
        WNDCLASSA c{};
        c.lpfnWndProc = &Procedimento;
        c.hInstance = Instancia();
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        c.lpszClassName = "CorvexaProgresso";
        RegisterClassA(&c);
        return c.lpszClassName;
    }
    static LRESULT CALLBACK Procedimento(HWND h, UINT m, WPARAM w, LPARAM l) {
        // Stores the object pointer on the first message so that later messages reach it; messages
        // that come before WM_NCCREATE find null and get default handling.
        if (m == WM_NCCREATE)
            SetWindowLongPtrA(h, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
        auto* p = reinterpret_cast<ProgressoWindows*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        // Both the Cancelar button and the close box only set the flag and return 0, so the window
        // stays open until the object is destroyed; the job learns of the cancel from Avancar.
        if (p && ((m == WM_COMMAND && LOWORD(w) == IDCANCEL) || m == WM_CLOSE)) {
            p->cancelado_ = true;
            return 0;
        }
        return DefWindowProcA(h, m, w, l);
    }
    void Bombear() {
        MSG msg;
        // Dispatches every message waiting for this thread, the host's windows included, without
        // blocking, and returns once the queue is empty.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // dono_ is the host's window, disabled while this one is open; janela_ is the popup and texto_
    // its page label. Any of them may be null when creation failed or the thread had no active
    // window.
    HWND dono_ = nullptr, janela_ = nullptr, texto_ = nullptr;
    bool cancelado_ = false;
};

// ---------------------------------------------------------------- preview

enum Comando : UINT { kImprimir = 100, kSalvar, kEmail, kAnterior, kProxima, kFechar, kZoomPagina, kZoomLargura, kZoom100 };

// The modal preview window: a menu bar of commands, one page at a time on a grey background,
// vertical scrolling and keyboard navigation. It keeps references to the document and the actions,
// so both must outlive Executar; Visualizar builds it as a temporary and runs it at once.
class Visualizacao {
public:
    Visualizacao(const report::Documento& doc, const AcoesVisualizacao& acoes) : doc_(doc), acoes_(acoes) {
        zoom_ = acoes.zoom;
    }

    void Executar() {
        static const char* kClasse = Registrar();
        HMENU menu = CreateMenu();
        AppendMenuA(menu, MF_STRING, kImprimir, Ansi("&Imprimir").c_str());
        AppendMenuA(menu, MF_STRING, kSalvar, Ansi("&Salvar PDF...").c_str());
        // The E-mail entry is offered only when an action for it is given.
        if (acoes_.enviarEmail) AppendMenuA(menu, MF_STRING, kEmail, Ansi("&E-mail").c_str());
        AppendMenuA(menu, MF_STRING, kAnterior, Ansi("< &Anterior").c_str());
        AppendMenuA(menu, MF_STRING, kProxima, Ansi("&Próxima >").c_str());
        AppendMenuA(menu, MF_STRING, kZoomPagina, Ansi("Página &inteira").c_str());
        AppendMenuA(menu, MF_STRING, kZoomLargura, Ansi("&Largura").c_str());
        AppendMenuA(menu, MF_STRING, kZoom100, "&100%");
        AppendMenuA(menu, MF_STRING, kFechar, "&Fechar");
        dono_ = JanelaDoHost();
        janela_ = CreateWindowExA(0, kClasse, Ansi(acoes_.titulo).c_str(), WS_OVERLAPPEDWINDOW | WS_VSCROLL,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 900, 700, dono_, menu, Instancia(), this);
        // The menu is destroyed here only because no window took it; once attached, it is
        // destroyed with the window.
        if (!janela_) {
            DestroyMenu(menu);
            throw Falha("Não foi possível abrir a janela de visualização.");
        }
        if (dono_) EnableWindow(dono_, FALSE);
        ShowWindow(janela_, acoes_.maximizada ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        Titulo();
        MSG msg;
        while (janela_) {
            const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
            // GetMessageA returns 0 for WM_QUIT and -1 on error; only the 0 case sets sair_, so
            // only a real quit is posted again, with its exit code, after the owner is enabled.
            if (r <= 0) {
                // The host is quitting: close, and hand the WM_QUIT back to its loop.
                sair_ = r == 0;
                codigoSaida_ = static_cast<int>(msg.wParam);
                DestroyWindow(janela_);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (dono_) {
            EnableWindow(dono_, TRUE);
            SetActiveWindow(dono_);
        }
        if (sair_) PostQuitMessage(codigoSaida_);
    }

private:
    static const char* Registrar() {
        WNDCLASSA c{};
        c.lpfnWndProc = &Procedimento;
        c.hInstance = Instancia();
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        c.lpszClassName = "CorvexaVisualizacao";
        RegisterClassA(&c);
        return c.lpszClassName;
    }

    static LRESULT CALLBACK Procedimento(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_NCCREATE)
            SetWindowLongPtrA(h, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
        auto* v = reinterpret_cast<Visualizacao*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        return v ? v->Tratar(h, m, w, l) : DefWindowProcA(h, m, w, l);
    }

    void Titulo() {
        char t[32];
        // The third of ten pages gives " - 3/10"; an empty document shows " - 1/1".
        std::snprintf(t, sizeof t, " - %zu/%zu", pagina_ + 1, std::max<size_t>(doc_.paginas.size(), 1));
        SetWindowTextA(janela_, (Ansi(acoes_.titulo) + t).c_str());
    }

    void IrPara(size_t p) {
        // Clamps to the last page, so IrPara(pagina_ + 1) on the last page stays there, and goes
        // back to the top. The zoom commands call it with the current page just to reset the
        // scroll and repaint.
        if (doc_.paginas.empty()) return;
        pagina_ = std::min(p, doc_.paginas.size() - 1);
        rolagem_ = 0;
        Titulo();
        InvalidateRect(janela_, nullptr, TRUE);
    }

    // Pixels per thousandth of a millimetre for the zoom and the window.
    double Escala(const RECT& area) const {
        if (doc_.paginas.empty()) return 1.0;
        const auto& p = doc_.paginas[pagina_];
        // Leaves a 20-pixel margin on each side and never less than one pixel of room. A client
        // area 880 pixels wide fits an A4 width of 210000 at 840 / 210000 = 0.004 pixels per
        // thousandth of a millimetre.
        const double larg = std::max(1, static_cast<int>(area.right - area.left) - 40);
        const double alt = std::max(1, static_cast<int>(area.bottom - area.top) - 40);
        HDC dc = GetDC(janela_);
        // Real size uses the screen's logical pixels per inch: at 96 the scale is 96 / 25400, so
        // A4's 210 mm become about 794 pixels.
        const double dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(janela_, dc);
        return EscalaDaPagina(zoom_, larg, alt, p.largura, p.altura, dpi);
    }

    // Paints into an off-screen image and copies it to the window in one step; together with
    // WM_ERASEBKGND returning 1, this keeps the window from flickering. The scroll range is then
    // set from the page height just drawn.
    void Pintar(HDC dc) {
        RECT area{};
        GetClientRect(janela_, &area);
        const int w = area.right - area.left, h = area.bottom - area.top;
        // A minimised window has an empty client area and is not drawn.
        if (w <= 0 || h <= 0) return;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_paint(cr);
        int altura = 0;
        if (!doc_.paginas.empty()) {
            const auto& p = doc_.paginas[pagina_];
            const double e = Escala(area);
            const double pw = p.largura * e, ph = p.altura * e;
            // The scroll range is the page height plus the two 20-pixel margins.
            altura = static_cast<int>(ph) + 40;
            // Centred horizontally but never closer than 20 pixels to the left edge, so a page
            // wider than the window starts at the margin; the scroll offset moves the page up.
            const double x = std::max(20.0, (w - pw) / 2), y = 20.0 - rolagem_;
            cairo_rectangle(cr, x, y, pw, ph);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, e, e);
            // The callback draws in thousandths of a millimetre; the translate and scale above map
            // them to window pixels, and save/restore keeps that mapping from reaching the copy
            // below.
            if (acoes_.desenhar) acoes_.desenhar(cr, pagina_);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        // The image is flushed before it is used as a source on the window's surface.
        cairo_surface_flush(s);
        cairo_surface_t* tela = cairo_win32_surface_create(dc);
        cairo_t* ct = cairo_create(tela);
        cairo_set_source_surface(ct, s, 0, 0);
        cairo_paint(ct);
        cairo_destroy(ct);
        cairo_surface_destroy(tela);
        cairo_surface_destroy(s);

        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMax = std::max(altura, 0);
        // The scroll bar's page is the client height, so the thumb shows how much of the page is
        // visible.
        si.nPage = static_cast<UINT>(h);
        si.nPos = rolagem_;
        SetScrollInfo(janela_, SB_VERT, &si, TRUE);
    }

    void Rolar(int delta) {
        RECT area{};
        GetClientRect(janela_, &area);
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(janela_, SB_VERT, &si);
        // Keeps the offset between 0 and the range minus the visible height: a range of 1163 and a
        // page of 700 allow 0 to 463, and a page that fits allows only 0.
        const int maximo = std::max(0, si.nMax - static_cast<int>(si.nPage));
        rolagem_ = std::clamp(rolagem_ + delta, 0, maximo);
        InvalidateRect(janela_, nullptr, FALSE);
    }

    void SalvarPdf() {
        char arquivo[MAX_PATH] = "DANFE.pdf";
        OPENFILENAMEA o{};
        o.lStructSize = sizeof o;
        o.hwndOwner = janela_;
        o.lpstrFilter = "PDF (*.pdf)\0*.pdf\0";
        o.lpstrFile = arquivo;
        o.nMaxFile = MAX_PATH;
        o.lpstrDefExt = "pdf";
        o.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (GetSaveFileNameA(&o) && acoes_.salvarPdf) acoes_.salvarPdf(arquivo);
    }

    LRESULT Tratar(HWND h, UINT m, WPARAM w, LPARAM l) {
        switch (m) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(h, &ps);
                Pintar(dc);
                EndPaint(h, &ps);
                return 0;
            }
            case WM_ERASEBKGND: return 1;
            case WM_SIZE: InvalidateRect(h, nullptr, FALSE); return 0;
            // A notch away from the user gives +120, so the offset drops by 60 pixels; a notch
            // toward the user raises it by 60.
            case WM_MOUSEWHEEL: Rolar(-GET_WHEEL_DELTA_WPARAM(w) / 2); return 0;
            case WM_VSCROLL: {
                SCROLLINFO si{};
                si.cbSize = sizeof si;
                si.fMask = SIF_ALL;
                GetScrollInfo(h, SB_VERT, &si);
                switch (LOWORD(w)) {
                    case SB_LINEUP: Rolar(-40); break;
                    case SB_LINEDOWN: Rolar(40); break;
                    case SB_PAGEUP: Rolar(-static_cast<int>(si.nPage)); break;
                    case SB_PAGEDOWN: Rolar(static_cast<int>(si.nPage)); break;
                    case SB_THUMBTRACK:
                    // Passing the difference from the current offset makes Rolar move to the
                    // thumb's absolute position.
                    case SB_THUMBPOSITION: Rolar(si.nTrackPos - rolagem_); break;
                    default: break;
                }
                return 0;
            }
            case WM_KEYDOWN:
                switch (w) {
                    // Page Down and Page Up change pages instead of scrolling; Home and End go to
                    // the first and last page; the arrow keys scroll by 40 pixels.
                    case VK_NEXT: IrPara(pagina_ + 1); return 0;
                    case VK_PRIOR: IrPara(pagina_ == 0 ? 0 : pagina_ - 1); return 0;
                    case VK_HOME: IrPara(0); return 0;
                    case VK_END: IrPara(doc_.paginas.empty() ? 0 : doc_.paginas.size() - 1); return 0;
                    case VK_DOWN: Rolar(40); return 0;
                    case VK_UP: Rolar(-40); return 0;
                    case VK_ESCAPE: DestroyWindow(h); return 0;
                    default: break;
                }
                break;
            case WM_COMMAND:
                switch (LOWORD(w)) {
                    case kImprimir: if (acoes_.imprimir) acoes_.imprimir(); return 0;
                    case kSalvar: SalvarPdf(); return 0;
                    case kEmail: if (acoes_.enviarEmail) acoes_.enviarEmail(); return 0;
                    case kAnterior: IrPara(pagina_ == 0 ? 0 : pagina_ - 1); return 0;
                    case kProxima: IrPara(pagina_ + 1); return 0;
                    case kZoomPagina: zoom_ = Zoom::PaginaInteira; IrPara(pagina_); return 0;
                    case kZoomLargura: zoom_ = Zoom::LarguraPagina; IrPara(pagina_); return 0;
                    case kZoom100: zoom_ = Zoom::TamanhoReal; IrPara(pagina_); return 0;
                    case kFechar: DestroyWindow(h); return 0;
                    default: break;
                }
                break;
            case WM_CLOSE:
                // The host's window is enabled again before ours goes, so
                // that Windows hands the focus back to it.
                if (dono_) EnableWindow(dono_, TRUE);
                DestroyWindow(h);
                return 0;
            // Clearing the handle is what ends the loop in Executar, whichever path destroyed the
            // window.
            case WM_DESTROY: janela_ = nullptr; return 0;
            default: break;
        }
        return DefWindowProcA(h, m, w, l);
    }

    const report::Documento& doc_;
    const AcoesVisualizacao& acoes_;
    HWND janela_ = nullptr, dono_ = nullptr;
    size_t pagina_ = 0;
    // Pixels the page is scrolled up from the top; reset to 0 on every change of page or zoom.
    int rolagem_ = 0;
    Zoom zoom_ = Zoom::LarguraPagina;
    // sair_ and codigoSaida_ hold a WM_QUIT taken by the preview's loop, so that it can be posted
    // again once the window is gone.
    bool sair_ = false;
    int codigoSaida_ = 0;
};

// ---------------------------------------------------------------- Windows

class PlataformaWindows : public Plataforma {
public:
    // MB_TASKMODAL disables the thread's top-level windows even when no host window is found.
    void MostrarMensagem(std::string_view textoUtf8) override {
        MessageBoxA(JanelaDoHost(), Ansi(textoUtf8).c_str(), "DANFE", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
    }

    std::string EscolherPasta(std::string_view titulo, int flags) override {
        // A folder set by the host is returned without showing the dialog.
        if (!PastaSemDialogo().empty()) return PastaSemDialogo();
        const std::string t = Ansi(titulo);
        char nome[MAX_PATH] = {};
        BROWSEINFOA b{};
        b.hwndOwner = nullptr;      // no owner window
        b.pidlRoot = nullptr;       // rooted at the desktop
        b.pszDisplayName = nome;
        b.lpszTitle = t.c_str();
        b.ulFlags = static_cast<UINT>(flags);  // 65: file-system folders, new dialog style
        b.lpfn = nullptr;
        // The new dialog style needs COM on this thread; the host's own
        // initialisation is kept when there is one.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::string resultado;
        if (LPITEMIDLIST lista = SHBrowseForFolderA(&b)) {
            char caminho[MAX_PATH + 1] = {};
            // Stays empty when the user cancels or picks an item that has no file-system path.
            if (SHGetPathFromIDListA(lista, caminho)) resultado = caminho;
            CoTaskMemFree(lista);
        }
        // SUCCEEDED also covers S_FALSE, the answer when the thread already had COM in this mode,
        // which must still be balanced; a thread in another mode gets a failure and no
        // CoUninitialize.
        if (SUCCEEDED(com)) CoUninitialize();
        return resultado;
    }

    bool DialogoImpressao(ConfigImpressao& config) override {
        // The current printer and copies preselected through the device mode.
        HGLOBAL modo = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
        // When GlobalAlloc fails, the dialog opens with a null device mode and nothing
        // preselected.
        if (modo) {
            auto* dm = static_cast<DEVMODEA*>(GlobalLock(modo));
            dm->dmSize = sizeof(DEVMODEA);
            dm->dmFields = DM_COPIES;
            // Copies are clamped to what the dialog takes: 0 becomes 1 and 20000 becomes 9999.
            dm->dmCopies = static_cast<short>(std::clamp(config.copias, 1, 9999));
            // lstrcpynA stops at CCHDEVICENAME characters, terminator included, so longer names
            // are cut; an empty name leaves the device name empty.
            lstrcpynA(reinterpret_cast<char*>(dm->dmDeviceName), texto::Utf8ParaAnsi(config.impressora).Bytes().c_str(),
                      CCHDEVICENAME);
            GlobalUnlock(modo);
        }
        PRINTDLGA pd{};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = JanelaDoHost();
        pd.hDevMode = modo;
        pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
        pd.nCopies = static_cast<WORD>(std::clamp(config.copias, 1, 9999));
        const BOOL ok = PrintDlgA(&pd);
        if (ok) {
            if (pd.hDevNames) {
                auto* nomes = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
                // The printer's name sits inside the DEVNAMES block, wDeviceOffset bytes from its
                // start.
                config.impressora = texto::AnsiParaUtf8(reinterpret_cast<const char*>(nomes) + nomes->wDeviceOffset);
                GlobalUnlock(pd.hDevNames);
            }
            int copias = pd.nCopies;
            if (pd.hDevMode) {
                auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
                // With PD_USEDEVMODECOPIESANDCOLLATE the count may be in the device mode instead
                // of nCopies, so the larger of the two is taken, and at least 1.
                if (dm->dmFields & DM_COPIES) copias = std::max<int>(copias, dm->dmCopies);
                GlobalUnlock(pd.hDevMode);
            }
            config.copias = std::max(copias, 1);
        }
        // PrintDlgA may replace the device mode handle, so pd's handles are freed and not `modo`;
        // they are freed on cancel too.
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
        return ok != FALSE;
    }

    std::unique_ptr<Progresso> MostrarProgresso(std::string_view titulo) override {
        // The window opens in the constructor and closes when the returned pointer is released.
        return std::make_unique<ProgressoWindows>(titulo);
    }

    void Visualizar(const report::Documento& documento, const AcoesVisualizacao& acoes) override {
        // Blocks until the preview window is closed; the Falha thrown when the window cannot be
        // opened reaches the caller.
        Visualizacao(documento, acoes).Executar();
    }
};

}  // namespace

// Windows always has a desktop: its windows are used. A host without a user
// at the screen sets the export folder with DanfeDefinirPasta beforehand.
Plataforma& PlataformaPadrao() {
    // Built on the first call and kept for the life of the process.
    static PlataformaWindows windows;
    return windows;
}

}  // namespace corvexa::platform
