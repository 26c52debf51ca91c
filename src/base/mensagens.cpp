/*
 * Makes outside text fit to stand in one message line, and turns errno values into Portuguese.
 * Citar walks the text with DecodificarUtf8 and escapes each control character or invalid byte
 * readably. It stops at a character budget, where an escape costs its own length. LinhaDeMensagem
 * applies Citar to whole messages with the larger cap. The Ansi overload converts to UTF-8 first.
 */
#include "base/mensagens.h"

#include <cerrno>

namespace corvexa::texto {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Code points beyond ASCII that move the cursor, break the line for some
// readers or reorder what is shown.
bool EhControleUnicode(char32_t c) {
    // Every code point here is below 0x10000, so the four hex digits of EscapeUnicode always
    // suffice.
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string EscapeByte(unsigned char b) {
    switch (b) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        // The high nibble comes first, then the low one, so byte 0x1B gives "\x1B".
        default: return {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
    }
}

std::string EscapeUnicode(char32_t c) {
    return {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
}

}  // namespace

std::string Citar(std::string_view s, size_t maximo) {
    std::string r;
    // The extra 8 bytes leave room for the 3-byte "…". The mark is added beyond maximo.
    r.reserve(s.size() < maximo ? s.size() + 8 : maximo + 8);
    size_t caracteres = 0;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = DecodificarUtf8(s, i, cp);
        std::string_view peca;
        std::string escape;
        // An invalid sequence (n == 0) escapes only its lead byte. The loop then advances one
        // byte, so the bytes after it are judged on their own.
        if (n == 0 || cp < 0x20 || cp == 0x7F) {
            escape = EscapeByte(static_cast<unsigned char>(s[i]));
            peca = escape;
        } else if (n > 1 && EhControleUnicode(cp)) {
            escape = EscapeUnicode(cp);
            peca = escape;
        } else {
            peca = s.substr(i, n);
        }
        // An escape is ASCII and counts as its length; a character as one.
        const size_t custo = escape.empty() ? 1 : escape.size();
        // For example, with maximo 5 and "abcd\t": abcd costs 4 and \t costs 2. Since 6 > 5, the
        // result is "abcd…".
        if (caracteres + custo > maximo) {
            r += "\u2026";  // …
            return r;
        }
        caracteres += custo;
        r += peca;
        i += n == 0 ? 1 : n;
    }
    return r;
}

std::string Citar(const Ansi& s, size_t maximo) { return Citar(AnsiParaUtf8(s), maximo); }

std::string LinhaDeMensagem(std::string_view mensagem) { return Citar(mensagem, kMensagemMaxima); }

std::string DescreverErro(int codigo) {
    switch (codigo) {
        case ENOSPC: return "sem espaço no dispositivo";
        case EACCES: return "permissão negada";
        case EPERM: return "operação não permitida";
        case EROFS: return "o sistema de arquivos é somente leitura";
        case ENOENT: return "arquivo ou pasta não encontrado";
        case ENAMETOOLONG: return "nome de arquivo longo demais";
        case EISDIR: return "é uma pasta";
        case ENOTDIR: return "uma parte do caminho não é uma pasta";
        case EEXIST: return "o arquivo já existe";
        case EIO: return "erro de entrada e saída no dispositivo";
        case EFBIG: return "arquivo grande demais";
        case EMFILE:
        case ENFILE: return "arquivos abertos demais";
        case ENOMEM: return "memória insuficiente";
        case EBUSY: return "o arquivo ou dispositivo está em uso";
        case EXDEV: return "a origem e o destino estão em dispositivos diferentes";
        case EINVAL: return "argumento inválido";
        case EAGAIN: return "recurso temporariamente indisponível";
        case EINTR: return "operação interrompida";
#ifdef EDQUOT
        case EDQUOT: return "cota de disco excedida";
#endif
#ifdef ELOOP
        case ELOOP: return "links simbólicos demais no caminho";
#endif
#ifdef ETXTBSY
        case ETXTBSY: return "o arquivo está em uso";
#endif
        // For example, 9999 gives "erro do sistema 9999".
        default: return "erro do sistema " + std::to_string(codigo);
    }
}

}  // namespace corvexa::texto
