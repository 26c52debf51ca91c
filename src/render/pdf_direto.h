#pragma once
// The PDF device written by hand from the display list, without a drawing
// library in between: one Flate-compressed content stream per page, the fonts
// embedded as TrueType subsets (CID-keyed, Identity-H, glyph ids as codes)
// whose widths are the advances the metrics sum, with a ToUnicode map so the
// text can be searched and copied; pictures as image objects stored once.
#include <cstddef>
#include <memory>
#include <string>

#include "render/dispositivos.h"

namespace corvexa::fontes {
class Faces;
}

namespace corvexa::render {

// What does not depend on the document, kept from one document for the
// next: the subsetter's prepared faces, recently made font subsets and
// recently encoded pictures; and the compressors and scratch buffers a
// document is written with, each lent to one document at a time. Shared
// between threads: several documents may be written with one at the same time.
//
// The process has its own (Padrao), used wherever no other is named; a test
// makes a fresh one to start from empty caches.
class CachesPdf {
public:
    // Over the font faces `faces` (the process's own when null), which must
    // outlive this. Nothing is made before a document needs it.
    explicit CachesPdf(const fontes::Faces* faces = nullptr);
    ~CachesPdf();
    CachesPdf(const CachesPdf&) = delete;
    CachesPdf& operator=(const CachesPdf&) = delete;

    // The process's own, over fontes::Faces::Padrao(); kept for the life of
    // the process.
    static CachesPdf& Padrao();

    // What is kept now.
    struct Ocupacao {
        size_t rascunhos = 0;     // idle scratch objects (compressors and buffers)
        size_t faces = 0;         // faces prepared for subsetting
        size_t subconjuntos = 0;  // font subsets
        size_t imagens = 0;       // encoded pictures
        bool operator==(const Ocupacao&) const = default;
    };
    Ocupacao Guardado() const;

    // The caches themselves, for the writer (pdf_interno.h).
    struct Dados;
    Dados& Interno() const { return *d_; }

private:
    explicit CachesPdf(std::unique_ptr<Dados> d);
    std::unique_ptr<Dados> d_;
};

// The whole PDF file, written with `caches` (the process's own when null).
// Fails with a Falha for a page without size or a font that cannot be read
// or subset.
std::string GerarPdfDireto(const report::Documento& documento, const PropriedadesPdf& propriedades = {},
                           CachesPdf* caches = nullptr);

}  // namespace corvexa::render
