#pragma once
// The engine's parts, one source file each: text layout (motor_textos.cpp),
// data bindings and band layout (motor_bandas.cpp), the paginator
// (motor_paginas.cpp) and the relayout loop (motor.cpp).
//
// A band instance (a "unit") is laid out once for its records and for what
// the page logic shows of it, and kept for the page trials and the passes:
// units are never changed once made, pages copy their items.
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/memoria.h"
#include "report/motor.h"

namespace corvexa::report::motor {

// Display-list items on their way to a page.
using Itens = std::pmr::vector<Item>;

// A drawn piece of a unit: the items [de, ate) of its unit. `y`/`h` give the
// extent the piece needs on a page (all lines of a fixed text move
// together, so they share one extent); the items keep their own drawing
// positions, relative to the unit's top.
struct Atomo {
    uint32_t de = 0, ate = 0;
    Mm y = 0, h = 0;
    // Pieces that follow their parent's height (rules that stretch with the
    // row, region fills) span [y, fim) and are cut to each page's part.
    bool segue = false;
    Mm fim = 0;
    // Page variables are written when the piece is placed on its page.
    const Elemento* variavel = nullptr;
    Mm varX = 0;
};

// One band instance ready to be placed on pages.
struct Unidade {
    Itens itens;
    std::vector<Atomo> atomos;
    Mm altura = 0;
    bool estatica = false;
};

void DeslocarItem(Item& item, Mm dy);
// Cuts a following piece (a rule or a fill) to the part [de, ate) of its unit.
void CortarItem(Item& item, Mm de, Mm ate);

// ---- text layout (motor_textos.cpp)

class Tipografia {
public:
    explicit Tipografia(const fontes::Metricas& metricas) : metricas_(metricas) {}
    const fontes::Metricas& Metricas() const { return metricas_; }

    // The lines of a text element: a memo breaks by characters, a word-wrap
    // text at spaces, any other keeps one line without its line breaks.
    std::vector<std::string> Quebrar(const Elemento& e, std::string_view s) const;
    // Lays out a text element's lines (8-bit text) with its box at (x0, y0);
    // returns the bottom the element reaches.
    Mm Textos(const Elemento& e, std::string_view s, Mm x0, Mm y0, Itens& itens) const;

private:
    const fontes::Metricas& metricas_;
};

// The text a system variable prints: page number or page count of `contexto`,
// or the time of day.
std::string TextoVariavel(const Elemento& v, const ContextoPagina& contexto, int segundosDoDia,
                          const Separadores& separadores);

// ---- data bindings and band layout (motor_bandas.cpp)

// The layout's bindings, resolved once, and the current record of each pipeline.
class Vinculos {
public:
    Vinculos(const Relatorio& rel, const std::vector<const data::Pipeline*>& pipelines);

    int Mestre() const { return mestre_; }
    int CampoQuebra() const { return campoQuebra_; }
    const data::Pipeline& Pipeline(int i) const { return *pipelines_[i]; }

    // The value an element's field has in the current record (empty when unbound).
    const data::Valor& ValorDe(const Elemento& e) const;
    // The records a sub-report shows under the current master record.
    std::vector<size_t> RegistrosDe(const SubRelatorio& sub) const;
    void Posicionar(const std::string& pipeline, size_t registro);
    // Makes `registro` the master's current record, and no other pipeline's.
    void PosicionarMestre(size_t registro);

private:
    struct Ligacao {
        int pipeline = -1;
        int campo = -1;
    };
    int IndicePipeline(std::string_view nome) const;
    void Ligar(const std::vector<Elemento>& elementos);

    const std::vector<const data::Pipeline*>& pipelines_;
    int mestre_ = -1;
    int campoQuebra_ = -1;
    std::vector<Ligacao> ligacoes_;  // by element index
    mutable std::map<std::string, int, std::less<>> indicesPipeline_;
    std::vector<const std::vector<data::Valor>*> registros_;
};

// Lays out band instances under the current records and one page's visibility.
class Montador {
public:
    Montador(const Relatorio& rel, const Tipografia& tipografia, Vinculos& vinculos, const OpcoesMotor& opcoes,
             int segundosDoDia, std::pmr::memory_resource* arena);

    void DefinirVisibilidade(const Visibilidade& v) { vis_ = &v; }
    bool Visivel(const Banda& b) const { return (*vis_)[b.indice]; }
    bool Visivel(const Elemento& e) const { return (*vis_)[e.indice]; }

    // A band at left edge x0; `subEmLinha`: child sub-reports are laid out
    // whole inside it (else they are the paginator's steps).
    Unidade MontarBanda(const Banda& banda, Mm x0, bool subEmLinha);

private:
    struct Montagem;
    Mm Elementos(const std::vector<Elemento>& elementos, Mm dx, Mm dy, bool subEmLinha, Montagem& m,
                 std::vector<size_t>& seguem);
    Mm Regiao(const Elemento& e, Mm dx, Mm dy, bool subEmLinha, Montagem& m);
    Mm Elemento1(const Elemento& e, Mm dx, Mm dy, bool subEmLinha, Montagem& m, std::vector<size_t>& seguem);
    Mm Texto(const Elemento& e, Mm x0, Mm y0, Montagem& m);
    Mm Memo(const Elemento& e, Mm x0, Mm y0, Montagem& m);
    Mm Figura(const Elemento& e, Mm x0, Mm y0, Montagem& m);
    Mm Barras(const Elemento& e, Mm x0, Mm y0, Montagem& m);
    Mm SubEmLinha(const Elemento& e, Mm x0, Mm y0, Montagem& m);
    Mm Embutir(const Banda& banda, Mm x0, Mm y0, Montagem& m);

    const Tipografia& tipografia_;
    Vinculos& vinculos_;
    const OpcoesMotor& opcoes_;
    const int segundos_;
    std::pmr::memory_resource* arena_;
    const Visibilidade* vis_ = nullptr;
    std::vector<const FiguraDeElemento*> figuras_;  // by element index
};

// ---- the paginator (motor_paginas.cpp)

enum class TipoPasso : uint8_t { DetalheMestre, Titulo, Linha, Sumario, RodapeGrupo };

// One step of a group's content: which band, over which records.
struct Passo {
    TipoPasso tipo;
    const Banda* banda;
    size_t registroMestre;                  // position in the master pipeline
    const Elemento* sub = nullptr;          // the sub-report of titles, rows and summaries
    const std::vector<size_t>* detalhes = nullptr;
    size_t detalhe = 0;                     // position in `detalhes` (rows), last one for summaries
};

struct Grupo {
    std::vector<size_t> registros;  // master record positions
    std::vector<Passo> passos;
    std::vector<std::vector<size_t>> detalhesPorSub;  // owned lists the steps point into
};

// The progress through a group's steps; copied to retry a page.
struct Cursor {
    size_t passo = 0;
    std::shared_ptr<const Unidade> atual;  // a unit begun on an earlier page
    std::vector<uint8_t> colocado;         // its atoms already placed
};

// The counting pass needs the heights only; output passes write the pages.
enum class Passagem : uint8_t { Contagem, Saida };

// A page-count text written on a page, to set right should its group's
// count change after the last pass.
struct Contagem {
    size_t pagina, item;
    const Elemento* elemento;
    Mm x0;
};

// The distinct visibilities of a run, numbered, and for each band the
// signature of its part of them: band instances are kept per signature.
class Visibilidades {
public:
    uint32_t Numero(Visibilidade v);
    const Visibilidade& operator[](uint32_t n) const { return distintas_[n]; }
    // Equal for visibilities that agree on everything inside the band.
    uint32_t Assinatura(const Banda& banda, uint32_t numero);

private:
    std::vector<Visibilidade> distintas_;
    std::unordered_map<const Banda*, std::vector<uint32_t>> assinaturas_;
};

class Paginador {
public:
    Paginador(const Relatorio& rel, const Tipografia& tipografia, Vinculos& vinculos, const OpcoesMotor& opcoes,
              int segundosDoDia);

    void MontarPrograma(Grupo& g);
    // Lays out one page of group `g` from the cursor, as page `numero` of
    // `total`; returns true when the group's content ended on it.
    bool MontarPagina(Grupo& g, Cursor& c, int grupo, int numero, int total, Pagina& p);

    void ComecarPassagem(Passagem passagem, size_t pagina);
    // The page-count texts written since `marca`, and dropping them.
    size_t MarcaContagens() const { return contagens_.size(); }
    void VoltarContagens(size_t marca) { contagens_.resize(marca); }
    const std::vector<Contagem>& Contagens() const { return contagens_; }
    void ProximaPagina(size_t pagina) { paginaAtual_ = pagina; }
    void FimDaPagina(const Pagina& p) { maiorPagina_ = std::max(maiorPagina_, p.itens.size()); }

    const Tipografia& Tipos() const { return tipografia_; }
    int Segundos() const { return segundos_; }

private:
    // How much of a unit went onto the page.
    enum class Encaixe : uint8_t { Inteira, Parcial, NaoCabe };
    // What the cursor's next step does on this page.
    enum class Inicio : uint8_t { Comecou, Pulado, PaginaCheia, FimDoGrupo };
    // The body of the page being laid out.
    struct Corpo {
        Mm y, fundo;
        bool ultima;
        bool vazio = true;
        std::unordered_map<const Banda*, int> linhas{};  // rows of each detail band on the page
        std::vector<size_t> mestres{};                  // master records with content on the page
    };

    // The pieces of a unit that go onto this page.
    struct Escolha {
        bool todos;     // every piece left is in
        bool algum;     // some piece is in
        Mm fimConteudo; // the bottom of the pieces in
    };

    void ComecarPagina(const ContextoPagina& contexto);
    Inicio ComecarPasso(Grupo& g, Cursor& c, Corpo& corpo);
    Encaixe Colocar(Grupo& g, Cursor& c, bool nova, Corpo& corpo, Pagina& p);
    static Mm InicioDaParte(const Unidade& u, const Cursor& c);
    Escolha Escolher(const Unidade& u, const Cursor& c, Mm inicio, Mm disponivel);
    void ForcarTopo(const Unidade& u, const Cursor& c, Mm inicio, Escolha& e);
    void Emitir(const Unidade& u, Cursor& c, Mm inicio, Mm fimParte, Mm dy, Pagina& p);
    void ColocarInteira(const Unidade& u, Mm y, Pagina& p);
    void EmitirVariavel(const Atomo& a, Mm dy, Pagina& p);
    bool VisivelNaUltimaPagina(const Banda& banda);
    Mm AlturaSub(const Grupo& g, size_t i);
    std::shared_ptr<const Unidade> BandaDaPagina(const Banda& banda, size_t mestre);
    std::shared_ptr<const Unidade> MontarPasso(const Passo& p);
    template <typename Montar>
    std::shared_ptr<const Unidade> EmCache(const Banda& banda, size_t mestre, size_t detalhe, const Montar& montar);

    const Relatorio& rel_;
    const Tipografia& tipografia_;
    Vinculos& vinculos_;
    const OpcoesMotor& opcoes_;
    const int segundos_;

    Passagem passagem_ = Passagem::Contagem;
    ContextoPagina contexto_;
    Visibilidades visibilidades_;
    uint32_t visAtual_ = 0;
    std::vector<Contagem> contagens_;
    size_t paginaAtual_ = 0;
    size_t maiorPagina_ = 0;

    struct ChaveUnidade {
        size_t mestre, detalhe;
        uint32_t assinatura;
        bool operator==(const ChaveUnidade&) const = default;
    };
    struct HashChave {
        size_t operator()(const ChaveUnidade& c) const;
    };
    // The units of this run live in one arena, made of blocks that later
    // runs reuse; it goes after the units in it.
    std::pmr::monotonic_buffer_resource arena_{size_t{256} << 10, memoria::Documentos()};
    Montador montador_;
    std::unordered_map<const Banda*, std::unordered_map<ChaveUnidade, std::shared_ptr<const Unidade>, HashChave>>
        cache_;
    std::vector<uint8_t> agora_;  // scratch: the pieces of a unit placed on this page
};

}  // namespace corvexa::report::motor
