// The quoting of outside text for messages: any bytes give one line of valid
// UTF-8, without control characters, of bounded length, and a message built
// of quoted pieces passes the whole-message guard unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/mensagens.h"
#include "base/texto.h"

namespace {

using namespace corvexa;

// One line of valid UTF-8 with at most `maximo` characters plus the mark of a cut.
void Conferir(const std::string& s, size_t maximo) {
    if (!texto::EhUtf8Valido(s)) __builtin_trap();
    size_t caracteres = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) __builtin_trap();
        // C1 controls (U+0080..U+009F are C2 80..C2 9F) and U+2028/2029, U+202A..E.
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) __builtin_trap();
        if (b == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
            const auto c = static_cast<unsigned char>(s[i + 2]);
            if (c == 0xA8 || c == 0xA9 || (c >= 0xAA && c <= 0xAE)) __builtin_trap();
        }
        if ((b & 0xC0) != 0x80) ++caracteres;
    }
    if (caracteres > maximo + 1 || s.size() > 4 * (maximo + 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
    // The first byte chooses a short cap now and then, to reach the cut often.
    const size_t maximo = tamanho > 0 && dados[0] < 16 ? dados[0] : texto::kCitacaoMaxima;

    const std::string citada = texto::Citar(bytes, maximo);
    Conferir(citada, maximo);
    Conferir(texto::Citar(texto::Ansi(std::string(bytes))), texto::kCitacaoMaxima);

    const std::string mensagem = "Não foi possível gravar o arquivo \"" + citada +
                                 "\": " + texto::DescreverErro(static_cast<int>(tamanho % 200));
    const std::string linha = texto::LinhaDeMensagem(mensagem);
    if (linha != mensagem) __builtin_trap();
    Conferir(texto::LinhaDeMensagem(bytes), texto::kMensagemMaxima);
    return 0;
}
