#pragma once
// The encodings of the library's text:
// - the XML, the tables and the texts the engine measures are Windows-1252,
//   the code page of the DANFE's systems: texto::Ansi between the stages;
// - what leaves the library is UTF-8 (the display list, messages, files'
//   metadata, the C++ interface) or UTF-16 (to hosts that speak it);
// - what arrives is UTF-16 (the exported functions' XML), UTF-8 (the C++
//   interface) or unlabelled 8-bit text (the exported functions' file names
//   and e-mail texts, a server's reply): the one place where the library
//   guesses, HostParaUtf8 and HostParaAnsi.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvexa::texto {

// Text in the Windows-1252 code page. A type of its own: code-page bytes are
// never taken for UTF-8 (the bytes of "Ã©" are also valid UTF-8).
class Ansi {
public:
    Ansi() = default;
    explicit Ansi(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& Bytes() const& { return bytes_; }
    std::string&& Bytes() && { return std::move(bytes_); }
    std::string_view Vista() const { return bytes_; }
    size_t Tamanho() const { return bytes_.size(); }
    bool Vazio() const { return bytes_.empty(); }
    bool operator==(const Ansi&) const = default;

private:
    std::string bytes_;
};

// UTF-16 to Windows-1252; characters that the code page lacks (and unpaired
// surrogates) become '?', the conversion's default character.
Ansi Utf16ParaAnsi(std::u16string_view s);
// A null pointer reads as the empty text.
Ansi Utf16ParaAnsi(const char16_t* s);
std::u16string Utf8ParaUtf16(std::string_view s);   // invalid bytes read as Windows-1252
std::u16string AnsiParaUtf16(std::string_view s);
// Code-page bytes (a texto::Ansi, or a table's text) to UTF-8.
std::string AnsiParaUtf8(std::string_view s);
inline std::string AnsiParaUtf8(const Ansi& s) { return AnsiParaUtf8(s.Vista()); }
// UTF-8 to Windows-1252; bytes that are not valid UTF-8 are taken as Windows-1252.
Ansi Utf8ParaAnsi(std::string_view s);
bool EhUtf8Valido(std::string_view s);
// UTF-8 with any byte that is not part of a valid sequence replaced by U+FFFD.
std::string Utf8Saneado(std::string_view s);
// Unlabelled 8-bit text from outside (usually UTF-8; Windows-1252 from older
// hosts): UTF-8 when the whole text is valid UTF-8, else Windows-1252.
std::string HostParaUtf8(std::string_view s);
Ansi HostParaAnsi(std::string_view s);

// A file's extension without its point: the text after the last "." of the
// last path component; empty when that component has no point.
std::string_view Extensao(std::string_view caminho);

// The Unicode code point of a code-page byte (undefined bytes map to themselves).
// Decodes the UTF-8 sequence at s[i] into `cp`: its length, or 0 when it is
// not valid UTF-8 (overlong, a surrogate, past U+10FFFF, cut short).
size_t DecodificarUtf8(std::string_view s, size_t i, char32_t& cp);
char32_t AnsiParaUnicode(unsigned char c);
// The code-page byte of a code point, or -1 when the code page lacks it.
int UnicodeParaAnsi(char32_t c);

// Letter case folding over Windows-1252, accented letters included (é ~ É, ç ~ Ç).
unsigned char MaiusculaAnsi(unsigned char c);
bool IgualSemCaixa(std::string_view a, std::string_view b);

// The text without leading and trailing characters whose code is 32 or less.
std::string_view Aparar(std::string_view s);

// Appends a code point to a UTF-8 string.
void AcrescentarUtf8(std::string& destino, char32_t c);

}  // namespace corvexa::texto
