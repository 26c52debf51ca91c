#pragma once
// Pieces of outside text in messages, and the system's errors in Portuguese.
//
// A message is one line of UTF-8 that the host shows, logs or parses
// ("arquivo: mensagem" on the tool's stderr). Whatever comes from outside (a
// value or tag of the XML, a file name, a printer name, a server's reply) is
// passed through Citar before it goes into one, so that it can neither end
// the line, nor move the terminal's cursor, nor carry bytes that are not
// UTF-8, nor make the message as long as the input.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/texto.h"

namespace corvexa::texto {

// Characters a quoted text keeps before it is cut.
inline constexpr size_t kCitacaoMaxima = 200;
// Characters a whole message keeps (see LinhaDeMensagem).
inline constexpr size_t kMensagemMaxima = 2000;

// The text, read as UTF-8, made fit to stand inside a message line:
// - line breaks and tabs become \n, \r and \t; other control characters
//   (C0, DEL) become \xNN, and C1 controls, the line and paragraph separators
//   and the bidirectional controls become \uNNNN;
// - a byte that is not part of a valid UTF-8 sequence becomes \xNN (the byte
//   shown, not guessed: a file name in another code page stays legible);
// - past `maximo` characters (an escape counts as its length) the text is
//   cut, and "…" marks the cut.
// The result is valid UTF-8 without any control character. A backslash is
// kept as it is (Windows paths stay readable), so the escapes are for the
// reader, not to be undone. Quotes around the text are the message's own.
std::string Citar(std::string_view utf8, size_t maximo = kCitacaoMaxima);
// Windows-1252 text (an XML value, a table's text): converted, then quoted.
std::string Citar(const Ansi& s, size_t maximo = kCitacaoMaxima);

// A whole message made one line as Citar makes a piece of it, capped at
// kMensagemMaxima characters. Text already quoted passes unchanged, so the
// outer layers apply it to every message they hand on.
std::string LinhaDeMensagem(std::string_view mensagem);

// An errno value in Portuguese ("sem espaço no dispositivo"), for the
// messages of file and system operations; an unknown value gives
// "erro do sistema <n>".
std::string DescreverErro(int codigo);

}  // namespace corvexa::texto
