#pragma once
// The two DANFE layouts, RelDanfe (A4 portrait) and RelDanfePais (A4
// landscape): twins described once, with both coordinate sets. They are
// built once for the process and then shared, never changed, by every call
// and thread; what differs from page to page comes from their page logic,
// which reads the page's number and count and the job's flags.
#include <cstdint>
#include <memory>

#include "report/modelo.h"

namespace corvexa::layouts {

// The roles of the layouts' elements (report::Elemento::papel): what the
// page logic and the callers find them by.
enum class Papel : uint16_t {
    Nenhum,
    ImagemEmitente,  // the emitter's logo goes here
    SemValorFiscal,  // the homologation notice
    Contingencia,    // the contingency notice
    HoraSaida,       // the print-time variable
    MascaraDeTotal,  // the masks over the totals, on continuation pages
    Total,           // the totals, on the invoice's last page
    Itens,           // the items sub-report
};

// The job's flags that the page logic reads.
struct FlagsDanfe {
    bool Homologacao = false;
    bool Contingencia = false;
    bool ImprimirHora = false;
};

// The flags as the engine hands them to the page logic (OpcoesMotor::sinais).
uint32_t Sinais(const FlagsDanfe& flags);

struct LayoutsDanfe {
    LayoutsDanfe() = default;
    // The layouts share their sub-reports with any copy: not copied.
    LayoutsDanfe(const LayoutsDanfe&) = delete;
    LayoutsDanfe& operator=(const LayoutsDanfe&) = delete;

    report::Relatorio RelDanfe;
    report::Relatorio RelDanfePais;

    // The landscape layout for print format 2, else the portrait one.
    const report::Relatorio& DoTipo(int tipoImpressao) const {
        return tipoImpressao == 2 ? RelDanfePais : RelDanfe;
    }
};

// Both layouts, built on first use and kept for the life of the process.
const LayoutsDanfe& Danfe();

// A pair of its own, built anew (for tests that change a layout).
std::unique_ptr<LayoutsDanfe> CriarLayouts();

// The emitter image's element in a layout: where a logo goes.
const report::Elemento& ImagemEmitente(const report::Relatorio& layout);

// The emitter image's picture until a logo is loaded (shared by both layouts).
std::shared_ptr<const report::Imagem> ImagemPadraoEmitente();

}  // namespace corvexa::layouts
