#include "data/tabelas_danfe.h"

namespace corvexa::data {

// Items and instalments belong to the NF-e they were read under: they are
// written while that NF-e's record is the current one of cdsNFE.
TabelasDanfe::TabelasDanfe()
    : cdsNFE("cdsNFE"),
      cdsNFE_Itens("cdsNFE_Itens", CampoItem::nNF, &cdsNFE),
      cdsCobranca("cdsCobranca", std::nullopt, &cdsNFE),
      PipelineNFE("PipelineNFE", "NFE", cdsNFE),
      PipelineNFE_Itens("PipelineNFE_Itens", "NFE_Itens", cdsNFE_Itens, PipelineNFE),
      PipelineCobranca("PipelineCobranca", "Cobranca", cdsCobranca, PipelineNFE) {}

}  // namespace corvexa::data
