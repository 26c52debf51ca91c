#include "render/pdf_direto.h"

namespace corvexa::render {

// The Windows build has no HarfBuzz subsetter: its PDF files come from
// cairo's PDF surface (fonts embedded as subsets there too), which keeps
// nothing of ours between documents.
struct CachesPdf::Dados {};

CachesPdf::CachesPdf(const fontes::Faces*) : d_(std::make_unique<Dados>()) {}

CachesPdf::CachesPdf(std::unique_ptr<Dados> d) : d_(std::move(d)) {}

CachesPdf::~CachesPdf() = default;

CachesPdf& CachesPdf::Padrao() {
    static CachesPdf* c = new CachesPdf(std::make_unique<Dados>());
    return *c;
}

CachesPdf::Ocupacao CachesPdf::Guardado() const { return {}; }

std::string GerarPdfDireto(const report::Documento& documento, const PropriedadesPdf& propriedades, CachesPdf*) {
    return GerarPdfCairo(documento, propriedades);
}

}  // namespace corvexa::render
