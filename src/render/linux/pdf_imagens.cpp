// The pictures of a PDF: RGB image data with the alpha channel as a soft
// mask, encoded once per picture and kept for later documents.
#include "render/linux/pdf_interno.h"

namespace corvexa::render::pdf {
namespace {

// Hashes the width, height and every pixel, which lets the cache skip most full pixel comparisons.
uint64_t Espalhar(const report::Imagem& img) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(img.largura) << 32 | uint32_t(img.altura));
    const size_t n = static_cast<size_t>(img.largura) * img.altura;
    for (size_t i = 0; i < n; ++i) h = (h ^ img.pixels[i]) * 0x100000001B3ull + (h >> 29);
    return h;
}

std::shared_ptr<const ImagemCodificada> Codificar(const report::Imagem& img, PoolRascunhos& pool) {
    auto r = std::make_shared<ImagemCodificada>();
    r->largura = img.largura;
    r->altura = img.altura;
    const size_t n = static_cast<size_t>(img.largura) * img.altura;
    std::string rgb(n * 3, '\0'), alfa(n, '\0');
    bool transparente = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = img.pixels[i];
        // Pixels hold alpha in the top byte and then red, green and blue.
        const uint32_t a = p >> 24;
        uint32_t cr = p >> 16 & 255, cg = p >> 8 & 255, cb = p & 255;
        if (a != 255) {
            transparente = true;
            // Premultiplied to plain colour; a transparent pixel has none.
            if (a == 0) {
                cr = cg = cb = 0;
            } else {
                // Dividing by alpha with rounding undoes the premultiplication: alpha 128 with red
                // 64 gives (64 * 255 + 64) / 128 = 128. The min keeps results within 255.
                cr = std::min<uint32_t>(255, (cr * 255 + a / 2) / a);
                cg = std::min<uint32_t>(255, (cg * 255 + a / 2) / a);
                cb = std::min<uint32_t>(255, (cb * 255 + a / 2) / a);
            }
        }
        rgb[3 * i] = static_cast<char>(cr);
        rgb[3 * i + 1] = static_cast<char>(cg);
        rgb[3 * i + 2] = static_cast<char>(cb);
        alfa[i] = static_cast<char>(a);
    }
    r->rgb = Comprimir(pool, rgb, kNivelImagem);
    if (transparente) r->alfa = Comprimir(pool, alfa, kNivelImagem);
    return r;
}

}  // namespace

// A hit needs equal hash, size and pixels, so pictures that share a hash are still told apart.
// Encoding runs outside the lock.
std::shared_ptr<const ImagemCodificada> CacheImagens::Obter(const report::Imagem& img, PoolRascunhos& pool) {
    const uint64_t h = Espalhar(img);
    const size_t n = static_cast<size_t>(img.largura) * img.altura;
    {
        std::lock_guard<std::mutex> trava(mutex_);
        for (auto it = entradas_.begin(); it != entradas_.end(); ++it)
            if (it->espalhamento == h && it->largura == img.largura && it->altura == img.altura &&
                std::equal(img.pixels.begin(), img.pixels.begin() + n, it->pixels.begin())) {
                entradas_.splice(entradas_.begin(), entradas_, it);
                return it->codificada;
            }
    }
    auto c = Codificar(img, pool);
    // A picture over kOrcamento pixels is encoded but never kept, since it alone would exceed the
    // budget.
    if (n > kOrcamento) return c;
    std::lock_guard<std::mutex> trava(mutex_);
    entradas_.push_front({h, img.largura, img.altura, std::vector<uint32_t>(img.pixels.begin(), img.pixels.begin() + n), c});
    guardados_ += n;
    // The oldest entries go until both the count and the pixel budget are met. The new entry is
    // within budget, so it stays.
    while (entradas_.size() > kMaximo || guardados_ > kOrcamento) {
        guardados_ -= entradas_.back().pixels.size();
        entradas_.pop_back();
    }
    return c;
}

size_t CacheImagens::Tamanho() {
    std::lock_guard<std::mutex> trava(mutex_);
    return entradas_.size();
}

}  // namespace corvexa::render::pdf
