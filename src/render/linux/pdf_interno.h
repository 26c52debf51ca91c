#pragma once
// What the parts of the PDF writer share: numbers and strings as PDF text,
// compression with pooled scratch objects, and the fonts and pictures made
// into PDF data, with the caches that keep them between documents. The page
// contents are in pdf_conteudo.h; the document in pdf_direto.cpp.
#include <hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CORVEXA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEXA_ASAN 1
#endif
#endif
#ifndef CORVEXA_ASAN
#define CORVEXA_ASAN 0
#endif
#if CORVEXA_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "fontes/faces.h"
#include "render/pdf_direto.h"
#include "report/pagina.h"

namespace corvexa::render {
namespace pdf {

constexpr int kFaces = 6;  // three families, regular and bold
// zlib levels (libdeflate's scale): page content is compressed for every
// document, so fast; fonts and pictures are compressed once and cached.
constexpr int kNivelConteudo = 1;
constexpr int kNivelFonte = 6;
constexpr int kNivelImagem = 6;

// ---------------------------------------------------------------- numbers

void Inteiro(std::string& s, int64_t v);
// `v` / 10^casas, without trailing zeros in the fraction.
void Decimal(std::string& s, int64_t v, int casas);
void Real(std::string& s, double v, int casas);
// Thousandths of an em (PDF glyph space) of a length in font units.
void Milesimos(std::string& s, int64_t unidades, int unidadesPorEm);
// Four hexadecimal digits, capitals.
void Hex4(std::string& s, uint32_t v);

// ---------------------------------------------------------------- strings

// A text string of the Info dictionary: literal when plain ASCII, else
// UTF-16BE with its byte-order mark.
void TextoPdf(std::string& s, const std::string& valor);
// UTF-8 to the code page as texto::Utf8ParaAnsi converts it (a byte that is
// not valid UTF-8 is taken as a code-page byte, a character the code page
// lacks becomes '?'), into a string that keeps its memory between texts.
void ParaAnsi(std::string_view s, std::string& destino);

// ------------------------------------------------------------ compression

// A growing byte buffer written through a raw pointer: each item reserves
// room for its longest output once, then writes without further checks.
// Growing copies what was written; the rest is never cleared. Under
// AddressSanitizer the bytes past the room reserved are poisoned, so that
// writing more than was reserved is reported wherever it lands.
class Buffer {
public:
    void Limpar() { usado_ = 0; }
    char* Reservar(size_t n) {
        if (capacidade_ - usado_ < n) Crescer(n);
        Envenenar(usado_ + n);
        return dados_.get() + usado_;
    }
    void Confirmar(const char* p) { usado_ = static_cast<size_t>(p - dados_.get()); }
    std::string_view Vista() const { return {dados_.get(), usado_}; }
    size_t Capacidade() const { return capacidade_; }
    void Liberar() {
        dados_.reset();
        capacidade_ = usado_ = 0;
    }

private:
    void Crescer(size_t n) {
        const size_t nova = std::max(capacidade_ * 2, usado_ + n + 65536);
        std::unique_ptr<char[]> d(new char[nova]);
        if (usado_) std::memcpy(d.get(), dados_.get(), usado_);
        dados_ = std::move(d);
        capacidade_ = nova;
    }
    // Only the first `livres` bytes may be written.
    void Envenenar([[maybe_unused]] size_t livres) {
#if CORVEXA_ASAN
        if (!dados_) return;
        ASAN_UNPOISON_MEMORY_REGION(dados_.get(), livres);
        ASAN_POISON_MEMORY_REGION(dados_.get() + livres, capacidade_ - livres);
#endif
    }

    std::unique_ptr<char[]> dados_;
    size_t capacidade_ = 0, usado_ = 0;
};

// What writing a document needs besides its output: compressors (dear to
// make, more than compressing a page) and the buffers of a page's content,
// compressed and not. Kept for later documents in a pool that threads share;
// no thread-local objects here, their destructors would keep the library
// from unloading.
struct Rascunho {
    libdeflate_compressor* c[13] = {};
    Buffer conteudo;    // a page's content stream
    Buffer comprimido;  // the output of a compression
    std::string ansi;   // a text converted to the code page

    Rascunho() = default;
    Rascunho(const Rascunho&) = delete;
    Rascunho& operator=(const Rascunho&) = delete;
    ~Rascunho() {
        for (auto* p : c)
            if (p) libdeflate_free_compressor(p);
    }
};

class PoolRascunhos {
public:
    std::unique_ptr<Rascunho> Tomar();
    void Devolver(std::unique_ptr<Rascunho> r);
    size_t Livres();  // scratch objects kept for later documents

private:
    std::mutex m_;
    std::vector<std::unique_ptr<Rascunho>> livres_;
};

// The pool of the process's own caches: an object of static duration, so
// that unloading the library frees the buffers and compressors kept there.
PoolRascunhos& PoolDoProcesso();

// A scratch object taken from a pool for as long as this lives.
struct Emprestimo {
    PoolRascunhos& pool;
    std::unique_ptr<Rascunho> r = pool.Tomar();
    explicit Emprestimo(PoolRascunhos& p) : pool(p) {}
    Emprestimo(const Emprestimo&) = delete;
    Emprestimo& operator=(const Emprestimo&) = delete;
    ~Emprestimo() { pool.Devolver(std::move(r)); }
    Rascunho* operator->() const { return r.get(); }
};

// A zlib stream (FlateDecode) of `dados`, in `r.comprimido`: valid until
// the next compression with `r`.
std::string_view Comprimir(Rascunho& r, std::string_view dados, int nivel);
// The same as a string of its own, for what is kept across documents, with
// a scratch object of `pool`.
std::string Comprimir(PoolRascunhos& pool, std::string_view dados, int nivel);

// ------------------------------------------------------------------ fonts

// What a font file gives every document: the face prepared for subsetting,
// the glyph of each code-page character with its advance, code and Unicode
// value, and the font descriptor's entries.
struct FonteBase {
    const fontes::Face* face = nullptr;  // the loaded font it was made from
    hb_face_t* preparada = nullptr;      // the subsetter's input; lives as long as this
    std::string nome;                    // PostScript name, safe as a PDF name
    std::string descritor;               // /Flags ... /StemV of the descriptor
    int unidadesPorEm = 2048;
    std::array<uint16_t, 256> glifo{};
    std::array<uint16_t, 256> avanco{};
    // The glyph id as it goes into a literal string: two bytes, big-endian,
    // with the string's delimiters, backslash and end-of-line bytes escaped.
    std::array<std::array<char, 4>, 256> codigo{};
    std::array<uint8_t, 256> tamanhoCodigo{};
    // The character a glyph stands for in extracted text: the first
    // code-page character drawn with it (space rather than no-break space).
    std::array<char32_t, 256> unicode{};
    // The box of each glyph's outline in font units, y up from the
    // baseline and x from the pen: xMin, yMin, xMax, yMax. Empty (xMin >
    // xMax) for a glyph that draws nothing.
    std::array<std::array<int32_t, 4>, 256> tinta{};

    FonteBase() = default;
    FonteBase(const FonteBase&) = delete;
    FonteBase& operator=(const FonteBase&) = delete;
    ~FonteBase();
};

// The faces, each made on its first use: a document pays only for those it
// draws. A failure leaves the face unmade, so a later document tries again.
class FontesBase {
public:
    // Made from `faces`, or from the process's own when null.
    explicit FontesBase(const fontes::Faces* faces) : faces_(faces) {}
    const FonteBase& Face(int i);
    size_t Prontas() const;  // faces made so far

private:
    const fontes::Faces* faces_;
    FonteBase bases_[kFaces];
    std::once_flag prontas_[kFaces];
    std::atomic<bool> pronta_[kFaces] = {};
};

inline int IndiceFace(const fontes::Fonte& f) {
    const int familia = static_cast<int>(f.familia);
    return (familia >= 0 && familia < 3 ? familia : 0) * 2 + (f.negrito ? 1 : 0);
}

// The code-page characters a document draws in one face.
using Usados = std::array<uint64_t, 4>;

// A face's subset for one set of glyphs, ready to be written.
struct Subconjunto {
    std::string nome;         // "ABCDEF+Name"
    std::string programa;     // the TrueType file, compressed
    size_t tamanho = 0;       // uncompressed size of the file
    std::string larguras;     // the /W array
    std::string paraUnicode;  // the ToUnicode CMap, compressed
};

// The characters a subset is made for: whole blocks of the code page
// around the ones drawn.
Usados Arredondar(const Usados& usados);

// Recently made subsets, by face and characters.
class CacheSubconjuntos {
public:
    // A subset is made with a scratch object of `pool`.
    std::shared_ptr<const Subconjunto> Obter(int face, const FonteBase& b, const Usados& usados, PoolRascunhos& pool);
    size_t Tamanho();

private:
    static constexpr size_t kMaximo = 48;
    struct Entrada {
        int face;
        Usados usados;
        std::shared_ptr<const Subconjunto> subconjunto;
    };
    std::mutex mutex_;
    std::list<Entrada> entradas_;
};

// ---------------------------------------------------------------- pictures

// A picture as PDF image data: RGB, and the alpha channel as a soft mask
// only when some pixel is not opaque.
struct ImagemCodificada {
    int largura = 0, altura = 0;
    std::string rgb;   // compressed
    std::string alfa;  // compressed; empty when opaque
};

// Recently encoded pictures by content: the emitter's logo is the same on
// every document of a run.
class CacheImagens {
public:
    // A picture is encoded with a scratch object of `pool`.
    std::shared_ptr<const ImagemCodificada> Obter(const report::Imagem& img, PoolRascunhos& pool);
    size_t Tamanho();

private:
    // A copy of each picture's pixels is kept to tell it from another with
    // the same hash: at most 16 MB of them.
    static constexpr size_t kMaximo = 8;
    static constexpr size_t kOrcamento = 4 << 20;  // pixels
    struct Entrada {
        uint64_t espalhamento;
        int largura, altura;
        std::vector<uint32_t> pixels;
        std::shared_ptr<const ImagemCodificada> codificada;
    };
    std::mutex mutex_;
    std::list<Entrada> entradas_;
    size_t guardados_ = 0;  // pixels in the entries
};

}  // namespace pdf

// What a CachesPdf holds. Its own pool, or the process's.
struct CachesPdf::Dados {
    Dados(const fontes::Faces* faces, pdf::PoolRascunhos* pool)
        : proprio(pool ? nullptr : std::make_unique<pdf::PoolRascunhos>()),
          rascunhos(pool ? *pool : *proprio),
          fontes(faces) {}

    std::unique_ptr<pdf::PoolRascunhos> proprio;
    pdf::PoolRascunhos& rascunhos;
    pdf::FontesBase fontes;
    pdf::CacheSubconjuntos subconjuntos;
    pdf::CacheImagens imagens;
};

}  // namespace corvexa::render
