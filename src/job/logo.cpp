// The logo rules of both systems: extensions and signatures, and which
// decoder each kind goes to (the picture decoders are each system's own).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "base/falha.h"
#include "base/mensagens.h"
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

const char* Exigir(std::string_view tipo) {
    const char* d = Decodificador(tipo);
    if (!d) throw Falha(Formatar("Unknown picture file extension (.%s)", texto::Citar(texto::HostParaUtf8(tipo))));
    return d;
}

// The header's own size (one of the known versions), the offset of the
// pixels (which a decoder buffers up to) and the sides.
ExameCabecalho ExaminarBmp(std::string_view b) {
    ExameCabecalho r;
    const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    const auto palavra = [&](size_t i) { return u(i) | u(i + 1) << 8; };
    const auto dupla = [&](size_t i) { return static_cast<int32_t>(palavra(i) | palavra(i + 2) << 16); };
    if (b.size() < 18 || !b.starts_with("BM")) return r;
    const int32_t cabecalho = dupla(14);
    if (cabecalho != 12 && cabecalho != 16 && cabecalho != 40 && cabecalho != 52 && cabecalho != 56 &&
        cabecalho != 64 && cabecalho != 108 && cabecalho != 124)
        return {false};
    // Palette, masks and perhaps a colour profile stand before the pixels.
    constexpr uint32_t kMaiorDeslocamento = 16u << 20;
    if (static_cast<uint32_t>(dupla(10)) > kMaiorDeslocamento) return {false};
    if (b.size() < 26) return r;
    int64_t largura, altura;
    if (cabecalho == 12) {  // the old OS/2 header: 16-bit sides
        largura = palavra(18);
        altura = palavra(20);
    } else {
        largura = dupla(18);
        altura = dupla(22);
    }
    if (largura < 0) largura = -largura;
    if (altura < 0) altura = -altura;  // negative: rows stored top-down
    if (LadosDemais(largura, altura)) {
        r.grande = true;
        r.largura = std::min<int64_t>(largura, INT32_MAX);
        r.altura = std::min<int64_t>(altura, INT32_MAX);
    }
    return r;
}

// An icon's directory: a word that no icon has, or an image of an entry
// whose own header declares sides far beyond any logo, makes a decoder
// reserve hundreds of megabytes for nothing; either is no icon of ours.
// Entries beyond the bytes at hand are left to the decoder.
ExameCabecalho ExaminarIco(std::string_view b) {
    const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    const auto palavra = [&](size_t i) { return u(i) | u(i + 1) << 8; };
    const auto dupla = [&](size_t i) { return palavra(i) | palavra(i + 2) << 16; };
    if (b.size() < 6) return {};
    if (palavra(0) != 0 || (palavra(2) != 1 && palavra(2) != 2) || palavra(4) == 0) return {false};
    const size_t entradas = palavra(4);
    for (size_t e = 0; e < entradas && 6 + 16 * (e + 1) <= b.size(); ++e) {
        const size_t entrada = 6 + 16 * e;
        const uint64_t deslocamento = dupla(entrada + 12);
        if (deslocamento < 6 + 16 * entradas) return {false};
        if (deslocamento + 24 > b.size()) continue;
        const size_t i = static_cast<size_t>(deslocamento);
        int64_t largura, altura;
        if (b.substr(i, 8) == "\x89PNG\r\n\x1a\n") {
            largura = static_cast<int64_t>(u(i + 16) << 24 | u(i + 17) << 16 | u(i + 18) << 8 | u(i + 19));
            altura = static_cast<int64_t>(u(i + 20) << 24 | u(i + 21) << 16 | u(i + 22) << 8 | u(i + 23));
        } else {
            largura = static_cast<int32_t>(dupla(i + 4));
            altura = static_cast<int32_t>(dupla(i + 8)) / 2;  // the mask's rows are counted too
        }
        if (largura < 0) largura = -largura;
        if (altura < 0) altura = -altura;
        if (LadosDemais(largura, altura)) return {false};
    }
    return {};
}

}  // namespace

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

ExameCabecalho ExaminarCabecalho(std::string_view inicio, std::string_view tipo) {
    if (tipo == "bmp") return ExaminarBmp(inicio);
    if (tipo == "ico") return ExaminarIco(inicio);
    return {};
}

bool LadosDemais(int64_t largura, int64_t altura) {
    return largura > kMaiorLadoLogo || altura > kMaiorLadoLogo || largura * altura > limites::kPixelsLogo;
}

std::string MotivoGrande(int64_t largura, int64_t altura) {
    const std::string tamanho = "imagem de " + std::to_string(largura) + " x " + std::to_string(altura) + " pixels";
    if (largura > kMaiorLadoLogo || altura > kMaiorLadoLogo)
        return tamanho + "; o máximo é " + std::to_string(kMaiorLadoLogo) + " por lado";
    return tamanho + "; o máximo é " + std::to_string(limites::kPixelsLogo) + " pixels";
}

bool ArquivoDeLogoExiste(const std::string& caminho) {
    std::error_code erro;
    const auto estado = std::filesystem::status(caminho, erro);
    return !erro && std::filesystem::exists(estado) && !std::filesystem::is_directory(estado);
}

std::string MensagemLogoAusente(const std::string& caminho) {
    const std::string nome = texto::Citar(texto::HostParaUtf8(caminho));
    std::error_code erro;
    if (std::filesystem::is_directory(caminho, erro))
        return "O logotipo de Emitente indicado é uma pasta, não um arquivo: " + nome;
    return "Arquivo do logotipo de Emitente não localizado: " + nome;
}

Logotipo CarregarLogotipo(const std::string& caminho) {
    const std::string_view ext = texto::Extensao(caminho);
    if (ext.empty())
        throw Falha("Arquivo do logotipo sem extensão (bmp, ico, png, jpg, jpeg, wmf ou emf): " +
                    texto::Citar(texto::HostParaUtf8(caminho)));
    const char* decodificador = Exigir(ext);
    if (*decodificador) return {CarregarImagemLogo(caminho, decodificador), nullptr};
    try {
        return {nullptr, metafile::CarregarMetarquivo(caminho, ext)};
    } catch (const Falha& f) {
        throw Falha("Arquivo do logotipo inválido: " + texto::Citar(texto::HostParaUtf8(caminho)) + ": " + f.what());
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
