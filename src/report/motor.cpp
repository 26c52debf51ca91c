// The relayout loop: groups of the master pipeline, a counting pass, then
// output passes until every group's page count holds.
#include "report/motor.h"

#include <ctime>
#include <stdexcept>

#include "base/falha.h"
#include "base/limites.h"
#include "report/motor_interno.h"

namespace corvexa::report {
namespace {

using namespace motor;

// Output passes after the counting pass, at most: page logic that depends on
// the count may never settle.
constexpr int kPassadasDeSaida = 4;

int SegundosDoDia(int pedidos) {
    if (pedidos >= 0) return pedidos;
    const std::time_t agora = std::time(nullptr);
    std::tm t{};
    localtime_r(&agora, &t);
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// The groups of the master pipeline: a new one wherever the break field
// changes, or at every record when the layout asks so.
std::vector<Grupo> Agrupar(const Relatorio& rel, const Vinculos& vinculos) {
    std::vector<Grupo> grupos;
    if (vinculos.Mestre() < 0) return grupos;
    const data::Pipeline& pm = vinculos.Pipeline(vinculos.Mestre());
    const int quebra = vinculos.CampoQuebra();
    const auto regs = pm.Registros(nullptr);
    std::string anterior;
    for (size_t r : regs) {
        const std::string chave = quebra >= 0 ? data::ValorComoTexto(pm.Dados().Registro(r)[quebra]) : std::string();
        if (grupos.empty() || rel.grupoPorRegistro || (quebra >= 0 && chave != anterior)) grupos.emplace_back();
        grupos.back().registros.push_back(r);
        anterior = chave;
    }
    return grupos;
}

class Motor {
public:
    Motor(const Relatorio& rel, const std::vector<const data::Pipeline*>& pipelines, const fontes::Metricas& metricas,
          const OpcoesMotor& opcoes)
        : rel_(rel),
          tipografia_(metricas),
          vinculos_(rel, pipelines),
          paginador_(rel, tipografia_, vinculos_, opcoes, SegundosDoDia(opcoes.segundosDoDia)) {}

    Documento Gerar();

private:
    // Lays out every group. The counting pass tries each page first as its
    // group's last page, else lays it out as a continuation page; an output
    // pass lays pages out as pages of the counts in `totais`. `contados`
    // gets the page count each group took.
    std::vector<Pagina> Passada(Passagem passagem, std::vector<Grupo>& grupos, const std::vector<int>& totais,
                                std::vector<int>& contados);
    // Writes the true counts on pages whose pass assumed others.
    void CorrigirContagens(std::vector<Pagina>& paginas, const std::vector<int>& contados);

    const Relatorio& rel_;
    Tipografia tipografia_;
    Vinculos vinculos_;
    Paginador paginador_;
};

std::vector<Pagina> Motor::Passada(Passagem passagem, std::vector<Grupo>& grupos, const std::vector<int>& totais,
                                   std::vector<int>& contados) {
    std::vector<Pagina> paginas;
    paginador_.ComecarPassagem(passagem, 0);
    contados.assign(grupos.size(), 0);
    for (size_t gi = 0; gi < grupos.size(); ++gi) {
        const int grupo = static_cast<int>(gi) + 1;
        Cursor c;
        int numero = 1;
        while (true) {
            // A runaway layout, or a hostile text, fails instead of eating the machine.
            if (paginas.size() >= limites::kPaginasPorDocumento) throw Falha(limites::kMensagemPaginas);
            Pagina p;
            paginador_.ProximaPagina(paginas.size());
            bool terminou;
            if (passagem == Passagem::Contagem) {
                const size_t marca = paginador_.MarcaContagens();
                Cursor tentativa = c;
                terminou = paginador_.MontarPagina(grupos[gi], tentativa, grupo, numero, numero, p);
                if (terminou) {
                    c = std::move(tentativa);
                } else {
                    paginador_.VoltarContagens(marca);
                    terminou = paginador_.MontarPagina(grupos[gi], c, grupo, numero, numero + 1, p);
                }
            } else {
                terminou = paginador_.MontarPagina(grupos[gi], c, grupo, numero, totais[gi], p);
            }
            paginador_.FimDaPagina(p);
            paginas.push_back(std::move(p));
            if (terminou) break;
            ++numero;
        }
        contados[gi] = numero;
    }
    return paginas;
}

void Motor::CorrigirContagens(std::vector<Pagina>& paginas, const std::vector<int>& contados) {
    for (auto& pg : paginas) pg.total = contados[pg.grupo - 1];
    for (const Contagem& ct : paginador_.Contagens()) {
        Pagina& pg = paginas[ct.pagina];
        auto& t = std::get<ItemTexto>(pg.itens[ct.item]);
        Itens novo(memoria::Documentos());
        const ContextoPagina contexto{pg.numero, pg.total, 0};
        tipografia_.Textos(*ct.elemento, TextoVariavel(*ct.elemento, contexto, paginador_.Segundos(), {}), ct.x0,
                           t.recorte ? t.recorte->y : t.caixa.y, novo);
        if (!novo.empty()) t = std::get<ItemTexto>(novo.front());
    }
}

Documento Motor::Gerar() {
    Documento doc;
    doc.layout = rel_.nome;
    doc.nomeTrabalho = rel_.nomeTrabalho;

    std::vector<Grupo> grupos = Agrupar(rel_, vinculos_);
    if (grupos.empty()) {
        doc.paginas.push_back(Pagina{rel_.larguraPapel, rel_.alturaPapel, 1, 1, 1, {}});
        return doc;
    }
    for (auto& g : grupos) paginador_.MontarPrograma(g);

    std::vector<int> totais, contados;
    Passada(Passagem::Contagem, grupos, {}, totais);
    std::vector<Pagina> paginas;
    for (int passada = 1;; ++passada) {
        paginas = Passada(Passagem::Saida, grupos, totais, contados);
        if (contados == totais || passada == kPassadasDeSaida) break;
        totais = contados;
    }
    // Counts that never settled: the pages of the last pass, with the counts
    // they truly have.
    if (contados != totais) CorrigirContagens(paginas, contados);
    doc.paginas = std::move(paginas);
    return doc;
}

}  // namespace

Documento Gerar(const Relatorio& relatorio, const std::vector<const data::Pipeline*>& pipelines,
                const fontes::Metricas& metricas, const OpcoesMotor& opcoes) {
    if (!relatorio.Numerado()) throw std::logic_error("report layout used before Numerar()");
    Motor m(relatorio, pipelines, metricas, opcoes);
    return m.Gerar();
}

}  // namespace corvexa::report
