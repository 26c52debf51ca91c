#pragma once
// Reading of NF-e XML text into the DANFE tables: the load, the walk over the
// top-level NF-e elements and the section readers.
#include <string>
#include <string_view>
#include <vector>

#include "data/tabelas_danfe.h"
#include "xml/documento.h"

namespace corvexa::nfe {

// A text field of the tables whose values were cut to the field's size.
struct CampoCortado {
    size_t nota = 0;         // which NF-e of the text, from 0
    std::string_view campo;  // the field's name ("ItemDescricao")
    size_t tamanho = 0;      // the field's size: characters kept
    size_t maior = 0;        // characters of the longest value cut
    size_t vezes = 0;        // values of the field cut in that NF-e
};

class LeitorNFe {
public:
    explicit LeitorNFe(data::TabelasDanfe& tabelas) : tabelas_(&tabelas) {}

    // Empties cdsNFE, then cdsCobranca, then cdsNFE_Itens.
    void LimparTabelas();
    // Parses the 8-bit text into the document (replacing what it held).
    void CarregarXml(texto::Ansi texto);
    // The walk: fails with "XML não carregado." without a root element. A
    // failure while reading an NF-e names the tag it was reading ("<vNF>:
    // ...") and, in a text of several NF-e, which one ("NF-e 12 (2ª de 3),
    // ...").
    void LerNotas();

    // The text fields cut by the last walk, NF-e by NF-e.
    const std::vector<CampoCortado>& Cortados() const { return cortados_; }

    // The print format of the last NF-e read: 0 before any, 1 when "tpImp"
    // is blank or not an integer.
    int TipoImpressao() const { return tipoImpressao_; }

    // The own text of the first descendant named `tag` (letter case ignored).
    std::string LerValorTag(std::string_view tag, xml::No inicio) const;

private:
    // Readings of one tag's text; a failure names the tag.
    Decimal DecimalDaTag(std::string_view tag, xml::No inicio) const;
    void AnotarCortes(size_t nota);

    void LerChave(xml::No nfe);
    void LerEmitente(xml::No nfe);
    void LerDestinatario(xml::No nfe);
    void LerIdentificacao(xml::No nfe);
    void LerTotais(xml::No nfe);
    void LerTransporte(xml::No nfe);
    void LerVeiculo(xml::No nfe);
    void LerVolumes(xml::No nfe);
    void LerItens(xml::No nfe);
    void LerInfAdicionais(xml::No nfe);
    void LerISSQN(xml::No nfe);
    void LerCobranca(xml::No nfe);

    xml::Documento doc_;
    data::TabelasDanfe* tabelas_;
    int tipoImpressao_ = 0;
    std::vector<CampoCortado> cortados_;
};

}  // namespace corvexa::nfe
