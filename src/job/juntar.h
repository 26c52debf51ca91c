#pragma once
// One document made of several: the pages of `--unir` and Paginas::Acrescentar.
#include "report/pagina.h"

namespace corvexa::job {

// Puts the pages of `outras` after those of `documento`, their groups (one
// per NF-e) numbered after its own and their page numbering kept; an empty
// `documento` takes the layout and job name of `outras`. Fails with the
// message of the page limit, and leaves `documento` as it was, when the two
// together would have more than limites::kPaginasPorDocumento pages. `outras`
// may be `documento` itself.
void AcrescentarPaginas(report::Documento& documento, const report::Documento& outras);

}  // namespace corvexa::job
