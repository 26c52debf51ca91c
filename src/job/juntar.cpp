#include "job/juntar.h"

#include <algorithm>
#include <vector>

#include "base/falha.h"
#include "base/limites.h"

namespace corvexa::job {

void AcrescentarPaginas(report::Documento& documento, const report::Documento& outras) {
    auto& paginas = documento.paginas;
    // Measured before anything is copied.
    if (outras.paginas.size() > limites::kPaginasPorDocumento - std::min(paginas.size(), limites::kPaginasPorDocumento))
        throw Falha(limites::kMensagemPaginas);
    // Copied first: `outras` may be this very document, and a failure midway
    // must leave it as it was.
    std::vector<report::Pagina> novas = outras.paginas;
    int grupos = 0;
    for (const auto& p : paginas) grupos = std::max(grupos, p.grupo);
    for (auto& p : novas) p.grupo += grupos;
    if (paginas.empty()) {
        documento.layout = outras.layout;
        documento.nomeTrabalho = outras.nomeTrabalho;
    }
    paginas.reserve(paginas.size() + novas.size());
    for (auto& p : novas) paginas.push_back(std::move(p));
}

}  // namespace corvexa::job
