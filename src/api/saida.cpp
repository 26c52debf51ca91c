// The C++ functions that write the pages: PDF, JPEG and PNG, to files or memory.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "api/interno.h"
#include "base/falha.h"
#include "job/saida.h"
#include "render/dispositivos.h"

namespace corvexa {
namespace {

render::PropriedadesPdf Propriedades(const OpcoesPdf& o) {
    // The initialisation is positional: this order must match the member order of
    // render::PropriedadesPdf.
    return {o.autor, o.palavrasChave, o.assunto, o.titulo};
}

void ConferirPagina(size_t n, size_t total) {
    if (n < 1 || n > total)
        throw Falha("Página inexistente: " + std::to_string(n) + " (o documento tem " + std::to_string(total) + ")");
}

// The pages chosen, as a document of their own; null when all are (the
// document itself then serves, without a copy).
std::unique_ptr<report::Documento> Selecao(const report::Documento& doc, const std::vector<size_t>& paginas) {
    // An empty list means all pages. Returning null lets the callers render doc itself.
    if (paginas.empty()) return nullptr;
    auto r = std::make_unique<report::Documento>();
    r->layout = doc.layout;
    r->nomeTrabalho = doc.nomeTrabalho;
    r->paginas.reserve(paginas.size());
    // Order and repeats are kept, so {3, 1, 3} gives a three-page document. Each number is checked
    // before its page is copied, so a bad number throws and the partial selection is freed.
    for (size_t n : paginas) {
        ConferirPagina(n, doc.paginas.size());
        r->paginas.push_back(doc.paginas[n - 1]);
    }
    return r;
}

void ConferirQualidade(int qualidade) {
    if (qualidade < 1 || qualidade > 100)
        throw Falha("Qualidade JPEG inválida: " + std::to_string(qualidade) + " (de 1 a 100)");
}

// This is cairo's write callback. Exceptions must not unwind through cairo's C frames, so a failed
// append, such as std::bad_alloc, becomes CAIRO_STATUS_NO_MEMORY. Png then reports that status as
// a Falha.
cairo_status_t AcrescentarBytes(void* destino, const unsigned char* dados, unsigned int tamanho) {
    try {
        static_cast<std::string*>(destino)->append(reinterpret_cast<const char*>(dados), tamanho);
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        return CAIRO_STATUS_NO_MEMORY;
    }
}

std::string Png(const report::Pagina& pagina, int dpi) {
    // img is declared before s, so it outlives the surface that borrows its pixel buffer. The
    // stride is 4 bytes per pixel: a page 1000 pixels wide has rows of 4000 bytes.
    report::Imagem img = render::RasterizarPagina(pagina, dpi);
    // The page is opaque: its pixels are RGB24 as they stand.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> s(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(img.pixels.data()), CAIRO_FORMAT_RGB24,
                                            img.largura, img.altura, img.largura * 4),
        &cairo_surface_destroy);
    std::string r;
    // cairo's stream failure, including the callback's NO_MEMORY, becomes a Falha carrying cairo's
    // status text.
    const cairo_status_t st = cairo_surface_write_to_png_stream(s.get(), AcrescentarBytes, &r);
    if (st != CAIRO_STATUS_SUCCESS) throw Falha(std::string("Erro ao gerar o PNG: ") + cairo_status_to_string(st));
    return r;
}

std::string Jpeg(const report::Pagina& pagina, const OpcoesImagem& o) {
    ConferirQualidade(o.qualidadeJpeg);
    return render::GerarJpeg(pagina, o.dpi, o.qualidadeJpeg);
}

// The chosen pages' files (every page when none is chosen), written as the
// exported functions write theirs.
template <class Codificar>
std::vector<std::string> EscreverImagens(const report::Documento& doc, const std::string& caminho,
                                         const OpcoesImagem& opcoes, Codificar&& codificar) {
    const std::vector<size_t>& escolhidas = opcoes.paginas;
    // An empty choice becomes every number from 1 to N, so 3 pages give {1, 2, 3}.
    std::vector<size_t> paginas = escolhidas;
    if (paginas.empty())
        for (size_t n = 1; n <= doc.paginas.size(); ++n) paginas.push_back(n);
    // Every number is checked before GravarImagens runs, so a bad one fails before any file is
    // written.
    for (size_t n : paginas) ConferirPagina(n, doc.paginas.size());
    job::OpcoesConjunto conjunto;
    // documentoInteiro is true only when no pages were chosen. Listing all of them explicitly
    // still makes it false.
    conjunto.documentoInteiro = escolhidas.empty();
    conjunto.podeApagar = opcoes.podeApagar;
    return job::GravarImagens(
        caminho, paginas, [&](size_t n) { return codificar(doc.paginas[n - 1]); }, {}, conjunto);
}

}  // namespace

void EscreverPdf(const Paginas& paginas, const std::string& caminho, const OpcoesPdf& opcoes) {
    Proteger([&] {
        const report::Documento& doc = Acesso::De(paginas);
        // selecao lives until the lambda ends, so the reference passed to render stays valid for
        // the whole call.
        const auto selecao = Selecao(doc, opcoes.paginas);
        render::EscreverPdf(selecao ? *selecao : doc, caminho, Propriedades(opcoes));
    });
}

std::string GerarPdf(const Paginas& paginas, const OpcoesPdf& opcoes) {
    return Proteger([&] {
        const report::Documento& doc = Acesso::De(paginas);
        const auto selecao = Selecao(doc, opcoes.paginas);
        return render::GerarPdf(selecao ? *selecao : doc, Propriedades(opcoes));
    });
}

std::vector<std::string> EscreverJpeg(const Paginas& paginas, const std::string& caminho, const OpcoesImagem& opcoes) {
    return Proteger([&] {
        // The quality is checked here so that a bad value fails before any file is written. Jpeg
        // checks it again for each page.
        ConferirQualidade(opcoes.qualidadeJpeg);
        return EscreverImagens(Acesso::De(paginas), caminho, opcoes,
                               [&](const report::Pagina& p) { return Jpeg(p, opcoes); });
    });
}

std::vector<std::string> EscreverPng(const Paginas& paginas, const std::string& caminho, const OpcoesImagem& opcoes) {
    return Proteger([&] {
        return EscreverImagens(Acesso::De(paginas), caminho, opcoes,
                               [&](const report::Pagina& p) { return Png(p, opcoes.dpi); });
    });
}

std::string GerarJpeg(const Paginas& paginas, size_t n, const OpcoesImagem& opcoes) {
    return Proteger([&] {
        const report::Documento& doc = Acesso::De(paginas);
        // A single page is addressed by its 1-based number, checked as in EscreverImagens.
        ConferirPagina(n, doc.paginas.size());
        return Jpeg(doc.paginas[n - 1], opcoes);
    });
}

std::string GerarPng(const Paginas& paginas, size_t n, const OpcoesImagem& opcoes) {
    return Proteger([&] {
        const report::Documento& doc = Acesso::De(paginas);
        ConferirPagina(n, doc.paginas.size());
        return Png(doc.paginas[n - 1], opcoes.dpi);
    });
}

}  // namespace corvexa
