// Data bindings and band layout: a band instance's items and pieces, from
// the current records and what the page logic shows.
#include <algorithm>

#include "base/texto.h"
#include "report/code128.h"
#include "report/motor_interno.h"

namespace corvexa::report::motor {
namespace {

constexpr Mm kTraco = 265;  // 0.75 pt strokes of lines
constexpr Mm kModulo = 254;  // Code 128 module, 0.254 mm
constexpr Mm kAlturaMinimaBarras = 6350;

}  // namespace

// A text's clip rectangle moves with its box, so the clip does not stay where the text was before.
void DeslocarItem(Item& item, Mm dy) {
    std::visit(
        [dy](auto& i) {
            i.caixa.y += dy;
            if constexpr (std::is_same_v<std::decay_t<decltype(i)>, ItemTexto>)
                if (i.recorte) i.recorte->y += dy;
        },
        item);
}

// Clamps the box to the band [de, ate). For example, y 1000 and h 3000 cut to 2000..5000 give y
// 2000 and h 2000. A box wholly outside the band gets height 0.
void CortarItem(Item& item, Mm de, Mm ate) {
    std::visit(
        [de, ate](auto& i) {
            const Mm topo = std::max(i.caixa.y, de);
            const Mm fundo = std::min(i.caixa.y + i.caixa.h, ate);
            i.caixa.y = topo;
            i.caixa.h = std::max<Mm>(0, fundo - topo);
        },
        item);
}

// ---- bindings

Vinculos::Vinculos(const Relatorio& rel, const std::vector<const data::Pipeline*>& pipelines)
    : pipelines_(pipelines), ligacoes_(rel.Partes()), registros_(pipelines.size(), nullptr) {
    // Only the report's bands are listed here. Sub-report bands are reached through Ligar's
    // recursion into `e.sub`. `ligacoes_` is sized by Partes, so the layout must already be
    // numbered.
    for (const Banda* b : {&rel.cabecalhoPagina, &rel.cabecalhoGrupo, &rel.detalhe, &rel.rodapeGrupo,
                           &rel.rodapePagina})
        Ligar(b->elementos);
    mestre_ = IndicePipeline(rel.pipelineMestre);
    if (mestre_ >= 0 && !rel.campoQuebra.empty())
        campoQuebra_ = pipelines_[mestre_]->Dados().IndiceCampo(rel.campoQuebra);
}

// Names are cached as written, so "Fatura" and "fatura" take two entries that hold the same
// result. Unknown names are cached too, as -1.
int Vinculos::IndicePipeline(std::string_view nome) const {
    // Names are few and asked for again and again: remembered as written.
    const auto it = indicesPipeline_.find(nome);
    if (it != indicesPipeline_.end()) return it->second;
    int r = -1;
    // Matches either the pipeline's name or its user name, and the first pipeline that matches
    // wins.
    for (size_t i = 0; i < pipelines_.size() && r < 0; ++i)
        if (texto::IgualSemCaixa(pipelines_[i]->Nome(), nome) || texto::IgualSemCaixa(pipelines_[i]->NomeUsuario(), nome))
            r = static_cast<int>(i);
    indicesPipeline_.emplace(std::string(nome), r);
    return r;
}

void Vinculos::Ligar(const std::vector<Elemento>& elementos) {
    for (const auto& e : elementos) {
        if (!e.pipeline.empty() && e.indice < ligacoes_.size()) {
            Ligacao& l = ligacoes_[e.indice];
            l.pipeline = IndicePipeline(e.pipeline);
            // When the pipeline is not found, `campo` keeps its default, and ValorDe then checks
            // `campo` before reading.
            if (l.pipeline >= 0) l.campo = pipelines_[l.pipeline]->Dados().IndiceCampo(e.campo);
        }
        Ligar(e.filhos);
        if (e.sub)
            for (const Banda* b :
                 {&e.sub->titulo, &e.sub->cabecalhoColuna, &e.sub->detalhe, &e.sub->rodapeColuna, &e.sub->sumario})
                Ligar(b->elementos);
    }
}

// Returns a reference into the positioned record, or the static empty value when the element is
// unbound, its field is unknown, or its pipeline has no current record.
const data::Valor& Vinculos::ValorDe(const Elemento& e) const {
    static const data::Valor vazio;
    if (e.indice >= ligacoes_.size()) return vazio;
    const Ligacao& l = ligacoes_[e.indice];
    if (l.campo < 0) return vazio;
    const auto* reg = registros_[l.pipeline];
    // Stays null until Posicionar or PosicionarMestre points this pipeline at a record.
    return reg ? (*reg)[l.campo] : vazio;
}

std::vector<size_t> Vinculos::RegistrosDe(const SubRelatorio& sub) const {
    const int p = IndicePipeline(sub.pipeline);
    if (p < 0) return {};
    const data::Pipeline* pl = pipelines_[p];
    // A detail pipeline with a master takes only the records matching the master's current record.
    // If the master is not positioned, there are no records. A pipeline without a master gets
    // Registros(nullptr).
    const data::Pipeline* m = pl->Mestre();
    const std::vector<data::Valor>* regMestre = nullptr;
    if (m) {
        for (size_t i = 0; i < pipelines_.size(); ++i)
            if (pipelines_[i] == m) regMestre = registros_[i];
        if (!regMestre) return {};
    }
    return pl->Registros(regMestre);
}

// An unknown pipeline name is ignored, and no position changes.
void Vinculos::Posicionar(const std::string& pipeline, size_t registro) {
    const int p = IndicePipeline(pipeline);
    if (p >= 0) registros_[p] = &pipelines_[p]->Dados().Registro(registro);
}

void Vinculos::PosicionarMestre(size_t registro) {
    // Clears every position first, so detail records from the previous master record cannot leak
    // into the new one.
    std::fill(registros_.begin(), registros_.end(), nullptr);
    if (mestre_ >= 0) registros_[mestre_] = &pipelines_[mestre_]->Dados().Registro(registro);
}

// ---- bands

struct Montador::Montagem {
    explicit Montagem(std::pmr::memory_resource* memoria) : itens(memoria) {}
    Itens itens;
    std::vector<Atomo> atomos;

    // Opens a piece at the end of the items; `Fechar` ends it there.
    Atomo Abrir(Mm y, Mm h) const {
        Atomo a;
        // Starts as the empty range [size, size). The items pushed before Fechar make up the
        // piece.
        a.de = a.ate = static_cast<uint32_t>(itens.size());
        a.y = y;
        a.h = h;
        return a;
    }
    void Fechar(Atomo& a) {
        a.ate = static_cast<uint32_t>(itens.size());
        atomos.push_back(a);
    }
    // A following piece reaches down to `fundo`, and its items with it.
    void Estender(size_t atomo, Mm fundo) {
        // For example, an item at y 2000 extended to a bottom of 9000 gets h 7000. A bottom above
        // an item's top clamps its height to 0.
        Atomo& a = atomos[atomo];
        a.fim = fundo;
        for (uint32_t k = a.de; k < a.ate; ++k)
            std::visit([&](auto& it) { it.caixa.h = std::max<Mm>(0, fundo - it.caixa.y); }, itens[k]);
    }
};

Montador::Montador(const Relatorio& rel, const Tipografia& tipografia, Vinculos& vinculos, const OpcoesMotor& opcoes,
                   int segundosDoDia, std::pmr::memory_resource* arena)
    : tipografia_(tipografia),
      vinculos_(vinculos),
      opcoes_(opcoes),
      segundos_(segundosDoDia),
      arena_(arena),
      figuras_(rel.Partes(), nullptr) {
    // Overrides are indexed by the element's `indice`. Indices out of range are ignored, and a
    // later entry for the same element replaces an earlier one.
    for (const auto& f : opcoes_.figuras)
        if (f.elemento < figuras_.size()) figuras_[f.elemento] = &f;
}

Unidade Montador::MontarBanda(const Banda& banda, Mm x0, bool subEmLinha) {
    Montagem m(arena_);
    m.itens.reserve(2 * banda.elementos.size() + 8);
    std::vector<size_t> seguem;
    // With dy 0 the items are band-relative in y but already offset by `x0` in x.
    const Mm fundo = Elementos(banda.elementos, x0, 0, subEmLinha, m, seguem);
    const bool estatica = !banda.dinamica;
    // A static band keeps its designed height. A dynamic band is as tall as its lowest counted
    // bottom, so it is 0 when nothing visible counts.
    const Mm altura = estatica ? banda.altura : fundo;
    // Pieces that stretch with their parent can only reach the band's bottom once the height is
    // known.
    for (size_t i : seguem) m.Estender(i, altura);
    return Unidade{std::move(m.itens), std::move(m.atomos), altura, estatica};
}

// Lays out elements at offset (dx, dy). Returns the lowest bottom of the
// printed elements that count for the parent's height; pieces that follow
// the parent's height go to `seguem`, to be stretched by the caller.
Mm Montador::Elementos(const std::vector<Elemento>& elementos, Mm dx, Mm dy, bool subEmLinha, Montagem& m,
                       std::vector<size_t>& seguem) {
    Mm fundo = 0;
    // Growth of regions that others shift relative to.
    std::unordered_map<std::string, Mm> crescimento;
    // The regions that others shift relative to are laid out first in scratch memory that is then
    // thrown away, just to measure how much they grow. Only visible regions are measured, and with
    // duplicate names the last one measured wins.
    for (const auto& e : elementos) {
        if (e.deslocarRelativoA.empty()) continue;
        for (const auto& alvo : elementos)
            if (alvo.tipo == TipoElemento::Regiao && texto::IgualSemCaixa(alvo.nome, e.deslocarRelativoA) &&
                Visivel(alvo)) {
                Montagem rascunho(arena_);
                const Mm alt = Regiao(alvo, dx, dy, subEmLinha, rascunho);
                // For example, a region designed 10000 tall that lays out 14000 tall moves the
                // elements shifting relative to it down by 4000.
                crescimento[e.deslocarRelativoA] = alt - alvo.g.h;
            }
    }
    for (const auto& e : elementos) {
        // An invisible element is skipped along with all its children and sub-report.
        if (!Visivel(e)) continue;
        Mm desl = dy;
        if (!e.deslocarRelativoA.empty()) {
            const auto it = crescimento.find(e.deslocarRelativoA);
            if (it != crescimento.end()) desl += it->second;
        }
        // Elements that return 0 (stretching shapes, empty sub-reports) do not raise the parent's
        // height.
        fundo = std::max(fundo, Elemento1(e, dx, desl, subEmLinha, m, seguem));
    }
    return fundo;
}

// A region: a white fill as tall as the region ends up, then its elements.
// Returns the region's height.
Mm Montador::Regiao(const Elemento& e, Mm dx, Mm dy, bool subEmLinha, Montagem& m) {
    const Mm topo = e.g.y + dy;
    // The fill's atom index is taken before Fechar pushes it, so it stays valid for Estender. The
    // fill goes in before the children, so they are drawn on top of it.
    const size_t iFill = m.atomos.size();
    Atomo fill = m.Abrir(topo, 0);
    fill.segue = true;
    m.itens.push_back(ItemRetangulo{Caixa{dx + e.g.x, topo, e.g.w, 0}, false, false, e.nome});
    m.Fechar(fill);
    std::vector<size_t> seguem;
    const Mm fundoFilhos = Elementos(e.filhos, dx, dy, subEmLinha, m, seguem);
    // For example, with top 5000, designed height 10000 and children reaching 18000, a stretching
    // region ends at 18000 (height 13000), and any other region ends at 15000.
    const Mm fundo = e.esticar ? std::max(topo + e.g.h, fundoFilhos) : topo + e.g.h;
    m.Estender(iFill, fundo);
    // `seguem` is local to the region, so its children that stretch with their parent follow the
    // region's bottom, not the band's.
    for (size_t i : seguem) m.Estender(i, fundo);
    return fundo - topo;
}

// One element; returns its bottom (0 when it does not count for the height).
Mm Montador::Elemento1(const Elemento& e, Mm dx, Mm dy, bool subEmLinha, Montagem& m, std::vector<size_t>& seguem) {
    const Mm x0 = dx + e.g.x;
    const Mm y0 = e.g.y + dy;
    switch (e.tipo) {
        case TipoElemento::Rotulo:
        case TipoElemento::TextoDados:
            return Texto(e, x0, y0, m);
        case TipoElemento::VariavelSistema: {
            // The time of day is fixed when the band is laid out. A page number or a page count
            // only reserves a piece here, with the element and its x kept so its page can write
            // it.
            if (e.variavel == TipoVariavel::Hora) return Texto(e, x0, y0, m);
            Atomo a = m.Abrir(y0, e.g.h);
            a.variavel = &e;  // written on its page
            a.varX = x0;
            // With autoSize the piece is one line of the font tall, whatever the designed height.
            a.h = e.autoSize ? tipografia_.Metricas().AlturaLinha(e.fonte) : e.g.h;
            m.Fechar(a);
            return y0 + a.h;
        }
        case TipoElemento::Memo:
            return Memo(e, x0, y0, m);
        case TipoElemento::Retangulo:
        case TipoElemento::Linha: {
            Atomo a = m.Abrir(y0, e.g.h);
            if (e.tipo == TipoElemento::Retangulo) {
                m.itens.push_back(ItemRetangulo{Caixa{x0, y0, e.g.w, e.g.h}, e.arredondado, true, e.nome});
            } else {
                const Caixa traco = e.linhaEsquerda ? Caixa{x0, y0, kTraco, e.g.h} : Caixa{x0, y0, e.g.w, kTraco};
                m.itens.push_back(ItemLinha{traco, e.pontilhada, e.nome});
            }
            if (e.stretchWithParent) {
                a.segue = true;
                // The index is recorded before Fechar pushes the atom, so it names this piece.
                // Returning 0 keeps the piece from pushing the parent's height, since it follows
                // that height instead.
                seguem.push_back(m.atomos.size());
                m.Fechar(a);
                return 0;
            }
            m.Fechar(a);
            return y0 + e.g.h;
        }
        case TipoElemento::Imagem:
            return Figura(e, x0, y0, m);
        case TipoElemento::CodigoBarras:
            return Barras(e, x0, y0, m);
        case TipoElemento::Regiao:
            return y0 + Regiao(e, dx, dy, subEmLinha, m);
        case TipoElemento::SubRelatorio:
            // Sub-reports are laid out here only when `subEmLinha` is set. Otherwise nothing is
            // emitted, and no height is added.
            if (!subEmLinha || !e.sub) return 0;
            return y0 + SubEmLinha(e, x0, y0, m);
    }
    return 0;
}

// A static or data text: all its lines are one piece.
Mm Montador::Texto(const Elemento& e, Mm x0, Mm y0, Montagem& m) {
    Atomo a = m.Abrir(y0, e.g.h);
    std::string s;
    // A static caption goes from UTF-8 to ANSI bytes. The time variable is formatted with an empty
    // page context, since it needs no page number.
    if (e.tipo == TipoElemento::Rotulo) s = texto::Utf8ParaAnsi(e.texto).Bytes();
    else if (e.tipo == TipoElemento::VariavelSistema) s = TextoVariavel(e, {}, segundos_, opcoes_.separadores);
    else s = FormatarValor(vinculos_.ValorDe(e), e.formato, opcoes_.separadores);
    const Mm fundo = tipografia_.Textos(e, s, x0, y0, m.itens);
    // The piece takes the height the lines actually took, which can differ from the designed
    // height.
    a.h = fundo - y0;
    m.Fechar(a);
    return fundo;
}

// A memo: each line is a piece of its own, so it can continue line by line.
Mm Montador::Memo(const Elemento& e, Mm x0, Mm y0, Montagem& m) {
    const std::string s = FormatarValor(vinculos_.ValorDe(e), e.formato, opcoes_.separadores);
    // Every item Textos adds from here on is one line. Each gets a piece one line tall, so a page
    // break can fall between any two lines.
    const size_t primeira = m.itens.size();
    const Mm fundo = tipografia_.Textos(e, s, x0, y0, m.itens);
    const Mm lh = tipografia_.Metricas().AlturaLinha(e.fonte);
    for (size_t k = primeira; k < m.itens.size(); ++k) {
        Atomo al;
        al.de = static_cast<uint32_t>(k);
        al.ate = al.de + 1;
        al.y = std::get<ItemTexto>(m.itens[k]).caixa.y;
        al.h = lh;
        m.atomos.push_back(al);
    }
    return fundo;
}

// A picture: the run's own for this element, else the designed one; a
// vector picture is shown in place of a raster one.
Mm Montador::Figura(const Elemento& e, Mm x0, Mm y0, Montagem& m) {
    Atomo a = m.Abrir(y0, e.g.h);
    // When the run supplies an override, its two pictures replace the designed ones, even if both
    // are empty, in which case no picture is shown.
    const FiguraDeElemento* f = figuras_[e.indice];
    const auto& imagem = f ? f->imagem : e.imagem;
    const auto& vetorial = f ? f->vetorial : e.vetorial;
    if (vetorial) m.itens.push_back(ItemImagem{Caixa{x0, y0, e.g.w, e.g.h}, nullptr, e.nome, vetorial});
    else if (imagem) m.itens.push_back(ItemImagem{Caixa{x0, y0, e.g.w, e.g.h}, imagem, e.nome});
    m.Fechar(a);
    return y0 + e.g.h;
}

Mm Montador::Barras(const Elemento& e, Mm x0, Mm y0, Montagem& m) {
    Atomo a = m.Abrir(y0, e.g.h);
    const std::string dados = data::ValorComoTexto(vinculos_.ValorDe(e));
    // Empty data still closes an empty piece and reports the designed bottom.
    if (!dados.empty()) {
        SimboloCode128 s = CodificarCode128(dados);
        ItemCodigoBarras b;
        const Mm w = s.modulos * kModulo;
        // With 1 mm being 1000 Mm (a module of 0.254 mm is 254), the height is 15% of the width,
        // rounded, but never under 6.35 mm. For example, 35 modules give a width of 8890, 15% is
        // 1334, so the height is 6350. 200 modules give 50800 and 7620.
        b.caixa = {x0, y0, w, std::max<Mm>(kAlturaMinimaBarras, static_cast<Mm>((w * 15 + 50) / 100))};
        b.dados = texto::AnsiParaUtf8(dados);
        b.barras = std::move(s.barras);
        b.modulos = s.modulos;
        b.modulo = kModulo;
        b.id = e.nome;
        a.h = b.caixa.h;
        m.itens.push_back(std::move(b));
    }
    m.Fechar(a);
    return y0 + e.g.h;
}

// A child sub-report laid out whole inside its band (the instalment list):
// title once, column heads over every column, records across the columns.
Mm Montador::SubEmLinha(const Elemento& e, Mm x0, Mm y0, Montagem& m) {
    const SubRelatorio& sub = *e.sub;
    const auto regs = vinculos_.RegistrosDe(sub);
    // No records leave the band's height untouched, and no title or footer is drawn.
    if (regs.empty()) return 0;  // no records: the sub-report prints nothing
    const std::vector<Mm> colunas = sub.colunas.empty() ? std::vector<Mm>{0} : sub.colunas;
    const size_t n = colunas.size();
    Mm y = y0;
    y += Embutir(sub.titulo, x0, y, m);
    Mm alturaCab = 0;
    // The column header is drawn once over each column, and the row advances by the tallest of
    // them.
    for (Mm c : colunas) alturaCab = std::max(alturaCab, Embutir(sub.cabecalhoColuna, x0 + c, y, m));
    y += alturaCab;
    // Records fill rows across the columns. For example, 5 records in 2 columns give rows {0,1},
    // {2,3} and {4}.
    for (size_t k = 0; k < regs.size(); k += n) {
        Mm alturaLinha = 0;
        for (size_t c = 0; c < n && k + c < regs.size(); ++c) {
            // Each detail reads the record positioned just before it. The last record stays
            // positioned for the footer and summary.
            vinculos_.Posicionar(sub.pipeline, regs[k + c]);
            alturaLinha = std::max(alturaLinha, Embutir(sub.detalhe, x0 + colunas[c], y, m));
        }
        y += alturaLinha;
    }
    // The column footer and summary are drawn once at the sub-report's left edge, not once per
    // column.
    y += Embutir(sub.rodapeColuna, x0, y, m);
    y += Embutir(sub.sumario, x0, y, m);
    return y - y0;
}

// Lays out a band inside another unit at (x0, y0); returns its height.
Mm Montador::Embutir(const Banda& banda, Mm x0, Mm y0, Montagem& m) {
    // An invisible band adds nothing and takes no height.
    if (!Visivel(banda)) return 0;
    Unidade u = MontarBanda(banda, x0, true);
    // `base` shifts the unit's atom ranges, which count from its own first item, into this unit's
    // item list.
    const auto base = static_cast<uint32_t>(m.itens.size());
    for (auto& i : u.itens) {
        DeslocarItem(i, y0);
        m.itens.push_back(std::move(i));
    }
    for (auto a : u.atomos) {
        a.y += y0;
        // `fim` is only set on stretching pieces, so only they have it moved.
        if (a.segue) a.fim += y0;
        a.de += base;
        a.ate += base;
        m.atomos.push_back(a);
    }
    return u.altura;
}

}  // namespace corvexa::report::motor
