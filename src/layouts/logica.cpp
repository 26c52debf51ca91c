/*
 * Decides, for each page, which DANFE notices, bands and totals show. ResolverAlvos finds, once,
 * the element indices the logic switches, by role and by band, and throws unless the layout has
 * them all. The per-page functions then only set visibility from those indices and the page
 * context's number, count and flag bits. Sinais packs those bits from FlagsDanfe. Each layout's
 * start-page and header functions share one implementation.
 */
#include "layouts/logica.h"

#include <stdexcept>
#include <string>

namespace corvexa::layouts {

namespace {

// The job's flags in the page context (ContextoPagina::sinais).
constexpr uint32_t kHomologacao = 1u << 0;
constexpr uint32_t kContingencia = 1u << 1;
constexpr uint32_t kImprimirHora = 1u << 2;

// Throws logic_error, naming the role by its number, when the layout has no element of that role.
const report::Elemento& Exigir(const report::Relatorio& layout, Papel papel) {
    const auto* e = layout.BuscarPapel(static_cast<uint16_t>(papel));
    if (!e) throw std::logic_error("DANFE layout without the element of role " + std::to_string(int(papel)));
    return *e;
}

// Collects the indices in the order ElementosDoPapel yields them, empty when no element has the
// role.
std::vector<uint32_t> Indices(const report::Relatorio& layout, Papel papel) {
    std::vector<uint32_t> r;
    for (const auto* e : layout.ElementosDoPapel(static_cast<uint16_t>(papel))) r.push_back(e->indice);
    return r;
}

// Both forms of a page follow from whether it is its invoice's last.
void IniciarPagina(const AlvosDanfe& a, const report::ContextoPagina& pagina, report::Visibilidade& v) {
    v.Definir(a.horaSaida, pagina.sinais & kImprimirHora);
    // For example, on page 2 of 3 the footer and the masks show while the summary and totals hide.
    // On page 3 of 3, and on a one-page invoice (1 of 1), it is the reverse.
    const bool ultima = pagina.numero == pagina.total;
    v.Definir(a.rodapePagina, !ultima);
    v.Definir(a.sumarioItens, ultima);
    for (uint32_t m : a.mascaras) v.Definir(m, !ultima);
    for (uint32_t t : a.totais) v.Definir(t, ultima);
}

void AntesGerarCabecalho(const AlvosDanfe& a, const report::ContextoPagina& pagina, report::Visibilidade& v) {
    v.Definir(a.semValorFiscal, pagina.sinais & kHomologacao);
    v.Definir(a.contingencia, pagina.sinais & kContingencia);
}

}  // namespace

// Each flag sets its own bit: homologation plus print time gives 1 | 4 = 5.
uint32_t Sinais(const FlagsDanfe& flags) {
    return (flags.Homologacao ? kHomologacao : 0u) | (flags.Contingencia ? kContingencia : 0u) |
           (flags.ImprimirHora ? kImprimirHora : 0u);
}

AlvosDanfe ResolverAlvos(const report::Relatorio& layout) {
    AlvosDanfe a;
    a.semValorFiscal = Exigir(layout, Papel::SemValorFiscal).indice;
    a.contingencia = Exigir(layout, Papel::Contingencia).indice;
    a.horaSaida = Exigir(layout, Papel::HoraSaida).indice;
    a.rodapePagina = layout.rodapePagina.indice;
    const report::Elemento& itens = Exigir(layout, Papel::Itens);
    if (!itens.sub) throw std::logic_error("DANFE layout without the items sub-report");
    a.sumarioItens = itens.sub->sumario.indice;
    a.mascaras = Indices(layout, Papel::MascaraDeTotal);
    a.totais = Indices(layout, Papel::Total);
    // Both lists must hold exactly 11 indices. A missing or extra element of either role throws.
    if (a.mascaras.size() != 11 || a.totais.size() != 11) throw std::logic_error("DANFE layout without its 11 totals");
    return a;
}

void ppGroupHeaderBand2BeforeGenerate(const AlvosDanfe& alvos, const report::ContextoPagina& pagina,
                                      report::Visibilidade& v) {
    AntesGerarCabecalho(alvos, pagina, v);
}

void ppGroupHeaderBand1BeforeGenerate(const AlvosDanfe& alvos, const report::ContextoPagina& pagina,
                                      report::Visibilidade& v) {
    AntesGerarCabecalho(alvos, pagina, v);
}

void RelDanfeStartPage(const AlvosDanfe& alvos, const report::ContextoPagina& pagina, report::Visibilidade& v) {
    IniciarPagina(alvos, pagina, v);
}

void RelDanfePaisStartPage(const AlvosDanfe& alvos, const report::ContextoPagina& pagina, report::Visibilidade& v) {
    IniciarPagina(alvos, pagina, v);
}

}  // namespace corvexa::layouts
