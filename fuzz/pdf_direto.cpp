// The PDF writer over a display list made from the fuzzer's bytes: pages of
// any size, items anywhere, texts of any bytes, pictures whose sizes disagree
// with their pixels, vector pictures with any numbers, bar codes, clip boxes.
// A document with a page without size fails with a Falha; any other must
// give a whole file, its cross-reference table pointing at its objects.
//
// The bytes are read in order, each choice from the next byte (zero past the
// end); lengths and counts are bounded, and so is the whole document. A byte
// 1 after the document writes it with fresh caches instead of the process's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/falha.h"
#include "render/dispositivos.h"
#include "render/pdf_direto.h"

namespace {

using namespace corvexa;
using namespace corvexa::report;

class Leitor {
public:
    Leitor(const uint8_t* dados, size_t tamanho) : d_(dados), n_(tamanho) {}

    uint8_t U8() { return i_ < n_ ? d_[i_++] : 0; }
    uint16_t U16() {
        const uint16_t b = U8();
        return static_cast<uint16_t>(b | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t b = U16();
        return b | uint32_t{U16()} << 16;
    }
    uint64_t U64() {
        const uint64_t b = U32();
        return b | uint64_t{U32()} << 32;
    }
    bool Sim() { return U8() & 1; }

    // A position or length: mostly on a page, else negative, extreme or any.
    Mm Medida() {
        static constexpr Mm kExtremos[] = {
            0, 1, -1, std::numeric_limits<Mm>::max(), std::numeric_limits<Mm>::min(), 1 << 30, 210000, 297000};
        switch (U8() % 8) {
            case 4: return -static_cast<Mm>(U16()) * 10;
            case 5: return kExtremos[U8() % 8];
            case 6: return static_cast<Mm>(U32());
            case 7: return U8();
            default: return static_cast<Mm>(U16()) * 10;
        }
    }
    Caixa Retangulo() {
        Caixa c;
        c.x = Medida(), c.y = Medida(), c.w = Medida(), c.h = Medida();
        return c;
    }
    // A number of a vector picture: small, large, or any bits at all.
    double Real() {
        static constexpr double kExtremos[] = {0,
                                               -0.0,
                                               1e308,
                                               -1e308,
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::denorm_min()};
        switch (U8() % 4) {
            case 0: return static_cast<int16_t>(U16()) / 8.0;
            case 1: return U16();
            case 2: {
                const uint64_t bits = U64();
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return v;
            }
            default: return kExtremos[U8() % 8];
        }
    }
    CorRgb Cor() {
        CorRgb c;
        c.r = U8(), c.g = U8(), c.b = U8();
        return c;
    }
    // Any bytes (UTF-8 or not), short; now and then a few bytes repeated
    // into a long text, within what is left of `orcamento`.
    std::string Texto(size_t& orcamento) {
        std::string s;
        const uint8_t k = U8();
        if (k >= 240) {
            const std::string padrao = Bytes(1 + k % 4);
            const size_t n = std::min<size_t>(U16() + size_t{1}, orcamento);
            while (s.size() < n) s += padrao;
        } else {
            s = Bytes(k % 64);
        }
        orcamento -= std::min(orcamento, s.size());
        return s;
    }
    fontes::Fonte Fonte() {
        fontes::Fonte f;
        f.familia = static_cast<fontes::Familia>(U8() % 4);  // 3 is no family
        f.pontos = U8();
        f.negrito = Sim();
        return f;
    }

private:
    std::string Bytes(size_t n) {
        std::string s;
        for (size_t k = 0; k < n; ++k) s += static_cast<char>(U8());
        return s;
    }

    const uint8_t* d_;
    size_t n_, i_ = 0;
};

// What one document may hold in all.
struct Orcamento {
    size_t texto = 64 << 10;  // bytes of text
    size_t pixels = 1 << 16;
    size_t pontos = 4096;  // points and commands of vector pictures
    size_t itens = 512;
};

// A raster picture: none, or sides from -128 to 127 or up to 65535 with as
// many pixels as they call for, fewer, more or none.
std::shared_ptr<const Imagem> Figura(Leitor& l, Orcamento& o) {
    if (l.U8() % 4 == 0) return nullptr;
    auto img = std::make_shared<Imagem>();
    if (l.Sim()) {
        img->largura = static_cast<int8_t>(l.U8());
        img->altura = static_cast<int8_t>(l.U8());
    } else {
        img->largura = l.U16();
        img->altura = l.U16();
    }
    const int64_t area = img->largura > 0 && img->altura > 0 ? int64_t{img->largura} * img->altura : 0;
    int64_t n = 0;
    switch (l.U8() % 4) {
        case 0: n = area; break;
        case 1: n = area / 2; break;
        case 2: n = area + 3; break;
        default: break;
    }
    n = std::min<int64_t>(n, static_cast<int64_t>(o.pixels));
    o.pixels -= static_cast<size_t>(n);
    const uint32_t base = l.U32(), passo = l.U32();
    img->pixels.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) img->pixels[i] = base + static_cast<uint32_t>(i) * passo;
    return img;
}

ComandoCaminho Caminho(Leitor& l, Orcamento& o) {
    ComandoCaminho c;
    const size_t segmentos = std::min<size_t>(l.U8() % 24, o.pontos);
    for (size_t k = 0; k < segmentos; ++k) c.segmentos.push_back(static_cast<Segmento>(l.U8() % 6));
    o.pontos -= segmentos;
    const size_t pontos = std::min<size_t>(l.U8() % 24, o.pontos);
    for (size_t k = 0; k < pontos; ++k) {
        PontoV p;
        p.x = l.Real(), p.y = l.Real();
        c.pontos.push_back(p);
    }
    o.pontos -= pontos;
    if (l.Sim()) c.preenchimento = l.Cor();
    c.parImpar = l.Sim();
    if (l.Sim()) {
        Traco t;
        t.cor = l.Cor();
        t.espessura = l.Real();
        t.terminal = static_cast<Terminal>(l.U8() % 4);
        t.juncao = static_cast<Juncao>(l.U8() % 4);
        c.traco = t;
    }
    return c;
}

ComandoTexto TextoVetorial(Leitor& l, Orcamento& o) {
    ComandoTexto t;
    t.origem.x = l.Real(), t.origem.y = l.Real();
    t.texto = l.Texto(o.texto);
    const fontes::Fonte f = l.Fonte();
    t.familia = f.familia, t.negrito = f.negrito;
    t.tamanho = l.Real();
    t.cor = l.Cor();
    // Advances for each character, or for some other count.
    const size_t avancos = std::min<size_t>(l.Sim() ? t.texto.size() : l.U8() % 8, o.pontos);
    for (size_t k = 0; k < avancos; ++k) t.avancos.push_back(l.Real());
    o.pontos -= avancos;
    return t;
}

std::shared_ptr<const ImagemVetorial> Vetorial(Leitor& l, Orcamento& o) {
    auto v = std::make_shared<ImagemVetorial>();
    v->x = l.Real(), v->y = l.Real(), v->largura = l.Real(), v->altura = l.Real();
    for (int n = l.U8() % 16; n > 0 && o.pontos > 0; --n, --o.pontos) {
        switch (l.U8() % 3) {
            case 0: v->comandos.emplace_back(Caminho(l, o)); break;
            case 1: v->comandos.emplace_back(TextoVetorial(l, o)); break;
            default: {
                ComandoBitmap b;
                b.imagem = Figura(l, o);
                b.x = l.Real(), b.y = l.Real(), b.largura = l.Real(), b.altura = l.Real();
                v->comandos.emplace_back(b);
            }
        }
    }
    return v;
}

Item Qualquer(Leitor& l, Orcamento& o) {
    switch (l.U8() % 5) {
        case 0: {
            ItemTexto t;
            t.caixa = l.Retangulo();
            t.texto = l.Texto(o.texto);
            t.fonte = l.Fonte();
            if (l.Sim()) t.recorte = l.Retangulo();
            return t;
        }
        case 1: {
            ItemRetangulo r;
            r.caixa = l.Retangulo();
            r.arredondado = l.Sim();
            r.contorno = l.Sim();
            return r;
        }
        case 2: {
            ItemLinha i;
            i.caixa = l.Retangulo();
            i.pontilhada = l.Sim();
            return i;
        }
        case 3: {
            ItemImagem i;
            i.caixa = l.Retangulo();
            if (l.Sim())
                i.vetorial = Vetorial(l, o);
            else
                i.imagem = Figura(l, o);
            return i;
        }
        default: {
            ItemCodigoBarras b;
            b.caixa = l.Retangulo();
            for (int n = l.U8(); n > 0; --n) b.barras.push_back(l.U8());
            b.modulos = static_cast<int16_t>(l.U16());
            b.modulo = l.Medida();
            return b;
        }
    }
}

Documento Decodificar(Leitor& l, Orcamento& o) {
    Documento d;
    for (int n = l.U8() % 4; n > 0; --n) {
        Pagina p;
        switch (l.U8() % 4) {
            case 0: p.largura = l.Medida(), p.altura = l.Medida(); break;
            case 1: p.largura = 297000, p.altura = 210000; break;
            case 2: p.largura = p.altura = 1 + l.U8(); break;
            default: p.largura = 210000, p.altura = 297000; break;
        }
        for (int k = l.U8() % 48; k > 0 && o.itens > 0; --k, --o.itens) p.itens.push_back(Qualquer(l, o));
        d.paginas.push_back(std::move(p));
    }
    return d;
}

// Every object of the cross-reference table where it says, and the table
// where startxref says.
bool ArquivoCompleto(const std::string& pdf) {
    if (pdf.rfind("%PDF-1.4\n", 0) != 0 || pdf.size() < 32 || pdf.compare(pdf.size() - 6, 6, "%%EOF\n") != 0)
        return false;
    const size_t inicio = pdf.rfind("startxref\n");
    if (inicio == std::string::npos) return false;
    const size_t xref = std::strtoull(pdf.c_str() + inicio + 10, nullptr, 10);
    if (pdf.compare(xref, 7, "xref\n0 ") != 0) return false;
    char* fim = nullptr;
    const size_t objetos = std::strtoull(pdf.c_str() + xref + 7, &fim, 10);
    const size_t entradas = static_cast<size_t>(fim - pdf.c_str()) + 1;
    for (size_t k = 1; k < objetos; ++k) {
        const size_t e = entradas + 20 * k;
        if (e + 20 > pdf.size()) return false;
        const size_t offset = std::strtoull(pdf.c_str() + e, nullptr, 10);
        const std::string obj = std::to_string(k) + " 0 obj\n";
        if (offset >= pdf.size() || pdf.compare(offset, obj.size(), obj) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    Leitor l(dados, tamanho);
    Orcamento o;
    render::PropriedadesPdf props;
    if (l.Sim()) {
        size_t orcamento = 256;
        props.autor = l.Texto(orcamento), props.titulo = l.Texto(orcamento);
        props.assunto = l.Texto(orcamento), props.palavrasChave = l.Texto(orcamento);
    }
    const Documento doc = Decodificar(l, o);
    // Now and then caches of its own, made and let go with the document.
    std::unique_ptr<render::CachesPdf> caches;
    if (l.U8() == 1) caches = std::make_unique<render::CachesPdf>();
    bool semTamanho = false;
    for (const Pagina& p : doc.paginas) semTamanho = semTamanho || p.largura <= 0 || p.altura <= 0;
    try {
        const std::string pdf = render::GerarPdf(doc, props, caches.get());
        if (semTamanho || !ArquivoCompleto(pdf)) __builtin_trap();
    } catch (const Falha&) {
        // The one refusal expected: a page without size.
        if (!semTamanho) __builtin_trap();
    }
    return 0;
}
