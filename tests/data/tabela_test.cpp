/*
 * Tests the DANFE data tables. They check the field layout of the master table and its two detail
 * tables, and that text is cut at each field's size. They check conversion into each field's type
 * and the Falha message on a bad value, and the cycle of pending, stored and current records. They
 * also check that items are kept sorted by nNF as text. Detail records belong to whichever master
 * record was current when they were stored.
 */
#include "data/tabela.h"
#include "data/tabelas_danfe.h"

#include <gtest/gtest.h>

#include <string>

#include "base/falha.h"

using namespace corvexa;
using namespace corvexa::data;

namespace {

// Returns the what() text of a Falha thrown by f; other exceptions propagate. "(no failure)" makes
// a missing throw show up in EXPECT_EQ as a wrong message.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const Falha& e) {
        return e.what();
    }
    return "(no failure)";
}

// Adds a stored item record with the given nNF and code.
void Item(TabelaItens& t, const std::string& nNF, const std::string& codigo) {
    // Adicionar opens a pending record, the fields are set on it, and only Gravar stores it.
    t.Adicionar();
    t.DefinirTexto(CampoItem::nNF, nNF);
    t.DefinirTexto(CampoItem::ItemCodigo, codigo);
    t.Gravar();
}

std::vector<std::string> Codigos(const TabelaItens& t, const std::vector<size_t>& posicoes) {
    std::vector<std::string> r;
    // Reads the stored record at position p, not the current one.
    for (size_t p : posicoes) r.push_back(t.LerTexto(p, CampoItem::ItemCodigo));
    return r;
}

}  // namespace

TEST(TabelasDanfe, EstruturaDasTresTabelas) {
    TabelasDanfe t;
    // ASSERT, so that the positions in the cases below are inside each table.
    ASSERT_EQ(t.cdsNFE.Campos().size(), 66u);
    ASSERT_EQ(t.cdsNFE_Itens.Campos().size(), 15u);
    ASSERT_EQ(t.cdsCobranca.Campos().size(), 4u);
    struct Caso {
        const Tabela& tabela;
        int posicao;
        const char* nome;
        TipoCampo tipo;
        int tamanho;
    };
    const Caso casos[] = {
        {t.cdsNFE, 0, "CodBarra", TipoCampo::Texto, 255},       {t.cdsNFE, 2, "Serie", TipoCampo::Texto, 20},
        {t.cdsNFE, 3, "DtEmissao", TipoCampo::Data, 0},         {t.cdsNFE, 17, "EmitFone", TipoCampo::Texto, 30},
        {t.cdsNFE, 18, "EmitMunUF", TipoCampo::Texto, 150},     {t.cdsNFE, 19, "EmitFoneStr", TipoCampo::Texto, 50},
        {t.cdsNFE, 30, "QtdeItem", TipoCampo::Inteiro, 0},      {t.cdsNFE, 32, "BaseCalcICMS", TipoCampo::Decimal, 0},
        {t.cdsNFE, 45, "ValorTotISSQN", TipoCampo::Decimal, 0}, {t.cdsNFE, 61, "VolPesoLiquido", TipoCampo::Decimal, 0},
        {t.cdsNFE, 63, "ObsContribuinte", TipoCampo::Texto, 5000},
        {t.cdsNFE, 64, "tpAmb", TipoCampo::Inteiro, 0},         {t.cdsNFE, 65, "tpEmis", TipoCampo::Texto, 1},
        {t.cdsNFE_Itens, 0, "nNF", TipoCampo::Texto, 255},      {t.cdsNFE_Itens, 14, "ItemAliqIPI", TipoCampo::Decimal, 0},
        {t.cdsCobranca, 0, "nNF", TipoCampo::Texto, 20},        {t.cdsCobranca, 2, "DtVencimento", TipoCampo::Data, 0},
        {t.cdsCobranca, 3, "ValorDuplicata", TipoCampo::Decimal, 0},
    };
    for (const auto& c : casos) {
        const DefCampo& d = c.tabela.Campos()[c.posicao];
        EXPECT_EQ(d.nome, c.nome);
        EXPECT_EQ(d.tipo, c.tipo) << c.nome;
        EXPECT_EQ(d.tamanho, c.tamanho) << c.nome;
        // The name leads back to the same position, so the name lookup and the field list agree.
        EXPECT_EQ(c.tabela.IndiceCampo(c.nome), c.posicao);
    }
    EXPECT_EQ(t.cdsNFE.IndiceCampo("codbarra"), 0);  // letter case ignored
    EXPECT_EQ(t.cdsNFE.IndiceCampo("Inexistente"), -1);
    EXPECT_EQ(t.PipelineNFE_Itens.NomeUsuario(), "NFE_Itens");
    // Cobranca's master is the NF-e pipeline itself, not a copy.
    EXPECT_EQ(t.PipelineCobranca.Mestre(), &t.PipelineNFE);
}

TEST(Tabela, TextosCortadosNoTamanhoDoCampo) {
    TabelasDanfe t;
    t.cdsNFE.Adicionar();
    // 300 characters read back as 255, "21" in the one-character tpEmis as "2", 6000 as 5000, and
    // 32 as 30.
    t.cdsNFE.DefinirTexto(CampoNFE::NatOper, std::string(300, 'a'));
    t.cdsNFE.DefinirTexto(CampoNFE::tpEmis, "21");
    t.cdsNFE.DefinirTexto(CampoNFE::ObsContribuinte, std::string(6000, 'x'));
    t.cdsNFE.DefinirTexto(CampoNFE::EmitFone, std::string(32, '9'));
    EXPECT_EQ(t.cdsNFE.LerTexto(CampoNFE::NatOper), std::string(255, 'a'));
    EXPECT_EQ(t.cdsNFE.LerTexto(CampoNFE::tpEmis), "2");
    EXPECT_EQ(t.cdsNFE.LerTexto(CampoNFE::ObsContribuinte).size(), 5000u);
    EXPECT_EQ(t.cdsNFE.LerTexto(CampoNFE::EmitFone), std::string(30, '9'));
}

TEST(Tabela, ConversoesParaOTipoDoCampoEMensagens) {
    TabelasDanfe t;
    auto& n = t.cdsNFE;
    n.Adicionar();
    n.DefinirTexto(CampoNFE::tpAmb, "2");
    EXPECT_EQ(std::get<int32_t>(n.Ler(CampoNFE::tpAmb)), 2);
    n.DefinirTexto(CampoNFE::DtEmissao, "17/03/2009");
    EXPECT_EQ(std::get<Data>(n.Ler(CampoNFE::DtEmissao)), (Data{2009, 3, 17}));
    // Four decimal places are kept: 12.34567 rounds to 12.3457.
    n.DefinirTexto(CampoNFE::ValorFrete, "12.34567");
    EXPECT_EQ(n.LerTexto(CampoNFE::ValorFrete), "12.3457");
    struct Caso {
        CampoNFE campo;
        const char* nome;
        const char* valor;
    };
    // An empty or non-numeric integer, 30 February, an empty date and a comma as decimal separator
    // each throw, naming the field.
    for (const Caso& c : {Caso{CampoNFE::tpAmb, "tpAmb", ""}, Caso{CampoNFE::tpAmb, "tpAmb", "x"},
                          Caso{CampoNFE::DtEmissao, "DtEmissao", "30/02/2009"},
                          Caso{CampoNFE::DtEmissao, "DtEmissao", "//"},
                          Caso{CampoNFE::ValorFrete, "ValorFrete", "1,5"}})
        EXPECT_EQ(Mensagem([&] { n.DefinirTexto(c.campo, c.valor); }),
                  std::string("Invalid value for field '") + c.nome + "'")
            << c.valor;
    // DeDezMilesimos(15000) is 1.5; a decimal is refused by an integer field, as a date is by a
    // decimal one.
    EXPECT_EQ(Mensagem([&] { n.DefinirDecimal(CampoNFE::tpAmb, Decimal::DeDezMilesimos(15000)); }),
              "Invalid value for field 'tpAmb'");
    EXPECT_EQ(Mensagem([&] { n.DefinirData(CampoNFE::ValorFrete, Data{2009, 3, 17}); }),
              "Invalid value for field 'ValorFrete'");
    // A failed write leaves the field as it was.
    EXPECT_EQ(std::get<int32_t>(n.Ler(CampoNFE::tpAmb)), 2);
}

TEST(Tabela, ValorComoTexto) {
    EXPECT_EQ(ValorComoTexto(Valor{}), "");
    // -990000 ten-thousandths is -99, with no zero places; 12346 is 1.2346.
    EXPECT_EQ(ValorComoTexto(Valor{Decimal::DeDezMilesimos(-990000)}), "-99");
    EXPECT_EQ(ValorComoTexto(Valor{Decimal::DeDezMilesimos(12346)}), "1.2346");
    // Dates come out as dd/mm/yyyy with zero padding.
    EXPECT_EQ(ValorComoTexto(Valor{Data{2009, 4, 7}}), "07/04/2009");
    EXPECT_EQ(ValorComoTexto(Valor{int32_t{-5}}), "-5");
    EXPECT_EQ(ValorComoTexto(Valor{std::string("abc")}), "abc");
}

TEST(Tabela, RegistroCorrentePendenteEEsvaziar) {
    TabelasDanfe t;
    auto& n = t.cdsNFE;
    EXPECT_EQ(n.LerTexto(CampoNFE::nNF), "");  // no record at all
    n.Adicionar();
    n.DefinirTexto(CampoNFE::nNF, "1");
    EXPECT_TRUE(n.TemPendente());
    // The pending record is not counted until Gravar.
    EXPECT_EQ(n.Quantidade(), 0u);
    EXPECT_EQ(n.LerTexto(CampoNFE::nNF), "1");
    n.Gravar();
    EXPECT_EQ(n.Quantidade(), 1u);
    EXPECT_EQ(n.LerTexto(CampoNFE::nNF), "1");  // the stored record stays current
    n.Adicionar();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(n.Ler(CampoNFE::nNF)));  // fields start empty
    n.DefinirTexto(CampoNFE::nNF, "2");
    // Esvaziar drops the pending record along with the stored ones.
    n.Esvaziar();
    EXPECT_FALSE(n.TemPendente());
    EXPECT_EQ(n.Quantidade(), 0u);
    EXPECT_EQ(n.LerTexto(CampoNFE::nNF), "");
}

TEST(Tabela, ItensOrdenadosPorNNFDeFormaEstavel) {
    TabelasDanfe t;
    auto& it = t.cdsNFE_Itens;
    Item(it, "9", "a");
    Item(it, "9", "b");
    Item(it, "10", "c");
    Item(it, "10", "d");
    Item(it, "9", "e");
    Item(it, "", "f");
    // The detail pipeline asked with no master record.
    std::vector<size_t> todos = t.PipelineNFE_Itens.Registros(nullptr);
    EXPECT_TRUE(todos.empty());  // a detail without a master record shows nothing
    std::vector<size_t> ordem(it.Quantidade());
    // Positions 0..n-1 read in the table's stored order, which the index keeps.
    for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    // Text order: "" < "10" < "9"; equal keys in the order stored.
    EXPECT_EQ(Codigos(it, ordem), (std::vector<std::string>{"f", "c", "d", "a", "b", "e"}));
    // The current record is "f" even though it sorted to position 0.
    EXPECT_EQ(it.LerTexto(CampoItem::ItemCodigo), "f");  // the last stored record is current
}

// Reads between writes: each read sees the index order, and the current
// record is the last stored wherever the order put it.
TEST(Tabela, LeiturasEntreGravacoesVeemAOrdemDoIndice) {
    TabelasDanfe t;
    auto& it = t.cdsNFE_Itens;
    const auto todos = [&] {
        std::vector<size_t> p(it.Quantidade());
        for (size_t i = 0; i < p.size(); ++i) p[i] = i;
        return Codigos(it, p);
    };
    Item(it, "2", "a");
    Item(it, "10", "b");
    EXPECT_EQ(it.LerTexto(CampoItem::ItemCodigo), "b");
    // As text "10" < "2", so the later "b" is already first.
    EXPECT_EQ(todos(), (std::vector<std::string>{"b", "a"}));
    Item(it, "3", "c");
    Item(it, "1", "d");
    Item(it, "2", "e");
    EXPECT_EQ(it.LerTexto(CampoItem::ItemCodigo), "e");
    // Keys "1", "10", "2", "2", "3"; the two "2" keep the order they were stored in: a, then e.
    EXPECT_EQ(todos(), (std::vector<std::string>{"d", "b", "a", "e", "c"}));
    // Posicao finds a stored record by its address.
    EXPECT_EQ(it.Posicao(&it.Registro(3)), 3u);
    it.Esvaziar();
    Item(it, "9", "f");
    // After Esvaziar the table starts over with the new item alone.
    EXPECT_EQ(todos(), (std::vector<std::string>{"f"}));
}

// Details belong to the master record that was current when they were
// written, whatever their nNF: NF-e of equal number keep their own.
TEST(Tabela, DetalhesPertencemAoRegistroMestreEmQueForamEscritos) {
    TabelasDanfe t;
    auto& n = t.cdsNFE;
    const auto duplicata = [&](const char* numero) {
        t.cdsCobranca.Adicionar();
        t.cdsCobranca.DefinirTexto(CampoCobranca::nNF, n.LerTexto(CampoNFE::nNF));
        t.cdsCobranca.DefinirTexto(CampoCobranca::NumDuplicata, numero);
        t.cdsCobranca.Gravar();
    };
    Item(t.cdsNFE_Itens, "9", "sem nota");  // before any master record: belongs to none
    n.Adicionar();
    n.DefinirTexto(CampoNFE::nNF, "9");
    Item(t.cdsNFE_Itens, "9", "a");  // under the pending record
    duplicata("d1");
    n.Gravar();
    Item(t.cdsNFE_Itens, "9", "b");  // under the last stored record
    n.Adicionar();
    n.DefinirTexto(CampoNFE::nNF, "10");
    Item(t.cdsNFE_Itens, "10", "c");
    n.Gravar();
    n.Adicionar();
    n.DefinirTexto(CampoNFE::nNF, "9");  // a second NF-e with the same number
    Item(t.cdsNFE_Itens, "9", "d");
    duplicata("d2");
    duplicata("d3");
    n.Gravar();

    const auto itens = [&](size_t nota) {
        return Codigos(t.cdsNFE_Itens, t.PipelineNFE_Itens.Registros(&n.Registro(nota)));
    };
    const auto duplicatas = [&](size_t nota) {
        std::vector<std::string> r;
        for (size_t p : t.PipelineCobranca.Registros(&n.Registro(nota)))
            r.push_back(t.cdsCobranca.LerTexto(p, CampoCobranca::NumDuplicata));
        return r;
    };
    // With no master record, the master pipeline lists all stored records, in order.
    ASSERT_EQ(t.PipelineNFE.Registros(nullptr), (std::vector<size_t>{0, 1, 2}));
    // The items table stays ordered by nNF; each master's list is in that order.
    EXPECT_EQ(Codigos(t.cdsNFE_Itens, {0, 1, 2, 3, 4}), (std::vector<std::string>{"c", "sem nota", "a", "b", "d"}));
    // "a" was stored under the pending first NF-e and "b" after it was stored; both go to it.
    EXPECT_EQ(itens(0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(itens(1), (std::vector<std::string>{"c"}));
    // The third NF-e also has nNF "9" but gets only its own "d".
    EXPECT_EQ(itens(2), (std::vector<std::string>{"d"}));
    EXPECT_EQ(duplicatas(0), (std::vector<std::string>{"d1"}));
    // The second NF-e was current for no duplicata.
    EXPECT_TRUE(duplicatas(1).empty());
    EXPECT_EQ(duplicatas(2), (std::vector<std::string>{"d2", "d3"}));
    // The nNF field keeps its value.
    EXPECT_EQ(t.cdsCobranca.LerTexto(2, CampoCobranca::nNF), "9");

    // A record stored after a look-up shows in the next one, in table order.
    Item(t.cdsNFE_Itens, "0", "e");
    // "e" is stored while the third NF-e is current; its nNF "0" sorts it ahead of "d".
    EXPECT_EQ(itens(2), (std::vector<std::string>{"e", "d"}));
    EXPECT_EQ(itens(0), (std::vector<std::string>{"a", "b"}));

    // Only the master table's own records have details.
    const std::vector<Valor> copia = n.Registro(0);
    EXPECT_TRUE(t.PipelineNFE_Itens.Registros(&copia).empty());
    t.cdsNFE_Itens.Esvaziar();
    // Emptying the detail table leaves every master with no items.
    EXPECT_TRUE(itens(0).empty());
}
