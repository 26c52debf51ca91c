/*
 * Runs tests/tools/smtpsink.py under /usr/bin/python3 as a child process, with its stdout on a
 * pipe and its stderr in sink.log inside a temporary folder. The constructor waits up to 15 s for
 * a "READY <port>" line and throws, with the log attached, if none arrives. Parar stops the child
 * and removes the folder, on construction failure and in the destructor. Mensagens and Logins read
 * the files the sink leaves in that folder. Ler runs the sink in --read mode and turns its
 * key=value lines into Campos.
 */
#include "servidor_smtp.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "comum/comandos.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace corvexa::teste {

namespace {

// Debian's interpreter: the one on PATH may lack the aiosmtpd package.
constexpr const char* kPython = "/usr/bin/python3";
// tests/tools/, beside the fixtures folder (which need not exist).
const std::string kSink =
    (std::filesystem::path(CORVEXA_FIXTURES).parent_path() / "tools" / "smtpsink.py").string();

// A file the sink may not have written (yet): empty then.
std::string LerSeHouver(const std::filesystem::path& caminho) {
    return std::filesystem::exists(caminho) ? LerArquivo(caminho) : std::string();
}

// A backslash followed by n, r or t becomes that control character. A backslash before any other
// character is dropped and the character kept, and a final lone backslash stays as it is. For
// example, the text a\nb becomes "a", a newline, "b".
std::string Desescapar(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        switch (s[++i]) {
            case 'n': r += '\n'; break;
            case 'r': r += '\r'; break;
            case 't': r += '\t'; break;
            default: r += s[i];
        }
    }
    return r;
}

}  // namespace

ServidorSmtp::ServidorSmtp(const Opcoes& opcoes) {
    // Held in an optional so Parar can remove the folder by resetting it before the object dies.
    pasta_.emplace("correio-sink");
    const std::string log = (*pasta_ / "sink.log").string();

    // argv points into the strings of args, so args must outlive the posix_spawn call.
    std::vector<std::string> args = {kPython, kSink, "--dir", (*pasta_ / "caixa").string()};
    if (!opcoes.usuario.empty()) {
        args.insert(args.end(), {"--user", opcoes.usuario, "--password", opcoes.senha});
    }
    if (!opcoes.recusar.empty()) args.insert(args.end(), {"--refuse-rcpt", opcoes.recusar});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int tubo[2];
    // O_CLOEXEC keeps the read end out of the child. The dup2 onto stdout creates a descriptor
    // without close-on-exec, so the sink still gets its stdout.
    if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int erro = posix_spawn(&pid_, kPython, &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    // The parent closes its write end so that read returns 0 once the sink exits, which ends the
    // wait early.
    close(tubo[1]);
    if (erro != 0) {
        // With pid_ at -1, Parar sends no signal and only removes the folder.
        pid_ = -1;
        close(tubo[0]);
        Parar();
        throw std::runtime_error("não foi possível iniciar " + kSink);
    }

    // Waits for "READY <porta>"; a sink that dies or stays silent ends the test.
    std::string saida;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Reads until the first newline or the deadline. A poll that times out after 200 ms only
    // rechecks the deadline, and an EOF or read error stops the loop.
    while (saida.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
        pollfd p{tubo[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        const ssize_t n = read(tubo[0], buf, sizeof buf);
        if (n <= 0) break;
        saida.append(buf, static_cast<size_t>(n));
    }
    close(tubo[0]);
    // Accepted only if the output begins with "READY ". For example, "READY 40123\n" gives port
    // 40123. Anything else leaves porta_ at 0 and throws.
    if (saida.rfind("READY ", 0) == 0) porta_ = std::atoi(saida.c_str() + 6);
    if (porta_ <= 0) {
        const std::string detalhe = LerSeHouver(log);
        Parar();
        throw std::runtime_error("o servidor SMTP de teste não ficou pronto: " + saida + detalhe);
    }
}

ServidorSmtp::~ServidorSmtp() { Parar(); }

// Sends SIGTERM, then checks up to 100 times, 20 ms apart (about 2 s), before SIGKILL and a
// blocking wait. Either path reaps the child. Setting pid_ to -1 lets a second call skip straight
// to removing the folder.
void ServidorSmtp::Parar() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // A sink that ignores SIGTERM for too long is killed outright.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(20000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pasta_.reset();
}

std::vector<std::string> ServidorSmtp::Mensagens() const {
    std::vector<std::string> r;
    std::error_code ec;
    // The error_code overload gives an empty list if the caixa folder is missing instead of
    // throwing. The result is sorted by path.
    for (const auto& e : std::filesystem::directory_iterator(*pasta_ / "caixa", ec))
        if (e.path().extension() == ".eml") r.push_back(e.path().string());
    std::sort(r.begin(), r.end());
    return r;
}

std::vector<std::string> ServidorSmtp::Logins() const {
    std::vector<std::string> r;
    // An absent auth.log gives an empty list.
    std::istringstream linhas(LerSeHouver(*pasta_ / "auth.log"));
    for (std::string l; std::getline(linhas, l);) r.push_back(l);
    return r;
}

ServidorSmtp::Campos ServidorSmtp::Ler(const std::string& eml) {
    // A nonzero status throws with the sink's stderr. Each line is split at its first '=', so
    // values may themselves contain '='. Lines without '=' are skipped, and repeated keys are kept
    // in order.
    const Execucao r = ExecutarPrograma({kPython, kSink, "--read", eml}, {.erros = true});
    if (r.status != 0) throw std::runtime_error("o servidor SMTP de teste não leu " + eml + ": " + r.erros);
    Campos campos;
    std::istringstream linhas(r.saida);
    for (std::string linha; std::getline(linhas, linha);) {
        const size_t igual = linha.find('=');
        if (igual == std::string::npos) continue;
        campos.emplace_back(linha.substr(0, igual), Desescapar(std::string_view(linha).substr(igual + 1)));
    }
    return campos;
}

// Returns an empty list if the key never occurs.
std::vector<std::string> Valores(const ServidorSmtp::Campos& campos, std::string_view chave) {
    std::vector<std::string> r;
    for (const auto& [k, v] : campos)
        if (k == chave) r.push_back(v);
    return r;
}

// Binding to port 0 makes the kernel pick a free loopback port. The socket is closed once the
// number has been read back.
int PortaFechada() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);  // bound but never listening: connections to it are refused
    return ntohs(a.sin_port);
}

}  // namespace corvexa::teste
