/*
 * Numbers a layout's bands and elements as one flat run of switchable parts, and finds elements by
 * name or by role. Numbering and searching walk in the same depth-first order: the report's bands
 * in a fixed order, each band's elements, a region's children after it, and a sub-report's five
 * bands after its element. Numerar stores each part's `indice` and the design's visibility, and
 * VisibilidadeDaPagina copies that visibility before the page logic edits the copy. A search ends
 * as soon as its callback returns true.
 */
#include "report/modelo.h"

#include <array>

#include "base/texto.h"

namespace corvexa::report {
namespace {

template <class B>
auto BandasDoSub(B& sub) {
    // The fixed order title, column header, detail, column footer, summary sets both the numbering
    // and which match a search meets first.
    return std::array{&sub.titulo, &sub.cabecalhoColuna, &sub.detalhe, &sub.rodapeColuna, &sub.sumario};
}

template <class R>
auto BandasDoRelatorio(R& r) {
    return std::array{&r.cabecalhoPagina, &r.cabecalhoGrupo, &r.detalhe, &r.rodapeGrupo, &r.rodapePagina};
}

// Every element in drawing order, depth first: a region's children after
// it, a sub-report's bands after it. `f` returns true to stop.
template <class V, class F>
bool Percorrer(V& elementos, F& f);

template <class B, class F>
bool PercorrerBanda(B& banda, F& f) {
    return Percorrer(banda.elementos, f);
}

template <class V, class F>
bool Percorrer(V& elementos, F& f) {
    for (auto& e : elementos) {
        // Stops as soon as the callback or any deeper walk asks to. Bands themselves are never
        // passed to `f`, only elements.
        if (f(e) || Percorrer(e.filhos, f)) return true;
        if (e.sub)
            for (auto* b : BandasDoSub(*e.sub))
                if (PercorrerBanda(*b, f)) return true;
    }
    return false;
}

template <class R, class F>
void PercorrerRelatorio(R& r, F f) {
    for (auto* b : BandasDoRelatorio(r))
        if (PercorrerBanda(*b, f)) return;
}

// Numbers a band, then everything inside it.
void NumerarBanda(Banda& banda, uint32_t& proximo, std::vector<bool>& desenho);

void NumerarElementos(std::vector<Elemento>& elementos, uint32_t& proximo, std::vector<bool>& desenho) {
    for (auto& e : elementos) {
        // Each index is taken and its visibility pushed in the same step, so `desenho[i]` is
        // always the design visibility of the part numbered `i`.
        e.indice = proximo++;
        desenho.push_back(e.visivel);
        NumerarElementos(e.filhos, proximo, desenho);
        if (e.sub)
            for (Banda* b : BandasDoSub(*e.sub)) NumerarBanda(*b, proximo, desenho);
    }
}

void NumerarBanda(Banda& banda, uint32_t& proximo, std::vector<bool>& desenho) {
    // The band takes its number before its contents, and `fimIndices` is one past the last of
    // them. For example, a band with an element, a region and the region's child gets 0, 1, 2, 3,
    // and `fimIndices` is 4.
    banda.indice = proximo++;
    desenho.push_back(banda.visivel);
    NumerarElementos(banda.elementos, proximo, desenho);
    banda.fimIndices = proximo;
}

}  // namespace

bool Visibilidade::IgualEm(const Visibilidade& outra, uint32_t de, uint32_t ate) const {
    // Parts at or beyond either side's size read as false through operator[], so past their sizes
    // both sides count as equal.
    for (uint32_t i = de; i < ate; ++i)
        if ((*this)[i] != outra[i]) return false;
    return true;
}

void Relatorio::Numerar() {
    uint32_t proximo = 0;
    std::vector<bool> desenho;
    for (Banda* b : BandasDoRelatorio(*this)) NumerarBanda(*b, proximo, desenho);
    // Each of the five report bands takes a number, so `partes_` is at least 5 after this call,
    // and Numerado turns true.
    partes_ = proximo;
    desenho_ = Visibilidade(partes_);
    for (uint32_t i = 0; i < partes_; ++i) desenho_.Definir(i, desenho[i]);
}

Visibilidade Relatorio::VisibilidadeDaPagina(const ContextoPagina& contexto) const {
    Visibilidade v = desenho_;
    // The page logic edits a copy, so `desenho_` stays the design's visibility for every page.
    if (logica) logica(*this, contexto, v);
    return v;
}

Elemento* Relatorio::BuscarElemento(std::string_view nome) {
    Elemento* achado = nullptr;
    PercorrerRelatorio(*this, [&](Elemento& e) {
        // Names are compared ignoring letter case, and the first match in drawing order stops the
        // walk.
        if (texto::IgualSemCaixa(e.nome, nome)) achado = &e;
        return achado != nullptr;
    });
    return achado;
}

const Elemento* Relatorio::BuscarElemento(std::string_view nome) const {
    return const_cast<Relatorio*>(this)->BuscarElemento(nome);
}

const Elemento* Relatorio::BuscarPapel(uint16_t papel) const {
    const Elemento* achado = nullptr;
    PercorrerRelatorio(*this, [&](const Elemento& e) {
        if (e.papel == papel) achado = &e;
        return achado != nullptr;
    });
    return achado;
}

std::vector<const Elemento*> Relatorio::ElementosDoPapel(uint16_t papel) const {
    std::vector<const Elemento*> r;
    PercorrerRelatorio(*this, [&](const Elemento& e) {
        if (e.papel == papel) r.push_back(&e);
        // Returning false keeps the walk going, so every match is collected.
        return false;
    });
    return r;
}

}  // namespace corvexa::report
