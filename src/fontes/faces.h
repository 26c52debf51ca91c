#pragma once
// The loaded font files behind the metrics, for the drawing devices: they
// place glyphs with the same advances that the metrics sum, so a drawn text
// is exactly as wide as the engine measured it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fontes/metricas.h"

namespace corvexa::fontes {

struct Face {
    std::string arquivo;
    FT_Face ft = nullptr;  // open as long as its Faces; never used by the metrics after loading
    int unidadesPorEm = 2048;
    int ascendente = 0;    // usWinAscent, font units
    int descendente = 0;   // usWinDescent, font units
    // Per Windows-1252 byte: the glyph and its unhinted advance in font units.
    std::array<uint32_t, 256> glifo{};
    std::array<uint16_t, 256> avanco{};

    // Thousandths of a millimetre per font unit at a point size.
    double Escala(int pontos) const { return pontos * 25400.0 / (72.0 * unidadesPorEm); }
};

// Every face of the three families, regular and bold, loaded from the font
// files with a FreeType library of its own, and the metrics measured with
// them. Read-only once made, so threads may share one.
//
// The process has its own (Padrao), which Metricas::Padrao() and FaceDe
// serve and the devices use unless told otherwise; a test may make a fresh
// one and hand it to the code it checks.
class Faces {
public:
    // Loads every face; fails with a Falha naming a missing or unreadable font.
    Faces();
    // Closes the faces: nothing made from them (cairo faces over `ft`) may outlive this.
    ~Faces();
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

    // The process's own, loaded on first use and closed when the library is
    // unloaded. A failure leaves it unmade, so a later call tries again.
    static const Faces& Padrao();

    // The face serving a font (family and weight; the size does not matter).
    const Face& De(const Fonte& f) const {
        const int i = static_cast<int>(f.familia);
        return faces_[i >= 0 && i < 3 ? i : 0][f.negrito ? 1 : 0];
    }
    // The metrics of these faces.
    const Metricas& Medidas() const { return *medidas_; }

private:
    FT_Library lib_ = nullptr;
    Face faces_[3][2];
    std::unique_ptr<const Metricas> medidas_;
};

// The process's face serving a font: Faces::Padrao().De(f).
const Face& FaceDe(const Fonte& f);

// Font units at a point size in thousandths of a millimetre, rounded to the nearest.
int32_t UnidadesParaMm(int64_t unidades, int pontos, int unidadesPorEm);

}  // namespace corvexa::fontes
