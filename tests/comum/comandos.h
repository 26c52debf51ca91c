#pragma once
// Outside programs run by the tests: a command line through the shell, or a
// program and its arguments without one; what they printed and how they ended.
//
//     const Execucao r = Executar("pdfinfo " + Aspas(pdf) + " 2>&1");
//     ASSERT_EQ(r.status, 0) << r.saida;
//
//     const Execucao d = ExecutarPrograma({danfe, "pdf", xml}, {.erros = true});
//     EXPECT_EQ(d.erros, "");
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::teste {

// One word for /bin/sh, whatever it holds: in single quotes, each quote of its
// own written as '\''.
std::string Aspas(std::string_view s);

// How a program ended and what it printed.
struct Execucao {
    int status = -1;    // its exit code; -1 when it was killed, ran past its limit or did not start
    std::string saida;  // its standard output
    std::string erros;  // its standard error, when asked for (or why it did not start)
};

struct OpcoesExecucao {
    // Standard error into Execucao::erros; otherwise it goes where the test's own goes.
    bool erros = false;
    // Changes to this process's environment for the program: "NOME=valor"
    // sets, "NOME" removes.
    std::vector<std::string> ambiente{};
    // Killed after this long, with what it started in its process group (it
    // leads one of its own then); zero waits for it however long it takes.
    std::chrono::milliseconds limite{0};
};

// A command line run by /bin/sh -c. Standard input is /dev/null.
Execucao Executar(const std::string& linha, const OpcoesExecucao& opcoes = {});

// A program (looked up on PATH unless the name has a slash) and its
// arguments, without a shell. Standard input is /dev/null.
Execucao ExecutarPrograma(const std::vector<std::string>& argumentos, const OpcoesExecucao& opcoes = {});

}  // namespace corvexa::teste
