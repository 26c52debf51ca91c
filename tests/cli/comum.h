#pragma once
// What the tests of the C++ functions and of danfe share, over the files,
// folders and programs of comum/.
#include <gtest/gtest.h>

#include <string>

#include "comum/arquivos.h"
#include "comum/comandos.h"

namespace corvexa::teste {

inline std::string Exemplo() { return LerArquivo(fs::path(CORVEXA_RAIZ) / "samples/nfe-exemplo.xml"); }

inline std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    const auto p = s.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

// The text of a PDF (numbers formatted under the C locale by the tool).
inline std::string TextoPdf(const fs::path& pdf) {
    return Executar("pdftotext -enc UTF-8 " + Aspas(pdf.string()) + " - 2>&1").saida;
}

inline int PaginasPdf(const fs::path& pdf) {
    const std::string info = Executar("pdfinfo " + Aspas(pdf.string()) + " 2>/dev/null").saida;
    const auto p = info.find("Pages:");
    return p == std::string::npos ? -1 : std::stoi(info.substr(p + 6));
}

}  // namespace corvexa::teste
