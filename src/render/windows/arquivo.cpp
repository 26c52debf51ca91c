// rand_s, from the C runtime, draws from the system's random source.
#define _CRT_RAND_S
#include <stdlib.h>

#include "render/arquivo.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/falha.h"
#include "base/mensagens.h"

// Windows: paths are ANSI texts with "\" or "/" between folders, and the
// finished file replaces one of the same name through MoveFileEx (rename()
// refuses an existing target there).
namespace corvexa::render {
namespace {

// The text of every Falha thrown here, with the path quoted by texto::Citar.
std::string Mensagem(const std::string& caminho, std::string_view motivo) {
    return "Não foi possível gravar o arquivo \"" + texto::Citar(caminho) + "\": " + std::string(motivo);
}

std::string Erro(int e) { return texto::DescreverErro(e); }

std::string ErroWindows(DWORD e) {
    char texto[256] = {};
    // FormatMessageA returns the number of characters written, zero when the code has no message.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, e,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), texto, sizeof texto, nullptr);
    std::string r(texto, n);
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ' || r.back() == '.')) r.pop_back();
    return r.empty() ? "erro " + std::to_string(e) + " do Windows" : r;
}

// The hidden temporary name for the file `nome`: "." nome "." random ".tmp",
// a long name cut so that the temporary one is no longer than it.
std::string NomeTemporario(const std::string& nome) {
    static constexpr char kLetras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> contador{0};
    // kAcrescimo counts the two dots, ten random letters and ".tmp", 16 in all. Names up to 48
    // characters stay whole; a longer one loses 16 but never goes below 48: 60 characters keep 48
    // (a 66-character temporary), 100 keep 84 (exactly 100).
    constexpr size_t kAleatorios = 10, kAcrescimo = 1 + 1 + kAleatorios + 4, kSempreInteiro = 48;
    size_t fica = nome.size();
    if (fica > kSempreInteiro) fica = std::max(fica - kAcrescimo, kSempreInteiro);
    std::string r;
    r.reserve(fica + kAcrescimo);
    r.append(1, '.').append(nome, 0, fica).append(1, '.');
    for (size_t i = 0; i < kAleatorios; ++i) {
        unsigned x = 0;
        // When rand_s fails, the tick count, a process-wide counter and the process id are mixed;
        // the counter makes calls within one tick differ.
        if (rand_s(&x) != 0) x = GetTickCount() * 2654435761u + contador.fetch_add(1) * 40503u + GetCurrentProcessId();
        // sizeof counts the terminating null, hence 62 letters.
        r += kLetras[x % (sizeof kLetras - 1)];
    }
    return r.append(".tmp");
}

}  // namespace

// Nothing is listed for signals here, and a rename is written through.
struct ArquivoAtomico::Registro {};
struct Troca::Estado {};
Troca::Troca() = default;
Troca::~Troca() = default;
void SincronizarPasta(const std::string&) {}
void ApagarTemporarios() noexcept {}

ArquivoAtomico::ArquivoAtomico(std::string caminho) : caminho_(std::move(caminho)) {
    // A path ending in a separator names a folder, not a file.
    if (caminho_.empty() || caminho_.back() == '/' || caminho_.back() == '\\')
        throw Falha(Mensagem(caminho_, "nome de arquivo vazio"));
    // ':' counts as a separator too, so in "C:nome" the drive stays in the folder part.
    const size_t barra = caminho_.find_last_of("/\\:");
    const std::string pasta = barra == std::string::npos ? std::string() : caminho_.substr(0, barra + 1);
    const std::string nome = barra == std::string::npos ? caminho_ : caminho_.substr(barra + 1);
    int fd = -1;
    // _O_EXCL makes the open fail with EEXIST when the name is taken; only that error tries
    // another random name, up to 16 times, and any other ends the loop. _O_NOINHERIT keeps the
    // handle out of child processes.
    for (int tentativa = 0; tentativa < 16 && fd < 0; ++tentativa) {
        temporario_ = pasta + NomeTemporario(nome);
        fd = _open(temporario_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int e = errno;
        temporario_.clear();
        throw Falha(Mensagem(caminho_, Erro(e)));
    }
    f_ = _fdopen(fd, "wb");
    // The constructor throws here, so the destructor will not run: the descriptor is closed and
    // the created temporary deleted by hand.
    if (!f_) {
        const int e = errno;
        _close(fd);
        DeleteFileA(temporario_.c_str());
        temporario_.clear();
        throw Falha(Mensagem(caminho_, Erro(e)));
    }
}

ArquivoAtomico::~ArquivoAtomico() { Descartar(); }

// Both handles are cleared, so a second call does nothing.
void ArquivoAtomico::Descartar() {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
    if (!temporario_.empty()) {
        DeleteFileA(temporario_.c_str());
        temporario_.clear();
    }
}

bool ArquivoAtomico::Escrever(const void* dados, size_t tamanho) {
    // After a failed write every later one is refused at once, keeping the first error for Falhar.
    if (!f_ || erro_) return false;
    if (tamanho == 0) return true;
    if (std::fwrite(dados, 1, tamanho, f_) != tamanho) {
        // fwrite may leave errno zero; EIO keeps erro_ nonzero.
        erro_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

void ArquivoAtomico::Falhar(std::string_view motivo) {
    const std::string m = !motivo.empty() ? std::string(motivo) : Erro(erro_ ? erro_ : EIO);
    // The temporary is deleted before throwing, so the target file is left as it was.
    Descartar();
    throw Falha(Mensagem(caminho_, m));
}

void ArquivoAtomico::Fechar() {
    // No stream and no temporary means Descartar or Falhar already ran, which is a failure; a
    // temporary without a stream means Fechar already succeeded.
    if (!f_) {
        if (temporario_.empty()) Falhar();
        return;  // closed already
    }
    if (erro_) Falhar();
    // The flush moves the C buffer to the system and _commit forces it to disk before the rename;
    // fclose's error is kept only when nothing failed earlier, so the first cause is reported.
    if (std::fflush(f_) != 0) erro_ = errno ? errno : EIO;
    if (!erro_ && _commit(_fileno(f_)) != 0) erro_ = errno ? errno : EIO;
    if (std::fclose(f_) != 0 && !erro_) erro_ = errno ? errno : EIO;
    f_ = nullptr;
    if (erro_) Falhar();
}

void ArquivoAtomico::Concluir(bool) {
    Fechar();
    // REPLACE_EXISTING overwrites a file of the same name, and WRITE_THROUGH returns only after
    // the move is on disk; on failure Falhar deletes the temporary.
    if (!MoveFileExA(temporario_.c_str(), caminho_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Falhar(ErroWindows(GetLastError()));
    // Cleared so Descartar in the destructor has nothing to delete.
    temporario_.clear();
}

}  // namespace corvexa::render
