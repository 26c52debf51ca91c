#pragma once
// The outside programs some tests drive (poppler-utils, zbarimg, qpdf, Xvfb,
// xdotool, ImageMagick). A test whose program is missing is skipped, naming
// the package to install; with CORVEXA_EXIGIR_FERRAMENTAS=1 (set by CI) it
// fails instead, so that a green run never hides checks that did not run.
//
//     TEST(Pdf, Texto) {
//         CORVEXA_PRECISA("poppler-utils", "pdftotext");
//         ...
//     }
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "comum/comandos.h"

namespace corvexa::teste {

inline bool TemFerramenta(const std::string& nome) {
    return Executar("command -v " + Aspas(nome) + " >/dev/null 2>&1").status == 0;
}

inline bool FerramentasExigidas() {
    const char* v = std::getenv("CORVEXA_EXIGIR_FERRAMENTAS");
    return v && std::string(v) == "1";
}

// The programs of the list that are not on PATH, separated by spaces.
inline std::string FerramentasEmFalta(std::initializer_list<const char*> nomes) {
    std::string falta;
    for (const char* n : nomes)
        if (!TemFerramenta(n)) falta += (falta.empty() ? "" : " ") + std::string(n);
    return falta;
}

}  // namespace corvexa::teste

// Skips the test, or fails it under CI, unless every program named is on
// PATH. Use it in a test body or in SetUp (it returns from there).
#define CORVEXA_PRECISA(pacote, ...)                                                                      \
    do {                                                                                                  \
        if (const std::string falta_ = ::corvexa::teste::FerramentasEmFalta({__VA_ARGS__}); !falta_.empty()) { \
            if (::corvexa::teste::FerramentasExigidas())                                                  \
                FAIL() << "em falta: " << falta_ << " (pacote " << pacote << ": scripts/install-deps.sh)"; \
            else                                                                                          \
                GTEST_SKIP() << "em falta: " << falta_ << " (pacote " << pacote << ")";                   \
        }                                                                                                 \
    } while (0)
