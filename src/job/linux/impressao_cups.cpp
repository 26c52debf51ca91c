/*
 * Builds the Cups print service from the platform functions ImprimirPdf and ImpressoraExiste.
 */
#include "job/saida.h"
#include "platform/impressora.h"

namespace corvexa::job {

ServicoImpressao ServicoImpressao::Cups() {
    return {platform::ImprimirPdf, platform::ImpressoraExiste};
}

}  // namespace corvexa::job
