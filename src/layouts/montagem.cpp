// Builds the two report models from the rows: the same rows, read once with
// the portrait geometry and once with the landscape one.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "layouts/danfe.h"
#include "layouts/linhas.h"
#include "layouts/logica.h"

namespace corvexa::layouts {

namespace {

using namespace linhas;
using report::TipoElemento;

// Declared ahead because CriarElemento builds sub-reports, whose bands MontarBanda fills through
// CriarElemento again.
std::shared_ptr<report::SubRelatorio> CriarSub(const DescSub& d, const std::string& nome, bool pais);

// The same row yields the portrait element when pais is false and the landscape one when true. The
// geometry comes from r or p, and fonteP or alP replaces the font or alignment only in landscape
// and only when the row sets it.
report::Elemento CriarElemento(const Linha& l, std::string nome, const DescBanda& banda, bool pais) {
    report::Elemento e;
    const Geo& g = pais ? l.p : l.r;
    e.nome = std::move(nome);
    e.papel = static_cast<uint16_t>(l.papel);
    e.g = {g.l, g.t, g.w, g.h};
    e.fonte = pais && l.fonteP ? *l.fonteP : l.fonte;
    e.alinhamento = pais && l.alP ? *l.alP : l.al;
    e.visivel = !(l.aj & Oculto);
    e.wordWrap = l.aj & Quebra;
    e.linhaEsquerda = l.aj & Esquerda;
    e.pontilhada = l.aj & Pontilhada;
    e.parentWidth = l.aj & LarguraPai;
    e.parentHeight = l.aj & AlturaPai;
    e.stretchWithParent = l.aj & EsticaPai;
    e.esticar = l.aj & Estica;
    if (l.formato) e.formato = l.formato;

    // Data kinds bind to the band's pipeline, not one of their own, with the row's texto as the
    // field name. A row therefore reads whatever record its band iterates.
    auto ligar = [&] {
        e.pipeline = banda.pipeline;
        e.campo = l.texto;
    };
    switch (l.tipo) {
        case Tipo::Rotulo:
            e.tipo = TipoElemento::Rotulo;
            e.texto = pais && l.textoP ? l.textoP : l.texto;
            // Labels and system variables auto-size unless Fixo; data texts auto-size only with
            // Auto; other kinds leave autoSize untouched.
            e.autoSize = !(l.aj & Fixo);
            break;
        case Tipo::Dados:
            e.tipo = TipoElemento::TextoDados;
            ligar();
            e.autoSize = l.aj & Auto;
            break;
        case Tipo::Memo:
            e.tipo = TipoElemento::Memo;
            ligar();
            break;
        case Tipo::Retangulo:
        case Tipo::Arredondado:
            e.tipo = TipoElemento::Retangulo;
            e.arredondado = l.tipo == Tipo::Arredondado;
            break;
        case Tipo::Traco:
            e.tipo = TipoElemento::Linha;
            break;
        case Tipo::Variavel:
            e.tipo = TipoElemento::VariavelSistema;
            e.variavel = l.var;
            e.autoSize = !(l.aj & Fixo);
            break;
        case Tipo::Imagem:
            e.tipo = TipoElemento::Imagem;
            // Every image element starts with the shared default emitter picture.
            e.imagem = ImagemPadraoEmitente();
            break;
        case Tipo::Barras:
            e.tipo = TipoElemento::CodigoBarras;
            ligar();
            break;
        case Tipo::Regiao:
            e.tipo = TipoElemento::Regiao;
            if (l.relativoA) e.deslocarRelativoA = l.relativoA;
            break;
        case Tipo::Sub:
            e.tipo = TipoElemento::SubRelatorio;
            // The sub-report takes the element's name and the same orientation as the layout being
            // built.
            e.sub = CriarSub(*l.sub, e.nome, pais);
            break;
    }
    return e;
}

// Elements draw in the order of their numbers where the rows are numbered,
// else in the order listed; a region's elements go into the region.
void MontarBanda(report::Banda& b, std::string nome, const DescBanda& d, bool pais) {
    b.nome = std::move(nome);
    b.altura = pais ? d.alturaP : d.alturaR;
    b.dinamica = d.dinamica;
    b.printCount = pais ? d.printCountP : d.printCountR;

    struct Posto {
        const Linha* linha;
        std::string nome;
    };
    std::vector<Posto> ordem;
    for (size_t i = 0; i < d.linhas.size(); ++i) {
        const Linha& l = d.linhas[i];
        if (pais && l.soRetrato) continue;
        // The name is the row's nome, else its number, else the prefix plus its place counted over
        // all rows, portrait-only ones included. Landscape names therefore match portrait: with a
        // portrait-only row at index 2 skipped, the row at index 3 is still prefix4.
        std::string n = l.nome ? l.nome : l.n ? std::to_string(l.n) : std::string(d.prefixo) + std::to_string(i + 1);
        ordem.push_back({&l, std::move(n)});
    }
    // A stable sort on n: unnumbered rows (n 0) come first in listed order, and rows with equal
    // numbers keep their listed order. For example, rows numbered 3, 0, 1 draw as 0, 1, 3.
    std::stable_sort(ordem.begin(), ordem.end(), [](const Posto& a, const Posto& b) { return a.linha->n < b.linha->n; });

    for (auto& [l, n] : ordem) {
        report::Elemento e = CriarElemento(*l, std::move(n), d, pais);
        if (!l->em) {
            b.elementos.push_back(std::move(e));
            continue;
        }
        // A structured binding cannot be captured by clang 14 (the fuzz builds).
        const char* em = l->em;
        // Only the band's top-level elements already placed are searched, so a region must sort
        // before its children.
        auto regiao = std::find_if(b.elementos.begin(), b.elementos.end(), [&](const report::Elemento& r) {
            return r.tipo == TipoElemento::Regiao && r.nome == em;
        });
        if (regiao == b.elementos.end()) throw std::logic_error("region " + std::string(l->em) + " drawn after its elements");
        regiao->filhos.push_back(std::move(e));
    }
}

std::shared_ptr<report::SubRelatorio> CriarSub(const DescSub& d, const std::string& nome, bool pais) {
    auto s = std::make_shared<report::SubRelatorio>();
    s->nome = nome;
    s->pipeline = d.pipeline;
    s->keepTogether = d.keepTogether;
    s->colunas.assign(d.colunas.begin(), d.colunas.end());
    s->larguraColuna = d.larguraColuna;
    MontarBanda(s->titulo, "Titulo", d.titulo, pais);
    MontarBanda(s->cabecalhoColuna, "CabecalhoColuna", d.cabecalhoColuna, pais);
    MontarBanda(s->detalhe, "Detalhe", d.detalhe, pais);
    MontarBanda(s->rodapeColuna, "RodapeColuna", d.rodapeColuna, pais);
    MontarBanda(s->sumario, "Sumario", d.sumario, pais);
    return s;
}

void MontarRelatorio(report::Relatorio& r, bool pais) {
    r.nome = pais ? "RelDanfePais" : "RelDanfe";
    r.nomeTrabalho = pais ? "DANFE" : "Report";
    // Landscape swaps the paper's width and height; all four margins are 6350 in both.
    r.larguraPapel = pais ? 297000 : 210000;
    r.alturaPapel = pais ? 210000 : 297000;
    r.margemSuperior = r.margemInferior = r.margemEsquerda = r.margemDireita = 6350;
    r.pipelineMestre = "PipelineNFE";
    // Records break into groups on the nNF field, and the group header band carries the invoice
    // header.
    r.campoQuebra = "nNF";
    // One DANFE per NF-e, also for NF-e of equal number.
    r.grupoPorRegistro = true;

    r.cabecalhoPagina.nome = "CabecalhoPagina";
    r.cabecalhoPagina.dinamica = false;
    // The header band's name differs per layout, matching the logic function named after it.
    MontarBanda(r.cabecalhoGrupo, pais ? "ppGroupHeaderBand1" : "ppGroupHeaderBand2", kCabecalhoGrupo, pais);
    MontarBanda(r.detalhe, "Detalhe", kDetalhe, pais);
    r.rodapeGrupo.nome = "RodapeGrupo";
    MontarBanda(r.rodapePagina, "RodapePagina", kRodapePagina, pais);
}

}  // namespace

std::unique_ptr<LayoutsDanfe> CriarLayouts() {
    auto l = std::make_unique<LayoutsDanfe>();
    MontarRelatorio(l->RelDanfe, false);
    MontarRelatorio(l->RelDanfePais, true);
    // Numbering must come before ResolverAlvos, which reads each element's indice.
    l->RelDanfe.Numerar();
    l->RelDanfePais.Numerar();

    // The page logic of each: its parts found once, by role; at the start of
    // a page, then before the invoice header band.
    const AlvosDanfe retrato = ResolverAlvos(l->RelDanfe);
    // Each lambda keeps its own copy of its targets. The start-page switches run first, then the
    // header notices.
    l->RelDanfe.logica = [retrato](const report::Relatorio&, const report::ContextoPagina& c, report::Visibilidade& v) {
        RelDanfeStartPage(retrato, c, v);
        ppGroupHeaderBand2BeforeGenerate(retrato, c, v);
    };
    const AlvosDanfe paisagem = ResolverAlvos(l->RelDanfePais);
    l->RelDanfePais.logica = [paisagem](const report::Relatorio&, const report::ContextoPagina& c,
                                        report::Visibilidade& v) {
        RelDanfePaisStartPage(paisagem, c, v);
        ppGroupHeaderBand1BeforeGenerate(paisagem, c, v);
    };
    return l;
}

const LayoutsDanfe& Danfe() {
    // Never destroyed: threads of a host may still lay out while the process ends.
    static const LayoutsDanfe* const layouts = CriarLayouts().release();
    return *layouts;
}

// Throws logic_error if the layout has no element with the emitter-image role.
const report::Elemento& ImagemEmitente(const report::Relatorio& layout) {
    const report::Elemento* e = layout.BuscarPapel(static_cast<uint16_t>(Papel::ImagemEmitente));
    if (!e) throw std::logic_error("DANFE layout without the emitter image");
    return *e;
}

}  // namespace corvexa::layouts
