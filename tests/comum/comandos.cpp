#include "comandos.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "arquivos.h"

extern char** environ;

namespace corvexa::teste {

namespace {

// This process's environment with the changes applied.
std::vector<std::string> Ambiente(const std::vector<std::string>& mudancas) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& m : mudancas) {
        const std::string nome = m.substr(0, m.find('='));
        std::erase_if(env, [&](const std::string& v) { return v.compare(0, nome.size() + 1, nome + "=") == 0; });
        if (m.find('=') != std::string::npos) env.push_back(m);
    }
    return env;
}

// Waits for the child; past `limite` (when not zero) it is killed, with the
// process group it leads. Its exit code, or -1.
int Esperar(pid_t pid, std::chrono::milliseconds limite) {
    int st = 0;
    if (limite.count() == 0) {
        while (waitpid(pid, &st, 0) < 0)
            if (errno != EINTR) return -1;
    } else {
        const auto ate = std::chrono::steady_clock::now() + limite;
        for (;;) {
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) break;
            if (r < 0 && errno != EINTR) return -1;
            if (std::chrono::steady_clock::now() > ate) {
                kill(-pid, SIGKILL);
                waitpid(pid, &st, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

std::string Aspas(std::string_view s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
    return r + "'";
}

Execucao Executar(const std::string& linha, const OpcoesExecucao& opcoes) {
    return ExecutarPrograma({"/bin/sh", "-c", linha}, opcoes);
}

Execucao ExecutarPrograma(const std::vector<std::string>& argumentos, const OpcoesExecucao& opcoes) {
    Execucao r;
    if (argumentos.empty()) {
        r.erros = "nenhum programa indicado";
        return r;
    }
    // Files rather than pipes: nothing to drain while the program runs, and a
    // program that leaves a child of its own behind holding them is not waited for.
    const PastaTemporaria pasta("executar");
    const std::string fSaida = (pasta / "saida").string(), fErros = (pasta / "erros").string();

    std::vector<char*> argv;
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = Ambiente(opcoes.ambiente);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, fSaida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (opcoes.erros)
        posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, fErros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With a time limit the program leads a process group of its own, so
    // that what it started goes with it (a shell's command, say).
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    if (opcoes.limite.count() != 0) {
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&atributos, 0);
    }
    pid_t pid = 0;
    const int erro = posix_spawnp(&pid, argv[0], &acoes, &atributos, argv.data(), envp.data());
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        r.erros = "não foi possível iniciar " + argumentos[0] + ": " + std::strerror(erro);
        return r;
    }
    r.status = Esperar(pid, opcoes.limite);
    r.saida = LerArquivo(fSaida);
    if (opcoes.erros) r.erros = LerArquivo(fErros);
    return r;
}

}  // namespace corvexa::teste
