#pragma once
// A page's content stream (Conteudo) and the document it goes into
// (Escritor). Operators are written through a raw pointer into room each
// item reserves first, so the number writers below take and return it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "render/dispositivos.h"
#include "render/linux/pdf_interno.h"

namespace corvexa::render::pdf {

using report::Caixa;
using report::Mm;

template <size_t N>
inline char* Txt(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

inline char* Digitos(char* p, uint64_t v) { return std::to_chars(p, p + 20, v).ptr; }

inline constexpr size_t kMaiorNumero = 24;  // sign, digits, point, decimals, space

// Pairs of decimal digits, "00" to "99".
inline constexpr auto kPares = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) t[2 * i] = static_cast<char>('0' + i / 10), t[2 * i + 1] = static_cast<char>('0' + i % 10);
    return t;
}();

// A position or length in thousandths of a millimetre, written in the page
// unit (hundredths): at most one decimal. Followed by a space. Positions on
// a page have at most five digits before the point: those are written two
// at a time, the rest by the library.
inline char* N(char* p, int64_t v) {
    if (v < 0) *p++ = '-';
    const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint64_t i = a / 10;
    const auto par = [&](uint64_t k) {
        std::memcpy(p, &kPares[2 * k], 2);
        p += 2;
    };
    if (i < 10) {
        *p++ = static_cast<char>('0' + i);
    } else if (i < 100) {
        par(i);
    } else if (i < 1000) {
        *p++ = static_cast<char>('0' + i / 100);
        par(i % 100);
    } else if (i < 10000) {
        par(i / 100);
        par(i % 100);
    } else if (i < 100000) {
        *p++ = static_cast<char>('0' + i / 10000);
        i %= 10000;
        par(i / 100);
        par(i % 100);
    } else {
        p = Digitos(p, i);
    }
    if (const unsigned d = a % 10) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + d);
    }
    *p++ = ' ';
    return p;
}

// The same for a computed position, to the nearest thousandth of a millimetre.
inline char* N(char* p, double v) {
    v = std::clamp(v, -1e9, 1e9);  // a kilometre: beyond any page, within any reader
    return N(p, static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5));
}

// A factor of a matrix, with nine significant digits (PDF has no exponents).
inline char* Escala(char* p, double v) {
    if (!std::isfinite(v) || std::fabs(v) < 1e-9) v = 0;
    v = std::clamp(v, -1e9, 1e9);
    const double a = std::fabs(v);
    const int casas = a >= 1e9 ? 0 : std::clamp(8 - static_cast<int>(std::floor(std::log10(a > 0 ? a : 1))), 0, 12);
    const int n = std::snprintf(p, 40, "%.*f", casas, v);
    char* fim = p + n;
    if (casas > 0) {
        while (fim[-1] == '0') --fim;
        if (fim[-1] == '.') --fim;
    }
    return fim;
}

// `v` / 10^casas, trailing zeros left out.
inline char* Fixo(char* p, int64_t v, int casas) {
    static constexpr uint64_t kPotencia[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (v < 0) *p++ = '-';
    const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    p = Digitos(p, a / kPotencia[casas]);
    uint64_t f = a % kPotencia[casas];
    if (f == 0) return p;
    int n = casas;
    while (f % 10 == 0) f /= 10, --n;
    *p++ = '.';
    for (int k = n - 1; k >= 0; --k, f /= 10) p[k] = static_cast<char>('0' + f % 10);
    return p + n;
}

inline bool Entre(double v, double menor, double maior) { return std::isfinite(v) && v >= menor && v <= maior; }

inline bool Valida(const std::shared_ptr<const report::Imagem>& imagem) {
    const report::Imagem* img = imagem.get();
    return img && img->largura > 0 && img->altura > 0 &&
           img->pixels.size() >= static_cast<size_t>(img->largura) * img->altura;
}

class Escritor;

// One page's content stream.
class Conteudo {
public:
    Conteudo(Rascunho& r, const report::Pagina& p, Escritor& e, FontesBase& f)
        : b_(r.conteudo), ansi_(r.ansi), largura_(p.largura), altura_(p.altura), escritor_(e), fontes_(f) {
        // The page is drawn in hundredths of a millimetre, y upwards: every
        // position of the display list (thousandths) is then a number with
        // at most one decimal, and an A4 page stays within the 32767 that old
        // readers allow for reals. 0.0283464567 points per hundredth.
        char* q = b_.Reservar(64);
        q = Txt(q, "0.0283464567 0 0 0.0283464567 0 0 cm\n");
        b_.Confirmar(q);
    }

    void operator()(const report::ItemTexto& t);
    void operator()(const report::ItemRetangulo& r);
    void operator()(const report::ItemLinha& l);
    void operator()(const report::ItemImagem& i);
    void operator()(const report::ItemCodigoBarras& b);
    void Terminar() {
        p_ = b_.Reservar(8);
        FecharTexto();
        b_.Confirmar(p_);
    }

private:
    // The state that q/Q save and restore, as far as it is tracked here.
    struct Estado {
        int cinza = 0;  // fill: 0 black, 1 white
        int face = -1;  // font set with Tf, and its size
        int pontos = 0;
    };

    // Every item begins by reserving room for its longest output.
    void Inicio(size_t n) { p_ = b_.Reservar(n + 32); }
    void Fim() { b_.Confirmar(p_); }

    void Cinza(int v) {
        if (estado_.cinza == v) return;
        p_ = v ? Txt(p_, "1 g\n") : Txt(p_, "0 g\n");
        estado_.cinza = v;
    }
    void Salvar() {
        FecharTexto();
        p_ = Txt(p_, "q\n");
        pilha_.push_back(estado_);
    }
    void Restaurar() {
        FecharTexto();
        p_ = Txt(p_, "Q\n");
        estado_ = pilha_.back();
        pilha_.pop_back();
    }
    void FecharTexto() {
        if (!emTexto_) return;
        p_ = Txt(p_, "ET\n");
        emTexto_ = false;
    }
    // A box of the display list (y down) as the operands of `re`.
    void Re(int64_t x, int64_t y, int64_t w, int64_t h) {
        p_ = N(p_, x);
        p_ = N(p_, altura_ - y - h);
        p_ = N(p_, w);
        p_ = N(p_, h);
        p_ = Txt(p_, "re\n");
    }
    void Re(const Caixa& c) { Re(c.x, c.y, c.w, c.h); }
    // The page and a centimetre around it, as the operands of `re`: a path
    // that covers whatever is clipped on the page.
    void Folha() { Re(-10000, -10000, largura_ + 20000, altura_ + 20000); }
    static constexpr size_t kCaminho = 34 * kMaiorNumero + 32;
    void Caminho(double x0, double y0, double x1, double y1, double raio);
    void Figura(const std::shared_ptr<const report::Imagem>& imagem, double x, double y, double w, double h);

    // Vector pictures: picture units to the page's thousandths of a
    // millimetre (y down): x * sx + dx, y * sy + dy.
    struct Mapa {
        double sx = 1, sy = 1, dx = 0, dy = 0;
    };
    void Vetorial(const Caixa& caixa, const report::ImagemVetorial& v);
    void Comando(const report::ComandoCaminho& c);
    void Comando(const report::ComandoTexto& t);
    void Comando(const report::ComandoBitmap& b);
    void Ponto(const report::PontoV& q) {
        p_ = N(p_, mapa_.dx + q.x * mapa_.sx);
        p_ = N(p_, altura_ - (mapa_.dy + q.y * mapa_.sy));
    }
    void Cor(const char* op, report::CorRgb c);

    struct Janela {
        double x0, y0, x1, y1;
        bool ContemX(double x) const { return x0 <= x && x <= x1; }
        bool ContemY(double y) const { return y0 <= y && y <= y1; }
    };
    std::optional<Janela> JanelaDe(const Caixa* recorte, double emPontos) const;

    Buffer& b_;
    std::string& ansi_;  // the current text in the code page
    char* p_ = nullptr;
    int64_t largura_, altura_;
    Escritor& escritor_;
    FontesBase& fontes_;
    Estado estado_;
    std::vector<Estado> pilha_;
    bool emTexto_ = false;
    int64_t linhaX_ = 0, linhaY_ = 0;  // start of the current text line (Td), y up
    Mapa mapa_;
    Caixa caixaVetor_;  // the box a vector picture is drawn in
};

class Escritor {
public:
    explicit Escritor(CachesPdf::Dados& caches) : caches_(caches), fontes_(caches.fontes) {}

    std::string Gerar(const report::Documento& doc, const PropriedadesPdf& props);

    // Marks a character as drawn in a face, so that the face's subset has it.
    void UsarCaractere(int face, unsigned char c) { usados_[face][c >> 6] |= uint64_t{1} << (c & 63); }
    // The resource index of a picture; the first use writes its objects.
    int UsarImagem(const std::shared_ptr<const report::Imagem>& img);

private:
    int Reservar() {
        offsets_.push_back(0);
        return static_cast<int>(offsets_.size() - 1);
    }
    void Abrir(int obj) {
        offsets_[obj] = out_.size();
        Inteiro(out_, obj);
        out_ += " 0 obj\n";
    }
    void Fechar() { out_ += "endobj\n"; }
    // A stream object whose data is already compressed; `extra` goes into its dictionary.
    void Fluxo(int obj, std::string_view dados, std::string_view extra = {}) {
        Abrir(obj);
        out_ += "<</Length ";
        Inteiro(out_, static_cast<int64_t>(dados.size()));
        out_ += "/Filter/FlateDecode";
        out_ += extra;
        out_ += ">>stream\n";
        out_ += dados;
        out_ += "\nendstream\n";
        Fechar();
    }
    void Ref(int obj) {
        Inteiro(out_, obj);
        out_ += " 0 R";
    }
    void EscreverFonte(int face, int obj);

    CachesPdf::Dados& caches_;
    FontesBase& fontes_;
    std::string out_;
    std::vector<size_t> offsets_;
    Usados usados_[kFaces] = {};
    // Pictures by display-list object: the same picture on many pages is written once.
    std::unordered_map<const report::Imagem*, int> imagens_;
    std::vector<int> objImagens_;
    std::vector<std::shared_ptr<const report::Imagem>> donos_;  // keeps the keys alive
};

}  // namespace corvexa::render::pdf
