// The C++ functions on different documents at once, as danfe -j runs them:
// run under ThreadSanitizer (scripts/test-sanitizers.sh) any shared state
// they touched would be reported. Each thread's output must also equal the
// same work done alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../api/biblioteca.h"
#include "corvexa/corvexa.hpp"

namespace corvexa::teste {
namespace {

TEST(Paralelo, LerProduzirEscreverEmVariasLinhas) {
    const std::string amostra = LerArquivo(CORVEXA_RAIZ "/samples/nfe-exemplo.xml");
    // Different documents: the sample, and the sample in landscape.
    std::vector<std::string> textos = {amostra, amostra};
    const size_t tp = textos[1].find("<tpImp>1</tpImp>");
    ASSERT_NE(tp, std::string::npos);
    textos[1].replace(tp, 16, "<tpImp>2</tpImp>");
    const Logo logo;  // shared by every thread, as hosts share one

    const auto trabalho = [&](size_t i, std::string& json, std::string& png, std::string& erro) {
        try {
            OpcoesLayout opcoes;
            opcoes.hora = 3600;
            opcoes.logo = logo;
            const Notas notas = Notas::LerUtf8(textos[i % textos.size()]);
            const Paginas paginas = Produzir(notas, opcoes);
            json = paginas.Json();
            OpcoesImagem img;
            img.dpi = 30;
            png = GerarPng(paginas, 1, img);
            if (GerarPdf(paginas).substr(0, 5) != "%PDF-") erro = "PDF";
        } catch (const std::exception& e) {
            erro = e.what();
        }
    };
    std::vector<std::string> jsonSo(2), pngSo(2), erroSo(2);
    for (size_t i = 0; i < 2; ++i) trabalho(i, jsonSo[i], pngSo[i], erroSo[i]);
    ASSERT_EQ(erroSo[0] + erroSo[1], "");
    ASSERT_NE(jsonSo[0], jsonSo[1]);

    constexpr size_t kLinhas = 4;
    std::vector<std::string> json(kLinhas), png(kLinhas), erro(kLinhas);
    std::vector<std::thread> linhas;
    for (size_t i = 0; i < kLinhas; ++i) linhas.emplace_back(trabalho, i, std::ref(json[i]), std::ref(png[i]), std::ref(erro[i]));
    for (auto& l : linhas) l.join();
    for (size_t i = 0; i < kLinhas; ++i) {
        EXPECT_EQ(erro[i], "") << i;
        EXPECT_EQ(json[i], jsonSo[i % 2]) << i;
        EXPECT_EQ(png[i], pngSo[i % 2]) << i;
    }
}

// Two threads each loop on an export and DanfeUltimoErro(), as hosts with a
// worker per document do. Each must read its own call's outcome (or the
// refusal when the other thread's call was running), never the other's, and
// never a text that the other's call is replacing (ThreadSanitizer and the
// ASan build watch this run).
TEST(Paralelo, CadaLinhaLeOSeuUltimoErro) {
    Biblioteca lib;
    ASSERT_TRUE(lib.Carregada());
    const std::u16string quebrado = u"<NFe><infNFe>";
    const std::function<void()> chamadas[] = {
        [&] { lib.Design(0, 0, 0); },
        [&] { lib.Export(quebrado.c_str(), "quebrado.xml", "", 1); },
    };
    std::string esperado[2];
    for (int i = 0; i < 2; ++i) {
        chamadas[i]();
        esperado[i] = lib.UltimoErro();
    }
    ASSERT_NE(esperado[0], esperado[1]);
    ASSERT_NE(esperado[1], "");
    const std::string recusa = "Outra chamada da biblioteca está em andamento; as chamadas devem ser feitas uma de cada vez.";

    std::string alheio[2];
    std::thread linhas[2];
    for (int i = 0; i < 2; ++i)
        linhas[i] = std::thread([&, i] {
            for (int n = 0; n < 500 && alheio[i].empty(); ++n) {
                chamadas[i]();
                const std::string lido = lib.UltimoErro();
                if (lido != esperado[i] && lido != recusa) alheio[i] = lido;
            }
        });
    for (auto& l : linhas) l.join();
    EXPECT_EQ(alheio[0], "");
    EXPECT_EQ(alheio[1], "");
    // A thread that made no call reads no failure.
    std::string nenhum = "?";
    std::thread([&] { nenhum = lib.UltimoErro(); }).join();
    EXPECT_EQ(nenhum, "");
}

}  // namespace
}  // namespace corvexa::teste
