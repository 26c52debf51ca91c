// Compression (libdeflate) with scratch objects pooled across documents.
#include "base/falha.h"
#include "render/linux/pdf_interno.h"

namespace corvexa::render::pdf {

std::unique_ptr<Rascunho> PoolRascunhos::Tomar() {
    std::lock_guard trava(m_);
    if (livres_.empty()) return std::make_unique<Rascunho>();
    auto r = std::move(livres_.back());
    livres_.pop_back();
    return r;
}

void PoolRascunhos::Devolver(std::unique_ptr<Rascunho> r) {
    // A buffer that one huge document grew is not kept for the next.
    constexpr size_t kGuardar = 8 << 20;
    if (r->conteudo.Capacidade() > kGuardar) r->conteudo.Liberar();
    if (r->comprimido.Capacidade() > kGuardar) r->comprimido.Liberar();
    if (r->ansi.capacity() > 65536) std::string().swap(r->ansi);
    std::lock_guard trava(m_);
    livres_.push_back(std::move(r));
}

size_t PoolRascunhos::Livres() {
    std::lock_guard trava(m_);
    return livres_.size();
}

PoolRascunhos& PoolDoProcesso() {
    static PoolRascunhos pool;
    return pool;
}

// A zlib stream (FlateDecode) of `dados`, in `r.comprimido`: valid until
// the next compression with `r`.
std::string_view Comprimir(Rascunho& r, std::string_view dados, int nivel) {
    libdeflate_compressor*& c = r.c[nivel];
    if (!c && !(c = libdeflate_alloc_compressor(nivel))) throw Falha("Memória insuficiente para gerar o PDF");
    const size_t limite = libdeflate_zlib_compress_bound(c, dados.size());
    r.comprimido.Limpar();
    char* destino = r.comprimido.Reservar(limite);
    const size_t n = libdeflate_zlib_compress(c, dados.data(), dados.size(), destino, limite);
    if (n == 0) throw Falha("Erro ao compactar o PDF");
    return {destino, n};
}

// The same as a string of its own, for what is kept across documents.
std::string Comprimir(PoolRascunhos& pool, std::string_view dados, int nivel) {
    Emprestimo e(pool);
    return std::string(Comprimir(*e.r, dados, nivel));
}

}  // namespace corvexa::render::pdf
