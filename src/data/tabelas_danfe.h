/*
 * Defines the field lists of the three DANFE tables as X-macros and expands each, through
 * CORVEXA_CAMPOS, into a field enum and its definitions. TabelasDanfe then owns one table per list
 * and a pipeline over each table. The item and billing tables are details of the NF-e table, so
 * items and instalments are grouped under the NF-e record that was current when they were added.
 */
#pragma once
// The three DANFE tables and their report pipelines.
#include "data/tabela.h"

namespace corvexa::data {

// The fields of each table, X(nome, tipo, tamanho). The order is the
// published order; the layouts address fields by name.
// clang-format off
#define CORVEXA_CAMPOS_NFE(X)                                                                  \
    X(CodBarra, Texto, 255) X(NatOper, Texto, 255) X(Serie, Texto, 20) X(DtEmissao, Data, 0)   \
    X(DtSaida, Data, 0) X(nNF, Texto, 255) X(nTpNF, Texto, 255)                                 \
    X(EmitNome, Texto, 255) X(EmitCNPJ, Texto, 255) X(EmitIE, Texto, 255)                       \
    X(EmitIEST, Texto, 255) X(EmitEnd, Texto, 255) X(EmitBairro, Texto, 255)                    \
    X(EmitMun, Texto, 255) X(EmitUF, Texto, 255) X(EmitCEP, Texto, 255) X(EmitIM, Texto, 255)   \
    X(EmitFone, Texto, 30) X(EmitMunUF, Texto, 150) X(EmitFoneStr, Texto, 50)                   \
    X(LogotipoEmitente, Texto, 255)                                                             \
    X(DestNome, Texto, 255) X(DestCNPJ, Texto, 255) X(DestIE, Texto, 255)                       \
    X(DestEnd, Texto, 255) X(DestBairro, Texto, 255) X(DestMun, Texto, 255)                     \
    X(DestUF, Texto, 255) X(DestCEP, Texto, 255) X(DestFoneFax, Texto, 255)                     \
    X(QtdeItem, Inteiro, 0) X(Item, Texto, 255)                                                 \
    X(BaseCalcICMS, Decimal, 0) X(ValorICMS, Decimal, 0) X(BaseCalcICMSSubs, Decimal, 0)        \
    X(ValorICMSSubs, Decimal, 0) X(ValorTotProd, Decimal, 0) X(ValorFrete, Decimal, 0)          \
    X(ValorSeguro, Decimal, 0) X(Desconto, Decimal, 0) X(OutrasDesp, Decimal, 0)                \
    X(ValorIPI, Decimal, 0) X(ValorTotNota, Decimal, 0)                                         \
    X(BaseCalcISSQN, Decimal, 0) X(ValorTotServ, Decimal, 0) X(ValorTotISSQN, Decimal, 0)       \
    X(TraModFrete, Texto, 255) X(TraCNPJ, Texto, 255) X(TraNome, Texto, 255)                    \
    X(TraIE, Texto, 255) X(TraEnd, Texto, 255) X(TraMun, Texto, 255) X(TraUF, Texto, 255)       \
    X(VeiCodigoANTT, Texto, 255) X(VeiPlaca, Texto, 255) X(VeiUF, Texto, 255)                   \
    X(VolQuantidade, Texto, 255) X(VolEspecie, Texto, 255) X(VolMarca, Texto, 255)              \
    X(VolNumeracao, Texto, 255) X(VolPesoBruto, Decimal, 0) X(VolPesoLiquido, Decimal, 0)       \
    X(ObsFisco, Texto, 5000) X(ObsContribuinte, Texto, 5000)                                    \
    X(tpAmb, Inteiro, 0) X(tpEmis, Texto, 1)

// nNF comes first in this list, so it is position 0 of CampoItem, the field the item table is kept
// sorted by; being a text, it sorts by bytes, so "10" comes before "9".
#define CORVEXA_CAMPOS_ITENS(X)                                                                \
    X(nNF, Texto, 255) X(ItemCodigo, Texto, 255) X(ItemNCM, Texto, 255)                         \
    X(ItemDescricao, Texto, 255) X(ItemCST, Texto, 255) X(ItemCFOP, Texto, 255)                 \
    X(ItemUnidade, Texto, 255) X(ItemQuantidade, Decimal, 0) X(ItemVUnit, Decimal, 0)           \
    X(ItemVTotal, Decimal, 0) X(ItemBCalcIcms, Decimal, 0) X(ItemVICMS, Decimal, 0)             \
    X(ItemVIPI, Decimal, 0) X(ItemAliqICMS, Decimal, 0) X(ItemAliqIPI, Decimal, 0)

// Here nNF has size 20, so a longer number is cut and reported by TomarCortes, unlike the 255 of
// the other two lists.
#define CORVEXA_CAMPOS_COBRANCA(X)                                                             \
    X(nNF, Texto, 20) X(NumDuplicata, Texto, 20) X(DtVencimento, Data, 0) X(ValorDuplicata, Decimal, 0)
// clang-format on

CORVEXA_CAMPOS(CampoNFE, CORVEXA_CAMPOS_NFE)
CORVEXA_CAMPOS(CampoItem, CORVEXA_CAMPOS_ITENS)
CORVEXA_CAMPOS(CampoCobranca, CORVEXA_CAMPOS_COBRANCA)

using TabelaNFE = TabelaDe<CampoNFE>;
using TabelaItens = TabelaDe<CampoItem>;
using TabelaCobranca = TabelaDe<CampoCobranca>;

// Neither copyable nor assignable, since the detail tables hold the address of cdsNFE and the
// pipelines hold references to the tables and to PipelineNFE.
struct TabelasDanfe {
    TabelasDanfe();
    TabelasDanfe(const TabelasDanfe&) = delete;
    TabelasDanfe& operator=(const TabelasDanfe&) = delete;

    // Tables are declared before pipelines, and cdsNFE first: members are built in this order, and
    // the detail tables' constructor reads the master's index, so each address taken in the
    // constructor is of an object already built.
    TabelaNFE cdsNFE;            // one record per NF-e, insertion order
    TabelaItens cdsNFE_Itens;    // one per product line, index idx_NF on nNF; detail of cdsNFE
    TabelaCobranca cdsCobranca;  // one per billing instalment, insertion order; detail of cdsNFE

    // PipelineNFE precedes its two details, whose constructors compare their table's master with
    // PipelineNFE.Dados().
    Pipeline PipelineNFE;        // "NFE"
    Pipeline PipelineNFE_Itens;  // "NFE_Itens", detail of PipelineNFE
    Pipeline PipelineCobranca;   // "Cobranca", detail of PipelineNFE

    // Master first, then its details, in declaration order.
    std::vector<const Pipeline*> Pipelines() const { return {&PipelineNFE, &PipelineNFE_Itens, &PipelineCobranca}; }
};

}  // namespace corvexa::data
