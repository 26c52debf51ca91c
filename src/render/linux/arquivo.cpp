#include "render/arquivo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/falha.h"
#include "base/mensagens.h"

namespace corvexa::render {

// One listed temporary file. Records are never freed: a signal handler may be
// walking the list while the file they list is finished, so a finished
// record goes back to a free list of its size and is reused. The list grows
// to the largest number of files written at one time.
struct ArquivoAtomico::Registro {
    Registro* proximo = nullptr;  // set before the record is published, never changed
    std::atomic<int> estado{0};   // free (0), being filled (1) or listing a name (2)
    size_t capacidade = 0;
    char* caminho = nullptr;  // capacidade bytes, owned for the process's life
};

namespace {

using Registro = ArquivoAtomico::Registro;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<Registro*>::is_always_lock_free);

// Free records by the power of two of their capacity.
struct Registros {
    std::atomic<Registro*> cabeca{nullptr};
    std::mutex mutex;  // taken by writers only, never by the handler
    std::array<std::vector<Registro*>, 64> livres;
};

Registros& Lista() {
    // Never destroyed: a handler may run while the process exits.
    static Registros* r = new Registros;
    return *r;
}

// Swaps of sets in progress (Troca): the handler waits for them.
std::atomic<int> trocas{0};

Registro* Listar(const std::string& temporario) {
    const size_t capacidade = std::bit_ceil(std::max<size_t>(temporario.size() + 1, 64));
    const int classe = std::countr_zero(capacidade);
    Registros& lista = Lista();
    Registro* r = nullptr;
    {
        std::lock_guard<std::mutex> trava(lista.mutex);
        auto& livres = lista.livres[static_cast<size_t>(classe)];
        if (!livres.empty()) {
            r = livres.back();
            livres.pop_back();
        }
    }
    if (!r) {
        r = new Registro;
        r->capacidade = capacidade;
        r->caminho = new char[capacidade];
        r->estado.store(1, std::memory_order_relaxed);
        Registro* cabeca = lista.cabeca.load(std::memory_order_relaxed);
        do r->proximo = cabeca;
        while (!lista.cabeca.compare_exchange_weak(cabeca, r, std::memory_order_release, std::memory_order_relaxed));
    } else {
        r->estado.store(1, std::memory_order_relaxed);
    }
    std::memcpy(r->caminho, temporario.c_str(), temporario.size() + 1);
    r->estado.store(2, std::memory_order_release);
    return r;
}

void Retirar(Registro*& r) {
    if (!r) return;
    r->estado.store(0, std::memory_order_release);
    Registros& lista = Lista();
    try {
        std::lock_guard<std::mutex> trava(lista.mutex);
        lista.livres[static_cast<size_t>(std::countr_zero(r->capacidade))].push_back(r);
    } catch (...) {
        // Not kept for reuse: the record stays in the list, free.
    }
    r = nullptr;
}

std::string Mensagem(const std::string& caminho, std::string_view motivo) {
    return "Não foi possível gravar o arquivo \"" + texto::Citar(caminho) + "\": " + std::string(motivo);
}

std::string Erro(int e) { return texto::DescreverErro(e); }

// `n` letters and digits that another user cannot foresee.
std::string Aleatorio(size_t n) {
    static constexpr char kLetras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<unsigned char> bytes(n);
    if (getrandom(bytes.data(), n, 0) != static_cast<ssize_t>(n)) {
        // No random source (an old kernel): the clock, the pid and a counter.
        static std::atomic<uint64_t> contador{0};
        uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(getpid()) << 32) ^ contador.fetch_add(0x9E3779B97F4A7C15ULL);
        for (auto& b : bytes) {
            x ^= x >> 33;
            x *= 0xFF51AFD7ED558CCDULL;
            x ^= x >> 29;
            b = static_cast<unsigned char>(x);
        }
    }
    std::string r(n, 'x');
    for (size_t i = 0; i < n; ++i) r[i] = kLetras[bytes[i] % (sizeof kLetras - 1)];
    return r;
}

// The hidden temporary name for the file `nome`: "." nome "." random ".tmp".
// A long name is cut so that the temporary one is no longer than it: it fits
// wherever the final name fits.
constexpr size_t kAleatorios = 10;
constexpr size_t kAcrescimo = 1 + 1 + kAleatorios + 4;
constexpr size_t kSempreInteiro = 48;

std::string NomeTemporario(const std::string& nome) {
    size_t fica = nome.size();
    if (fica > kSempreInteiro) fica = std::max(fica - kAcrescimo, kSempreInteiro);
    // Not inside a UTF-8 sequence.
    while (fica > 0 && fica < nome.size() && (static_cast<unsigned char>(nome[fica]) & 0xC0) == 0x80) --fica;
    std::string r;
    r.reserve(fica + kAcrescimo);
    return r.append(1, '.').append(nome, 0, fica).append(1, '.').append(Aleatorio(kAleatorios)).append(".tmp");
}

// The permissions and, where allowed, the owner of the file being replaced.
void ComoOAnterior(int fd, const std::string& caminho) {
    struct stat antigo {};
    if (lstat(caminho.c_str(), &antigo) != 0 || !S_ISREG(antigo.st_mode)) return;
    struct stat novo {};
    if (fstat(fd, &novo) == 0 && (novo.st_uid != antigo.st_uid || novo.st_gid != antigo.st_gid)) {
        // Another user's file: only the superuser may give it back; the
        // group, when we are in it. Refused, the file is ours.
        if (fchown(fd, antigo.st_uid, antigo.st_gid) != 0 && novo.st_gid != antigo.st_gid)
            (void)fchown(fd, static_cast<uid_t>(-1), antigo.st_gid);
    }
    (void)fchmod(fd, antigo.st_mode & 0777);
}

}  // namespace

void ApagarTemporarios() noexcept {
    // A set being renamed goes on to its end (bounded: a few seconds).
    for (int i = 0; i < 5000 && trocas.load(std::memory_order_acquire) > 0; ++i) {
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    for (Registro* r = Lista().cabeca.load(std::memory_order_acquire); r; r = r->proximo)
        if (r->estado.load(std::memory_order_acquire) == 2) unlink(r->caminho);
}

struct Troca::Estado {
    sigset_t anterior;
};

Troca::Troca() : estado_(std::make_unique<Estado>()) {
    sigset_t todos;
    sigfillset(&todos);
    // Those the thread raises itself cannot wait.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&todos, s);
    pthread_sigmask(SIG_BLOCK, &todos, &estado_->anterior);
    trocas.fetch_add(1, std::memory_order_acq_rel);
}

Troca::~Troca() {
    trocas.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &estado_->anterior, nullptr);
}

void SincronizarPasta(const std::string& arquivo) {
    const size_t barra = arquivo.rfind('/');
    const std::string pasta = barra == std::string::npos ? "." : barra == 0 ? "/" : arquivo.substr(0, barra);
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The file is in place already; a folder that cannot be flushed (some
    // file systems refuse) changes nothing about it.
    (void)fsync(fd);
    close(fd);
}

ArquivoAtomico::ArquivoAtomico(std::string caminho) : caminho_(std::move(caminho)) {
    if (caminho_.empty() || caminho_.back() == '/') throw Falha(Mensagem(caminho_, "nome de arquivo vazio"));
    const size_t barra = caminho_.rfind('/');
    const std::string pasta = barra == std::string::npos ? std::string() : caminho_.substr(0, barra + 1);
    const std::string nome = barra == std::string::npos ? caminho_ : caminho_.substr(barra + 1);
    int fd = -1;
    // A name already there is another's: a new random one, a bounded number
    // of times.
    for (int tentativa = 0; tentativa < 16 && fd < 0; ++tentativa) {
        temporario_ = pasta + NomeTemporario(nome);
        // Listed before it exists: a signal between the two finds nothing to remove.
        registro_ = Listar(temporario_);
        fd = open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) Retirar(registro_);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int e = errno;
        temporario_.clear();
        throw Falha(Mensagem(caminho_, Erro(e)));
    }
    ComoOAnterior(fd, caminho_);
    f_ = fdopen(fd, "wb");
    if (!f_) {
        const int e = errno;
        close(fd);
        unlink(temporario_.c_str());
        Retirar(registro_);
        temporario_.clear();
        throw Falha(Mensagem(caminho_, Erro(e)));
    }
}

ArquivoAtomico::~ArquivoAtomico() { Descartar(); }

void ArquivoAtomico::Descartar() {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
    if (!temporario_.empty()) {
        unlink(temporario_.c_str());
        Retirar(registro_);
        temporario_.clear();
    }
}

bool ArquivoAtomico::Escrever(const void* dados, size_t tamanho) {
    if (!f_ || erro_) return false;
    if (tamanho == 0) return true;
    if (std::fwrite(dados, 1, tamanho, f_) != tamanho) {
        erro_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

void ArquivoAtomico::Falhar(std::string_view motivo) {
    const std::string m = !motivo.empty() ? std::string(motivo) : Erro(erro_ ? erro_ : EIO);
    Descartar();
    throw Falha(Mensagem(caminho_, m));
}

void ArquivoAtomico::Fechar() {
    if (!f_) {
        if (temporario_.empty()) Falhar();
        return;  // closed already
    }
    if (erro_) Falhar();
    if (std::fflush(f_) != 0) erro_ = errno ? errno : EIO;
    // On the disk before it takes the name: after a power cut the name holds
    // the old file or the whole new one.
    if (!erro_ && fsync(fileno(f_)) != 0 && errno != EINVAL) erro_ = errno;
    if (std::fclose(f_) != 0 && !erro_) erro_ = errno ? errno : EIO;
    f_ = nullptr;
    if (erro_) Falhar();
}

void ArquivoAtomico::Concluir(bool sincronizarPasta) {
    Fechar();
    if (std::rename(temporario_.c_str(), caminho_.c_str()) != 0) {
        erro_ = errno;
        Falhar();
    }
    Retirar(registro_);
    temporario_.clear();
    if (sincronizarPasta) SincronizarPasta(caminho_);
}

}  // namespace corvexa::render
