#pragma once
// A file that appears under its name only when completely written: the data
// goes to a temporary file in the same folder, renamed over the name at the end.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace corvexa::render {

class ArquivoAtomico {
public:
    // Creates the temporary file under an unpredictable hidden name next to
    // `caminho`, no longer than the final name when that one is long; when a
    // file of that name exists, the temporary one takes its permissions and,
    // where allowed, its owner. Fails with a Falha naming `caminho`.
    explicit ArquivoAtomico(std::string caminho);
    // Without Concluir the temporary file is removed.
    ~ArquivoAtomico();
    ArquivoAtomico(const ArquivoAtomico&) = delete;
    ArquivoAtomico& operator=(const ArquivoAtomico&) = delete;

    // Appends; false on a write error (kept for Concluir's message).
    bool Escrever(const void* dados, size_t tamanho);
    // Flushes the data to the disk and closes the temporary file, which stays
    // (and is removed by the destructor or a signal) until Concluir; fails
    // with a Falha.
    void Fechar();
    // Fechar when still open, then the rename over the name; with
    // `sincronizarPasta`, the folder is flushed after it. Fails with a Falha.
    void Concluir(bool sincronizarPasta = true);
    // Fails with a Falha about this file: "<motivo>" or the last write error.
    [[noreturn]] void Falhar(std::string_view motivo = {});

    const std::string& Caminho() const { return caminho_; }
    const std::string& Temporario() const { return temporario_; }

    struct Registro;  // how a signal handler finds the temporary file

private:
    void Descartar();

    std::string caminho_, temporario_;
    std::FILE* f_ = nullptr;
    int erro_ = 0;  // errno of the first failed write
    Registro* registro_ = nullptr;
};

// Flushes the folder of `arquivo` after renames into it (no-op where the
// system does it with the rename).
void SincronizarPasta(const std::string& arquivo);

// While one lives, the files of a set are renamed one after another: the
// signals of this thread are held, and ApagarTemporarios, run by a handler on
// another thread, waits (a few seconds at most) until it ends, so that a set
// is never left half replaced by a signal.
class Troca {
public:
    Troca();
    ~Troca();
    Troca(const Troca&) = delete;
    Troca& operator=(const Troca&) = delete;

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// Removes the temporary files of the writes in progress, however many, for a
// program's handler of SIGINT or SIGTERM: async-signal-safe (no locks, no
// allocation).
void ApagarTemporarios() noexcept;

}  // namespace corvexa::render
