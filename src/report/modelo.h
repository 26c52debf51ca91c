#pragma once
// The banded report model: what a layout describes and the engine runs.
// The engine knows bands, regions, sub-reports and elements; a layout binds
// elements to pipelines and fields by name (letter case ignored).
//
// A layout is built, then numbered (Relatorio::Numerar) and from then on
// never changed: one built layout serves every call and every thread as a
// const object. What changes from page to page (which parts show) comes from
// its page logic, a function of the page's context.
//
// Coordinates of an element are relative to the top-left corner of the band
// that holds it (elements inside a region use the band's coordinates too;
// elements of a sub-report's bands are relative to the sub-report's left edge
// and their own band's top).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fontes/metricas.h"
#include "report/pagina.h"

namespace corvexa::report {

enum class Alinhamento : uint8_t { Esquerda, Direita, Centro };

enum class TipoElemento : uint8_t {
    Rotulo,           // static text (caption)
    TextoDados,       // data text (pipeline + field)
    Memo,             // data memo: stretches, wraps by characters
    Retangulo,        // shape: rectangle or rounded rectangle
    Linha,            // line along the top or left edge of its box
    VariavelSistema,  // page number, page count or time of day
    Imagem,           // picture stretched to the box
    CodigoBarras,     // Code 128 of a data field
    Regiao,           // group of elements that fills white and may stretch
    SubRelatorio,     // child report over a pipeline
};

enum class TipoVariavel : uint8_t { NumeroPagina, TotalPaginas, Hora };

struct SubRelatorio;
struct Relatorio;

// Which switchable parts of a layout (its elements and bands, by their
// `indice`) show on a page.
class Visibilidade {
public:
    Visibilidade() = default;
    explicit Visibilidade(size_t partes) : bits_(partes, true) {}
    bool operator[](uint32_t parte) const { return parte < bits_.size() && bits_[parte]; }
    void Definir(uint32_t parte, bool visivel) {
        if (parte < bits_.size()) bits_[parte] = visivel;
    }
    // Whether both agree on the parts [de, ate).
    bool IgualEm(const Visibilidade& outra, uint32_t de, uint32_t ate) const;
    bool operator==(const Visibilidade&) const = default;

private:
    std::vector<bool> bits_;
};

// What the page logic knows of the page being laid out.
struct ContextoPagina {
    int numero = 1;        // page number within its group
    int total = 1;         // the group's page count, as this pass knows it
    uint32_t sinais = 0;   // the job's flags; their meaning is the layout's own
};

// The page logic of a layout: from the design's visibility (already in
// `visibilidade`), what shows on the page of `contexto`. It must depend on
// its arguments alone: the engine asks it as often as it needs, for pages
// it only tries out too.
using LogicaPagina = std::function<void(const Relatorio&, const ContextoPagina&, Visibilidade&)>;

struct Elemento {
    TipoElemento tipo = TipoElemento::Rotulo;
    // Name used as the item id in the display list and for lookups by the
    // event handlers: the element's number in its band's drawing order, or its
    // component name ("SystemVariable4", "RegFatura1").
    std::string nome;
    Caixa g;  // designed left, top, width, height
    // Set by Relatorio::Numerar: the element's place among the layout's
    // switchable parts.
    uint32_t indice = 0;
    // A role the layout gives the element, for its page logic and its
    // callers to find it by (0: none). The engine does not read it.
    uint16_t papel = 0;

    // Texts
    std::string texto;       // caption of a static text, in UTF-8
    std::string pipeline;    // data binding (pipeline name), data texts, memos, barcodes
    std::string campo;       // field name
    std::string formato;     // DisplayFormat, empty for none
    fontes::Fonte fonte;
    Alinhamento alinhamento = Alinhamento::Esquerda;
    bool autoSize = false;
    bool wordWrap = false;
    TipoVariavel variavel = TipoVariavel::NumeroPagina;

    bool visivel = true;  // as designed; the page logic decides per page

    // Shapes and lines
    bool arredondado = false;
    bool linhaEsquerda = false;  // Position left (else top)
    bool pontilhada = false;
    bool parentWidth = false;
    bool parentHeight = false;
    bool stretchWithParent = false;

    // Images: the picture (the layout's default until one is loaded), a
    // raster or a vector one; a vector picture is shown in place of the raster.
    std::shared_ptr<const Imagem> imagem;
    std::shared_ptr<const ImagemVetorial> vetorial;

    // Regions
    bool esticar = false;               // Stretch
    std::string deslocarRelativoA;      // ShiftRelativeTo: name of another region
    std::vector<Elemento> filhos;       // drawn after the region's white fill

    // Sub-reports
    std::shared_ptr<SubRelatorio> sub;
};

struct Banda {
    std::string nome;
    Mm altura = 0;
    bool dinamica = true;   // PrintHeight dynamic; static bands never grow or split
    bool visivel = true;    // as designed; the page logic decides per page
    int printCount = 0;     // detail bands: rows per page, 0 for no limit
    std::vector<Elemento> elementos;
    // Set by Relatorio::Numerar: the band's own place among the switchable
    // parts, and the end of the places of everything inside it (its
    // elements, their children and their sub-reports' bands follow it).
    uint32_t indice = 0, fimIndices = 0;
};

struct SubRelatorio {
    std::string nome;
    std::string pipeline;
    bool keepTogether = false;
    // Column left edges from the sub-report's left edge and their width;
    // empty for a single column as wide as the sub-report.
    std::vector<Mm> colunas;
    Mm larguraColuna = 0;
    Banda titulo, cabecalhoColuna, detalhe, rodapeColuna, sumario;
};

struct Relatorio {
    std::string nome;          // "RelDanfe"
    std::string nomeTrabalho;  // print job document name ("Report")
    Mm larguraPapel = 210000, alturaPapel = 297000;
    Mm margemSuperior = 6350, margemInferior = 6350, margemEsquerda = 6350, margemDireita = 6350;

    std::string pipelineMestre;
    std::string campoQuebra;   // the group's break field (new page, page numbers reset)
    bool grupoPorRegistro = false;  // every master record starts a group, whatever its break field

    Banda cabecalhoPagina, cabecalhoGrupo, detalhe, rodapeGrupo, rodapePagina;

    // Which parts show on each page; empty: the design's visibility on every page.
    LogicaPagina logica;

    Mm LarguraUtil() const { return larguraPapel - margemEsquerda - margemDireita; }

    // Numbers every element and band (their `indice`) and records the
    // design's visibility. Called once the layout is complete, and again
    // after any change to it; the engine runs numbered layouts only.
    void Numerar();
    bool Numerado() const { return partes_ > 0; }
    // The count of switchable parts, and their visibility as designed.
    uint32_t Partes() const { return partes_; }
    const Visibilidade& VisibilidadeDoDesenho() const { return desenho_; }
    // The visibility of a page: the design's, then the page logic's.
    Visibilidade VisibilidadeDaPagina(const ContextoPagina& contexto) const;

    // Finds an element anywhere in the report (regions and sub-reports
    // included) by name, or by role; nullptr when there is none. Names are
    // unique; the first element of a role is found.
    Elemento* BuscarElemento(std::string_view nome);
    const Elemento* BuscarElemento(std::string_view nome) const;
    const Elemento* BuscarPapel(uint16_t papel) const;
    // Every element of a role, in drawing order.
    std::vector<const Elemento*> ElementosDoPapel(uint16_t papel) const;

private:
    uint32_t partes_ = 0;
    Visibilidade desenho_;
};

}  // namespace corvexa::report
