// The preview window: one page at a time on a grey desk, a toolbar with the
// page navigation, the zoom, and the actions of the caller (print, save as
// PDF, e-mail). Modal: Visualizar runs a main loop of its own and returns when
// the window is closed.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <set>
#include <string>

#include "base/falha.h"
#include "gtk/plataforma_gtk.h"

namespace corvexa::gtk {

namespace {

using platform::Zoom;

// Used on both sides of the page: Escala and AtualizarTamanho subtract or add 2 * kMargem, and
// Desenhar never places the page closer than this to the left or top edge.
constexpr int kMargem = 16;  // pixels of desk around the page
// Grey level of the desk, used for all three of red, green and blue when Desenhar paints the
// background.
constexpr double kCinza = 0.55;

// One object per call to Visualizar, living on the caller's stack; every GTK signal and idle
// source gets `this` as its data, so the destructor must cut them all off before the object goes.
class Visualizacao {
public:
    // Documento, AcoesVisualizacao and the platform's owner pointer are held by reference and must
    // outlive the object; the starting zoom comes from the caller and replaces the member's
    // default.
    Visualizacao(const report::Documento& documento, const platform::AcoesVisualizacao& acoes,
                 GtkWindow*& donoDaPlataforma)
        : doc_(documento), acoes_(acoes), donoDaPlataforma_(donoDaPlataforma) {
        zoom_ = acoes.zoom;
    }

    // Idle sources are removed first so no callback runs on a freed object. Handlers are
    // disconnected before any destroy, so the "destroy" handler never runs into a half-torn
    // object.
    ~Visualizacao() {
        if (idleTamanho_) g_source_remove(idleTamanho_);
        if (idleFalha_) g_source_remove(idleFalha_);
        if (cache_) cairo_surface_destroy(cache_);
        if (janela_) {
            g_signal_handlers_disconnect_by_data(janela_, this);
            // Reached when the window was never closed, for example if an exception left Executar
            // early; a window closed by the user is already destroyed and only loses the extra
            // reference.
            if (!fechada_) gtk_widget_destroy(janela_);
            g_object_unref(janela_);
        }
        if (laco_) g_main_loop_unref(laco_);
    }

    // Builds the window, makes it the owner of the platform's dialogs while the loop runs, and
    // restores the previous owner afterwards, so nested previews give back the outer window.
    void Executar() {
        Montar();
        GtkWindow* donoAnterior = donoDaPlataforma_;
        donoDaPlataforma_ = GTK_WINDOW(janela_);
        laco_ = g_main_loop_new(nullptr, FALSE);
        gtk_widget_show_all(janela_);
        // Set after gtk_widget_show_all, which makes every child visible, including the e-mail
        // button when there is no e-mail action.
        gtk_widget_set_visible(botaoEmail_, static_cast<bool>(acoes_.enviarEmail));
        // The scrolled window may not be allocated yet; its first "size-allocate" schedules
        // AgendarTamanho, which sizes the page again with the real room.
        MostrarPagina(0);
        // Left only by closing the window ("destroy" quits the loop).
        g_main_loop_run(laco_);
        donoDaPlataforma_ = donoAnterior;
        // Lets GTK handle what the window's destruction left pending before control returns to the
        // caller.
        Escoar();
    }

private:
    // ---- building the window

    GtkWidget* Botao(const char* icone, const char* rotulo, const char* dica, void (*acao)(Visualizacao*)) {
        // A null `rotulo` gives an icon-only button. The action is a plain function pointer stored
        // on the widget and read back by the one shared click handler, because the handler is a
        // capture-less lambda and only `this` travels as signal data.
        GtkWidget* b = rotulo ? gtk_button_new_with_mnemonic(rotulo) : gtk_button_new();
        if (icone) {
            gtk_button_set_image(GTK_BUTTON(b), gtk_image_new_from_icon_name(icone, GTK_ICON_SIZE_BUTTON));
            gtk_button_set_always_show_image(GTK_BUTTON(b), TRUE);
        }
        if (dica) gtk_widget_set_tooltip_text(b, dica);
        // A click leaves keyboard focus where it was; the keys are handled on the window itself.
        gtk_widget_set_focus_on_click(b, FALSE);
        g_object_set_data(G_OBJECT(b), "corvexa-acao", reinterpret_cast<gpointer>(acao));
        g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* botao, gpointer p) {
                             auto acao = reinterpret_cast<void (*)(Visualizacao*)>(
                                 g_object_get_data(G_OBJECT(botao), "corvexa-acao"));
                             acao(static_cast<Visualizacao*>(p));
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(barra_), b, FALSE, FALSE, 0);
        return b;
    }

    GtkWidget* BotaoZoom(GtkWidget* grupo, const char* rotulo, Zoom zoom) {
        // The first button (null `grupo`) starts the radio group and the others join it through
        // that button. The initial state is set before "toggled" is connected, so it does not call
        // MudarZoom.
        GtkWidget* b = grupo ? gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(grupo), rotulo)
                             : gtk_radio_button_new_with_mnemonic(nullptr, rotulo);
        // Drawn as toggle buttons rather than with radio indicators.
        gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(b), FALSE);
        gtk_widget_set_focus_on_click(b, FALSE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), zoom == zoom_);
        g_object_set_data(G_OBJECT(b), "corvexa-zoom", GINT_TO_POINTER(static_cast<int>(zoom)));
        g_signal_connect(b, "toggled", G_CALLBACK(+[](GtkToggleButton* t, gpointer p) {
                             // "toggled" fires both for the button that turns off and for the one
                             // that turns on; only the active one changes the zoom.
                             if (gtk_toggle_button_get_active(t))
                                 static_cast<Visualizacao*>(p)->MudarZoom(
                                     static_cast<Zoom>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(t), "corvexa-zoom"))));
                         }),
                         this);
        gtk_box_pack_start(GTK_BOX(barra_), b, FALSE, FALSE, 0);
        return b;
    }

    void Separador() {
        // Six pixels of padding on each side of the vertical line.
        gtk_box_pack_start(GTK_BOX(barra_), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 6);
    }

    void Montar() {
        // Lives for the whole construction, so texts GTK supplies for the new widgets come out in
        // Portuguese where a pt_BR locale exists.
        IdiomaPortugues idioma;
        janela_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The extra reference keeps `janela_` a valid pointer after the window is destroyed, until
        // the destructor releases it.
        g_object_ref(janela_);
        gtk_window_set_title(GTK_WINDOW(janela_), Utf8Valido(acoes_.titulo).c_str());
        gtk_window_set_modal(GTK_WINDOW(janela_), TRUE);
        Dimensionar();

        GtkWidget* caixa = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(janela_), caixa);

        barra_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(barra_), 4);
        gtk_box_pack_start(GTK_BOX(caixa), barra_, FALSE, FALSE, 0);

        Botao("document-print", "_Imprimir", "Imprimir o DANFE", [](Visualizacao* v) { v->Imprimir(); });
        Botao("document-save", "_Salvar PDF", "Salvar o DANFE em um arquivo PDF",
              [](Visualizacao* v) { v->SalvarPdf(); });
        // Kept so Executar can hide it when the caller gives no e-mail action.
        botaoEmail_ = Botao("mail-send", "Enviar por _e-mail", "Enviar o DANFE por e-mail",
                            [](Visualizacao* v) { v->EnviarEmail(); });
        Separador();
        GtkWidget* g = BotaoZoom(nullptr, "_Página inteira", Zoom::PaginaInteira);
        BotaoZoom(g, "_Largura da página", Zoom::LarguraPagina);
        BotaoZoom(g, "_100 %", Zoom::TamanhoReal);
        Separador();
        primeira_ = Botao("go-first", nullptr, "Primeira página", [](Visualizacao* v) { v->MostrarPagina(0); });
        anterior_ = Botao("go-previous", nullptr, "Página anterior",
                          [](Visualizacao* v) { v->MostrarPagina(v->pagina_ - 1); });
        rotuloPagina_ = gtk_label_new("");
        gtk_label_set_width_chars(GTK_LABEL(rotuloPagina_), 16);
        gtk_box_pack_start(GTK_BOX(barra_), rotuloPagina_, FALSE, FALSE, 4);
        proxima_ = Botao("go-next", nullptr, "Próxima página",
                         [](Visualizacao* v) { v->MostrarPagina(v->pagina_ + 1); });
        ultima_ = Botao("go-last", nullptr, "Última página",
                        [](Visualizacao* v) { v->MostrarPagina(v->Paginas() - 1); });
        GtkWidget* fechar = Botao("window-close", "_Fechar", "Fechar a visualização",
                                  [](Visualizacao* v) { v->Fechar(); });
        // Moves the close button to the far end of the toolbar, away from the other actions.
        gtk_box_set_child_packing(GTK_BOX(barra_), fechar, FALSE, FALSE, 0, GTK_PACK_END);

        gtk_box_pack_start(GTK_BOX(caixa), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);

        rolagem_ = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(rolagem_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_box_pack_start(GTK_BOX(caixa), rolagem_, TRUE, TRUE, 0);
        area_ = gtk_drawing_area_new();
        gtk_container_add(GTK_CONTAINER(rolagem_), area_);

        g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer p) -> gboolean {
                             static_cast<Visualizacao*>(p)->Desenhar(cr);
                             // TRUE: this handler painted the whole area, so no further draw
                             // handler runs.
                             return TRUE;
                         }),
                         this);
        // Connected on the scrolled window because its size is the room for the page; the fitting
        // zooms depend on it.
        g_signal_connect(rolagem_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer p) {
                             static_cast<Visualizacao*>(p)->AgendarTamanho();
                         }),
                         this);
        g_signal_connect(janela_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer p) -> gboolean {
                             // FALSE from Tecla lets GTK go on with the key (mnemonics, focus
                             // moves).
                             return static_cast<Visualizacao*>(p)->Tecla(e);
                         }),
                         this);
        // Closing is refused while an action runs: the action's own dialogs
        // and the pages it reads belong to this window.
        g_signal_connect(janela_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                             // Returning TRUE from "delete-event" stops the close, whether it
                             // comes from the window manager or from Fechar.
                             return static_cast<Visualizacao*>(p)->ocupada_;
                         }),
                         this);
        // Marks the window closed so Agir, Fechar and the destructor stop touching it, and ends
        // the loop that Executar is running.
        g_signal_connect(janela_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             auto* v = static_cast<Visualizacao*>(p);
                             v->fechada_ = true;
                             if (v->laco_) g_main_loop_quit(v->laco_);
                         }),
                         this);
    }

    // Maximised: the monitor's work area, which is also what a window manager
    // would give; without one the window is simply that large.
    void Dimensionar() {
        // Without a display or a monitor the window works from 1024x768; otherwise the primary
        // monitor's work area, or the first monitor's when there is no primary.
        GdkRectangle area{0, 0, 1024, 768};
        GdkDisplay* tela = gdk_display_get_default();
        if (GdkMonitor* m = tela ? gdk_display_get_primary_monitor(tela) : nullptr) gdk_monitor_get_workarea(m, &area);
        else if (tela && gdk_display_get_n_monitors(tela) > 0)
            gdk_monitor_get_workarea(gdk_display_get_monitor(tela, 0), &area);
        if (acoes_.maximizada) {
            gtk_window_set_default_size(GTK_WINDOW(janela_), area.width, area.height);
            gtk_window_move(GTK_WINDOW(janela_), area.x, area.y);
            gtk_window_maximize(GTK_WINDOW(janela_));
        } else {
            // Three quarters of the work area, never below 640x480: a 1920x1040 work area gives
            // 1440x780.
            gtk_window_set_default_size(GTK_WINDOW(janela_), std::max(640, area.width * 3 / 4),
                                        std::max(480, area.height * 3 / 4));
            gtk_window_set_position(GTK_WINDOW(janela_), GTK_WIN_POS_CENTER);
        }
    }

    // ---- pages and zoom

    long Paginas() const { return static_cast<long>(doc_.paginas.size()); }

    const report::Pagina* Atual() const {
        // Null when the document has no pages.
        return pagina_ >= 0 && pagina_ < Paginas() ? &doc_.paginas[static_cast<size_t>(pagina_)] : nullptr;
    }

    void MostrarPagina(long p) {
        // Out-of-range requests are clamped, so "next" on the last page stays there: with 3 pages,
        // p = 5 gives index 2. The empty case is handled first because std::clamp needs the upper
        // bound not below the lower.
        pagina_ = Paginas() == 0 ? 0 : std::clamp(p, 0L, Paginas() - 1);
        // An empty document reads "Página 0 de 0".
        gchar* t = g_strdup_printf("Página %ld de %ld", Paginas() == 0 ? 0L : pagina_ + 1, Paginas());
        gtk_label_set_text(GTK_LABEL(rotuloPagina_), t);
        g_free(t);
        gtk_widget_set_sensitive(primeira_, pagina_ > 0);
        gtk_widget_set_sensitive(anterior_, pagina_ > 0);
        gtk_widget_set_sensitive(proxima_, pagina_ + 1 < Paginas());
        gtk_widget_set_sensitive(ultima_, pagina_ + 1 < Paginas());
        AtualizarTamanho();
        // A new page starts at its top-left corner.
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(rolagem_)), 0);
        gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(rolagem_)), 0);
        gtk_widget_queue_draw(area_);
    }

    void MudarZoom(Zoom zoom) {
        // Repeated selection does nothing; a real change keeps the scroll position and only
        // resizes and redraws.
        if (zoom == zoom_) return;
        zoom_ = zoom;
        AtualizarTamanho();
        gtk_widget_queue_draw(area_);
    }

    // The room for the page: the scrolled window, less a scroll bar that
    // takes room of its own (reserved whether it shows or not, so that the
    // page width does not depend on whether the page needs it).
    void Vista(int& w, int& h) const {
        w = gtk_widget_get_allocated_width(rolagem_);
        h = gtk_widget_get_allocated_height(rolagem_);
        // Overlay scroll bars float over the content and take no room.
        if (!gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(rolagem_))) {
            int barra = 0;
            gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(rolagem_)), nullptr,
                                           &barra);
            w -= barra;
        }
    }

    // Pixels per millimetre on the screen for the current page and zoom.
    double Escala() const {
        const report::Pagina* p = Atual();
        // 1.0 is only a placeholder for a missing or degenerate page; nothing is drawn from it.
        if (!p || p->largura <= 0 || p->altura <= 0) return 1.0;
        int vw = 0, vh = 0;
        Vista(vw, vh);
        // Room inside the desk margins, at least 1 pixel so a not-yet-allocated view still gives a
        // positive size.
        const double livreW = std::max(1, vw - 2 * kMargem), livreH = std::max(1, vh - 2 * kMargem);
        double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(area_));
        // GDK reports a negative resolution when none is set; 96 dpi stands in.
        if (dpi <= 0) dpi = 96;
        const double s = 1000 * platform::EscalaDaPagina(zoom_, livreW, livreH, p->largura, p->altura, dpi);
        // The bounds keep the cached surface between a few pixels and a size Cairo can allocate
        // for usual pages.
        return std::clamp(s, 0.05, 40.0);
    }

    void TamanhoPagina(double s, int& w, int& h) const {
        const report::Pagina* p = Atual();
        // Page sizes are thousandths of a millimetre: 210000 (210 mm) at 4 pixels per millimetre
        // gives 840 pixels; never below 1 pixel when a page exists, 0 without one.
        w = p ? std::max(1, static_cast<int>(std::lround(p->largura / 1000.0 * s))) : 0;
        h = p ? std::max(1, static_cast<int>(std::lround(p->altura / 1000.0 * s))) : 0;
    }

    // The drawing area asks for the room the page needs beyond the visible
    // part: nothing in the fitting zooms' fitting direction (it fills the view).
    void AtualizarTamanho() {
        int pw = 0, ph = 0;
        TamanhoPagina(Escala(), pw, ph);
        // Whole-page asks for 1x1 so no scroll bar appears; page width asks for 1 pixel of width
        // and the full height, so only vertical scrolling is possible; 100 % asks for both.
        int w = 1, h = 1;
        if (Atual()) {
            if (zoom_ == Zoom::TamanhoReal) {
                w = pw + 2 * kMargem;
                h = ph + 2 * kMargem;
            } else if (zoom_ == Zoom::LarguraPagina) {
                h = ph + 2 * kMargem;
            }
        }
        int aw = 0, ah = 0;
        gtk_widget_get_size_request(area_, &aw, &ah);
        // Only a real change is requested: a new size request causes a new allocation, which would
        // schedule this again.
        if (aw != w || ah != h) gtk_widget_set_size_request(area_, w, h);
    }

    // A new size of the view changes the fitting zooms; the new request waits
    // for the allocation to be over.
    void AgendarTamanho() {
        // At most one pending idle; the id is cleared inside the callback before the work, so a
        // later allocation can schedule again.
        if (idleTamanho_) return;
        idleTamanho_ = g_idle_add(
            +[](gpointer p) -> gboolean {
                auto* v = static_cast<Visualizacao*>(p);
                v->idleTamanho_ = 0;
                v->AtualizarTamanho();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // ---- drawing

    void Desenhar(cairo_t* cr) {
        const int W = gtk_widget_get_allocated_width(area_), H = gtk_widget_get_allocated_height(area_);
        cairo_set_source_rgb(cr, kCinza, kCinza, kCinza);
        // The whole area is desk first; the page and its shadow are painted over it.
        cairo_paint(cr);
        if (!Atual()) return;
        const double s = Escala();
        int pw = 0, ph = 0;
        TamanhoPagina(s, pw, ph);
        // Centred horizontally when the view is wider than the page; vertically only in whole-page
        // zoom, as the scrolling zooms start at the top margin.
        const int x = std::max(kMargem, (W - pw) / 2);
        const int y = zoom_ == Zoom::PaginaInteira ? std::max(kMargem, (H - ph) / 2) : kMargem;
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        // Shadow 3 pixels right and down, mostly hidden under the page.
        cairo_rectangle(cr, x + 3, y + 3, pw, ph);
        cairo_fill(cr);
        cairo_surface_t* pagina = Pagina(s, pw, ph);
        if (pagina) {
            cairo_set_source_surface(cr, pagina, x, y);
        } else {
            // The page surface could not be made; a blank page keeps the layout, and the next draw
            // tries again since `cache_` stayed null.
            cairo_set_source_rgb(cr, 1, 1, 1);
        }
        cairo_rectangle(cr, x, y, pw, ph);
        cairo_fill(cr);
    }

    // The current page drawn by the caller at scale `s`, kept until the page
    // or the scale changes, so that scrolling does not draw it again.
    cairo_surface_t* Pagina(double s, int pw, int ph) {
        const int fator = std::max(1, gtk_widget_get_scale_factor(area_));
        // The cache key is page, scale and the monitor's scale factor; a change in any of them
        // redraws.
        if (cache_ && cachePagina_ == pagina_ && cacheEscala_ == s && cacheFator_ == fator) return cache_;
        if (cache_) cairo_surface_destroy(cache_);
        // Sized in device pixels, with the device scale set below, so the caller draws in logical
        // pixels and the result stays sharp on a 2x screen.
        cache_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw * fator, ph * fator);
        cachePagina_ = pagina_;
        cacheEscala_ = s;
        cacheFator_ = fator;
        // The key fields are already updated, but with `cache_` null the check above never
        // matches.
        if (cairo_surface_status(cache_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(cache_);
            cache_ = nullptr;
            return nullptr;
        }
        cairo_surface_set_device_scale(cache_, fator, fator);
        cairo_t* cr = cairo_create(cache_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // RGB24 has no alpha; white paint is the paper under the caller's drawing.
        cairo_paint(cr);
        if (acoes_.desenhar) {
            // One user unit of the caller is a thousandth of a millimetre.
            cairo_scale(cr, s / 1000.0, s / 1000.0);
            std::string falha;
            try {
                // A throw from the caller is caught here so it never crosses GTK's C code; what
                // was drawn before it stays in the cache.
                acoes_.desenhar(cr, static_cast<size_t>(pagina_));
            } catch (const std::exception& e) {
                falha = e.what();
            } catch (...) {
                falha = "Falha desconhecida.";
            }
            // Said once per page, and not from inside the drawing.
            if (!falha.empty() && paginasComFalha_.insert(pagina_).second) MostrarFalhaDepois(falha);
        }
        cairo_destroy(cr);
        cairo_surface_flush(cache_);
        return cache_;
    }

    void MostrarFalhaDepois(std::string falha) {
        // A newer failure replaces an older one still pending, so only the last shows.
        falhaPendente_ = std::move(falha);
        if (idleFalha_) return;
        idleFalha_ = g_idle_add(
            +[](gpointer p) -> gboolean {
                auto* v = static_cast<Visualizacao*>(p);
                v->idleFalha_ = 0;
                // Shown through Agir, so the error dialog gets the same owner and toolbar lock as
                // an action; if an action is running or the window is closed, Agir returns and the
                // message is dropped.
                v->Agir([v] { throw Falha(v->falhaPendente_); });
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // ---- actions

    // Runs an action of the caller: the window stays, refuses to close and
    // takes no clicks while it runs; a failure is shown and the window stays.
    template <class F>
    void Agir(F&& acao) {
        // The action's own dialogs run the main loop, so clicks and keys can arrive while it runs;
        // `ocupada_` turns them away and the insensitive toolbar shows it.
        if (ocupada_ || fechada_) return;
        ocupada_ = true;
        gtk_widget_set_sensitive(barra_, FALSE);
        std::string falha;
        try {
            acao();
        } catch (const std::exception& e) {
            falha = e.what();
            // An exception with an empty message still produces a dialog.
            if (falha.empty()) falha = "Falha desconhecida.";
        } catch (...) {
            falha = "Falha desconhecida.";
        }
        // `fechada_` is checked after the action because its dialogs spin the loop while it runs.
        if (!falha.empty() && !fechada_) Mensagem(GTK_WINDOW(janela_), GTK_MESSAGE_ERROR, "Erro", falha);
        ocupada_ = false;
        if (!fechada_) gtk_widget_set_sensitive(barra_, TRUE);
    }

    void Imprimir() {
        Agir([this] {
            // A missing callback leaves the button doing nothing.
            if (acoes_.imprimir) acoes_.imprimir();
        });
    }

    void EnviarEmail() {
        Agir([this] {
            if (acoes_.enviarEmail) acoes_.enviarEmail();
        });
    }

    void SalvarPdf() {
        Agir([this] {
            if (!acoes_.salvarPdf) return;
            const std::string caminho = EscolherArquivoPdf();
            // An empty path means the chooser was cancelled.
            if (!caminho.empty()) acoes_.salvarPdf(caminho);
        });
    }

    std::string EscolherArquivoPdf() {
        IdiomaPortugues idioma;
        GtkWidget* d = gtk_file_chooser_dialog_new("Salvar PDF", GTK_WINDOW(janela_), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   "_Cancelar", GTK_RESPONSE_CANCEL, "_Salvar", GTK_RESPONSE_ACCEPT,
                                                   nullptr);
        gtk_window_set_modal(GTK_WINDOW(d), TRUE);
        gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
        // Local files only, so gtk_file_chooser_get_filename returns a path the caller can write.
        gtk_file_chooser_set_local_only(fc, TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        gtk_file_chooser_set_current_name(fc, "DANFE.pdf");
        GtkFileFilter* pdf = gtk_file_filter_new();
        gtk_file_filter_set_name(pdf, "Arquivos PDF (*.pdf)");
        // The character classes make the filter case-insensitive: "NOTA.PDF" and "nota.pdf" both
        // show.
        gtk_file_filter_add_pattern(pdf, "*.[pP][dD][fF]");
        gtk_file_chooser_add_filter(fc, pdf);
        GtkFileFilter* todos = gtk_file_filter_new();
        gtk_file_filter_set_name(todos, "Todos os arquivos");
        gtk_file_filter_add_pattern(todos, "*");
        gtk_file_chooser_add_filter(fc, todos);
        gtk_file_chooser_set_filter(fc, pdf);
        std::string caminho;
        if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
            if (gchar* f = gtk_file_chooser_get_filename(fc)) {
                caminho = f;
                g_free(f);
            }
        }
        gtk_widget_destroy(d);
        // Lets the dialog disappear before the saving starts.
        Escoar();
        return caminho;
    }

    void Fechar() {
        // gtk_window_close goes through "delete-event" like the window manager's close, then
        // "destroy" ends the loop.
        if (!ocupada_ && !fechada_) gtk_window_close(GTK_WINDOW(janela_));
    }

    gboolean Tecla(GdkEventKey* e) {
        if (ocupada_) return FALSE;
        if (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
        GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(rolagem_));
        switch (e->keyval) {
            case GDK_KEY_Escape: Fechar(); return TRUE;
            case GDK_KEY_Page_Down:
            // Page keys go through MostrarPagina, which clamps, so Page Down on the last page
            // stays there.
            case GDK_KEY_KP_Page_Down: MostrarPagina(pagina_ + 1); return TRUE;
            case GDK_KEY_Page_Up:
            case GDK_KEY_KP_Page_Up: MostrarPagina(pagina_ - 1); return TRUE;
            case GDK_KEY_Home:
            case GDK_KEY_KP_Home: MostrarPagina(0); return TRUE;
            case GDK_KEY_End:
            case GDK_KEY_KP_End: MostrarPagina(Paginas() - 1); return TRUE;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                // The adjustment clamps the value, so scrolling past either end stops at it.
                gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) + gtk_adjustment_get_step_increment(v));
                return TRUE;
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) - gtk_adjustment_get_step_increment(v));
                return TRUE;
            default: return FALSE;
        }
    }

    const report::Documento& doc_;
    const platform::AcoesVisualizacao& acoes_;
    // A reference to PlataformaGtk::dono_, set by Executar while the window is open.
    GtkWindow*& donoDaPlataforma_;

    // Holds the extra reference taken in Montar.
    GtkWidget* janela_ = nullptr;
    GtkWidget* barra_ = nullptr;
    GtkWidget* rolagem_ = nullptr;
    GtkWidget* area_ = nullptr;
    GtkWidget* rotuloPagina_ = nullptr;
    GtkWidget *primeira_ = nullptr, *anterior_ = nullptr, *proxima_ = nullptr, *ultima_ = nullptr;
    GtkWidget* botaoEmail_ = nullptr;
    GMainLoop* laco_ = nullptr;

    // Within range of the document's pages whenever it has any, as MostrarPagina clamps it.
    long pagina_ = 0;
    Zoom zoom_ = Zoom::LarguraPagina;
    bool ocupada_ = false;
    bool fechada_ = false;

    cairo_surface_t* cache_ = nullptr;
    // -1 matches no page, so the first draw always fills the cache.
    long cachePagina_ = -1;
    double cacheEscala_ = 0;
    int cacheFator_ = 0;

    // Pages whose drawing has failed; never cleared, so each page's failure is reported once per
    // window.
    std::set<long> paginasComFalha_;
    std::string falhaPendente_;
    // Idle source ids, 0 when none is pending; the destructor removes those still pending.
    guint idleTamanho_ = 0;
    guint idleFalha_ = 0;
};

}  // namespace

void PlataformaGtk::Visualizar(const report::Documento& documento, const platform::AcoesVisualizacao& acoes) {
    // `dono_` goes by reference so the preview can become the owner of the platform's dialogs and
    // give the previous owner back when it closes.
    Visualizacao v(documento, acoes, dono_);
    v.Executar();
}

}  // namespace corvexa::gtk
