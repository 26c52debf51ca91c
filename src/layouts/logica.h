#pragma once
// The page logic of the DANFE layouts: which notices, forms and bands show
// on a page. Each layout resolves once, by role, the parts its logic
// switches; the logic itself reads only the page's context.
#include <cstdint>
#include <vector>

#include "layouts/danfe.h"

namespace corvexa::layouts {

struct AlvosDanfe {
    uint32_t semValorFiscal = 0;  // homologation notice
    uint32_t contingencia = 0;    // contingency notice
    uint32_t horaSaida = 0;       // print-time variable
    uint32_t rodapePagina = 0;    // the continuation footer band
    uint32_t sumarioItens = 0;    // the closing blocks (items summary band)
    std::vector<uint32_t> mascaras, totais;
};

// Finds the parts the page logic switches in a numbered layout.
AlvosDanfe ResolverAlvos(const report::Relatorio& layout);

// Before every generation of the invoice header band: the notices.
void ppGroupHeaderBand2BeforeGenerate(const AlvosDanfe& alvos, const report::ContextoPagina& pagina,
                                      report::Visibilidade& v);  // RelDanfe
void ppGroupHeaderBand1BeforeGenerate(const AlvosDanfe& alvos, const report::ContextoPagina& pagina,
                                      report::Visibilidade& v);  // RelDanfePais

// At the start of every page: print time, and the continuation or last-page form.
void RelDanfeStartPage(const AlvosDanfe& alvos, const report::ContextoPagina& pagina, report::Visibilidade& v);
void RelDanfePaisStartPage(const AlvosDanfe& alvos, const report::ContextoPagina& pagina, report::Visibilidade& v);

}  // namespace corvexa::layouts
