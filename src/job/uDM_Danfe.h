#pragma once
// The process-wide data module of the exported functions: a thin aggregate
// of the parts that outlive a render job. Each part stands on its own and is
// tested alone; the data module only keeps them together for the jobs.
#include "data/tabelas_danfe.h"
#include "job/sessao.h"
#include "layouts/danfe.h"
#include "report/pagina.h"

namespace corvexa::job {

struct TDM_Danfe {
    TDM_Danfe() = default;
    TDM_Danfe(const TDM_Danfe&) = delete;
    TDM_Danfe& operator=(const TDM_Danfe&) = delete;

    // cdsNFE, cdsNFE_Itens, cdsCobranca and their pipelines; emptied and
    // refilled by every job, kept between calls.
    data::TabelasDanfe tabelas;

    // Homologacao, Contingencia, ImprimirHora: false at creation, written by
    // the jobs, read by the layouts' page logic.
    layouts::FlagsDanfe flags;

    // The output settings and the logo that later calls start from.
    SessaoDanfe sessao;

    // RelDanfe and RelDanfePais, the process's own (never changed).
    const layouts::LayoutsDanfe& layouts = layouts::Danfe();

    // The portrait layout, or the landscape one for print format 2.
    const report::Relatorio& Layout(int tipoImpressao) const { return layouts.DoTipo(tipoImpressao); }
    // Runs a layout over the tables as they are, with the flags and the logo:
    // the pages of the DANFE.
    report::Documento Produzir(const report::Relatorio& layout) const;
};

// What the data module and the library's C++ functions share, so that both
// read and lay out alike.

struct OpcoesDanfe {
    // The print time, seconds since midnight; negative: the clock.
    int segundosDoDia = -1;
    layouts::FlagsDanfe flags;
    Logotipo logo;  // empty: the layout's own picture
};

// Runs a layout over tables: the pages of the DANFE, with the separators of
// the user's locale.
report::Documento ProduzirDanfe(const report::Relatorio& layout, const data::TabelasDanfe& tabelas,
                                const OpcoesDanfe& opcoes);

// Homologacao and Contingencia from the current NF-e record (the last one
// read): "tpAmb" 2 and "tpEmis" 2; both false for empty tables. ImprimirHora
// is left as it is.
void DerivarFlags(const data::TabelasDanfe& tabelas, layouts::FlagsDanfe& flags);

}  // namespace corvexa::job
