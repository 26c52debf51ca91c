/*
 * Turns a layout and the data module's tables into DANFE pages, and sets two layout flags from the
 * NF-e record. Produzir fills OpcoesDanfe from the module's flags and the session's logo, with
 * time -1, then calls ProduzirDanfe, which builds the engine options and runs report::Gerar.
 */
#include "job/uDM_Danfe.h"

#include "base/texto.h"
#include "fontes/metricas.h"
#include "report/motor.h"

namespace corvexa::job {

report::Documento TDM_Danfe::Produzir(const report::Relatorio& layout) const {
    return ProduzirDanfe(layout, tabelas, {-1, flags, sessao.logo});
}

report::Documento ProduzirDanfe(const report::Relatorio& layout, const data::TabelasDanfe& tabelas,
                                const OpcoesDanfe& opcoes) {
    report::OpcoesMotor motor;
    motor.segundosDoDia = opcoes.segundosDoDia;
    motor.separadores = report::Separadores::DoAmbiente();
    motor.sinais = layouts::Sinais(opcoes.flags);
    // With an empty logo no figure is added, so the layout keeps its own picture.
    if (!opcoes.logo.Vazio())
        motor.figuras.push_back({layouts::ImagemEmitente(layout).indice, opcoes.logo.imagem, opcoes.logo.vetorial});
    return report::Gerar(layout, tabelas.Pipelines(), fontes::Metricas::Padrao(), motor);
}

void DerivarFlags(const data::TabelasDanfe& tabelas, layouts::FlagsDanfe& flags) {
    // An empty table has no current record: both texts are empty.
    const auto& nfe = tabelas.cdsNFE;
    flags.Homologacao = texto::IgualSemCaixa(nfe.LerTexto(data::CampoNFE::tpAmb), "2");
    flags.Contingencia = texto::IgualSemCaixa(nfe.LerTexto(data::CampoNFE::tpEmis), "2");
}

}  // namespace corvexa::job
