#include "data/tabelas_danfe.h"

namespace corvexa::data {

TabelasDanfe::TabelasDanfe()
    : cdsNFE("cdsNFE"),
      cdsNFE_Itens("cdsNFE_Itens", CampoItem::nNF),
      cdsCobranca("cdsCobranca"),
      PipelineNFE("PipelineNFE", "NFE", cdsNFE),
      PipelineNFE_Itens("PipelineNFE_Itens", "NFE_Itens", cdsNFE_Itens, PipelineNFE, "nNF", "nNF"),
      PipelineCobranca("PipelineCobranca", "Cobranca", cdsCobranca, PipelineNFE, "nNF", "nNF") {}

}  // namespace corvexa::data
