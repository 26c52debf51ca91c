// The page items as content-stream operators: shapes, lines, pictures, bar
// codes and texts. Vector pictures are in pdf_vetorial.cpp.
#include "render/linux/pdf_conteudo.h"

namespace corvexa::render::pdf {
namespace {

constexpr int64_t kContorno = 265;               // 0.75 pt, the outline of shapes
constexpr double kKappa = 0.5522847498307936;    // Bézier control distance of a quarter circle

}  // namespace

void Conteudo::Caminho(double x0, double y0, double x1, double y1, double raio) {
    if (raio <= 0) {
        p_ = N(p_, x0), p_ = N(p_, y0), p_ = N(p_, x1 - x0), p_ = N(p_, y1 - y0);
        p_ = Txt(p_, "re\n");
        return;
    }
    // Corners counterclockwise from the bottom right, each a quarter of a circle.
    const double c = raio * kKappa;
    const double pontos[][6] = {
        {x1 - raio + c, y0, x1, y0 + raio - c, x1, y0 + raio},
        {x1, y1 - raio + c, x1 - raio + c, y1, x1 - raio, y1},
        {x0 + raio - c, y1, x0, y1 - raio + c, x0, y1 - raio},
        {x0, y0 + raio - c, x0 + raio - c, y0, x0 + raio, y0},
    };
    const double retas[][2] = {{x1, y1 - raio}, {x0 + raio, y1}, {x0, y0 + raio}};
    p_ = N(p_, x1 - raio), p_ = N(p_, y0);
    p_ = Txt(p_, "m\n");
    for (int k = 0; k < 4; ++k) {
        for (double v : pontos[k]) p_ = N(p_, v);
        p_ = Txt(p_, "c\n");
        if (k == 3) break;
        p_ = N(p_, retas[k][0]), p_ = N(p_, retas[k][1]);
        p_ = Txt(p_, "l\n");
    }
    p_ = Txt(p_, "h\n");
}

// Filled white; the outline lies inside the box: the ring between the box
// and the box inset by the pen width, filled with the even-odd rule.
void Conteudo::operator()(const report::ItemRetangulo& f) {
    const Caixa& c = f.caixa;
    if (c.w <= 0 || c.h <= 0) return;
    Inicio(3 * kCaminho);
    FecharTexto();
    const double x0 = c.x, x1 = double(c.x) + c.w;
    const double y0 = double(altura_) - c.y - c.h, y1 = double(altura_) - c.y;
    const double raio = f.arredondado ? std::min<double>(c.w, c.h) / 8 : 0;
    const bool anel = f.contorno && c.w > 2 * kContorno && c.h > 2 * kContorno;
    const double e = kContorno;
    if (anel && raio > 0) {
        // A rounded path is long: the box's is written once, as the clip
        // of both fills, which cover the page. The same pixels as filling
        // the box white and then the ring (the clip keeps of every fill
        // exactly what the box's path covers), in two paths instead of
        // three; a stroke would not do, as viewers snap strokes to pixels.
        Salvar();
        Caminho(x0, y0, x1, y1, raio);
        p_ = Txt(p_, "W n\n");
        Cinza(1);
        Folha();
        p_ = Txt(p_, "f\n");
        Cinza(0);
        Folha();
        if (raio > e)
            Caminho(x0 + e, y0 + e, x1 - e, y1 - e, raio - e);
        else
            Re(c.x + kContorno, c.y + kContorno, c.w - 2 * kContorno, c.h - 2 * kContorno);
        p_ = Txt(p_, "f*\n");
        Restaurar();
        Fim();
        return;
    }
    const auto contorno = [&] {
        if (raio > 0)
            Caminho(x0, y0, x1, y1, raio);
        else
            Re(c);
    };
    Cinza(1);
    contorno();
    p_ = Txt(p_, "f\n");
    if (f.contorno) {
        Cinza(0);
        contorno();
        if (anel) {
            Re(c.x + kContorno, c.y + kContorno, c.w - 2 * kContorno, c.h - 2 * kContorno);
            p_ = Txt(p_, "f*\n");
        } else {
            p_ = Txt(p_, "f\n");
        }
    }
    Fim();
}

void Conteudo::operator()(const report::ItemLinha& l) {
    const Caixa& c = l.caixa;
    if (c.w <= 0 || c.h <= 0) return;
    Inicio(16 * kMaiorNumero);
    FecharTexto();
    Cinza(0);
    if (!l.pontilhada) {
        Re(c);
        p_ = Txt(p_, "f\n");
        Fim();
        return;
    }
    // Square dots as long as the stroke is thick, with gaps of the same size.
    const bool horizontal = c.w >= c.h;
    const int64_t espessura = horizontal ? c.h : c.w;
    Salvar();
    p_ = N(p_, espessura);
    p_ = Txt(p_, "w [");
    p_ = N(p_, espessura), p_ = N(p_, espessura);
    p_ = Txt(p_, "]0 d\n");
    const int64_t topo = altura_ - c.y;
    if (horizontal) {
        const double y = topo - c.h / 2.0;
        p_ = N(p_, int64_t{c.x}), p_ = N(p_, y), p_ = Txt(p_, "m\n");
        p_ = N(p_, int64_t{c.x} + c.w), p_ = N(p_, y), p_ = Txt(p_, "l\n");
    } else {
        const double x = c.x + c.w / 2.0;
        p_ = N(p_, x), p_ = N(p_, topo), p_ = Txt(p_, "m\n");
        p_ = N(p_, x), p_ = N(p_, topo - c.h), p_ = Txt(p_, "l\n");
    }
    p_ = Txt(p_, "S\n");
    Restaurar();
    Fim();
}

void Conteudo::operator()(const report::ItemImagem& i) {
    if (i.caixa.w <= 0 || i.caixa.h <= 0) return;
    if (i.vetorial) {
        Vetorial(i.caixa, *i.vetorial);
        return;
    }
    if (!Valida(i.imagem)) return;
    Inicio(12 * kMaiorNumero);
    Figura(i.imagem, i.caixa.x, altura_ - int64_t{i.caixa.y} - i.caixa.h, i.caixa.w, i.caixa.h);
    Fim();
}

// The picture stretched over a rectangle of the page (y up), proportions not kept.
void Conteudo::Figura(const std::shared_ptr<const report::Imagem>& imagem, double x, double y, double w, double h) {
    const int indice = escritor_.UsarImagem(imagem);
    // Clipped to its own rectangle: the picture covers it exactly, but a
    // viewer then smooths the picture's edges like any other edge.
    Salvar();
    p_ = N(p_, x), p_ = N(p_, y), p_ = N(p_, w), p_ = N(p_, h);
    p_ = Txt(p_, "re W n\n");
    p_ = N(p_, w);
    p_ = Txt(p_, "0 0 ");
    p_ = N(p_, h), p_ = N(p_, x), p_ = N(p_, y);
    p_ = Txt(p_, "cm /I");
    p_ = Digitos(p_, static_cast<uint64_t>(indice));
    p_ = Txt(p_, " Do\n");
    Restaurar();
}

// Only the bars are painted; spaces stay as the page has them.
void Conteudo::operator()(const report::ItemCodigoBarras& b) {
    if (b.barras.empty() || b.modulo <= 0 || b.caixa.h <= 0) return;
    Inicio(b.barras.size() * (2 * kMaiorNumero + 4) + 4 * kMaiorNumero);
    FecharTexto();
    Cinza(0);
    const int64_t base = altura_ - b.caixa.y - b.caixa.h;
    int64_t modulos = 0;
    for (size_t k = 0; k < b.barras.size(); ++k) {
        if (k % 2 == 0) {
            p_ = N(p_, b.caixa.x + modulos * b.modulo), p_ = N(p_, base);
            p_ = N(p_, int64_t{b.barras[k]} * b.modulo), p_ = N(p_, int64_t{b.caixa.h});
            p_ = Txt(p_, "re\n");
        }
        modulos += b.barras[k];
    }
    p_ = Txt(p_, "f\n");
    Fim();
}

// The area where glyphs are kept, in points: the clip (or the page) rounded
// out to whole points and widened by ten em. A glyph whose origin lies
// outside is left out of the file, as cairo's PDF leaves it, so both files
// hold the same text; it could not show anyway.
std::optional<Conteudo::Janela> Conteudo::JanelaDe(const Caixa* recorte, double emPontos) const {
    constexpr double k = 72.0 / 25400;
    Janela j{0, 0, std::ceil(largura_ * k), std::ceil(altura_ * k)};
    if (recorte) {
        j.x0 = std::max(j.x0, std::floor(recorte->x * k));
        j.y0 = std::max(j.y0, std::floor(recorte->y * k));
        j.x1 = std::min(j.x1, std::ceil((double(recorte->x) + recorte->w) * k));
        j.y1 = std::min(j.y1, std::ceil((double(recorte->y) + recorte->h) * k));
    }
    if (j.x1 <= j.x0 || j.y1 <= j.y0) return std::nullopt;
    const double m = 10 * emPontos;
    return Janela{j.x0 - m, j.y0 - m, j.x1 + m, j.y1 + m};
}

void Conteudo::operator()(const report::ItemTexto& t) {
    if (t.texto.empty() || t.fonte.pontos == 0) return;
    if (t.recorte && (t.recorte->w <= 0 || t.recorte->h <= 0)) return;
    const int face = IndiceFace(t.fonte);
    const FonteBase& fb = fontes_.Face(face);
    // Plain ASCII is the same in both encodings, and most texts are.
    std::string_view ansi = t.texto;
    if (std::any_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        ParaAnsi(t.texto, ansi_);
        ansi = ansi_;
    }
    const std::optional<Janela> janela = JanelaDe(t.recorte ? &*t.recorte : nullptr, t.fonte.pontos);
    if (!janela) return;
    // The pen starts at the box's left on the baseline; the font's widths are
    // our advances, so the viewer puts each glyph where the metrics did.
    const fontes::Face& metricas = *fb.face;
    const int64_t base = int64_t{t.caixa.y} +
                         fontes::UnidadesParaMm(metricas.ascendente, t.fonte.pontos, metricas.unidadesPorEm);
    constexpr double kPt = 72.0 / 25400;
    if (!janela->ContemY(base * kPt)) return;
    // A glyph is drawn when the font has it and it lies in the window; one
    // that is not keeps its advance.
    const double escala = metricas.Escala(t.fonte.pontos);
    const auto desenha = [&](unsigned char c, int64_t unidades) {
        return fb.glifo[c] != 0 && janela->ContemX((t.caixa.x + unidades * escala) * kPt);
    };
    bool algum = false, todos = true;
    int64_t unidades = 0;
    // The ink of the glyphs drawn, in font units from the pen's start.
    int64_t tintaX0 = INT64_MAX, tintaX1 = INT64_MIN;
    int32_t tintaY0 = INT32_MAX, tintaY1 = INT32_MIN;
    for (const char ch : ansi) {
        const auto c = static_cast<unsigned char>(ch);
        const bool d = desenha(c, unidades);
        if (d && fb.tinta[c][0] <= fb.tinta[c][2]) {
            const auto& k = fb.tinta[c];
            tintaX0 = std::min(tintaX0, unidades + k[0]), tintaX1 = std::max(tintaX1, unidades + k[2]);
            tintaY0 = std::min(tintaY0, k[1]), tintaY1 = std::max(tintaY1, k[3]);
        }
        unidades += fb.avanco[c];
        algum = algum || d;
        todos = todos && d;
    }
    if (!algum) return;
    // The clip is left out when it cannot cut any ink: a margin of a
    // hundredth of a millimetre covers the rounding of glyph positions
    // and of the font size in the file.
    bool recortar = false;
    if (t.recorte && tintaX0 <= tintaX1) {
        constexpr double kFolga = 10;
        const Caixa& r = *t.recorte;
        recortar = !(t.caixa.x + tintaX0 * escala >= r.x + kFolga &&
                     t.caixa.x + tintaX1 * escala <= double(r.x) + r.w - kFolga &&
                     base - tintaY1 * escala >= r.y + kFolga && base - tintaY0 * escala <= double(r.y) + r.h - kFolga);
    }
    Inicio(ansi.size() * 24 + 12 * kMaiorNumero);
    if (recortar) {
        Salvar();
        Re(*t.recorte);
        p_ = Txt(p_, "W n\n");
    }
    if (!emTexto_) {
        p_ = Txt(p_, "BT\n");
        emTexto_ = true;
        linhaX_ = linhaY_ = 0;
    }
    Cinza(0);
    if (estado_.face != face || estado_.pontos != t.fonte.pontos) {
        p_ = Txt(p_, "/F");
        p_ = Digitos(p_, static_cast<uint64_t>(face));
        *p_++ = ' ';
        p_ = Fixo(p_, std::llround(t.fonte.pontos * 25400000.0 / 72.0), 4);  // hundredths of a mm
        p_ = Txt(p_, " Tf\n");
        estado_.face = face;
        estado_.pontos = t.fonte.pontos;
    }
    const int64_t x = t.caixa.x, y = altura_ - base;
    p_ = N(p_, x - linhaX_);
    p_ = N(p_, y - linhaY_);
    p_ = Txt(p_, "Td\n");
    linhaX_ = x, linhaY_ = y;
    if (todos) {
        *p_++ = '(';
        for (unsigned char c : ansi) {
            std::memcpy(p_, fb.codigo[c].data(), 4);
            p_ += fb.tamanhoCodigo[c];
            escritor_.UsarCaractere(face, c);
        }
        p_ = Txt(p_, ")Tj\n");
    } else {
        *p_++ = '[';
        int64_t pular = 0;  // font units to move over before the next glyph
        bool aberta = false;
        unidades = 0;
        for (const char ch : ansi) {
            const auto c = static_cast<unsigned char>(ch);
            const bool d = desenha(c, unidades);
            unidades += fb.avanco[c];
            if (!d) {
                pular += fb.avanco[c];
                continue;
            }
            if (pular) {
                if (aberta) *p_++ = ')';
                aberta = false;
                p_ = Fixo(p_, -std::llround(pular * 1000000.0 / fb.unidadesPorEm), 3);
                pular = 0;
            }
            if (!aberta) *p_++ = '(';
            aberta = true;
            std::memcpy(p_, fb.codigo[c].data(), 4);
            p_ += fb.tamanhoCodigo[c];
            escritor_.UsarCaractere(face, c);
        }
        if (aberta) *p_++ = ')';
        p_ = Txt(p_, "]TJ\n");
    }
    if (recortar) Restaurar();
    Fim();
}

}  // namespace corvexa::render::pdf
