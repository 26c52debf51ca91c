#include "nfe/leitor.h"

#include "base/falha.h"
#include "base/limites.h"
#include "base/mensagens.h"
#include "base/texto.h"
#include "nfe/uFuncoesNFe.h"

namespace corvexa::nfe {

using data::CampoCobranca;
using data::CampoItem;
using data::CampoNFE;

namespace {

// "a , b": the street line of an address.
std::string Endereco(const std::string& logradouro, const std::string& numero) {
    return logradouro + " , " + numero;
}

// Runs the reading of `tag`; its failure leaves naming the tag.
template <class Leitura>
auto NaTag(std::string_view tag, Leitura&& leitura) -> decltype(leitura()) {
    try {
        return leitura();
    } catch (const Falha& f) {
        throw Falha("<" + std::string(tag) + ">: " + f.what());
    }
}

bool EhNFe(xml::No no) { return no.Tipo() == xml::TipoNo::Elemento && texto::IgualSemCaixa(no.Nome(), "NFe"); }

// "NF-e 12 (2ª de 3)": which NF-e of the text, by its number when it has one.
std::string QualNota(const std::string& nNF, size_t posicao, size_t total) {
    const std::string numero = TextoVazio(nNF) ? "sem número" : texto::Citar(texto::Ansi(nNF), 20);
    return "NF-e " + numero + " (" + std::to_string(posicao) + "ª de " + std::to_string(total) + ")";
}

}  // namespace

void LeitorNFe::LimparTabelas() {
    tabelas_->cdsNFE.Esvaziar();
    tabelas_->cdsCobranca.Esvaziar();
    tabelas_->cdsNFE_Itens.Esvaziar();
}

void LeitorNFe::CarregarXml(texto::Ansi texto) { doc_.Carregar(std::move(texto)); }

void LeitorNFe::LerNotas() {
    if (!doc_.TemElementoRaiz()) throw Falha("XML não carregado.");
    LimparTabelas();
    cortados_.clear();
    auto& nfe = tabelas_->cdsNFE;
    // Only elements count: a processing instruction named NFe is no invoice.
    size_t total = 0;
    for (const xml::No no : doc_.NosTopo()) total += EhNFe(no);
    if (total > limites::kNotasPorDocumento)
        throw Falha("O XML tem mais de " + std::to_string(limites::kNotasPorDocumento) +
                    " NF-e. Por favor, divida o arquivo.");
    size_t lidas = 0;
    for (const xml::No no : doc_.NosTopo()) {
        if (!EhNFe(no)) continue;
        ++lidas;
        try {
            nfe.Adicionar();
            // LerIdentificacao writes nNF, which LerItens and LerCobranca copy; the
            // items and instalments they write belong to this pending record.
            LerEmitente(no);
            LerDestinatario(no);
            LerIdentificacao(no);
            LerTotais(no);
            LerTransporte(no);
            LerVeiculo(no);
            LerVolumes(no);
            LerChave(no);
            LerItens(no);
            LerInfAdicionais(no);
            LerISSQN(no);
            LerCobranca(no);
            nfe.Gravar();
        } catch (const Falha& f) {
            if (total < 2) throw;
            throw Falha(QualNota(LerValorTag("nNF", no), lidas, total) + ", " + f.what());
        }
        AnotarCortes(lidas - 1);
    }
}

void LeitorNFe::AnotarCortes(size_t nota) {
    const auto anotar = [&](data::Tabela& t) {
        for (const auto& c : t.TomarCortes()) {
            const auto& def = t.Campos()[c.campo];
            cortados_.push_back({nota, def.nome, static_cast<size_t>(def.tamanho), c.maior, c.vezes});
        }
    };
    anotar(tabelas_->cdsNFE);
    anotar(tabelas_->cdsNFE_Itens);
    anotar(tabelas_->cdsCobranca);
}

Decimal LeitorNFe::DecimalDaTag(std::string_view tag, xml::No inicio) const {
    return NaTag(tag, [&] { return LerDecimal(LerValorTag(tag, inicio)); });
}

std::string LeitorNFe::LerValorTag(std::string_view tag, xml::No inicio) const {
    const xml::No no = doc_.PrimeiroDescendente(inicio, tag);
    return no ? doc_.TextoProprio(no) : std::string();
}

void LeitorNFe::LerChave(xml::No nfe) {
    const xml::No inf = doc_.PrimeiroDescendente(nfe, "infNFe");
    if (!inf) throw Falha("Existe Nota sem Chave (ID). Por favor, verifique e tente novamente.");
    const std::string id = doc_.Atributo(inf, "Id");
    // "NFe" followed by the 44 digits of the key.
    tabelas_->cdsNFE.DefinirTexto(CampoNFE::CodBarra,
                                  id.size() > 3 ? std::string_view(id).substr(3) : std::string_view());
}

void LeitorNFe::LerEmitente(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    const xml::No emit = doc_.PrimeiroDescendente(nfe, "emit");
    if (!emit) return;
    t.DefinirTexto(CampoNFE::EmitNome, LerValorTag("xNome", emit));
    t.DefinirTexto(CampoNFE::EmitCNPJ, LerValorTag("CNPJ", emit));
    t.DefinirTexto(CampoNFE::EmitIE, LerValorTag("IE", emit));
    t.DefinirTexto(CampoNFE::EmitIEST, LerValorTag("IEST", emit));
    t.DefinirTexto(CampoNFE::EmitIM, LerValorTag("IM", emit));
    t.DefinirTexto(CampoNFE::EmitFone, LerValorTag("fone", emit));
    // Built from the stored phone, so from its first 30 characters. Without a
    // phone the caption is left out too.
    const std::string fone = t.LerTexto(CampoNFE::EmitFone);
    if (!TextoVazio(fone)) t.DefinirTexto(CampoNFE::EmitFoneStr, "Fone / FAX: " + fone);

    const xml::No ender = doc_.PrimeiroDescendente(nfe, "enderEmit");
    if (!ender) return;
    t.DefinirTexto(CampoNFE::EmitEnd, Endereco(LerValorTag("xLgr", ender), LerValorTag("nro", ender)));
    t.DefinirTexto(CampoNFE::EmitBairro, LerValorTag("xBairro", ender));
    t.DefinirTexto(CampoNFE::EmitMun, LerValorTag("xMun", ender));
    t.DefinirTexto(CampoNFE::EmitUF, LerValorTag("UF", ender));
    t.DefinirTexto(CampoNFE::EmitCEP, LerValorTag("CEP", ender));
    // City and state; kept with the separator when only one is known, so
    // that neither is lost, and empty when both are missing.
    const std::string mun = t.LerTexto(CampoNFE::EmitMun), uf = t.LerTexto(CampoNFE::EmitUF);
    if (!TextoVazio(mun) || !TextoVazio(uf)) t.DefinirTexto(CampoNFE::EmitMunUF, mun + " - " + uf);
}

void LeitorNFe::LerDestinatario(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    const xml::No dest = doc_.PrimeiroDescendente(nfe, "dest");
    if (!dest) return;
    const std::string cnpj = LerValorTag("CNPJ", dest);
    t.DefinirTexto(CampoNFE::DestCNPJ, !TextoVazio(cnpj) ? cnpj : LerValorTag("CPF", dest));
    t.DefinirTexto(CampoNFE::DestIE, LerValorTag("IE", dest));
    t.DefinirTexto(CampoNFE::DestNome, LerValorTag("xNome", dest));

    const xml::No ender = doc_.PrimeiroDescendente(dest, "enderDest");
    if (!ender) return;
    t.DefinirTexto(CampoNFE::DestEnd, Endereco(LerValorTag("xLgr", ender), LerValorTag("nro", ender)));
    t.DefinirTexto(CampoNFE::DestBairro, LerValorTag("xBairro", ender));
    t.DefinirTexto(CampoNFE::DestMun, LerValorTag("xMun", ender));
    t.DefinirTexto(CampoNFE::DestUF, LerValorTag("UF", ender));
    t.DefinirTexto(CampoNFE::DestCEP, LerValorTag("CEP", ender));
    t.DefinirTexto(CampoNFE::DestFoneFax, LerValorTag("fone", ender));
}

void LeitorNFe::LerIdentificacao(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    // Without "ide" the tags are taken from wherever they occur in the NF-e.
    const xml::No ideNo = doc_.PrimeiroDescendente(nfe, "ide");
    const xml::No ide = ideNo ? ideNo : nfe;

    tipoImpressao_ = LerTipoImpressao(LerValorTag("tpImp", ide));
    t.DefinirTexto(CampoNFE::NatOper, LerValorTag("natOp", ide));
    t.DefinirTexto(CampoNFE::Serie, LerValorTag("serie", ide));
    // Layouts 3.10 and 4.00 carry date and time with zone in "dhEmi" and
    // "dhSaiEnt"; their first ten characters are the date when a time of day
    // follows. Anything else after them is left in, for the date reading to
    // refuse as it refuses it in "dEmi".
    struct Lida {
        std::string_view tag;
        std::string valor;
    };
    const auto data = [&](std::string_view tag, std::string_view tagComHora) {
        Lida v{tag, LerValorTag(tag, ide)};
        if (TextoVazio(v.valor)) {
            std::string comHora = LerValorTag(tagComHora, ide);
            if (!TextoVazio(comHora)) {
                if (comHora.size() > 10 && EhHoraDoDia(std::string_view(comHora).substr(10))) comHora.resize(10);
                v = {tagComHora, std::move(comHora)};
            }
        }
        return v;
    };
    const Lida emissao = data("dEmi", "dhEmi");
    NaTag(emissao.tag, [&] { t.DefinirData(CampoNFE::DtEmissao, LerData(emissao.valor)); });
    const Lida saida = data("dSaiEnt", "dhSaiEnt");
    if (!TextoVazio(saida.valor))
        NaTag(saida.tag, [&] { t.DefinirData(CampoNFE::DtSaida, LerData(saida.valor)); });
    else
        t.LimparCampo(CampoNFE::DtSaida);
    t.DefinirTexto(CampoNFE::nNF, LerValorTag("nNF", ide));
    // Converted by the integer field itself, which rejects a blank text.
    NaTag("tpAmb", [&] { t.DefinirTexto(CampoNFE::tpAmb, LerValorTag("tpAmb", ide)); });
    t.DefinirTexto(CampoNFE::tpEmis, LerValorTag("tpEmis", ide));
    // Exact codes only: 0 (entry) prints 2, 1 (exit) prints 1.
    const std::string tpNF = LerValorTag("tpNF", ide);
    if (tpNF == "0")
        t.DefinirTexto(CampoNFE::nTpNF, "2");
    else if (tpNF == "1")
        t.DefinirTexto(CampoNFE::nTpNF, "1");
}

void LeitorNFe::LerTotais(xml::No nfe) {
    const xml::No tot = doc_.PrimeiroDescendente(nfe, "ICMSTot");
    if (!tot) return;
    static constexpr std::pair<const char*, CampoNFE> kTotais[] = {
        {"vBC", CampoNFE::BaseCalcICMS},  {"vICMS", CampoNFE::ValorICMS},    {"vBCST", CampoNFE::BaseCalcICMSSubs},
        {"vST", CampoNFE::ValorICMSSubs}, {"vProd", CampoNFE::ValorTotProd}, {"vFrete", CampoNFE::ValorFrete},
        {"vSeg", CampoNFE::ValorSeguro},  {"vDesc", CampoNFE::Desconto},     {"vOutro", CampoNFE::OutrasDesp},
        {"vIPI", CampoNFE::ValorIPI},     {"vNF", CampoNFE::ValorTotNota},
    };
    for (const auto& [tag, campo] : kTotais) tabelas_->cdsNFE.DefinirDecimal(campo, DecimalDaTag(tag, tot));
}

void LeitorNFe::LerTransporte(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    if (const xml::No transp = doc_.PrimeiroDescendente(nfe, "transp")) {
        // Who pays the freight: emitter 1, recipient 2.
        const std::string mod = LerValorTag("modFrete", transp);
        if (mod == "0")
            t.DefinirTexto(CampoNFE::TraModFrete, "1");
        else if (mod == "1")
            t.DefinirTexto(CampoNFE::TraModFrete, "2");
    }
    const xml::No tra = doc_.PrimeiroDescendente(nfe, "transporta");
    if (!tra) return;
    const std::string cnpj = LerValorTag("CNPJ", tra);
    t.DefinirTexto(CampoNFE::TraCNPJ, TextoVazio(cnpj) ? LerValorTag("CPF", tra) : cnpj);
    t.DefinirTexto(CampoNFE::TraNome, LerValorTag("xNome", tra));
    t.DefinirTexto(CampoNFE::TraIE, LerValorTag("IE", tra));
    t.DefinirTexto(CampoNFE::TraEnd, LerValorTag("xEnder", tra));
    t.DefinirTexto(CampoNFE::TraMun, LerValorTag("xMun", tra));
    t.DefinirTexto(CampoNFE::TraUF, LerValorTag("UF", tra));
}

void LeitorNFe::LerVeiculo(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    const xml::No vei = doc_.PrimeiroDescendente(nfe, "veicTransp");
    if (!vei) return;
    t.DefinirTexto(CampoNFE::VeiCodigoANTT, LerValorTag("RNTC", vei));
    t.DefinirTexto(CampoNFE::VeiPlaca, LerValorTag("placa", vei));
    t.DefinirTexto(CampoNFE::VeiUF, LerValorTag("UF", vei));
}

void LeitorNFe::LerVolumes(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    // Only the first volume group is printed.
    const xml::No vol = doc_.PrimeiroDescendente(nfe, "vol");
    if (!vol) return;
    t.DefinirTexto(CampoNFE::VolQuantidade, LerValorTag("qVol", vol));
    t.DefinirTexto(CampoNFE::VolEspecie, LerValorTag("esp", vol));
    t.DefinirTexto(CampoNFE::VolMarca, LerValorTag("marca", vol));
    t.DefinirTexto(CampoNFE::VolNumeracao, LerValorTag("nVol", vol));
    t.DefinirDecimal(CampoNFE::VolPesoBruto, DecimalDaTag("pesoB", vol));
    t.DefinirDecimal(CampoNFE::VolPesoLiquido, DecimalDaTag("pesoL", vol));
}

void LeitorNFe::LerItens(xml::No nfe) {
    const std::vector<xml::No> dets = doc_.TodosDescendentes(nfe, "det");
    if (dets.empty()) throw Falha("Nota Sem Itens, por favor verifique.");
    if (dets.size() > limites::kItensPorNota)
        throw Falha("Existe Nota com mais de " + std::to_string(limites::kItensPorNota) +
                    " itens. Por favor, verifique.");
    auto& it = tabelas_->cdsNFE_Itens;
    const std::string nNF = tabelas_->cdsNFE.LerTexto(CampoNFE::nNF);
    const auto decimal = [&](CampoItem campo, std::string_view tag, xml::No det) {
        it.DefinirDecimal(campo, DecimalDaTag(tag, det));
    };
    for (const xml::No det : dets) {
        it.Adicionar();
        it.DefinirTexto(CampoItem::nNF, nNF);
        it.DefinirTexto(CampoItem::ItemCodigo, LerValorTag("cProd", det));
        it.DefinirTexto(CampoItem::ItemNCM, LerValorTag("NCM", det));
        it.DefinirTexto(CampoItem::ItemDescricao, LerValorTag("xProd", det));
        // Simples Nacional items carry "CSOSN" in their ICMS group instead of
        // "CST"; the first "CST" of the item would then be another tax's.
        const xml::No icms = doc_.PrimeiroDescendente(det, "ICMS");
        if (icms && doc_.PrimeiroDescendente(icms, "CSOSN"))
            it.DefinirTexto(CampoItem::ItemCST, LerValorTag("orig", icms) + LerValorTag("CSOSN", icms));
        else
            it.DefinirTexto(CampoItem::ItemCST, LerValorTag("orig", det) + LerValorTag("CST", det));
        it.DefinirTexto(CampoItem::ItemCFOP, LerValorTag("CFOP", det));
        it.DefinirTexto(CampoItem::ItemUnidade, LerValorTag("uCom", det));
        decimal(CampoItem::ItemQuantidade, "qCom", det);
        decimal(CampoItem::ItemVUnit, "vUnCom", det);
        decimal(CampoItem::ItemVTotal, "vProd", det);

        // These ICMS situations carry no base of their own for the item.
        const bool semBase = doc_.PrimeiroDescendente(det, "ICMS30") || doc_.PrimeiroDescendente(det, "ICMS40") ||
                             doc_.PrimeiroDescendente(det, "ICMS60");
        if (semBase)
            it.DefinirDecimal(CampoItem::ItemBCalcIcms, Decimal{});
        else
            decimal(CampoItem::ItemBCalcIcms, "vBC", det);
        decimal(CampoItem::ItemVICMS, "vICMS", det);
        decimal(CampoItem::ItemAliqICMS, "pICMS", det);

        // IPI charged per unit has no vIPI of its own: rate times quantity.
        const std::string vIPI = LerValorTag("vIPI", det);
        if (!TextoVazio(vIPI)) {
            it.DefinirDecimal(CampoItem::ItemVIPI, NaTag("vIPI", [&] { return LerDecimal(vIPI); }));
        } else {
            const std::string vUnid = LerValorTag("vUnid", det), qUnid = LerValorTag("qUnid", det);
            if (!TextoVazio(vUnid) && !TextoVazio(qUnid))
                it.DefinirDecimal(CampoItem::ItemVIPI, MultiplicarOuMenos99(vUnid, qUnid));
            else
                it.DefinirDecimal(CampoItem::ItemVIPI, Decimal{});
        }
        decimal(CampoItem::ItemAliqIPI, "pIPI", det);
        it.Gravar();
    }
}

void LeitorNFe::LerInfAdicionais(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    t.DefinirTexto(CampoNFE::ObsFisco, LerValorTag("infAdFisco", nfe));
    t.DefinirTexto(CampoNFE::ObsContribuinte, LerValorTag("infCpl", nfe));
}

void LeitorNFe::LerISSQN(xml::No nfe) {
    auto& t = tabelas_->cdsNFE;
    // The service totals of the invoice; a file without them falls back to
    // the first item's service-tax group, which carries only a base.
    xml::No grupo = doc_.PrimeiroDescendente(nfe, "ISSQNtot");
    if (!grupo) grupo = doc_.PrimeiroDescendente(nfe, "ISSQN");
    if (!grupo) {
        t.DefinirDecimal(CampoNFE::ValorTotServ, Decimal{});
        t.DefinirDecimal(CampoNFE::BaseCalcISSQN, Decimal{});
        t.DefinirDecimal(CampoNFE::ValorTotISSQN, Decimal{});
        return;
    }
    t.DefinirDecimal(CampoNFE::ValorTotServ, DecimalDaTag("vServ", grupo));
    t.DefinirDecimal(CampoNFE::BaseCalcISSQN, DecimalDaTag("vBC", grupo));
    t.DefinirDecimal(CampoNFE::ValorTotISSQN, DecimalDaTag("vISS", grupo));
}

void LeitorNFe::LerCobranca(xml::No nfe) {
    const std::vector<xml::No> dups = doc_.TodosDescendentes(nfe, "dup");
    if (dups.size() > limites::kDuplicatasPorNota)
        throw Falha("Existe Nota com mais de " + std::to_string(limites::kDuplicatasPorNota) +
                    " duplicatas. Por favor, verifique.");
    auto& c = tabelas_->cdsCobranca;
    const std::string nNF = tabelas_->cdsNFE.LerTexto(CampoNFE::nNF);
    for (const xml::No dup : dups) {
        c.Adicionar();
        c.DefinirTexto(CampoCobranca::nNF, nNF);
        c.DefinirTexto(CampoCobranca::NumDuplicata, LerValorTag("nDup", dup));
        // yyyy-mm-dd rearranged into dd/mm/yyyy by position; the date field
        // itself rejects whatever does not name a calendar date. A time of
        // day after the date is not used; a text of another form is refused,
        // as the field would read "2024-06-1" as 1 June.
        const std::string venc = LerValorTag("dVenc", dup);
        NaTag("dVenc", [&] {
            if (!EhDataXml(venc)) throw Falha(Formatar("Invalid value for field '%s'", "DtVencimento"));
            const std::string_view v(venc);
            std::string data;
            data.append(v.substr(8, 2)).append("/").append(v.substr(5, 2)).append("/").append(v.substr(0, 4));
            c.DefinirTexto(CampoCobranca::DtVencimento, data);
        });
        c.DefinirDecimal(CampoCobranca::ValorDuplicata, DecimalDaTag("vDup", dup));
        c.Gravar();
    }
}

}  // namespace corvexa::nfe
