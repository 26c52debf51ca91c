/*
 * Drives LeitorNFe end to end: XML text is loaded, the top-level NFe elements are walked, and each
 * NF-e becomes one record in cdsNFE, each det one record in cdsNFE_Itens and each dup one in
 * cdsCobranca, all inside a TabelasDanfe. The Leitura fixture owns the tables, builds the reader
 * from them and calls LimparTabelas, CarregarXml and LerNotas in that order. Cases are built with
 * the NFe and Det helpers. They are checked through the stored text of each field, or through the
 * message of the Falha thrown. Most tests are tables of cases run in a loop, with a fresh Leitura
 * for each case.
 */
#include "nfe/leitor.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/falha.h"
#include "comum/arquivos.h"

using namespace corvexa;
using namespace corvexa::data;
using namespace corvexa::nfe;
using corvexa::teste::LerAmostra;

namespace corvexa::data {
// Fields by name in failure messages.
template <typename Campo>
    requires requires(Campo c) { DefinicoesDe(c); }
// Lets gtest print a field as its definition's nome after a failed EXPECT, as in the `<< c.campo`
// uses below. The enum value is used directly as the index into DefinicoesDe, so each value must
// equal the position of its definition.
std::ostream& operator<<(std::ostream& o, Campo c) {
    return o << DefinicoesDe(c)[static_cast<size_t>(c)].nome;
}
}  // namespace corvexa::data

namespace {

// The key that the NFe helper puts after the NFe prefix of every Id. NotaCompleta expects CodBarra
// to be exactly these digits.
const std::string kChave = "35131260891033000109550010000000011000000016";

// A small NF-e: `ide` holds the identification tags after nNF, `resto` the
// groups after "ide" (at least one "det" unless a test wants none).
std::string NFe(const std::string& nNF = "1", const std::string& resto = "<det><prod><cProd>A</cProd></prod></det>",
                const std::string& ide = "<dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb>") {
    // The default ide carries dEmi and tpAmb because reading refuses an NF-e without either of
    // them (see Identificacao). That way, tests that vary other groups still pass this check.
    return "<NFe><infNFe Id=\"NFe" + kChave + "\"><ide><nNF>" + nNF + "</nNF>" + ide + "</ide>" + resto +
           "</infNFe></NFe>";
}

std::string Det(const std::string& conteudo) { return "<det>" + conteudo + "</det>"; }

// t is declared before leitor so that it is built first. Members are constructed in declaration
// order, and leitor is constructed from t.
struct Leitura {
    TabelasDanfe t;
    LeitorNFe leitor{t};

    void Ler(std::string xml) {
        // Clearing first makes each reading start from empty tables, even after a reading that
        // failed midway. FalhaNoMeioDeixaOQueJaFoiGravado and FalhasDaCargaEDoPercurso rely on
        // this.
        leitor.LimparTabelas();
        leitor.CarregarXml(texto::Ansi(std::move(xml)));
        leitor.LerNotas();
    }
    // The failure message of reading the text, or "(no failure)".
    std::string Falhar(std::string xml) {
        // Only Falha is caught, so any other exception escapes and fails the test. The tables keep
        // whatever was written before the throw.
        try {
            Ler(std::move(xml));
        } catch (const Falha& e) {
            return e.what();
        }
        return "(no failure)";
    }
    // Reads record i of a table as text, whatever type the field stores. The default i of 0 serves
    // the many single-NF-e cases.
    std::string Nota(CampoNFE campo, size_t i = 0) const { return t.cdsNFE.LerTexto(i, campo); }
    std::string ItemT(CampoItem campo, size_t i = 0) const { return t.cdsNFE_Itens.LerTexto(i, campo); }
    std::string Duplicata(CampoCobranca campo, size_t i = 0) const { return t.cdsCobranca.LerTexto(i, campo); }
    bool NotaNula(CampoNFE campo, size_t i = 0) const {
        // A field that was never written holds std::monostate. This tells an empty field apart
        // from a stored 0 or empty text; see the ValorIPI check in TotaisTransporteVolumesEISSQN.
        return std::holds_alternative<std::monostate>(t.cdsNFE.Ler(i, campo));
    }
};

}  // namespace

// Reads every group of one NF-e at once. Numbers lose their trailing zeros (100.00 gives 100) and
// dates turn into dd/mm/yyyy. tpNF 0 gives nTpNF 2 and modFrete 1 gives TraModFrete 2. The address
// joins xLgr and nro with " , " and entities are decoded. Text such as qVol 007 or the spaces
// around infCpl is kept as written.
TEST(LeitorNFe, NotaCompleta) {
    using enum CampoNFE;
    const std::string resto =
        "<emit><CNPJ>60891033000109</CNPJ><xNome>Kron &amp; Cia</xNome><enderEmit><xLgr>Rua A</xLgr><nro>278</nro>"
        "<xBairro>Socorro</xBairro><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>04760020</CEP><fone>1155252000</fone>"
        "</enderEmit><IE>111</IE><IEST>222</IEST><IM>333</IM></emit>"
        "<dest><CNPJ></CNPJ><CPF>12345678909</CPF><xNome>Maria</xNome><enderDest><xLgr>Av B</xLgr><nro>1</nro>"
        "<xBairro>Centro</xBairro><xMun>SUMARE</xMun><UF>SP</UF><CEP>13171320</CEP><fone>1921046300</fone>"
        "</enderDest></dest>" +
        Det("<prod><cProd>P1</cProd><xProd>Tijolo</xProd><NCM>69041000</NCM><CFOP>6101</CFOP><uCom>MI</uCom>"
            "<qCom>2.00</qCom><vUnCom>1.23456789</vUnCom><vProd>20.00</vProd></prod><imposto><ICMS><ICMS00>"
            "<orig>0</orig><CST>00</CST><vBC>100.00</vBC><pICMS>18.00</pICMS><vICMS>18.00</vICMS></ICMS00></ICMS>"
            "<IPI><IPITrib><CST>50</CST><vIPI>5.5</vIPI><pIPI>10</pIPI></IPITrib></IPI></imposto>") +
        "<total><ICMSTot><vBC>100.00</vBC><vICMS>18.00</vICMS><vBCST>0</vBCST><vST>0</vST><vProd>20.00</vProd>"
        "<vSeg>0</vSeg><vDesc>1.5</vDesc><vIPI>5.5</vIPI><vOutro>0</vOutro><vNF>25.50</vNF></ICMSTot>"
        "<ISSQNtot><vServ>300</vServ><vBC>250</vBC><vISS>12.5</vISS></ISSQNtot></total>"
        "<transp><modFrete>1</modFrete><transporta><CPF>98765432100</CPF><xNome>Trans</xNome><IE>ISENTO</IE>"
        "<xEnder>Rua C</xEnder><xMun>Campinas</xMun><UF>SP</UF></transporta>"
        "<veicTransp><placa>ABC1234</placa><UF>MG</UF><RNTC>999</RNTC></veicTransp>"
        "<vol><qVol>007</qVol><esp>CAIXA</esp><marca>K</marca><nVol>1</nVol><pesoL>10.5</pesoL><pesoB>11.25</pesoB>"
        "</vol><vol><qVol>1</qVol><esp>SACO</esp><pesoB>99</pesoB></vol></transp>"
        "<cobr><dup><nDup>001</nDup><dVenc>2009-04-17</dVenc><vDup>12.75</vDup></dup></cobr>"
        "<infAdic><infAdFisco>Fisco</infAdFisco><infCpl>  Obs &amp; mais  </infCpl></infAdic>";
    const std::string ide =
        "<natOp>Venda</natOp><serie>1</serie><dEmi>2009-03-17</dEmi><dSaiEnt>2009-03-18</dSaiEnt><tpNF>0</tpNF>"
        "<tpImp>2</tpImp><tpEmis>2</tpEmis><tpAmb>2</tpAmb>";
    Leitura l;
    // The XML declaration and a comment before the root do not stop the top-level NFe from being
    // read.
    l.Ler("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- nota -->" + NFe("123", resto, ide));
    ASSERT_EQ(l.t.cdsNFE.Quantidade(), 1u);
    struct Caso {
        CampoNFE campo;
        const char* valor;
    };
    // DestCNPJ takes the CPF because the CNPJ tag is empty, and DestIE is empty because dest has
    // no IE. ValorFrete is 0 because ICMSTot exists without vFrete. The volume fields come from
    // the first vol only (pesoB 11.25, not 99). QtdeItem, Item and LogotipoEmitente read as empty
    // text.
    const Caso casos[] = {
        {CodBarra, kChave.c_str()}, {NatOper, "Venda"}, {Serie, "1"}, {DtEmissao, "17/03/2009"},
        {DtSaida, "18/03/2009"}, {nNF, "123"}, {nTpNF, "2"}, {tpAmb, "2"}, {tpEmis, "2"},
        {EmitNome, "Kron & Cia"}, {EmitCNPJ, "60891033000109"}, {EmitIE, "111"}, {EmitIEST, "222"},
        {EmitIM, "333"}, {EmitFone, "1155252000"}, {EmitFoneStr, "Fone / FAX: 1155252000"},
        {EmitEnd, "Rua A , 278"}, {EmitBairro, "Socorro"}, {EmitMun, "SAO PAULO"}, {EmitUF, "SP"},
        {EmitCEP, "04760020"}, {EmitMunUF, "SAO PAULO - SP"},
        {DestCNPJ, "12345678909"}, {DestNome, "Maria"}, {DestIE, ""}, {DestEnd, "Av B , 1"},
        {DestBairro, "Centro"}, {DestMun, "SUMARE"}, {DestUF, "SP"}, {DestCEP, "13171320"},
        {DestFoneFax, "1921046300"},
        {BaseCalcICMS, "100"}, {ValorICMS, "18"}, {ValorTotProd, "20"}, {ValorFrete, "0"},
        {Desconto, "1.5"}, {ValorIPI, "5.5"}, {ValorTotNota, "25.5"},
        {ValorTotServ, "300"}, {BaseCalcISSQN, "250"}, {ValorTotISSQN, "12.5"},
        {TraModFrete, "2"}, {TraCNPJ, "98765432100"}, {TraNome, "Trans"}, {TraIE, "ISENTO"},
        {TraEnd, "Rua C"}, {TraMun, "Campinas"}, {TraUF, "SP"},
        {VeiCodigoANTT, "999"}, {VeiPlaca, "ABC1234"}, {VeiUF, "MG"},
        {VolQuantidade, "007"}, {VolEspecie, "CAIXA"}, {VolMarca, "K"}, {VolNumeracao, "1"},
        {VolPesoBruto, "11.25"}, {VolPesoLiquido, "10.5"},
        {ObsFisco, "Fisco"}, {ObsContribuinte, "  Obs & mais  "},
        {QtdeItem, ""}, {Item, ""}, {LogotipoEmitente, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(l.Nota(c.campo), c.valor) << c.campo;
    EXPECT_EQ(l.leitor.TipoImpressao(), 2);

    ASSERT_EQ(l.t.cdsNFE_Itens.Quantidade(), 1u);
    struct CasoItem {
        CampoItem campo;
        const char* valor;
    };
    // ItemCST joins orig 0 and CST 00 into 000. vUnCom 1.23456789 shows as 1.2346, to four decimal
    // places, and qCom 2.00 shows as 2. The item's nNF is the number of the NF-e it belongs to.
    const CasoItem itens[] = {
        {CampoItem::nNF, "123"},           {CampoItem::ItemCodigo, "P1"},
        {CampoItem::ItemNCM, "69041000"},  {CampoItem::ItemDescricao, "Tijolo"},
        {CampoItem::ItemCST, "000"},       {CampoItem::ItemCFOP, "6101"},
        {CampoItem::ItemUnidade, "MI"},    {CampoItem::ItemQuantidade, "2"},
        {CampoItem::ItemVUnit, "1.2346"},  {CampoItem::ItemVTotal, "20"},
        {CampoItem::ItemBCalcIcms, "100"}, {CampoItem::ItemVICMS, "18"},
        {CampoItem::ItemAliqICMS, "18"},   {CampoItem::ItemVIPI, "5.5"},
        {CampoItem::ItemAliqIPI, "10"},
    };
    for (const auto& c : itens) EXPECT_EQ(l.ItemT(c.campo), c.valor) << c.campo;

    ASSERT_EQ(l.t.cdsCobranca.Quantidade(), 1u);
    EXPECT_EQ(l.Duplicata(CampoCobranca::nNF), "123");
    EXPECT_EQ(l.Duplicata(CampoCobranca::NumDuplicata), "001");
    // DtVencimento is stored as a Data value and is compared here as a value. Read through
    // LerTexto it shows as dd/mm/yyyy, as in Duplicatas.
    EXPECT_EQ(std::get<Data>(l.t.cdsCobranca.Ler(0, CampoCobranca::DtVencimento)), (Data{2009, 4, 17}));
    EXPECT_EQ(l.Duplicata(CampoCobranca::ValorDuplicata), "12.75");
}

// Only NFe elements at the top level become records, in document order. Several top-level elements
// are accepted, and an NFe wrapped in nfeProc is skipped. The name matches in any letter case
// (nfe), but a prefixed name such as ns:NFe does not.
TEST(LeitorNFe, SoElementosNFeDoNivelDeCimaSaoLidos) {
    struct Caso {
        std::string xml;
        std::vector<std::string> notas;  // nNF of the records, in order
    };
    const Caso casos[] = {
        {NFe("1"), {"1"}},
        {"<?xml version=\"1.0\"?><!-- c --><?pi x?>" + NFe("1"), {"1"}},
        {"<nfeProc>" + NFe("1") + "<protNFe/></nfeProc>", {}},
        {NFe("2") + "<protNFe/>" + NFe("1"), {"2", "1"}},
        {"<nfe><infNFe Id=\"NFe1\"><nNF>7</nNF><dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb><det/></infNFe></nfe>", {"7"}},
        {"<ns:NFe><infNFe/></ns:NFe>", {}},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(c.xml);
        std::vector<std::string> lidas;
        // Collects the nNF of each record in stored order, so both the count and the order are
        // checked.
        for (size_t i = 0; i < l.t.cdsNFE.Quantidade(); ++i) lidas.push_back(l.Nota(CampoNFE::nNF, i));
        EXPECT_EQ(lidas, c.notas) << c.xml;
    }
}

// The first Ler fills the tables, so the failed loads after it show that the tables get emptied:
// LimparTabelas runs before CarregarXml throws. An empty text, plain text and an unclosed infNFe
// all fail while loading.
TEST(LeitorNFe, FalhasDaCargaEDoPercurso) {
    Leitura l;
    // Loading fails before the walk: the tables stay empty.
    l.Ler(NFe("1"));
    EXPECT_NE(l.Falhar(""), "(no failure)");
    EXPECT_EQ(l.t.cdsNFE.Quantidade(), 0u);
    EXPECT_NE(l.Falhar("so texto"), "(no failure)");
    EXPECT_NE(l.Falhar("<NFe><infNFe></NFe>"), "(no failure)");

    // A second reader over the same tables that was never given XML. LerNotas on it must throw
    // rather than walk nothing.
    LeitorNFe semDocumento(l.t);
    try {
        semDocumento.LerNotas();
        FAIL() << "no failure";
    } catch (const Falha& e) {
        EXPECT_STREQ(e.what(), "XML não carregado.");
    }
    // An NFe with no infNFe fails on the key, while an infNFe without an Id only gives an empty
    // CodBarra (see Chave). With a single NF-e the message has no NF-e prefix, unlike the
    // multi-NF-e cases in FalhasDizemOndeECitamOValor.
    EXPECT_EQ(l.Falhar("<NFe><ide><dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb></ide><det/></NFe>"),
              "Existe Nota sem Chave (ID). Por favor, verifique e tente novamente.");
    // There is an emit group but no det, so the NF-e is refused for having no items.
    EXPECT_EQ(l.Falhar(NFe("1", "<emit/>")), "Nota Sem Itens, por favor verifique.");
}

// CodBarra is the Id attribute without its first three characters, whatever they are: XYZ123 gives
// 123. An Id of three characters or fewer, or no Id at all, gives empty text. The attribute name
// matches in any letter case (id).
TEST(LeitorNFe, Chave) {
    struct Caso {
        const char* infNFe;
        const char* codBarra;
    };
    const Caso casos[] = {
        {"<infNFe Id=\"NFe35131260891033000109550010000000011000000016\">", "35131260891033000109550010000000011000000016"},
        {"<infNFe id=\"XYZ123\">", "123"},
        {"<infNFe Id=\"NFe\">", ""},
        {"<infNFe Id=\"NF\">", ""},
        {"<infNFe>", ""},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(std::string("<NFe>") + c.infNFe +
              "<ide><dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb></ide><det/></infNFe></NFe>");
        EXPECT_EQ(l.Nota(CampoNFE::CodBarra), c.codBarra) << c.infNFe;
    }
}

// Element text is taken as follows. Entities are decoded and spaces kept, CDATA is read as text
// and comments are skipped. Empty or missing elements give empty text, and the name matches in any
// letter case. The first match at any depth wins, and only the text before the first child element
// counts (A<b/>B gives A).
TEST(LeitorNFe, TextoProprioDosElementos) {
    struct Caso {
        const char* emit;
        const char* nome;
    };
    const Caso casos[] = {
        {"<xNome>  A &amp; B  </xNome>", "  A & B  "},
        {"<xNome><![CDATA[Acme & Filhos]]></xNome>", "Acme & Filhos"},
        {"<xNome>Acme<!-- c --> &amp; Filhos</xNome>", "Acme & Filhos"},
        {"<xNome/>", ""},
        {"<xNome></xNome>", ""},
        {"<xFant>A</xFant>", ""},
        {"<XNOME>A</XNOME>", "A"},
        {"<ender><xNome>A</xNome></ender><xNome>B</xNome>", "A"},  // first in document order, any depth
        {"<xNome>A<b/>B</xNome>", "A"},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(NFe("1", std::string("<emit>") + c.emit + "</emit><det/>"));
        EXPECT_EQ(l.Nota(CampoNFE::EmitNome), c.nome) << c.emit;
    }
}

// enderEmit is found even outside emit, but enderDest only inside dest. Missing parts leave their
// separators (Rua , ), while no address group at all leaves the joined fields empty. An empty CNPJ
// in dest (NotaCompleta) and a blank one in transporta fall back to the CPF, and a filled CNPJ
// wins over the CPF. DestIE ignores the emitter's IE.
TEST(LeitorNFe, EmitenteEDestinatario) {
    using enum CampoNFE;
    struct Caso {
        std::string grupos;
        std::vector<std::pair<CampoNFE, std::string>> campos;
    };
    const Caso casos[] = {
        // The phone is cut to 30 before the phone line is built.
        {"<emit><enderEmit><fone>" + std::string(32, '9') + "</fone></enderEmit></emit>",
         {{EmitFone, "999999999999999999999999999999"},
          {EmitFoneStr, "Fone / FAX: 999999999999999999999999999999"}}},
        {"<emit><xNome>X</xNome></emit>", {{EmitFone, ""}, {EmitFoneStr, ""}, {EmitEnd, ""}, {EmitMunUF, ""}}},
        {"<emit/><enderEmit><xLgr>Rua</xLgr><xMun>Recife</xMun></enderEmit>",
         {{EmitEnd, "Rua , "}, {EmitMunUF, "Recife - "}}},
        {"<emit/><enderEmit><UF>PE</UF></enderEmit>", {{EmitEnd, " , "}, {EmitMunUF, " - PE"}}},
        {"<emit><IE>1</IE></emit><dest><xNome>D</xNome><CNPJ>  </CNPJ></dest>", {{DestIE, ""}, {DestCNPJ, ""}}},
        {"<emit><CNPJ>1</CNPJ></emit><dest><CNPJ>2</CNPJ><CPF>3</CPF><enderDest><xLgr>R</xLgr></enderDest></dest>",
         {{DestCNPJ, "2"}, {DestEnd, "R , "}}},
        {"<dest><CPF>3</CPF></dest><enderDest><xLgr>R</xLgr></enderDest>", {{DestCNPJ, "3"}, {DestEnd, ""}}},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(NFe("1", c.grupos + "<det/>"));
        for (const auto& [campo, valor] : c.campos) EXPECT_EQ(l.Nota(campo), valor) << c.grupos << " " << campo;
    }
}

// Dates come out as dd/mm/yyyy, and a missing or blank dSaiEnt leaves DtSaida empty. tpNF with a
// leading space gives an empty nTpNF, while tpAmb with one is accepted. tpEmis 21 gives 2, and
// serie is cut to 20. dEmi wins over dhEmi unless it is blank; then the dhEmi value is read and
// its message reported. A bad shape fails with "data inválida", a day-first date with "ano
// inválido". A missing or non-numeric tpAmb also fails.
TEST(LeitorNFe, Identificacao) {
    using enum CampoNFE;
    struct Caso {
        std::string ide;
        std::string falha;  // empty when the reading succeeds
        std::vector<std::pair<CampoNFE, std::string>> campos;
    };
    const std::string amb = "<tpAmb>1</tpAmb>";
    const Caso casos[] = {
        {"<dEmi>2009-03-17</dEmi>" + amb, "", {{DtEmissao, "17/03/2009"}, {DtSaida, ""}, {nTpNF, ""}}},
        {"<dEmi>2009-03-17</dEmi><dSaiEnt> </dSaiEnt><tpNF>1</tpNF>" + amb, "", {{DtSaida, ""}, {nTpNF, "1"}}},
        {"<dEmi>2009-03-17</dEmi><tpNF> 0</tpNF><tpEmis>21</tpEmis>" + amb, "", {{nTpNF, ""}, {tpEmis, "2"}}},
        {"<dEmi>2009-03-17</dEmi><tpAmb> 2</tpAmb><serie>" + std::string(25, '1') + "</serie>",
         "",
         {{tpAmb, "2"}, {Serie, std::string(20, '1')}}},
        {amb, "<dEmi>: '' is not a valid date", {}},
        // Layouts 3.10 and 4.00: the date from the first ten characters of
        // "dhEmi" / "dhSaiEnt", through the same readings and messages.
        {"<dhEmi>2020-01-01T12:00:00-03:00</dhEmi><dhSaiEnt>2020-01-02T08:00:00-03:00</dhSaiEnt>" + amb,
         "",
         {{DtEmissao, "01/01/2020"}, {DtSaida, "02/01/2020"}}},
        {"<dEmi>2009-03-17</dEmi><dhEmi>2020-01-01T12:00:00-03:00</dhEmi>" + amb, "", {{DtEmissao, "17/03/2009"}}},
        {"<dEmi> </dEmi><dhEmi>2020-02-30T12:00:00-03:00</dhEmi>" + amb,
         "<dhEmi>: '30/02/2020' is not a valid date",
         {}},
        {"<dhEmi>2020-1-1</dhEmi>" + amb, "<dhEmi>: Erro na conversão de datas: data inválida", {}},
        // Only a time of day may follow the date: anything else is refused
        // as in "dEmi".
        {"<dhEmi>9999-12-31T25:61</dhEmi>" + amb, "<dhEmi>: Erro na conversão de datas: data inválida", {}},
        {"<dhEmi>2020-01-01x</dhEmi>" + amb, "<dhEmi>: Erro na conversão de datas: data inválida", {}},
        {"<dhEmi>2020-01-01T23:59Z</dhEmi><dhSaiEnt>2020-01-02 08:00:00.5+05:30</dhSaiEnt>" + amb,
         "",
         {{DtEmissao, "01/01/2020"}, {DtSaida, "02/01/2020"}}},
        {"<dEmi>2009-02-30</dEmi>" + amb, "<dEmi>: '30/02/2009' is not a valid date", {}},
        {"<dEmi>17/03/2009</dEmi>" + amb, "<dEmi>: Erro na conversão de datas: ano inválido", {}},
        {"<dEmi>2009-03-17</dEmi><dSaiEnt>2009-3-18</dSaiEnt>" + amb,
         "<dSaiEnt>: Erro na conversão de datas: data inválida",
         {}},
        {"<dEmi>2009-03-17</dEmi>", "<tpAmb>: Invalid value for field 'tpAmb'", {}},
        {"<dEmi>2009-03-17</dEmi><tpAmb>x</tpAmb>", "<tpAmb>: Invalid value for field 'tpAmb'", {}},
    };
    for (const auto& c : casos) {
        Leitura l;
        const std::string xml = NFe("1", "<det/>", c.ide);
        // Only the cases that read without failure go on to check their fields.
        EXPECT_EQ(l.Falhar(xml), c.falha.empty() ? "(no failure)" : c.falha) << c.ide;
        if (!c.falha.empty()) continue;
        for (const auto& [campo, valor] : c.campos) EXPECT_EQ(l.Nota(campo), valor) << c.ide << " " << campo;
    }
    // Without "ide" the tags are searched in the whole NF-e.
    Leitura l;
    // There is no ide here: nNF and dEmi sit inside an unrelated x element and tpAmb sits directly
    // in infNFe, and all are still found.
    l.Ler("<NFe><infNFe Id=\"NFe1\"><x><nNF>5</nNF><dEmi>2009-03-17</dEmi></x><tpAmb>2</tpAmb><det/></infNFe></NFe>");
    EXPECT_EQ(l.Nota(CampoNFE::nNF), "5");
    EXPECT_EQ(l.Nota(CampoNFE::tpAmb), "2");
}

// TipoImpressao follows tpImp of the last NF-e read. 2 gives 2, any other text (1, A, empty) gives
// 1, and a reader that has read nothing gives 0.
TEST(LeitorNFe, TipoDeImpressaoDaUltimaNota) {
    const auto nota = [](const char* nNF, const char* tpImp) {
        return NFe(nNF, "<det/>", std::string("<dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb><tpImp>") + tpImp + "</tpImp>");
    };
    struct Caso {
        std::string xml;
        int tipo;
    };
    const Caso casos[] = {
        {nota("1", "2"), 2}, {nota("1", "1"), 1}, {nota("1", "A"), 1}, {nota("1", ""), 1},
        {nota("1", "2") + nota("2", "1"), 1}, {nota("1", "1") + nota("2", "2"), 2},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(c.xml);
        EXPECT_EQ(l.leitor.TipoImpressao(), c.tipo) << c.xml;
    }
    EXPECT_EQ(Leitura{}.leitor.TipoImpressao(), 0);
}

// ItemCST joins orig and CST (or CSOSN), both taken only inside the ICMS group, so an orig outside
// it or the IPI's CST is ignored (500, 2101). vBC counts for ICMS00 and ICMS20 but not for ICMS40
// or PIS, which give 0. Without a vIPI value, even an empty one, the IPI value is vUnid times
// qUnid (1.5 × 10 = 15). A missing qUnid gives 0, and a non-number such as 1,5 or abc gives -99.
// An empty det reads as zeros and empty text.
TEST(LeitorNFe, Itens) {
    using enum CampoItem;
    struct Caso {
        std::string det;
        std::vector<std::pair<CampoItem, std::string>> campos;
    };
    const Caso casos[] = {
        {"<ICMS><ICMS60><orig>1</orig><CST>60</CST></ICMS60></ICMS><PIS><CST>01</CST><vBC>50</vBC></PIS>",
         {{ItemBCalcIcms, "0"}, {ItemVICMS, "0"}, {ItemAliqICMS, "0"}, {ItemCST, "160"}}},
        {"<ICMS><ICMS40><CST>40</CST><vBC>50</vBC></ICMS40></ICMS>", {{ItemBCalcIcms, "0"}, {ItemCST, "40"}}},
        // Simples Nacional: "CSOSN" in the ICMS group, the IPI's "CST" comes later.
        {"<ICMS><ICMSSN101><orig>2</orig><CSOSN>101</CSOSN></ICMSSN101></ICMS><IPI><CST>99</CST></IPI>",
         {{ItemCST, "2101"}}},
        {"<ICMS><ICMSSN500><CSOSN>500</CSOSN></ICMSSN500></ICMS><orig>5</orig>", {{ItemCST, "500"}}},
        {"<ICMS><ICMS20><vBC>50.123456</vBC></ICMS20></ICMS>", {{ItemBCalcIcms, "50.1235"}}},
        {"<IPI><vIPI></vIPI><vUnid>1.5</vUnid><qUnid>10</qUnid></IPI>", {{ItemVIPI, "15"}}},
        {"<IPI><vUnid>1,5</vUnid><qUnid>10</qUnid></IPI>", {{ItemVIPI, "-99"}}},
        {"<IPI><vUnid>1.5</vUnid><qUnid>abc</qUnid></IPI>", {{ItemVIPI, "-99"}}},
        {"<IPI><vUnid>1.5</vUnid></IPI>", {{ItemVIPI, "0"}}},
        {"<IPI><vUnid>0.12345</vUnid><qUnid>0.5</qUnid></IPI>", {{ItemVIPI, "0.0617"}}},  // 0.061725 exactly
        {"<IPI><vIPI>2</vIPI><vUnid>1.5</vUnid><qUnid>10</qUnid></IPI>", {{ItemVIPI, "2"}}},
        {"", {{ItemQuantidade, "0"}, {ItemVIPI, "0"}, {ItemAliqIPI, "0"}, {ItemCST, ""}, {ItemCodigo, ""}}},
        {"<xProd>" + std::string(300, 'x') + "</xProd>", {{ItemDescricao, std::string(255, 'x')}}},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(NFe("1", Det(c.det)));
        ASSERT_EQ(l.t.cdsNFE_Itens.Quantidade(), 1u) << c.det;
        for (const auto& [campo, valor] : c.campos) EXPECT_EQ(l.ItemT(campo), valor) << c.det << " " << campo;
    }
    // An NF-e without nNF gives its items the empty text.
    Leitura l;
    l.Ler("<NFe><infNFe Id=\"NFe1\"><dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb><det/><det/></infNFe></NFe>");
    ASSERT_EQ(l.t.cdsNFE_Itens.Quantidade(), 2u);
    // Items carry the nNF of their NF-e. Here the NF-e has none, so the second item's nNF is
    // empty.
    EXPECT_EQ(l.ItemT(CampoItem::nNF, 1), "");
}

// With no totals group, ValorFrete and ValorTotNota are empty but the service-tax fields read 0.
// Once ICMSTot exists, a missing vFrete reads 0. modFrete 0 gives 1 and modFrete 9 gives empty.
// transporta is found even outside transp, an empty pesoB reads 0, and infCpl is cut to 5000.
// Without ISSQNtot, BaseCalcISSQN comes from the item's ISSQN vBC. With ISSQNtot, all three fields
// come from it, and its missing vBC reads 0.
TEST(LeitorNFe, TotaisTransporteVolumesEISSQN) {
    using enum CampoNFE;
    struct Caso {
        std::string grupos;
        std::vector<std::pair<CampoNFE, std::string>> campos;
    };
    const Caso casos[] = {
        {"", {{ValorFrete, ""}, {ValorTotNota, ""}, {BaseCalcISSQN, "0"}, {ValorTotServ, "0"},
              {ValorTotISSQN, "0"}, {TraModFrete, ""}, {VolQuantidade, ""}, {VolPesoBruto, ""}}},
        {"<ICMSTot><vNF>10</vNF></ICMSTot>", {{ValorFrete, "0"}, {ValorTotNota, "10"}}},
        {"<transp><modFrete>0</modFrete></transp>", {{TraModFrete, "1"}}},
        {"<transp><modFrete>9</modFrete><transporta><CNPJ> </CNPJ><CPF>1</CPF></transporta></transp>",
         {{TraModFrete, ""}, {TraCNPJ, "1"}}},
        {"<transporta><CNPJ>2</CNPJ><CPF>1</CPF></transporta>", {{TraCNPJ, "2"}}},
        {"<vol><pesoB></pesoB></vol>", {{VolPesoBruto, "0"}, {VolPesoLiquido, "0"}, {VolEspecie, ""}}},
        // Without the service totals, the first item's service-tax group.
        {"<det><ISSQN><vBC>80</vBC><vAliq>5</vAliq><vISSQN>4</vISSQN></ISSQN></det>",
         {{BaseCalcISSQN, "80"}, {ValorTotServ, "0"}, {ValorTotISSQN, "0"}}},
        {"<det><ISSQN><vBC>80</vBC></ISSQN></det><ISSQNtot><vServ>100</vServ><vISS>4</vISS></ISSQNtot>",
         {{BaseCalcISSQN, "0"}, {ValorTotServ, "100"}, {ValorTotISSQN, "4"}}},
        {"<infCpl>" + std::string(6000, 'c') + "</infCpl><infAdFisco>f</infAdFisco>",
         {{ObsContribuinte, std::string(5000, 'c')}, {ObsFisco, "f"}}},
    };
    for (const auto& c : casos) {
        Leitura l;
        l.Ler(NFe("1", c.grupos + "<det/>"));
        for (const auto& [campo, valor] : c.campos) EXPECT_EQ(l.Nota(campo), valor) << c.grupos << " " << campo;
    }
    Leitura l;
    l.Ler(NFe("1"));
    EXPECT_TRUE(l.NotaNula(CampoNFE::ValorIPI));  // no totals group: empty, not 0
    // l is reused here, since each Falhar clears the tables first. A bad number makes the message
    // quote the tag and the raw value.
    EXPECT_EQ(l.Falhar(NFe("1", "<ICMSTot><vFrete>1.0.0</vFrete></ICMSTot><det/>")),
              "<vFrete>: '1.0.0' is not a valid floating point value");
    EXPECT_EQ(l.Falhar(NFe("1", "<ISSQNtot><vISS>x</vISS></ISSQNtot><det/>")),
              "<vISS>: 'x' is not a valid floating point value");
}

// dVenc accepts a date alone, or followed by a time of day with an optional fraction and offset,
// and shows as dd/mm/yyyy. Any other shape, an impossible day, or an empty or missing dVenc fails
// with one message naming DtVencimento, worded unlike the dEmi messages. A missing vDup reads 0,
// and a failing dup is never stored.
TEST(LeitorNFe, Duplicatas) {
    struct Caso {
        std::string dup;
        std::string falha;
        const char* vencimento;
        const char* valor;
    };
    const Caso casos[] = {
        {"<dVenc>2009-04-17</dVenc><vDup>10</vDup>", "", "17/04/2009", "10"},
        {"<dVenc>2009-04-17T10:00:00</dVenc>", "", "17/04/2009", "0"},
        {"<dVenc>2009-04-17T10:00:00.123-03:00</dVenc>", "", "17/04/2009", "0"},
        {"<dVenc>9999-12-31</dVenc>", "", "31/12/9999", "0"},
        {"<dVenc>2009-4-17</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc>2009-02-30</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<vDup>10</vDup>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc></dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        // Refused as "dEmi" refuses them: no time of day after the date, a
        // one-digit day, other separators.
        {"<dVenc>9999-12-31T25:61</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc>2024-06-1</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc>2024-06-01 lixo</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc>2024/06/01</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc> 2024-06-01</dVenc>", "<dVenc>: Invalid value for field 'DtVencimento'", "", ""},
        {"<dVenc>2009-04-17</dVenc><vDup>10,00</vDup>", "<vDup>: '10,00' is not a valid floating point value", "", ""},
    };
    for (const auto& c : casos) {
        Leitura l;
        const std::string xml = NFe("1", "<det/><cobr><dup>" + c.dup + "</dup></cobr>");
        EXPECT_EQ(l.Falhar(xml), c.falha.empty() ? "(no failure)" : c.falha) << c.dup;
        if (!c.falha.empty()) {
            EXPECT_EQ(l.t.cdsCobranca.Quantidade(), 0u);
            continue;
        }
        ASSERT_EQ(l.t.cdsCobranca.Quantidade(), 1u);
        EXPECT_EQ(l.Duplicata(CampoCobranca::DtVencimento), c.vencimento) << c.dup;
        EXPECT_EQ(l.Duplicata(CampoCobranca::ValorDuplicata), c.valor) << c.dup;
    }
    // Numbers are cut to 20; three instalments keep their order.
    Leitura l;
    // An nNF and an nDup of 25 characters each show the cut to 20 on the duplicate's own fields.
    // The third dup stays at position 2.
    l.Ler(NFe(std::string(25, '7'), "<det/><cobr><dup><nDup>" + std::string(25, 'n') +
                                        "</nDup><dVenc>2009-01-01</dVenc></dup><dup><nDup>2</nDup>"
                                        "<dVenc>2009-01-02</dVenc></dup><dup><nDup>3</nDup><dVenc>2009-01-03</dVenc>"
                                        "</dup></cobr>"));
    ASSERT_EQ(l.t.cdsCobranca.Quantidade(), 3u);
    EXPECT_EQ(l.Duplicata(CampoCobranca::nNF), std::string(20, '7'));
    EXPECT_EQ(l.Duplicata(CampoCobranca::NumDuplicata), std::string(20, 'n'));
    EXPECT_EQ(l.Duplicata(CampoCobranca::NumDuplicata, 2), "3");
}

// Each NF-e has two items and one dup placed directly in infNFe, so dup is found outside cobr.
// cdsNFE keeps document order, while items come out ordered by nNF compared as text, so 10 comes
// before 9.
TEST(LeitorNFe, NotasComItensEDuplicatas) {
    const auto nota = [](const char* nNF, const char* a, const char* b) {
        return NFe(nNF, Det(std::string("<cProd>") + a + "</cProd>") + Det(std::string("<cProd>") + b + "</cProd>") +
                            "<dup><nDup>" + a + "</nDup><dVenc>2009-01-01</dVenc></dup>");
    };
    Leitura l;
    l.Ler(nota("9", "a", "b") + nota("10", "c", "d") + nota("9", "e", "f"));
    ASSERT_EQ(l.t.cdsNFE.Quantidade(), 3u);
    EXPECT_EQ(l.Nota(CampoNFE::nNF, 0), "9");
    EXPECT_EQ(l.t.cdsNFE.LerTexto(CampoNFE::nNF), "9");  // the last NF-e stays current
    // Items of "10" sort before those of "9", and each NF-e finds its own,
    // also the two numbered alike.
    std::vector<std::string> todos;
    for (size_t i = 0; i < l.t.cdsNFE_Itens.Quantidade(); ++i)
        todos.push_back(l.ItemT(CampoItem::nNF, i) + l.ItemT(CampoItem::ItemCodigo, i));
    EXPECT_EQ(todos, (std::vector<std::string>{"10c", "10d", "9a", "9b", "9e", "9f"}));
    // PipelineNFE_Itens maps an NF-e record to the positions of its items in cdsNFE_Itens. So each
    // NF-e gets its own pair, even when two share nNF 9. PipelineCobranca likewise gives NF-e i
    // its one dup at position i.
    const auto itensDe = [&](size_t nota) {
        std::vector<std::string> r;
        for (size_t p : l.t.PipelineNFE_Itens.Registros(&l.t.cdsNFE.Registro(nota)))
            r.push_back(l.ItemT(CampoItem::ItemCodigo, p));
        return r;
    };
    EXPECT_EQ(itensDe(0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(itensDe(1), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(itensDe(2), (std::vector<std::string>{"e", "f"}));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(l.t.PipelineCobranca.Registros(&l.t.cdsNFE.Registro(i)), (std::vector<size_t>{i}));
}

// A failure midway keeps the work done so far. The first NF-e and item b are stored, while the
// second NF-e and item c stay pending and are never stored. The message names the second NF-e by
// number and by position.
TEST(LeitorNFe, FalhaNoMeioDeixaOQueJaFoiGravado) {
    const std::string boa = NFe("1", Det("<cProd>a</cProd>"));
    const std::string ruim =
        NFe("2", Det("<cProd>b</cProd>") + Det("<cProd>c</cProd><qCom>x</qCom>") + Det("<cProd>d</cProd>"));
    Leitura l;
    EXPECT_EQ(l.Falhar(boa + ruim), "NF-e 2 (2ª de 2), <qCom>: 'x' is not a valid floating point value");
    ASSERT_EQ(l.t.cdsNFE.Quantidade(), 1u);
    EXPECT_TRUE(l.t.cdsNFE.TemPendente());
    EXPECT_EQ(l.t.cdsNFE.LerTexto(CampoNFE::nNF), "2");  // the pending record, not stored
    ASSERT_EQ(l.t.cdsNFE_Itens.Quantidade(), 2u);
    EXPECT_EQ(l.ItemT(CampoItem::ItemCodigo, 1), "b");
    EXPECT_TRUE(l.t.cdsNFE_Itens.TemPendente());

    // Here the failure comes in the second dup. The first dup is stored but the NF-e's own record
    // is not, so that record is written only after its dups.
    const std::string dups = NFe("3", "<det/><dup><dVenc>2009-01-01</dVenc></dup><dup><dVenc>x</dVenc></dup>");
    EXPECT_EQ(l.Falhar(dups), "<dVenc>: Invalid value for field 'DtVencimento'");
    EXPECT_EQ(l.t.cdsNFE.Quantidade(), 0u);
    EXPECT_EQ(l.t.cdsCobranca.Quantidade(), 1u);

    // The next job starts from empty tables.
    l.Ler(boa);
    EXPECT_EQ(l.t.cdsNFE.Quantidade(), 1u);
    EXPECT_EQ(l.t.cdsNFE_Itens.Quantidade(), 1u);
    EXPECT_EQ(l.t.cdsCobranca.Quantidade(), 0u);
    EXPECT_FALSE(l.t.cdsNFE_Itens.TemPendente());
}

// Control characters in the quoted value are written as escapes (\x1B, \r, \n), so the message
// stays on one line. The cut to 200 counts the escaped text: the prefix takes 26 characters once
// escaped, leaving 174 nines before the ellipsis. With more than one NF-e, the message names the
// failing one by nNF (or "sem número" when it is empty) and by its position among all of them.
TEST(LeitorNFe, FalhasDizemOndeECitamOValor) {
    const std::string ok = NFe("7", "<det/>");
    const std::string vNF = [] {
        std::string r = "1\x1B[2J\x07\r\na.xml: ok ";
        // Over a million nines, far beyond the 200-character cut.
        r.append(1 << 20, '9');
        return r;
    }();
    struct Caso {
        std::string xml, falha;
    } const casos[] = {
        // Controls escaped, the value cut at 200 characters; one line.
        {NFe("1", "<ICMSTot><vNF>" + vNF + "</vNF></ICMSTot><det/>"),
         "<vNF>: '1\\x1B[2J\\x07\\r\\na.xml: ok " + std::string(174, '9') +
             "\u2026' is not a valid floating point value"},
        // Windows-1252 text leaves as UTF-8.
        {NFe("1", Det("<vProd>R$ 1\xE9</vProd>")), "<vProd>: 'R$ 1é' is not a valid floating point value"},
        // Several NF-e: which one, by number or by position.
        {ok + NFe("12", Det("<pICMS>x</pICMS>")) + ok,
         "NF-e 12 (2ª de 3), <pICMS>: 'x' is not a valid floating point value"},
        {ok + NFe("", "<det/>", "<tpAmb>1</tpAmb>"), "NF-e sem número (2ª de 2), <dEmi>: '' is not a valid date"},
        {ok + NFe("1\n2", "<vol><pesoB>-</pesoB></vol><det/>"),
         "NF-e 1\\n2 (2ª de 2), <pesoB>: '-' is not a valid floating point value"},
        {ok + "<NFe><ide><dEmi>2009-03-17</dEmi><tpAmb>1</tpAmb></ide><det/></NFe>",
         "NF-e sem número (2ª de 2), Existe Nota sem Chave (ID). Por favor, verifique e tente novamente."},
    };
    for (const auto& c : casos) {
        Leitura l;
        EXPECT_EQ(l.Falhar(c.xml), c.falha);
    }
}

// Cortados lists one entry per NF-e and field that was cut. It gives the NF-e's position counting
// from 0, the field name, the field size, the longest original value and how many values were cut.
// NF-e 1 has two long xProd (300 and 256 characters) and one short one, giving one entry with
// vezes 2 and maior 300. NF-e 2 cuts nothing.
TEST(LeitorNFe, TextosCortadosAoTamanhoDoCampoSaoAnotados) {
    Leitura l;
    const std::string xProd = "<xProd>" + std::string(300, 'p') + "</xProd>";
    l.Ler(NFe("1", "<det/><infAdic><infCpl>" + std::string(6000, 'c') + "</infCpl></infAdic>") +
          NFe("2", Det(xProd) + Det("<xProd>curta</xProd>") + Det("<xProd>" + std::string(256, 'q') + "</xProd>")) +
          NFe("3"));
    EXPECT_EQ(l.Nota(CampoNFE::ObsContribuinte).size(), 5000u);
    // Item 1 is the first det of the second NF-e, because the single item of the NF-e numbered 1
    // sorts before it.
    EXPECT_EQ(l.ItemT(CampoItem::ItemDescricao, 1).size(), 255u);
    const auto& c = l.leitor.Cortados();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].nota, 0u);
    EXPECT_EQ(c[0].campo, "ObsContribuinte");
    EXPECT_EQ(c[0].tamanho, 5000u);
    EXPECT_EQ(c[0].maior, 6000u);
    EXPECT_EQ(c[0].vezes, 1u);
    EXPECT_EQ(c[1].nota, 1u);
    EXPECT_EQ(c[1].campo, "ItemDescricao");
    EXPECT_EQ(c[1].tamanho, 255u);
    EXPECT_EQ(c[1].maior, 300u);
    EXPECT_EQ(c[1].vezes, 2u);
    // A new walk starts without them.
    l.Ler(NFe("4"));
    EXPECT_TRUE(l.leitor.Cortados().empty());
}

// Sample files are read with LerAmostra and checked on a few fields each. The two nfeProc samples
// confirm that wrapped NF-e give no records. The layout 4.00 sample takes its dates from the dh
// tags.
TEST(LeitorNFe, Amostras) {
    {
        Leitura l;
        l.Ler(LerAmostra("br_danfe-v200-simples-nacional.xml"));
        ASSERT_EQ(l.t.cdsNFE.Quantidade(), 1u);
        EXPECT_EQ(l.Nota(CampoNFE::CodBarra), "35131260891033000109550010000000011000000016");
        EXPECT_EQ(l.Nota(CampoNFE::DtEmissao), "28/12/2013");
        EXPECT_EQ(l.Nota(CampoNFE::EmitMunUF), "SAO PAULO - SP");
        EXPECT_EQ(l.Nota(CampoNFE::EmitFoneStr), "Fone / FAX: 1155252000");
        EXPECT_EQ(l.Nota(CampoNFE::DestCNPJ), "82743287000880");
        EXPECT_EQ(l.Nota(CampoNFE::ValorTotNota), "200");
        EXPECT_EQ(l.Nota(CampoNFE::TraModFrete), "1");
        EXPECT_EQ(l.leitor.TipoImpressao(), 1);
        ASSERT_EQ(l.t.cdsNFE_Itens.Quantidade(), 3u);
        EXPECT_EQ(l.ItemT(CampoItem::ItemCST, 0), "0102");  // Simples Nacional: origin and CSOSN of the ICMS group
        EXPECT_EQ(l.ItemT(CampoItem::ItemVTotal, 1), "60");
        ASSERT_EQ(l.t.cdsCobranca.Quantidade(), 5u);
        EXPECT_EQ(l.Duplicata(CampoCobranca::DtVencimento, 4), "27/05/2014");
    }
    // Wrapped with the authorisation protocol: nothing at the top level to read.
    for (const char* nome : {"br_danfe-v200-nfeproc-15itens.xml", "sped-da-v400-nfeproc-41itens.xml"}) {
        Leitura l;
        l.Ler(LerAmostra(nome));
        EXPECT_EQ(l.t.cdsNFE.Quantidade(), 0u) << nome;
        EXPECT_EQ(l.t.cdsNFE_Itens.Quantidade(), 0u) << nome;
    }
    // Layout 4.00: the dates come from "dhEmi" and "dhSaiEnt".
    Leitura l;
    l.Ler(LerAmostra("bfr-v400-paisagem-29itens.xml"));
    EXPECT_EQ(l.leitor.TipoImpressao(), 2);
    ASSERT_EQ(l.t.cdsNFE.Quantidade(), 1u);
    EXPECT_EQ(l.Nota(CampoNFE::DtEmissao), "01/01/2020");
    EXPECT_EQ(l.Nota(CampoNFE::DtSaida), "01/01/2020");
    EXPECT_EQ(l.t.cdsNFE_Itens.Quantidade(), 29u);
}
