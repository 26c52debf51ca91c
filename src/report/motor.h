#pragma once
// The banded report engine: runs a numbered Relatorio over its pipelines and
// produces the page display list. A counting pass lays out the whole
// document to learn every group's page count, then output passes lay it out
// with the counts known, until the counts hold (the page logic may depend
// on them).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/tabela.h"
#include "fontes/metricas.h"
#include "report/formatos.h"
#include "report/modelo.h"
#include "report/pagina.h"

namespace corvexa::report {

// A picture shown in an image element in place of the designed one (one of
// the two, raster or vector; both empty: no picture).
struct FiguraDeElemento {
    uint32_t elemento = 0;  // the element's `indice`
    std::shared_ptr<const Imagem> imagem;
    std::shared_ptr<const ImagemVetorial> vetorial;
};

// Everything of a run that is not the layout or the data: values only.
struct OpcoesMotor {
    // Time of day printed by time variables; negative: the clock at production.
    int segundosDoDia = -1;
    Separadores separadores;
    // Handed to the page logic in every page's context.
    uint32_t sinais = 0;
    std::vector<FiguraDeElemento> figuras;
};

// Produces the document. `pipelines` resolves the pipeline names the layout
// uses (case-insensitive). An empty master pipeline gives one blank page.
// Fails with std::logic_error for a layout that was not numbered.
Documento Gerar(const Relatorio& relatorio, const std::vector<const data::Pipeline*>& pipelines,
                const fontes::Metricas& metricas, const OpcoesMotor& opcoes = {});

}  // namespace corvexa::report
