#pragma once
// The emitter's logo: the one set of rules, for the exported functions and
// the library's C++ functions, of which files and bytes make a logo and how.
#include <memory>
#include <string>
#include <string_view>

#include "base/limites.h"
#include "report/pagina.h"
#include "report/vetorial.h"

namespace corvexa::job {

// A decoded logo: a raster picture or a metafile's vector one (both empty:
// none, the layout's own picture stays).
struct Logotipo {
    std::shared_ptr<const report::Imagem> imagem;
    std::shared_ptr<const report::ImagemVetorial> vetorial;
    bool Vazio() const { return !imagem && !vetorial; }
};

// The kind of picture bytes by their signature ("png", "jpeg", "bmp", "ico",
// "wmf", "emf"), or empty.
std::string_view TipoPelosBytes(std::string_view bytes);

// What the header of a picture of kind `tipo` ("bmp" or "ico"; any other
// kind passes) declares, read from its first bytes before any decoder sees
// them: a forged header of a few bytes must not make a decoder reserve
// gigabytes. Both systems' decoders ask it first.
struct ExameCabecalho {
    bool valido = true;    // false: a header that no file of the kind has
    bool grande = false;   // sides or pixels beyond any logo
    int64_t largura = 0, altura = 0;  // the sides declared, when `grande`
};
ExameCabecalho ExaminarCabecalho(std::string_view inicio, std::string_view tipo);
// Whether a picture of those sides is beyond any logo, and the reason it is
// refused, for the failure's message.
bool LadosDemais(int64_t largura, int64_t altura);
std::string MotivoGrande(int64_t largura, int64_t altura);

// Whether a regular file (not a folder) is at the path.
bool ArquivoDeLogoExiste(const std::string& caminho);
// What the user is told when no logo file is at the path: "Arquivo do
// logotipo de Emitente não localizado: <caminho>", or, for a folder of that
// name, that it is a folder.
std::string MensagemLogoAusente(const std::string& caminho);

// The logo file at `caminho`, its kind told by the extension (letter case
// ignored): bmp, ico, png, jpg and jpeg are decoded, wmf and emf played into
// vector pictures. Fails with "Unknown picture file extension (.%s)" for any
// other kind, "Arquivo do logotipo sem extensão (...)" for a name without
// one, and "Arquivo do logotipo inválido: <caminho>..." for a file
// that does not decode. The caller has checked that the file exists.
Logotipo CarregarLogotipo(const std::string& caminho);

// Picture bytes of the kind `tipo` (as the extensions above), or, with
// `tipo` empty, of the kind their signature shows. Fails as CarregarLogotipo,
// with "<memória>" for the path, and with "Arquivo do logotipo inválido:
// <memória> (formato não reconhecido)" for bytes of no known kind.
Logotipo LogotipoDosBytes(std::string_view bytes, std::string_view tipo = {});

// Pictures wider or taller than this, or of more pixels than
// limites::kPixelsLogo, are refused: no logo needs them, and a forged header
// must not make us reserve gigabytes.
inline constexpr int kMaiorLadoLogo = limites::kLadoLogo;

// Decodes the file at `caminho` with the decoder of `tipo` ("bmp", "ico",
// "png" or "jpeg") only, whatever the bytes claim to be, into premultiplied
// ARGB. Fails with "Arquivo do logotipo inválido: <caminho> (<motivo>)" for
// a file that is not such a picture, is no regular file, or is too large.
// `caminho` is used byte for byte; the message shows it in UTF-8.
std::shared_ptr<const report::Imagem> CarregarImagemLogo(const std::string& caminho, std::string_view tipo);

// The same for picture bytes in memory; `nome` stands for the path in the
// message ("Arquivo do logotipo inválido: <nome> (<motivo>)").
std::shared_ptr<const report::Imagem> DecodificarImagemLogo(std::string_view bytes, std::string_view tipo,
                                                            std::string_view nome);

}  // namespace corvexa::job
