// Numbers and strings as they are written into a PDF file.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/texto.h"
#include "render/linux/pdf_interno.h"

namespace corvexa::render::pdf {
namespace {

const char kHex[] = "0123456789ABCDEF";

}  // namespace

// ---------------------------------------------------------------- numbers

void Inteiro(std::string& s, int64_t v) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
}

// `v` / 10^casas, without trailing zeros in the fraction.
void Decimal(std::string& s, int64_t v, int casas) {
    static constexpr int64_t kPotencia[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (v < 0) {
        s += '-';
        v = -v;
    }
    Inteiro(s, v / kPotencia[casas]);
    int64_t f = v % kPotencia[casas];
    if (f == 0) return;
    char d[8];
    for (int k = casas - 1; k >= 0; --k, f /= 10) d[k] = static_cast<char>('0' + f % 10);
    int n = casas;
    while (d[n - 1] == '0') --n;
    s += '.';
    s.append(d, n);
}

void Real(std::string& s, double v, int casas) {
    static constexpr double kPotencia[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    Decimal(s, std::llround(v * kPotencia[casas]), casas);
}

// Thousandths of an em (PDF glyph space) of a length in font units.
void Milesimos(std::string& s, int64_t unidades, int unidadesPorEm) {
    Real(s, static_cast<double>(unidades) * 1000.0 / unidadesPorEm, 3);
}

void Hex4(std::string& s, uint32_t v) {
    const char c[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    s.append(c, 4);
}

// ---------------------------------------------------------------- strings

// A text string of the Info dictionary: literal when plain ASCII, else
// UTF-16BE with its byte-order mark.
void TextoPdf(std::string& s, const std::string& valor) {
    // The properties are UTF-8; a byte of no valid sequence shows as U+FFFD.
    const std::string utf8 = texto::Utf8Saneado(valor);
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (ascii) {
        s += '(';
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') s += '\\';
            s += c;
        }
        s += ')';
        return;
    }
    s += "<FEFF";
    for (char16_t c : texto::Utf8ParaUtf16(utf8)) Hex4(s, c);
    s += '>';
}

// UTF-8 to the code page as texto::Utf8ParaAnsi converts it (a byte that is
// not valid UTF-8 is taken as a code-page byte, a character the code page
// lacks becomes '?'), into a string that keeps its memory between texts.
void ParaAnsi(std::string_view s, std::string& destino) {
    destino.clear();
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            destino += static_cast<char>(b0);
            ++i;
            continue;
        }
        // A sequence's length, the bits of its lead byte and the least code
        // point it may encode (longer forms of smaller ones are invalid).
        size_t n = 0;
        char32_t cp = 0, menor = 0;
        if ((b0 & 0xE0) == 0xC0) {
            n = 2, cp = b0 & 0x1F, menor = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            n = 3, cp = b0 & 0x0F, menor = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            n = 4, cp = b0 & 0x07, menor = 0x10000;
        }
        if (i + n > s.size()) n = 0;
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            cp = cp << 6 | (b & 0x3F);
        }
        if (n == 0 || cp < menor || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            destino += static_cast<char>(b0);
            ++i;
            continue;
        }
        const int a = texto::UnicodeParaAnsi(cp);
        destino += a < 0 ? '?' : static_cast<char>(a);
        i += n;
    }
}

}  // namespace corvexa::render::pdf
