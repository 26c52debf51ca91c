// The logo rules of both systems: extensions and signatures, and which
// decoder each kind goes to (the picture decoders are each system's own).
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "base/falha.h"
#include "base/texto.h"
#include "job/logotipo.h"
#include "metafile/metafile.h"

namespace corvexa::job {
namespace {

// The picture decoder of a kind ("bmp", "ico", "png", "jpeg"), empty for the
// metafile kinds, nullptr for a kind that is no logo.
const char* Decodificador(std::string_view tipo) {
    static constexpr std::pair<std::string_view, const char*> kTipos[] = {
        {"bmp", "bmp"}, {"ico", "ico"}, {"png", "png"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"wmf", ""}, {"emf", ""},
    };
    for (const auto& [nome, decodificador] : kTipos)
        if (texto::IgualSemCaixa(tipo, nome)) return decodificador;
    return nullptr;
}

// The kind of picture bytes by their signature, or empty.
std::string_view TipoPelosBytes(std::string_view b) {
    const auto u = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    if (b.starts_with("\x89PNG\r\n\x1A\n")) return "png";
    if (u(0) == 0xFF && u(1) == 0xD8 && u(2) == 0xFF) return "jpeg";
    if (b.starts_with("BM")) return "bmp";
    if (b.size() >= 6 && u(0) == 0 && u(1) == 0 && u(2) == 1 && u(3) == 0) return "ico";
    // A placeable metafile's key, or a plain one's header (in memory or on disk, 9 words).
    if (u(0) == 0xD7 && u(1) == 0xCD && u(2) == 0xC6 && u(3) == 0x9A) return "wmf";
    if ((u(0) == 1 || u(0) == 2) && u(1) == 0 && u(2) == 9 && u(3) == 0) return "wmf";
    // The header record (type 1) with the " EMF" signature at its offset 40.
    if (u(0) == 1 && u(1) == 0 && u(2) == 0 && u(3) == 0 && b.size() >= 44 && b.substr(40, 4) == " EMF") return "emf";
    return {};
}

const char* Exigir(std::string_view tipo) {
    const char* d = Decodificador(tipo);
    if (!d) throw Falha(Formatar("Unknown picture file extension (.%s)", texto::HostParaUtf8(tipo)));
    return d;
}

}  // namespace

bool ArquivoDeLogoExiste(const std::string& caminho) {
    std::error_code erro;
    const auto estado = std::filesystem::status(caminho, erro);
    return !erro && std::filesystem::exists(estado) && !std::filesystem::is_directory(estado);
}

Logotipo CarregarLogotipo(const std::string& caminho) {
    const std::string_view ext = texto::Extensao(caminho);
    const char* decodificador = Exigir(ext);
    if (*decodificador) return {CarregarImagemLogo(caminho, decodificador), nullptr};
    try {
        return {nullptr, metafile::CarregarMetarquivo(caminho, ext)};
    } catch (const Falha& f) {
        throw Falha("Arquivo do logotipo inválido: " + texto::HostParaUtf8(caminho) + ": " + f.what());
    }
}

Logotipo LogotipoDosBytes(std::string_view bytes, std::string_view tipo) {
    constexpr std::string_view kNome = "<memória>";
    const std::string_view kind = tipo.empty() ? TipoPelosBytes(bytes) : tipo;
    if (kind.empty()) throw Falha("Arquivo do logotipo inválido: <memória> (formato não reconhecido)");
    const char* decodificador = Exigir(kind);
    if (*decodificador) return {DecodificarImagemLogo(bytes, decodificador, kNome), nullptr};
    const std::span<const uint8_t> dados(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    try {
        return {nullptr, texto::IgualSemCaixa(kind, "wmf") ? metafile::LerWmf(dados) : metafile::LerEmf(dados)};
    } catch (const Falha& f) {
        throw Falha("Arquivo do logotipo inválido: <memória>: " + std::string(f.what()));
    }
}

}  // namespace corvexa::job
