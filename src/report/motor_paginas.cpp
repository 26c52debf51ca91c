// The paginator: one page of a group at a time, from a cursor over the
// group's steps. Each page asks the page logic what shows on it; band
// instances are laid out once per records and visible parts, and placed
// whole, in part (a memo line by line, a row piece by piece) or not at all.
#include <algorithm>
#include <limits>

#include "report/motor_interno.h"

namespace corvexa::report::motor {

// ---- visibilities

uint32_t Visibilidades::Numero(Visibilidade v) {
    for (size_t i = 0; i < distintas_.size(); ++i)
        if (distintas_[i] == v) return static_cast<uint32_t>(i);
    distintas_.push_back(std::move(v));
    return static_cast<uint32_t>(distintas_.size() - 1);
}

uint32_t Visibilidades::Assinatura(const Banda& banda, uint32_t numero) {
    std::vector<uint32_t>& s = assinaturas_[&banda];
    // Worked out once per visibility: the first one that agrees on the band.
    while (s.size() <= numero) {
        const auto n = static_cast<uint32_t>(s.size());
        uint32_t assinatura = n;
        for (uint32_t anterior = 0; anterior < n; ++anterior)
            if (distintas_[anterior].IgualEm(distintas_[n], banda.indice + 1, banda.fimIndices)) {
                assinatura = s[anterior];
                break;
            }
        s.push_back(assinatura);
    }
    return s[numero];
}

// ---- the paginator

size_t Paginador::HashChave::operator()(const ChaveUnidade& c) const {
    uint64_t h = c.mestre * 0x9E3779B97F4A7C15ULL;
    h ^= (c.detalhe + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ULL;
    h ^= c.assinatura + (h >> 29);
    return static_cast<size_t>(h);
}

Paginador::Paginador(const Relatorio& rel, const Tipografia& tipografia, Vinculos& vinculos, const OpcoesMotor& opcoes,
                     int segundosDoDia)
    : rel_(rel),
      tipografia_(tipografia),
      vinculos_(vinculos),
      opcoes_(opcoes),
      segundos_(segundosDoDia),
      montador_(rel, tipografia, vinculos, opcoes, segundosDoDia, &arena_) {}

void Paginador::MontarPrograma(Grupo& g) {
    // Reserve the lists first: steps keep pointers into them.
    size_t subs = 0;
    for (const auto& e : rel_.detalhe.elementos)
        if (e.tipo == TipoElemento::SubRelatorio && e.sub) ++subs;
    g.detalhesPorSub.reserve(g.registros.size() * subs);
    for (size_t r : g.registros) {
        g.passos.push_back({TipoPasso::DetalheMestre, &rel_.detalhe, r});
        vinculos_.PosicionarMestre(r);
        for (const auto& e : rel_.detalhe.elementos) {
            if (e.tipo != TipoElemento::SubRelatorio || !e.sub) continue;
            g.detalhesPorSub.push_back(vinculos_.RegistrosDe(*e.sub));
            const auto* lista = &g.detalhesPorSub.back();
            g.passos.push_back({TipoPasso::Titulo, &e.sub->titulo, r, &e, lista, 0});
            for (size_t k = 0; k < lista->size(); ++k)
                g.passos.push_back({TipoPasso::Linha, &e.sub->detalhe, r, &e, lista, k});
            g.passos.push_back(
                {TipoPasso::Sumario, &e.sub->sumario, r, &e, lista, lista->empty() ? 0 : lista->size() - 1});
        }
    }
    g.passos.push_back({TipoPasso::RodapeGrupo, &rel_.rodapeGrupo, g.registros.back()});
}

void Paginador::ComecarPassagem(Passagem passagem, size_t pagina) {
    passagem_ = passagem;
    paginaAtual_ = pagina;
    contagens_.clear();
}

void Paginador::ComecarPagina(const ContextoPagina& contexto) {
    contexto_ = contexto;
    visAtual_ = visibilidades_.Numero(rel_.VisibilidadeDaPagina(contexto_));
    montador_.DefinirVisibilidade(visibilidades_[visAtual_]);
}

// Band instances are laid out once and reused by the page trials and the
// passes, as long as their records and visible parts are the same.
template <typename Montar>
std::shared_ptr<const Unidade> Paginador::EmCache(const Banda& banda, size_t mestre, size_t detalhe,
                                                  const Montar& montar) {
    auto& unidades = cache_[&banda];
    const ChaveUnidade chave{mestre, detalhe, visibilidades_.Assinatura(banda, visAtual_)};
    const auto it = unidades.find(chave);
    if (it != unidades.end()) return it->second;
    auto u = std::make_shared<const Unidade>(montar());
    unidades.emplace(chave, u);
    return u;
}

std::shared_ptr<const Unidade> Paginador::BandaDaPagina(const Banda& banda, size_t mestre) {
    return EmCache(banda, mestre, SIZE_MAX, [&] {
        vinculos_.PosicionarMestre(mestre);
        return montador_.MontarBanda(banda, rel_.margemEsquerda, true);
    });
}

std::shared_ptr<const Unidade> Paginador::MontarPasso(const Passo& p) {
    const bool doMestre = p.tipo == TipoPasso::DetalheMestre || p.tipo == TipoPasso::RodapeGrupo;
    const size_t detalhe = doMestre || p.detalhes->empty() ? SIZE_MAX : (*p.detalhes)[p.detalhe];
    return EmCache(*p.banda, p.registroMestre, detalhe, [&] {
        vinculos_.PosicionarMestre(p.registroMestre);
        if (doMestre) return montador_.MontarBanda(*p.banda, rel_.margemEsquerda, false);
        if (detalhe != SIZE_MAX) vinculos_.Posicionar(p.sub->sub->pipeline, detalhe);
        return montador_.MontarBanda(*p.banda, rel_.margemEsquerda + p.sub->g.x, true);
    });
}

// Height of a keep-together sub-report from step i on.
Mm Paginador::AlturaSub(const Grupo& g, size_t i) {
    Mm total = 0;
    const Elemento* sub = g.passos[i].sub;
    const size_t mestre = g.passos[i].registroMestre;
    for (; i < g.passos.size() && g.passos[i].sub == sub && g.passos[i].registroMestre == mestre; ++i) {
        if (!montador_.Visivel(*g.passos[i].banda)) continue;
        total += MontarPasso(g.passos[i])->altura;
        if (g.passos[i].tipo == TipoPasso::Sumario) break;
    }
    return total;
}

// Whether the page logic shows the band on this page were it the group's last.
bool Paginador::VisivelNaUltimaPagina(const Banda& banda) {
    ContextoPagina ultima = contexto_;
    ultima.total = ultima.numero;
    return visibilidades_[visibilidades_.Numero(rel_.VisibilidadeDaPagina(ultima))][banda.indice];
}

void Paginador::EmitirVariavel(const Atomo& a, Mm dy, Pagina& p) {
    const Elemento& e = *a.variavel;
    const size_t primeiro = p.itens.size();
    tipografia_.Textos(e, TextoVariavel(e, contexto_, segundos_, opcoes_.separadores), a.varX, a.y + dy, p.itens);
    if (e.variavel == TipoVariavel::TotalPaginas)
        for (size_t k = primeiro; k < p.itens.size(); ++k) contagens_.push_back({paginaAtual_, k, &e, a.varX});
}

// Places a whole unit with its top at y.
void Paginador::ColocarInteira(const Unidade& u, Mm y, Pagina& p) {
    if (passagem_ == Passagem::Contagem) return;  // the heights are all it needs
    for (const auto& a : u.atomos) {
        if (a.variavel) {
            EmitirVariavel(a, y, p);
            continue;
        }
        for (uint32_t k = a.de; k < a.ate; ++k) {
            Item item = u.itens[k];
            DeslocarItem(item, y);
            p.itens.push_back(std::move(item));
        }
    }
}

bool Paginador::MontarPagina(Grupo& g, Cursor& c, int grupo, int numero, int total, Pagina& p) {
    ComecarPagina({numero, total, opcoes_.sinais});
    p.largura = rel_.larguraPapel;
    p.altura = rel_.alturaPapel;
    p.grupo = grupo;
    p.numero = numero;
    p.total = total;
    p.itens.clear();
    // Pages of a document hold about as many items as the largest so far:
    // room for them at once, instead of growing (and moving) item by item.
    if (passagem_ == Passagem::Saida) p.itens.reserve(maiorPagina_);

    const size_t regAtual = g.passos[std::min(c.passo, g.passos.size() - 1)].registroMestre;
    Mm y = rel_.margemSuperior;
    for (const Banda* b : {&rel_.cabecalhoPagina, &rel_.cabecalhoGrupo}) {
        if (!montador_.Visivel(*b)) continue;
        const auto u = BandaDaPagina(*b, regAtual);
        ColocarInteira(*u, y, p);
        y += u->altura;
    }
    const bool comRodape = montador_.Visivel(rel_.rodapePagina);
    Corpo corpo{y, rel_.alturaPapel - rel_.margemInferior - (comRodape ? rel_.rodapePagina.altura : 0),
                numero >= total};

    bool terminou = false;
    while (true) {
        bool nova = false;
        if (!c.atual) {
            const Inicio inicio = ComecarPasso(g, c, corpo);
            if (inicio == Inicio::Pulado) continue;
            if (inicio == Inicio::PaginaCheia) break;
            if (inicio == Inicio::FimDoGrupo) {
                terminou = true;
                break;
            }
            nova = true;
        }
        const Encaixe encaixe = Colocar(g, c, nova, corpo, p);
        if (encaixe != Encaixe::Inteira) break;
        c.atual.reset();
        ++c.passo;
    }
    if (comRodape) {
        const auto u = BandaDaPagina(rel_.rodapePagina, regAtual);
        ColocarInteira(*u, rel_.alturaPapel - rel_.margemInferior - u->altura, p);
    }
    return terminou;
}

// Takes the cursor's next step onto this page, when it begins here.
Paginador::Inicio Paginador::ComecarPasso(Grupo& g, Cursor& c, Corpo& corpo) {
    if (c.passo >= g.passos.size()) return Inicio::FimDoGrupo;
    const Passo& passo = g.passos[c.passo];
    if (!montador_.Visivel(*passo.banda)) {
        // A band hidden on this page is skipped, unless the page logic shows
        // it on the group's last page (a closing band): then it waits for a
        // later page, so that no content is lost, and begins anyway on an
        // empty body.
        if (corpo.ultima || !VisivelNaUltimaPagina(*passo.banda)) {
            ++c.passo;
            return Inicio::Pulado;
        }
        if (!corpo.vazio) return Inicio::PaginaCheia;
    }
    const Mm resta = corpo.fundo - corpo.y;
    if (passo.tipo == TipoPasso::Linha && passo.banda->printCount > 0 &&
        corpo.linhas[passo.banda] >= passo.banda->printCount)
        return Inicio::PaginaCheia;
    if (!corpo.vazio && resta <= 0) return Inicio::PaginaCheia;
    // A keep-together sub-report after another record's content starts on a
    // new page when it does not fit whole.
    if (passo.tipo == TipoPasso::Titulo && passo.sub->sub->keepTogether && !corpo.vazio &&
        std::any_of(corpo.mestres.begin(), corpo.mestres.end(),
                    [&](size_t r) { return r != passo.registroMestre; }) &&
        AlturaSub(g, c.passo) > resta)
        return Inicio::PaginaCheia;
    auto u = MontarPasso(passo);
    if (u->estatica && u->altura > resta && !corpo.vazio) return Inicio::PaginaCheia;
    if (passo.tipo == TipoPasso::Linha) ++corpo.linhas[passo.banda];
    if (std::find(corpo.mestres.begin(), corpo.mestres.end(), passo.registroMestre) == corpo.mestres.end())
        corpo.mestres.push_back(passo.registroMestre);
    c.colocado.assign(u->atomos.size(), 0);
    c.atual = std::move(u);
    return Inicio::Comecou;
}

// Where this page's part of a unit begun on an earlier page starts, in the
// unit's coordinates: its highest piece not yet placed.
Mm Paginador::InicioDaParte(const Unidade& u, const Cursor& c) {
    Mm inicio = std::numeric_limits<Mm>::max();
    for (size_t i = 0; i < u.atomos.size(); ++i)
        if (!c.colocado[i] && !u.atomos[i].segue) inicio = std::min(inicio, u.atomos[i].y);
    return inicio == std::numeric_limits<Mm>::max() ? 0 : inicio;
}

// Marks in `agora_` the pieces not yet placed that fit in `disponivel` from
// `inicio` (all of a static unit's).
Paginador::Escolha Paginador::Escolher(const Unidade& u, const Cursor& c, Mm inicio, Mm disponivel) {
    agora_.assign(u.atomos.size(), 0);
    Escolha e{true, false, inicio};
    for (size_t i = 0; i < u.atomos.size(); ++i) {
        const Atomo& a = u.atomos[i];
        if (a.segue || c.colocado[i]) continue;
        if (u.estatica || a.y + a.h - inicio <= disponivel) {
            agora_[i] = 1;
            e.algum = true;
            e.fimConteudo = std::max(e.fimConteudo, a.y + a.h);
        } else {
            e.todos = false;
        }
    }
    return e;
}

// Nothing fits even on an empty body: the topmost pieces go anyway, so that
// every page makes progress.
void Paginador::ForcarTopo(const Unidade& u, const Cursor& c, Mm inicio, Escolha& e) {
    for (size_t i = 0; i < u.atomos.size(); ++i)
        if (!u.atomos[i].segue && !c.colocado[i] && u.atomos[i].y == inicio) {
            agora_[i] = 1;
            e.fimConteudo = std::max(e.fimConteudo, u.atomos[i].y + u.atomos[i].h);
        }
    e.todos = true;
    for (size_t i = 0; i < u.atomos.size(); ++i) e.todos = e.todos && (u.atomos[i].segue || c.colocado[i] || agora_[i]);
    e.algum = true;
}

// Writes the chosen pieces of the unit's part [inicio, fimParte) at `dy`,
// and cuts the following pieces to it.
void Paginador::Emitir(const Unidade& u, Cursor& c, Mm inicio, Mm fimParte, Mm dy, Pagina& p) {
    const bool saida = passagem_ == Passagem::Saida;
    for (size_t i = 0; i < u.atomos.size(); ++i) {
        const Atomo& a = u.atomos[i];
        if (a.segue) {
            if (!saida || a.fim <= inicio || a.y >= fimParte) continue;
            for (uint32_t k = a.de; k < a.ate; ++k) {
                Item item = u.itens[k];
                CortarItem(item, std::max(a.y, inicio), std::min(a.fim, fimParte));
                DeslocarItem(item, dy);
                p.itens.push_back(std::move(item));
            }
            continue;
        }
        if (!agora_[i]) continue;
        c.colocado[i] = 1;
        if (!saida) continue;
        if (a.variavel) {
            EmitirVariavel(a, dy, p);
            continue;
        }
        for (uint32_t k = a.de; k < a.ate; ++k) {
            Item item = u.itens[k];
            DeslocarItem(item, dy);
            p.itens.push_back(std::move(item));
        }
    }
}

// Places what fits of the cursor's unit (the rest of it, when begun on an
// earlier page) at the body's current height.
Paginador::Encaixe Paginador::Colocar(Grupo& g, Cursor& c, bool nova, Corpo& corpo, Pagina& p) {
    const Unidade& u = *c.atual;
    const Mm inicio = nova ? 0 : InicioDaParte(u, c);
    Escolha e = Escolher(u, c, inicio, corpo.fundo - corpo.y);
    if (!e.algum && !e.todos) {
        if (nova && !corpo.vazio) {
            // Not begun after all: the unit starts on the next page.
            if (g.passos[c.passo].tipo == TipoPasso::Linha) --corpo.linhas[g.passos[c.passo].banda];
            c.atual.reset();
            return Encaixe::NaoCabe;
        }
        if (corpo.vazio) ForcarTopo(u, c, inicio, e);
    }
    const Mm fimParte = e.todos ? u.altura : e.fimConteudo;
    Emitir(u, c, inicio, fimParte, corpo.y - inicio, p);
    corpo.y += fimParte - inicio;
    if (e.algum || u.altura > 0) corpo.vazio = false;
    return e.todos ? Encaixe::Inteira : Encaixe::Parcial;
}

}  // namespace corvexa::report::motor
