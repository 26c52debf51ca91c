// The DANFE path stage by stage, for invoices of 1, 30 and 200 items, in one
// warm process: XML text -> tables -> display list -> PDF, and the whole way;
// and texts of many NF-e, whose cost should grow in step with their number.
// The peak resident memory of the process is reported with each run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/texto.h"
#include "job/uDM_Danfe.h"
#include "job/uDanfeUtils.h"
#include "platform/plataforma.h"
#include "render/dispositivos.h"

using namespace corvexa;

namespace {

// Builds one det element whose number appears in nItem, cProd and the description, so every item's
// text differs; Item(7) gives nItem="7" and PRD-7. Its amounts are the same for every n.
std::string Item(int n) {
    const std::string i = std::to_string(n);
    return "<det nItem=\"" + i + "\"><prod><cProd>PRD-" + i +
           "</cProd><xProd>PARAFUSO SEXTAVADO ZINCADO M8 X 40 MM CAIXA COM 100 UNIDADES LOTE " + i +
           "</xProd><NCM>73181500</NCM><CFOP>6102</CFOP><uCom>CX</uCom><qCom>12.0000</qCom>"
           "<vUnCom>38.5000</vUnCom><vProd>462.00</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig>"
           "<CST>00</CST><vBC>462.00</vBC><pICMS>12.00</pICMS><vICMS>55.44</vICMS></ICMS00></ICMS>"
           "<IPI><IPITrib><CST>50</CST><vBC>462.00</vBC><pIPI>5.00</pIPI><vIPI>23.10</vIPI></IPITrib></IPI>"
           "</imposto></det>";
}

// A layout 2.00 NF-e with `itens` items and three instalments.
std::u16string NotaSintetica(int itens) {
    // The header and the totals and instalments after the items are fixed text, so only the det
    // elements grow with `itens`; an `itens` of 0 gives a note with none.
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><infNFe Id=\"NFe35240612345678000195550010000012341000012349\">"
        "<ide><natOp>VENDA DE MERCADORIA</natOp><serie>1</serie><nNF>1234</nNF><dEmi>2024-06-10</dEmi>"
        "<dSaiEnt>2024-06-11</dSaiEnt><tpNF>1</tpNF><tpImp>1</tpImp><tpEmis>1</tpEmis><tpAmb>1</tpAmb></ide>"
        "<emit><CNPJ>12345678000195</CNPJ><xNome>Oficina Exemplo de Ferragens Ltda</xNome><enderEmit>"
        "<xLgr>Rua das Acácias</xLgr><nro>1500</nro><xBairro>Jardim Paulista</xBairro><xMun>São Paulo</xMun>"
        "<UF>SP</UF><CEP>01415002</CEP><fone>1133334444</fone></enderEmit><IE>111222333444</IE></emit>"
        "<dest><CNPJ>98765432000110</CNPJ><xNome>Construtora Horizonte Azul S.A.</xNome><enderDest>"
        "<xLgr>Avenida Brasil</xLgr><nro>250</nro><xBairro>Centro</xBairro><xMun>Rio de Janeiro</xMun>"
        "<UF>RJ</UF><CEP>20040002</CEP></enderDest><IE>87654321</IE></dest>";
    for (int i = 1; i <= itens; ++i) x += Item(i);
    x += "<total><ICMSTot><vBC>586.50</vBC><vICMS>70.38</vICMS><vBCST>0.00</vBCST><vST>0.00</vST>"
         "<vProd>856.50</vProd><vFrete>35.00</vFrete><vSeg>0.00</vSeg><vDesc>10.00</vDesc><vIPI>29.33</vIPI>"
         "<vOutro>0.00</vOutro><vNF>910.83</vNF></ICMSTot></total><transp><modFrete>0</modFrete></transp>"
         "<cobr><dup><nDup>1</nDup><dVenc>2024-07-10</dVenc><vDup>303.61</vDup></dup>"
         "<dup><nDup>2</nDup><dVenc>2024-08-09</dVenc><vDup>303.61</vDup></dup>"
         "<dup><nDup>3</nDup><dVenc>2024-09-08</dVenc><vDup>303.61</vDup></dup></cobr>"
         "<infAdic><infCpl>Pedido de compra 4587/2024.</infCpl></infAdic></infNFe></NFe>";
    // Built as UTF-8 and converted once, because the reader takes UTF-16 text.
    return texto::Utf8ParaUtf16(x);
}

// Reads the process's peak resident set after the timed loop; on Linux ru_maxrss is in KiB, so
// dividing by 1024 gives MiB. The peak never falls, so a benchmark run later in the same process
// reports at least the peaks of those before it.
void PicoDeMemoria(benchmark::State& estado) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    estado.counters["pico_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

void XmlParaTabelas(benchmark::State& estado) {
    // The text is built before the loop so its making is not timed, and dm outlives the
    // iterations, so each Ler refills tables that are already in use.
    const auto xml = NotaSintetica(static_cast<int>(estado.range(0)));
    job::TDM_Danfe dm;
    for (auto _ : estado) {
        // A fresh TDanfeUtils per iteration, bound to the same dm; the item count is passed to
        // DoNotOptimize so the reading cannot be dropped.
        job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
        danfe.Ler(xml);
        benchmark::DoNotOptimize(dm.tabelas.cdsNFE_Itens.Quantidade());
    }
    PicoDeMemoria(estado);
}

void TabelasParaPaginas(benchmark::State& estado) {
    job::TDM_Danfe dm;
    job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
    // Reading happens once, before timing, so only the layout into pages is measured, always with
    // layout 1.
    danfe.Ler(NotaSintetica(static_cast<int>(estado.range(0))));
    size_t paginas = 0;
    for (auto _ : estado) {
        const auto doc = dm.Produzir(dm.Layout(1));
        paginas = doc.paginas.size();
        benchmark::DoNotOptimize(paginas);
    }
    // The page count of the last iteration.
    estado.counters["paginas"] = static_cast<double>(paginas);
    PicoDeMemoria(estado);
}

void PaginasParaPdf(benchmark::State& estado) {
    job::TDM_Danfe dm;
    job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
    danfe.Ler(NotaSintetica(static_cast<int>(estado.range(0))));
    // The display list is produced once; only PDF generation is timed, its size kept live.
    const auto doc = dm.Produzir(dm.Layout(1));
    for (auto _ : estado) benchmark::DoNotOptimize(render::GerarPdf(doc).size());
    PicoDeMemoria(estado);
}

void XmlParaPdf(benchmark::State& estado) {
    const auto xml = NotaSintetica(static_cast<int>(estado.range(0)));
    job::TDM_Danfe dm;
    for (auto _ : estado) {
        job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
        danfe.Ler(xml);
        // Unlike the stage benchmarks, the layout here is the one the note's own TipoImpressao
        // selects.
        benchmark::DoNotOptimize(render::GerarPdf(dm.Produzir(dm.Layout(danfe.TipoImpressao()))).size());
    }
    PicoDeMemoria(estado);
}

// The bundled sample repeated `notas` times in one text, each copy with its
// own number and access key.
std::u16string Lote(int notas) {
    // The file named by CORVEXA_EXEMPLO is read whole in binary; the text before the first "<NFe"
    // is kept once as the prefix, and the rest is copied once per NF-e.
    std::ifstream f(CORVEXA_EXEMPLO, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string exemplo = s.str();
    const size_t corpo = exemplo.find("<NFe");
    const std::string nNF = "<nNF>1234</nNF>", chave = "35240612345678000195550010000012341000012349";
    std::string x = exemplo.substr(0, corpo);
    for (int i = 1; i <= notas; ++i) {
        std::string nota = exemplo.substr(corpo);
        // Only the first nNF tag of the copy is renumbered to i.
        nota.replace(nota.find(nNF), nNF.size(), "<nNF>" + std::to_string(i) + "</nNF>");
        char novaChave[64];  // 44 digits for any number of NF-e the reader accepts
        // A fixed 25-digit prefix, i in 9 digits, "1", i in 8 digits, then "9": 25+9+1+8+1 = 44.
        // For i = 12: ...555001, 000000012, 1, 00000012, 9.
        std::snprintf(novaChave, sizeof novaChave, "3524061234567800019555001%09d1%08d9", i, i);
        nota.replace(nota.find(chave), chave.size(), novaChave);
        x += nota;
    }
    return texto::Utf8ParaUtf16(x);
}

// Reading, and every NF-e's items and instalments looked up as the layout does.
void LoteXmlParaTabelas(benchmark::State& estado) {
    const auto xml = Lote(static_cast<int>(estado.range(0)));
    job::TDM_Danfe dm;
    for (auto _ : estado) {
        job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
        danfe.Ler(xml);
        const auto& t = dm.tabelas;
        size_t detalhes = 0;
        // For each NF-e row, the item and instalment records keyed to that row are fetched as the
        // layout would fetch them; their count is summed so the lookups are not discarded.
        for (size_t i = 0; i < t.cdsNFE.Quantidade(); ++i)
            for (const data::Pipeline* p : {&t.PipelineNFE_Itens, &t.PipelineCobranca})
                detalhes += p->Registros(&t.cdsNFE.Registro(i)).size();
        benchmark::DoNotOptimize(detalhes);
    }
    PicoDeMemoria(estado);
}

// `notas` NF-e numbered from 1, each with `itens` bare product lines: the
// items' index on nNF gets its keys out of text order ("10" before "9").
std::u16string NotasDeMuitosItens(int notas, int itens) {
    std::string det;
    // Each item is an empty det; notas 16 with itens 10000 gives 160000 of them. All notes share
    // one Id and differ only in nNF.
    for (int i = 0; i < itens; ++i) det += "<det/>";
    std::string x;
    for (int n = 1; n <= notas; ++n)
        x += "<NFe><infNFe Id=\"NFe35200112345678000190550010000000011000000019\"><ide><nNF>" + std::to_string(n) +
             "</nNF><dEmi>2020-01-31</dEmi><tpAmb>1</tpAmb><tpEmis>1</tpEmis></ide><emit><xNome>E</xNome></emit>" +
             det + "</infNFe></NFe>";
    return texto::Utf8ParaUtf16(x);
}

// Reading many NF-e of many items into the tables, and the items of each.
void MuitosItensParaTabelas(benchmark::State& estado) {
    // range(0) is the number of NF-e, range(1) the items in each.
    const auto xml = NotasDeMuitosItens(static_cast<int>(estado.range(0)), static_cast<int>(estado.range(1)));
    job::TDM_Danfe dm;
    for (auto _ : estado) {
        job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
        danfe.Ler(xml);
        const auto& t = dm.tabelas;
        size_t itens = 0;
        // Items are counted per NF-e through the pipeline lookup, so the time covers finding each
        // note's items, not just reading.
        for (size_t i = 0; i < t.cdsNFE.Quantidade(); ++i)
            itens += t.PipelineNFE_Itens.Registros(&t.cdsNFE.Registro(i)).size();
        benchmark::DoNotOptimize(itens);
    }
    PicoDeMemoria(estado);
}

// Reading and laying out into pages.
void LoteXmlParaPaginas(benchmark::State& estado) {
    const auto xml = Lote(static_cast<int>(estado.range(0)));
    job::TDM_Danfe dm;
    size_t paginas = 0;
    for (auto _ : estado) {
        job::TDanfeUtils danfe(dm, platform::PlataformaPadrao());
        danfe.Ler(xml);
        // The page count of the last iteration is the one reported.
        paginas = dm.Produzir(dm.Layout(danfe.TipoImpressao())).paginas.size();
        benchmark::DoNotOptimize(paginas);
    }
    estado.counters["paginas"] = static_cast<double>(paginas);
    PicoDeMemoria(estado);
}

}  // namespace

// Each stage benchmark runs for invoices of 1, 30 and 200 items, in milliseconds.
BENCHMARK(XmlParaTabelas)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(TabelasParaPaginas)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(PaginasParaPdf)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlParaPdf)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
// Batches of 1000 and 4000 copies, so the time per NF-e can be compared between the two.
BENCHMARK(LoteXmlParaTabelas)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
// Pairs of {notas, itens}: 16×10000 = 160000 items and 128×2000 = 256000 items.
BENCHMARK(MuitosItensParaTabelas)->Args({16, 10000})->Args({128, 2000})->Unit(benchmark::kMillisecond);
BENCHMARK(LoteXmlParaPaginas)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
// Defines main, which runs every registered benchmark in this one process; hence the warm data
// modules and the shared peak memory.
BENCHMARK_MAIN();
