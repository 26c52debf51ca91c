/*
 * Test helpers for files: whole files are read and written through C stdio handles that a
 * unique_ptr closes with fclose, and temporary folders are made with mkdtemp. Any read, write or
 * folder error becomes a gtest failure with the path and the system's reason, and the call goes on
 * with an empty or partial result instead of throwing. The span overload of Gravar only
 * reinterprets its bytes and calls the string_view one. PastaTemporaria owns its folder from
 * construction to destruction; only its constructor throws.
 */
#include "arquivos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace corvexa::teste {

namespace {

using Arquivo = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Reads errno when it is called, so each message calls it right after the call that failed.
std::string Erro() { return std::strerror(errno); }

}  // namespace

std::string LerArquivo(const fs::path& caminho) {
    // The deleter closes the handle on every return below; a failed fopen leaves it null.
    Arquivo f(std::fopen(caminho.c_str(), "rb"), std::fclose);
    if (!f) {
        ADD_FAILURE() << "não foi possível abrir " << caminho << ": " << Erro();
        return {};
    }
    std::string bytes;
    // The loop ends when fread returns 0, at end of file or on an error, so ferror afterwards
    // tells the two apart.
    char buf[65536];
    while (const size_t n = std::fread(buf, 1, sizeof buf, f.get())) bytes.append(buf, n);
    // A folder opens, and fails at the first read.
    if (std::ferror(f.get())) {
        ADD_FAILURE() << "não foi possível ler " << caminho << ": " << Erro();
        return {};
    }
    return bytes;
}

std::string LerAmostra(std::string_view nome) { return LerArquivo(fs::path(CORVEXA_SAMPLES) / nome); }

void Gravar(const fs::path& caminho, std::string_view bytes) {
    if (caminho.has_parent_path()) {
        std::error_code e;
        // The error_code overload turns a failure into a test failure instead of an exception; a
        // folder that already exists is no error.
        fs::create_directories(caminho.parent_path(), e);
        if (e) {
            ADD_FAILURE() << "não foi possível criar a pasta de " << caminho << ": " << e.message();
            return;
        }
    }
    Arquivo f(std::fopen(caminho.c_str(), "wb"), std::fclose);
    if (!f) {
        ADD_FAILURE() << "não foi possível criar " << caminho << ": " << Erro();
        return;
    }
    // fclose is called on the released handle so that its result is checked; when fwrite fell
    // short, the || skips the release and the deleter closes the handle.
    const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // The last bytes reach the file at the close.
    if (!escrito || std::fclose(f.release()) != 0)
        ADD_FAILURE() << "não foi possível gravar " << caminho << ": " << Erro();
}

void Gravar(const fs::path& caminho, std::span<const std::uint8_t> bytes) {
    Gravar(caminho, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PastaTemporaria::PastaTemporaria(std::string_view nome) {
    // mkdtemp fills in the six X's in place, which is why it gets the writable buffer of this
    // string.
    std::string modelo = (fs::temp_directory_path() / ("corvexa-" + std::string(nome) + "-XXXXXX")).string();
    if (!mkdtemp(modelo.data()))
        throw std::runtime_error("não foi possível criar a pasta temporária " + modelo + ": " + Erro());
    caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code e;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left without a word.
    fs::remove_all(caminho_, e);
}

std::set<std::string> PastaTemporaria::Nomes() const {
    std::set<std::string> nomes;
    // Not recursive, and directory_iterator throws here if the folder is gone.
    for (const auto& e : fs::directory_iterator(caminho_)) nomes.insert(e.path().filename().string());
    return nomes;
}

}  // namespace corvexa::teste
