// Vector pictures (played metafiles) in a page's content stream: paths,
// texts and bitmaps mapped from the picture's units onto the item's box.
#include "render/linux/pdf_conteudo.h"

namespace corvexa::render::pdf {

// A vector picture: its bounds stretched onto the box, clipped to it. Points
// are mapped here, so a pen stays round whatever the box's proportions.
void Conteudo::Vetorial(const Caixa& caixa, const report::ImagemVetorial& v) {
    if (!(v.largura > 0) || !(v.altura > 0) || !std::isfinite(v.largura) || !std::isfinite(v.altura) ||
        !std::isfinite(v.x) || !std::isfinite(v.y))
        return;
    const double sx = caixa.w / v.largura, sy = caixa.h / v.altura;
    if (!Entre(sx, 1e-9, 1e9) || !Entre(sy, 1e-9, 1e9)) return;
    // Bounds so far from the origin that the offset overflows: no point of
    // the picture has a place on the page (and infinite offsets would turn
    // positions into NaN).
    const double dx = caixa.x - v.x * sx, dy = caixa.y - v.y * sy;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    Inicio(8 * kMaiorNumero);
    Salvar();
    Re(caixa);
    p_ = Txt(p_, "W n\n");
    Fim();
    mapa_ = {sx, sy, dx, dy};
    caixaVetor_ = caixa;
    for (const report::ComandoVetorial& c : v.comandos) std::visit([this](const auto& k) { Comando(k); }, c);
    Inicio(8);
    Restaurar();
    Fim();
}

void Conteudo::Cor(const char* op, report::CorRgb c) {
    for (const uint8_t v : {c.r, c.g, c.b}) {
        p_ = Fixo(p_, (v * 1000 + 127) / 255, 3);
        *p_++ = ' ';
    }
    while (*op) *p_++ = *op++;
    *p_++ = '\n';
    estado_.cinza = -1;
}

void Conteudo::Comando(const report::ComandoCaminho& c) {
    if (!c.preenchimento && !c.traco) return;
    Inicio(c.segmentos.size() * (6 * kMaiorNumero + 4) + 16 * kMaiorNumero);
    const auto& pt = c.pontos;
    for (const report::PontoV& q : pt)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return Fim();
    // Emitted as cairo builds it: a line or curve without a current point
    // starts the subpath, and closing without one does nothing.
    bool ponto = false, algum = false;
    size_t k = 0;
    for (const report::Segmento s : c.segmentos) {
        const size_t n = s == report::Segmento::Curva ? 3 : s == report::Segmento::Fechar ? 0 : 1;
        if (pt.size() - k < n) break;
        switch (s) {
            case report::Segmento::Mover: Ponto(pt[k]), p_ = Txt(p_, "m\n"); break;
            case report::Segmento::Linha:
                Ponto(pt[k]);
                p_ = ponto ? Txt(p_, "l\n") : Txt(p_, "m\n");
                break;
            case report::Segmento::Curva:
                if (!ponto) Ponto(pt[k]), p_ = Txt(p_, "m\n");
                Ponto(pt[k]), Ponto(pt[k + 1]), Ponto(pt[k + 2]);
                p_ = Txt(p_, "c\n");
                break;
            case report::Segmento::Fechar:
                if (ponto) p_ = Txt(p_, "h\n");
                break;
        }
        if (s != report::Segmento::Fechar || ponto) ponto = true, algum = true;
        k += n;
    }
    if (!algum) return Fim();
    if (c.preenchimento) Cor("rg", *c.preenchimento);
    if (c.traco) {
        Cor("RG", c.traco->cor);
        // At least 0.1 mm, the thinnest line the PDF device draws.
        const double escala = std::sqrt(mapa_.sx * mapa_.sy);
        const double largura = std::isfinite(c.traco->espessura) ? c.traco->espessura * escala : 0;
        p_ = N(p_, std::clamp(largura, 100.0, 1e7));
        p_ = Txt(p_, "w ");
        // Caps round, square, butt and joins round, bevel, miter are PDF's 1, 2, 0.
        *p_++ = "120"[std::min(2, static_cast<int>(c.traco->terminal))];
        p_ = Txt(p_, " J ");
        *p_++ = "120"[std::min(2, static_cast<int>(c.traco->juncao))];
        p_ = Txt(p_, " j\n");
    }
    if (c.preenchimento && c.traco)
        p_ = c.parImpar ? Txt(p_, "B*\n") : Txt(p_, "B\n");
    else if (c.preenchimento)
        p_ = c.parImpar ? Txt(p_, "f*\n") : Txt(p_, "f\n");
    else
        p_ = Txt(p_, "S\n");
    Fim();
}

void Conteudo::Comando(const report::ComandoTexto& t) {
    // An em from a hundredth of a point to 30000 points each way, as the
    // other devices draw them.
    constexpr double kPt = 72.0 / 25400;
    if (t.texto.empty() || !Entre(t.tamanho * mapa_.sx * kPt, 0.01, 3e4) ||
        !Entre(t.tamanho * mapa_.sy * kPt, 0.01, 3e4) || !std::isfinite(t.origem.x) || !std::isfinite(t.origem.y))
        return;
    const fontes::Fonte fonte{t.familia, 8, t.negrito};
    const int face = IndiceFace(fonte);
    const FonteBase& fb = fontes_.Face(face);
    ParaAnsi(t.texto, ansi_);
    const std::string& ansi = ansi_;
    const bool avancos = t.avancos.size() == ansi.size();
    const double k = t.tamanho / fb.unidadesPorEm;
    const std::optional<Janela> janela = JanelaDe(&caixaVetor_, t.tamanho * std::max(mapa_.sx, mapa_.sy) * kPt);
    const double y = mapa_.dy + t.origem.y * mapa_.sy;
    if (!janela || !janela->ContemY(y * kPt)) return;
    Inicio(ansi.size() * (6 * kMaiorNumero + 16) + 64);
    // The glyphs are scaled with the picture: one text matrix per glyph, at
    // the picture's pen positions.
    bool aberto = false;
    double x = t.origem.x;
    for (size_t i = 0; i < ansi.size(); ++i) {
        const auto c = static_cast<unsigned char>(ansi[i]);
        const double avanco = avancos ? t.avancos[i] : fb.avanco[c] * k;
        if (fb.glifo[c] != 0 && std::isfinite(x) && janela->ContemX((mapa_.dx + x * mapa_.sx) * kPt)) {
            if (!aberto) {
                p_ = Txt(p_, "BT\n");
                Cor("rg", t.cor);
                p_ = Txt(p_, "/F");
                p_ = Digitos(p_, static_cast<uint64_t>(face));
                p_ = Txt(p_, " 1 Tf\n");
                aberto = true;
            }
            p_ = Escala(p_, t.tamanho * mapa_.sx / 10), *p_++ = ' ';
            p_ = Txt(p_, "0 0 ");
            p_ = Escala(p_, t.tamanho * mapa_.sy / 10), *p_++ = ' ';
            p_ = N(p_, mapa_.dx + x * mapa_.sx);
            p_ = N(p_, altura_ - y);
            p_ = Txt(p_, "Tm(");
            std::memcpy(p_, fb.codigo[c].data(), 4);
            p_ += fb.tamanhoCodigo[c];
            p_ = Txt(p_, ")Tj\n");
            escritor_.UsarCaractere(face, c);
        }
        x += avanco;
        if (!std::isfinite(x)) break;
    }
    if (aberto) p_ = Txt(p_, "ET\n");
    // The font set here is not the one the page's texts last set.
    estado_.face = -1;
    Fim();
}

void Conteudo::Comando(const report::ComandoBitmap& b) {
    // A bitmap pixel from a ten-thousandth of a point to 30000 points.
    constexpr double kPt = 72.0 / 25400;
    if (!Valida(b.imagem) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
        !Entre(b.largura / b.imagem->largura * mapa_.sx * kPt, 1e-4, 3e4) ||
        !Entre(b.altura / b.imagem->altura * mapa_.sy * kPt, 1e-4, 3e4))
        return;
    Inicio(12 * kMaiorNumero);
    const double x = mapa_.dx + b.x * mapa_.sx, topo = mapa_.dy + b.y * mapa_.sy;
    const double w = b.largura * mapa_.sx, h = b.altura * mapa_.sy;
    Figura(b.imagem, x, altura_ - topo - h, w, h);
    Fim();
}

}  // namespace corvexa::render::pdf
