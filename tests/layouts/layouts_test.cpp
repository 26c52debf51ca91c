// The two DANFE layouts as report models: geometry, the differences between
// the twins, structure and bindings, and the page and band handlers.
#include "layouts/danfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/tabelas_danfe.h"
#include "report/motor.h"

using namespace corvexa;
using namespace corvexa::report;
using corvexa::layouts::CriarLayouts;
using corvexa::layouts::FlagsDanfe;

namespace {

// Throws std::runtime_error naming both the layout and the element when the lookup finds nothing,
// so a missing element ends the test with that message instead of a null dereference.
Elemento& Achar(Relatorio& r, const std::string& nome) {
    Elemento* e = r.BuscarElemento(nome);
    if (!e) throw std::runtime_error(r.nome + " has no element " + nome);
    return *e;
}

// Every element of a band in drawing order, regions' elements after their region.
void Achatar(const std::vector<Elemento>& es, std::vector<const Elemento*>& saida) {
    // Depth first: each element is pushed before its children, so a region comes right before its
    // own elements; the pointers stay valid only while the vectors they point into are not
    // changed.
    for (const auto& e : es) {
        saida.push_back(&e);
        Achatar(e.filhos, saida);
    }
}

// Every band of a layout with the pipeline its bound elements must name.
std::vector<std::pair<const Banda*, std::string>> Bandas(const Relatorio& r) {
    // The five main bands, and only the group header expects PipelineNFE; an empty name means any
    // bound element there fails, since no table is registered under it.
    std::vector<std::pair<const Banda*, std::string>> b = {
        {&r.cabecalhoPagina, ""}, {&r.cabecalhoGrupo, "PipelineNFE"}, {&r.detalhe, ""},
        {&r.rodapeGrupo, ""},     {&r.rodapePagina, ""}};
    // The loop is indexed because push_back below grows b while it is walked; the appended
    // subreport bands are scanned in turn, so a subreport inside a subreport is found too.
    for (size_t i = 0; i < b.size(); ++i) {
        std::vector<const Elemento*> es;
        Achatar(b[i].first->elementos, es);
        for (const Elemento* e : es) {
            if (!e->sub) continue;
            const SubRelatorio& s = *e->sub;
            // A subreport's title, column header, detail and column footer bind to the subreport's
            // own pipeline.
            for (const Banda* sb : {&s.titulo, &s.cabecalhoColuna, &s.detalhe, &s.rodapeColuna})
                b.push_back({sb, s.pipeline});
            b.push_back({&s.sumario, "PipelineNFE"});  // the closing blocks read the NF-e record
        }
    }
    return b;
}

// Each test gets a fresh pair from CriarLayouts, so changes to flags or elements do not carry
// over; R is RelDanfe, on 210000-wide paper, and P is RelDanfePais, on 297000-wide paper.
struct Layouts : ::testing::Test {
    FlagsDanfe flags;
    std::unique_ptr<layouts::LayoutsDanfe> l = CriarLayouts();
    Relatorio& R() { return l->RelDanfe; }
    Relatorio& P() { return l->RelDanfePais; }
};

TEST_F(Layouts, GeometriaDeUmaAmostraDeCadaBloco) {
    // Each case gives an element's box in RelDanfe and in RelDanfePais; a nullopt landscape box
    // means the element must not exist there at all.
    struct Caso {
        const char* nome;
        Caixa retrato;
        std::optional<Caixa> paisagem;
    };
    const Caso casos[] = {
        {"65", {265, 0, 144727, 7408}, Caixa{1058, 0, 230982, 7408}},                   // receipt stub
        {"85", {175155, 10054, 1905, 3351}, Caixa{262155, 10054, 1764, 3387}},          // its series
        {"82", {1323, 18785, 25400, 22754}, Caixa{1588, 18785, 25400, 22754}},          // emitter image
        {"83", {30692, 16933, 39423, 8202}, Caixa{30956, 16669, 71967, 8202}},          // emitter name
        {"42", {102659, 35454, 2646, 2822}, Caixa{136790, 35454, 2646, 2822}},          // page number
        {"73", {112184, 20373, 58632, 9525}, Caixa{151607, 20373, 123825, 9525}},       // barcode
        {"SystemVariable5", {187325, 37042, 10054, 5292}, Caixa{274325, 37042, 10054, 5292}},
        {"47", {1852, 47361, 185473, 3175}, Caixa{27517, 44715, 246857, 3175}},         // nature of operation
        {"11", {102129, 52123, 68792, 2117}, Caixa{113242, 48948, 68792, 2117}},        // access key caption
        {"93", {163777, 82550, 10583, 3175}, Caixa{250777, 72496, 10583, 3175}},        // print time
        {"RegFatura1", {0, 89694, 197300, 5027}, Caixa{0, 79375, 284300, 5027}},
        {"SubReport2", {0, 89959, 197300, 3704}, Caixa{0, 79640, 284300, 3704}},
        {"FaturaColuna1", {265, 529, 7408, 2469}, Caixa{265, 0, 7408, 2469}},           // "N. Dup."
        {"Region6", {0, 98425, 197300, 59002}, Caixa{0, 87048, 284300, 48419}},
        {"212", {0, 99220, 189708, 795}, Caixa{0, 87842, 276755, 794}},                 // rule closing the frame
        {"213", {11377, 106627, 15875, 3175}, Caixa{11377, 93927, 21431, 3175}},        // first mask
        {"169", {103188, 125677, 3440, 3175}, Caixa{177007, 110067, 3440, 3175}},       // freight mode
        {"179", {164042, 141288, 24606, 3175}, Caixa{234421, 123031, 39688, 3175}},     // net weight
        {"211", {1323, 153988, 5503, 1940}, std::nullopt},                               // "PROD."
        {"SubReport1", {0, 0, 197300, 3440}, Caixa{0, 0, 284300, 3440}},
        {"Item19", {182298, 0, 265, 3704}, Caixa{268023, 0, 1323, 2910}},               // rule before ALIQ. IPI
        {"Item24", {120915, 0, 12435, 2999}, Caixa{206640, 0, 12435, 2999}},            // item total
        {"RegInfoFisco1", {92075, 17727, 98161, 21431}, Caixa{128588, 17727, 147373, 21431}},
        {"Sumario1", {0, 0, 190500, 1852}, Caixa{0, 0, 275961, 1852}},                  // line closing the grid
        {"Rodape1", {92075, 18785, 97631, 25135}, Caixa{134409, 18785, 139965, 12171}},
        {"Rodape16", {17198, 29104, 47413, 3175}, Caixa{37042, 24342, 47361, 3175}},    // "CONTINUA ..."
    };
    // Achar fails the case if the portrait element is missing, while the landscape one is checked
    // for presence or absence as the case says.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Achar(R(), c.nome).g, c.retrato);
        Elemento* p = P().BuscarElemento(c.nome);
        if (c.paisagem) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->g, *c.paisagem);
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
}

TEST_F(Layouts, DiferencasEntreRetratoEPaisagem) {
    // The twins share element names but not every property: captions, alignment, fonts, job names,
    // paper width, band heights and rows per page differ.
    EXPECT_EQ(Achar(R(), "196").texto, "COD.");
    EXPECT_EQ(Achar(P(), "196").texto, "CODIGO PRODUTO");
    EXPECT_EQ(Achar(R(), "211").texto, "PROD.");

    EXPECT_EQ(Achar(R(), "80").alinhamento, Alinhamento::Esquerda);  // "CONTROLE DO FISCO"
    EXPECT_EQ(Achar(P(), "80").alinhamento, Alinhamento::Centro);
    EXPECT_EQ(Achar(R(), "80").fonte, (fontes::Fonte{fontes::Familia::CourierNew, 8, false}));

    const fontes::Fonte a6{fontes::Familia::Arial, 6, false}, a7{fontes::Familia::Arial, 7, false},
        a8{fontes::Familia::Arial, 8, false}, a7b{fontes::Familia::Arial, 7, true}, a8b{fontes::Familia::Arial, 8, true};
    EXPECT_EQ(Achar(R(), "83").fonte, a7b);  // emitter name and address
    EXPECT_EQ(Achar(P(), "83").fonte, a8b);
    EXPECT_EQ(Achar(R(), "62").fonte, a6);
    EXPECT_EQ(Achar(P(), "62").fonte, a8);
    EXPECT_EQ(Achar(R(), "227").fonte, a6);
    EXPECT_EQ(Achar(P(), "227").fonte, a7);

    EXPECT_EQ(R().nomeTrabalho, "Report");
    EXPECT_EQ(P().nomeTrabalho, "DANFE");
    EXPECT_EQ(R().larguraPapel, 210000);
    EXPECT_EQ(P().larguraPapel, 297000);
    EXPECT_EQ(R().cabecalhoGrupo.altura, 157427);
    EXPECT_EQ(P().cabecalhoGrupo.altura, 135467);
    EXPECT_EQ(R().rodapePagina.altura, 43921);
    EXPECT_EQ(P().rodapePagina.altura, 31485);
    // The item detail's printCount is 26 in portrait and 10 in landscape, the item rows one page
    // takes.
    EXPECT_EQ(Achar(R(), "SubReport1").sub->detalhe.printCount, 26);
    EXPECT_EQ(Achar(P(), "SubReport1").sub->detalhe.printCount, 10);
    EXPECT_EQ(Achar(R(), "SubReport2").sub->cabecalhoColuna.altura, 3704);
    EXPECT_EQ(Achar(P(), "SubReport2").sub->cabecalhoColuna.altura, 2910);
}

// The header band draws in the order of its element numbers, regions' elements
// included; names are unique in each layout.
TEST_F(Layouts, OrdemDeDesenhoENomes) {
    // Non-numeric names get the place they take in the numbered sequence; every other name is read
    // as its number with std::stoi, which throws on a name that is neither, failing the test.
    const std::map<std::string, int> componentes = {{"RegFatura1", 87}, {"SubReport2", 88}, {"Region6", 94},
                                                    {"SystemVariable4", 224}, {"SystemVariable5", 225}};
    for (Relatorio* r : {&R(), &P()}) {
        SCOPED_TRACE(r->nome);
        std::vector<const Elemento*> es;
        Achatar(r->cabecalhoGrupo.elementos, es);
        std::vector<int> numeros;
        for (const Elemento* e : es) {
            auto c = componentes.find(e->nome);
            numeros.push_back(c != componentes.end() ? c->second : std::stoi(e->nome));
        }
        EXPECT_TRUE(std::is_sorted(numeros.begin(), numeros.end()));
        // Portrait's header holds one element more than landscape's, counting regions' children.
        EXPECT_EQ(es.size(), r == &R() ? 228u : 227u);

        // One set spans all bands of the layout, so a name repeated in two different bands also
        // fails.
        std::set<std::string> nomes;
        for (auto& [banda, pipeline] : Bandas(*r)) {
            std::vector<const Elemento*> todos;
            Achatar(banda->elementos, todos);
            for (const Elemento* e : todos) EXPECT_TRUE(nomes.insert(e->nome).second) << "repeated name " << e->nome;
        }
    }
}

// Every bound element names its band's pipeline and a field that pipeline's table has.
TEST_F(Layouts, LigacoesAosCamposDasTabelas) {
    data::TabelasDanfe t;
    // Pipeline names map to the tables they read; a bound element naming anything else fails the
    // ASSERT before operator[] could insert a null entry and dereference it.
    std::map<std::string, const data::Tabela*> tabelas = {
        {"PipelineNFE", &t.cdsNFE}, {"PipelineNFE_Itens", &t.cdsNFE_Itens}, {"PipelineCobranca", &t.cdsCobranca}};
    for (Relatorio* r : {&R(), &P()}) {
        std::set<std::string> pipelines;  // those the bound elements named
        for (auto& [banda, pipeline] : Bandas(*r)) {
            std::vector<const Elemento*> es;
            Achatar(banda->elementos, es);
            for (const Elemento* e : es) {
                // Only data text, memo and barcode elements carry a pipeline and field to check;
                // other types are skipped.
                const bool ligado = e->tipo == TipoElemento::TextoDados || e->tipo == TipoElemento::Memo ||
                                    e->tipo == TipoElemento::CodigoBarras;
                if (!ligado) continue;
                SCOPED_TRACE(r->nome + " " + e->nome + " " + e->campo);
                EXPECT_EQ(e->pipeline, pipeline);
                ASSERT_TRUE(tabelas.count(e->pipeline));
                // A field index of 0 or more is taken as the table having that field.
                EXPECT_GE(tabelas[e->pipeline]->IndiceCampo(e->campo), 0);
                pipelines.insert(e->pipeline);
            }
        }
        // Every table is bound somewhere: the checks above ran on each.
        EXPECT_EQ(pipelines, (std::set<std::string>{"PipelineCobranca", "PipelineNFE", "PipelineNFE_Itens"}))
            << r->nome;
    }
    // The master pipeline and the break field are checked on RelDanfe only.
    EXPECT_EQ(R().pipelineMestre, "PipelineNFE");
    EXPECT_EQ(R().campoQuebra, "nNF");
}

TEST_F(Layouts, RegioesESubRelatorios) {
    for (Relatorio* r : {&R(), &P()}) {
        SCOPED_TRACE(r->nome);
        // RegFatura1 stretches around the instalments subreport, and Region6 is placed relative to
        // it, so the blocks below follow its growth.
        const Elemento& fatura = Achar(*r, "RegFatura1");
        ASSERT_EQ(fatura.filhos.size(), 1u);
        EXPECT_EQ(fatura.filhos[0].nome, "SubReport2");
        EXPECT_TRUE(fatura.esticar);

        const Elemento& r6 = Achar(*r, "Region6");
        EXPECT_EQ(r6.deslocarRelativoA, "RegFatura1");
        EXPECT_TRUE(r6.esticar && r6.parentWidth);
        EXPECT_EQ(r6.filhos.front().nome, "95");

        const SubRelatorio& dup = *Achar(*r, "SubReport2").sub;
        EXPECT_EQ(dup.pipeline, "PipelineCobranca");
        // Six fixed column positions across the instalments list, each column 32883 wide.
        EXPECT_EQ(dup.colunas, (std::vector<Mm>{2000, 34000, 65000, 96000, 127000, 158000}));
        EXPECT_EQ(dup.larguraColuna, 32883);
        EXPECT_FALSE(dup.keepTogether);
        EXPECT_FALSE(dup.detalhe.dinamica);

        // The items subreport has keepTogether set and no columns, unlike the instalments one; its
        // 39423-high summary is the band the page logic shows only on the last page.
        const SubRelatorio& itens = *Achar(*r, "SubReport1").sub;
        EXPECT_EQ(itens.pipeline, "PipelineNFE_Itens");
        EXPECT_TRUE(itens.keepTogether);
        EXPECT_TRUE(itens.colunas.empty());
        EXPECT_EQ(itens.sumario.altura, 39423);

        // The item description wraps; the rules follow the row's height.
        EXPECT_EQ(Achar(*r, "Item1").tipo, TipoElemento::Memo);
        const Elemento& regra = Achar(*r, "Item2");
        EXPECT_TRUE(regra.linhaEsquerda && regra.stretchWithParent);
        EXPECT_TRUE(Achar(*r, "68").pontilhada);

        EXPECT_FALSE(r->rodapePagina.dinamica);
        EXPECT_FALSE(Achar(*r, "SystemVariable4").visivel);
    }
}

TEST_F(Layouts, FiguraPadraoDoEmitente) {
    // Both layouts must point at one image of 42 by 41 pixels, held as one 32-bit value per pixel
    // with the alpha in the top byte.
    const Elemento& r = layouts::ImagemEmitente(R());
    const Elemento& p = layouts::ImagemEmitente(P());
    EXPECT_EQ(r.nome, "82");
    ASSERT_EQ(r.tipo, TipoElemento::Imagem);
    ASSERT_TRUE(r.imagem);
    EXPECT_EQ(r.imagem, p.imagem);
    EXPECT_EQ(r.imagem->largura, 42);
    EXPECT_EQ(r.imagem->altura, 41);
    ASSERT_EQ(r.imagem->pixels.size(), 42u * 41u);
    std::set<uint32_t> cores(r.imagem->pixels.begin(), r.imagem->pixels.end());
    EXPECT_TRUE(cores.count(0xFFFFFFFFu));  // white ground
    EXPECT_TRUE(cores.count(0xFF1F4E9Cu));  // blue
    EXPECT_TRUE(cores.count(0xFF2E9A3Eu));  // green
    for (uint32_t c : cores) EXPECT_EQ(c >> 24, 0xFFu);  // opaque
}

// Eleven masks, shown on every page but the last, and eleven totals, shown only on the last; the
// page logic toggles both sets.
const char* const kMascaras[] = {"213", "214", "215", "216", "217", "218", "219", "220", "221", "222", "223"};
const char* const kTotais[] = {"151", "152", "153", "154", "155", "156", "157", "158", "159", "160", "170"};

// Gives the visibility of every part for page `numero` of `total`, with the flags turned into the
// engine's signals; the result is indexed by each band's or element's indice.
Visibilidade DaPagina(const Relatorio& r, int numero, int total, const FlagsDanfe& flags) {
    return r.VisibilidadeDaPagina({numero, total, layouts::Sinais(flags)});
}

TEST_F(Layouts, InicioDePaginaAlternaUltimaPaginaEContinuacao) {
    struct Caso {
        int numero, total;
        bool ultima;
        bool hora;
    };
    // Page position and the print-time flag vary apart: on 2/3 the footer and masks show, the
    // totals and items summary hide, and the hour follows the flag alone.
    const Caso casos[] = {
        {1, 1, true, false}, {1, 3, false, true}, {2, 3, false, false},
        {3, 3, true, true},  {1, 10, false, false}, {10, 10, true, false},
    };
    for (Relatorio* r : {&R(), &P()}) {
        for (const auto& c : casos) {
            SCOPED_TRACE(r->nome + " page " + std::to_string(c.numero) + "/" + std::to_string(c.total));
            flags.ImprimirHora = c.hora;
            const Visibilidade v = DaPagina(*r, c.numero, c.total, flags);
            EXPECT_EQ(v[r->rodapePagina.indice], !c.ultima);
            EXPECT_EQ(v[Achar(*r, "SubReport1").sub->sumario.indice], c.ultima);
            for (const char* m : kMascaras) EXPECT_EQ(v[Achar(*r, m).indice], !c.ultima) << "mask " << m;
            for (const char* t : kTotais) EXPECT_EQ(v[Achar(*r, t).indice], c.ultima) << "total " << t;
            EXPECT_EQ(v[Achar(*r, "93").indice], c.hora);
        }
    }
}

// Tries all four combinations of Homologacao and Contingencia, each on a one-page document in both
// layouts; each notice follows its own flag only.
TEST_F(Layouts, CabecalhoDeGrupoMostraOsAvisosPelasFlags) {
    for (bool homologacao : {false, true}) {
        for (bool contingencia : {false, true}) {
            flags.Homologacao = homologacao;
            flags.Contingencia = contingencia;
            for (Relatorio* r : {&R(), &P()}) {
                SCOPED_TRACE(r->nome);
                const Visibilidade v = DaPagina(*r, 1, 1, flags);
                EXPECT_EQ(v[Achar(*r, "92").indice], homologacao);    // "Sem Valor Fiscal"
                EXPECT_EQ(v[Achar(*r, "228").indice], contingencia);  // "DANFE EM CONTINGÊNCIA"
            }
        }
    }
}

// The page logic switches its own parts only: everything else shows as designed.
TEST_F(Layouts, LogicaDaPaginaSoMexeNosSeusAlvos) {
    for (Relatorio* r : {&R(), &P()}) {
        SCOPED_TRACE(r->nome);
        // The parts the page logic may switch: the continuation footer, the items summary, the
        // print time, both notices, the masks and the totals.
        std::set<uint32_t> alvos = {r->rodapePagina.indice, Achar(*r, "SubReport1").sub->sumario.indice,
                                    Achar(*r, "93").indice, Achar(*r, "92").indice, Achar(*r, "228").indice};
        for (const char* m : kMascaras) alvos.insert(Achar(*r, m).indice);
        for (const char* t : kTotais) alvos.insert(Achar(*r, t).indice);
        // Runs with the flags all default and with three set to true, each on a lone page and on
        // the first of two.
        for (const FlagsDanfe f : {FlagsDanfe{}, FlagsDanfe{true, true, true}})
            for (auto [numero, total] : {std::pair{1, 1}, std::pair{1, 2}}) {
                const Visibilidade v = DaPagina(*r, numero, total, f);
                for (uint32_t i = 0; i < r->Partes(); ++i) {
                    // For a target, the expected value is v[i] itself, so only non-targets are
                    // held to VisibilidadeDoDesenho, the visibility as designed.
                    const bool esperado = alvos.count(i) ? v[i] : r->VisibilidadeDoDesenho()[i];
                    EXPECT_EQ(v[i], esperado) << "part " << i;
                }
            }
    }
}

}  // namespace
