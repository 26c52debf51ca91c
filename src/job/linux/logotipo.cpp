/*
 * Decodes raster logos (bmp, ico, png, jpeg) with gdk-pixbuf, from a file or from bytes in memory,
 * into premultiplied ARGB pictures. Both entry points hand Decodificar a source that yields 64 KiB
 * blocks. Decodificar checks the first block with ExaminarCabecalho before the decoder sees it,
 * then feeds the loader block by block. A Dimensoes value is shared between the loop and the
 * size-prepared callback, and either of them may flag the picture as too large, which ends
 * decoding with a size message. A decoded pixbuf is checked for 8-bit RGB and then converted.
 */
#include "job/logotipo.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/falha.h"
#include "base/mensagens.h"
#include "base/texto.h"

namespace corvexa::job {
namespace {

// Releases the loader's reference when the Carregador goes, so every throw in Decodificar frees
// the loader.
struct Soltar {
    void operator()(gpointer o) const { g_object_unref(o); }
};
using Carregador = std::unique_ptr<GdkPixbufLoader, Soltar>;

// Filled by AoConhecerTamanho or from the header examination; `grande` makes the loop stop and the
// size refusal win over any decoder error.
struct Dimensoes {
    int largura = 0, altura = 0;
    bool grande = false;
};

// Called once the header is read, before any pixel memory is taken: a size
// of 0 x 0 tells the decoder to stop there.
void AoConhecerTamanho(GdkPixbufLoader* carregador, int largura, int altura, gpointer dados) {
    auto* d = static_cast<Dimensoes*>(dados);
    d->largura = largura;
    d->altura = altura;
    // The product is taken in 64 bits so that two large sides cannot overflow int.
    if (largura > kMaiorLadoLogo || altura > kMaiorLadoLogo ||
        int64_t{largura} * int64_t{altura} > limites::kPixelsLogo) {
        d->grande = true;
        gdk_pixbuf_loader_set_size(carregador, 0, 0);
    }
}

// The decoder's complaint in our words: its own texts are English and may
// quote the file's bytes.
std::string MensagemGError(GError* erro) {
    // Kept when no GError came back at all.
    std::string m = "formato não reconhecido";
    if (erro && erro->domain == GDK_PIXBUF_ERROR) {
        switch (erro->code) {
            case GDK_PIXBUF_ERROR_CORRUPT_IMAGE: m = "imagem corrompida ou incompleta"; break;
            case GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY: m = "memória insuficiente para a imagem"; break;
            case GDK_PIXBUF_ERROR_UNKNOWN_TYPE: m = "formato não reconhecido"; break;
            case GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION: m = "variante do formato não suportada"; break;
            default: m = "o decodificador recusou a imagem"; break;
        }
    } else if (erro) {
        m = "o decodificador recusou a imagem";
    }
    // Takes ownership of the error: each caller passes it here once and never touches it again.
    if (erro) g_error_free(erro);
    return m;
}

// Premultiplied ARGB in native order, as the devices draw pictures.
std::shared_ptr<report::Imagem> Converter(GdkPixbuf* pb) {
    const int largura = gdk_pixbuf_get_width(pb), altura = gdk_pixbuf_get_height(pb);
    const int canais = gdk_pixbuf_get_n_channels(pb);
    const bool alfa = gdk_pixbuf_get_has_alpha(pb);
    const int passo = gdk_pixbuf_get_rowstride(pb);
    const guchar* origem = gdk_pixbuf_read_pixels(pb);
    auto img = std::make_shared<report::Imagem>();
    img->largura = largura;
    img->altura = altura;
    img->pixels.resize(static_cast<size_t>(largura) * static_cast<size_t>(altura));
    for (int y = 0; y < altura; ++y) {
        // Rows are stepped by the rowstride, not the width times channels, because pixbuf rows may
        // be padded.
        const guchar* p = origem + static_cast<ptrdiff_t>(y) * passo;
        uint32_t* destino = img->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(largura);
        for (int x = 0; x < largura; ++x, p += canais) {
            const uint32_t a = alfa ? p[3] : 255;
            // Rounds to nearest; e.g. c = 200, a = 128 gives (25600 + 127) / 255 = 100, and a =
            // 255 leaves c unchanged.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            destino[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        }
    }
    return img;
}

// Feeds the decoder of `tipo` with the blocks `proximo` yields (empty at the
// end; it throws on a read error) and converts the picture.
template <class Proximo>
std::shared_ptr<const report::Imagem> Decodificar(std::string_view tipo, const std::string& prefixo, Proximo&& proximo) {
    auto falha = [&](const std::string& motivo) { return Falha(prefixo + " (" + motivo + ")"); };

    GError* erro = nullptr;
    // Fails, with erro set, for a kind gdk-pixbuf has no loader for.
    Carregador carregador(gdk_pixbuf_loader_new_with_type(std::string(tipo).c_str(), &erro));
    if (!carregador) throw falha(MensagemGError(erro));
    Dimensoes dim;
    // The callback writes into dim during gdk_pixbuf_loader_write, and the loop reads it after
    // each write.
    g_signal_connect(carregador.get(), "size-prepared", G_CALLBACK(AoConhecerTamanho), &dim);

    // On any early way out the decoder is closed; its own complaint about
    // the unfinished picture is not ours to report.
    auto fechar = [&] { gdk_pixbuf_loader_close(carregador.get(), nullptr); };

    for (bool primeiro = true;; primeiro = false) {
        std::string_view bloco;
        try {
            bloco = proximo();
        } catch (...) {
            fechar();
            throw;
        }
        if (bloco.empty()) break;
        if (primeiro) {
            // Only the first block is examined, so the header must fit in it; a shorter block
            // passes as valid.
            const ExameCabecalho exame = ExaminarCabecalho(bloco, tipo);
            if (!exame.valido) {
                fechar();
                throw falha(tipo == "ico" ? "cabeçalho ICO inválido" : "cabeçalho BMP inválido");
            }
            if (exame.grande) {
                // The declared sides go into dim so that the message reports them; the decoder
                // never sees these bytes.
                dim = {static_cast<int>(exame.largura), static_cast<int>(exame.altura), true};
                fechar();
                break;
            }
        }
        if (!gdk_pixbuf_loader_write(carregador.get(), reinterpret_cast<const guchar*>(bloco.data()), bloco.size(),
                                     &erro)) {
            fechar();
            // After the callback flagged the size, a failed write is the requested stop, not a
            // decoding error.
            if (dim.grande) break;
            throw falha(MensagemGError(erro));
        }
        if (dim.grande) {
            fechar();
            break;
        }
    }
    // Checked before the final close, so an oversized picture gets the size reason rather than the
    // decoder's complaint.
    if (dim.grande) throw falha(MotivoGrande(dim.largura, dim.altura));
    if (!gdk_pixbuf_loader_close(carregador.get(), &erro)) throw falha(MensagemGError(erro));

    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(carregador.get());  // owned by the loader
    if (!pb || gdk_pixbuf_get_width(pb) < 1 || gdk_pixbuf_get_height(pb) < 1) throw falha("arquivo sem imagem");
    // These are the assumptions of Converter, which reads three bytes per pixel plus a fourth when
    // there is alpha.
    if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_n_channels(pb) < (gdk_pixbuf_get_has_alpha(pb) ? 4 : 3))
        throw falha("formato de pixels não suportado");
    return Converter(pb);
}

}  // namespace

std::shared_ptr<const report::Imagem> CarregarImagemLogo(const std::string& caminho, std::string_view tipo) {
    // Shared by every failure message, with the path quoted and shown in UTF-8.
    const std::string prefixo = "Arquivo do logotipo inválido: " + texto::Citar(texto::HostParaUtf8(caminho));
    auto falha = [&](const std::string& motivo) { return Falha(prefixo + " (" + motivo + ")"); };

    std::error_code erroArquivo;
    // The error_code overload does not throw; an unreadable status counts as not a regular file.
    if (!std::filesystem::is_regular_file(caminho, erroArquivo)) throw falha("não é um arquivo comum");
    std::ifstream f(caminho, std::ios::binary);
    if (!f) throw falha("não foi possível abrir o arquivo");

    // Reused for every read, so each returned view is valid only until the next call.
    std::vector<char> bloco(64 * 1024);
    return Decodificar(tipo, prefixo, [&]() -> std::string_view {
        // A 100 KiB file yields 64 KiB, then 36 KiB (with eof set), and then this empty view,
        // which ends the input.
        if (!f) return {};
        f.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        // Decodificar closes the loader and rethrows this.
        if (f.bad()) throw falha("erro de leitura");
        const auto lidos = f.gcount();
        return lidos > 0 ? std::string_view(bloco.data(), static_cast<size_t>(lidos)) : std::string_view();
    });
}

std::shared_ptr<const report::Imagem> DecodificarImagemLogo(std::string_view bytes, std::string_view tipo,
                                                            std::string_view nome) {
    const std::string n(nome);
    const std::string prefixo = "Arquivo do logotipo inválido: " + texto::Citar(texto::HostParaUtf8(n));
    // In blocks, so that an oversized picture stops at its header as from a file.
    constexpr size_t kBloco = 64 * 1024;
    // Consumes `bytes` in place: 150 KiB yields 64, 64 and 22 KiB, then an empty view from substr
    // ends the input.
    return Decodificar(tipo, prefixo, [&]() -> std::string_view {
        const std::string_view b = bytes.substr(0, kBloco);
        bytes.remove_prefix(b.size());
        return b;
    });
}

}  // namespace corvexa::job
