#pragma once
// Files and folders for the tests: whole files read and written, the bundled
// samples, and a temporary folder that goes away with its object.
//
//     PastaTemporaria pasta("exportar");
//     Gravar(pasta / "nota.xml", LerAmostra("br_danfe-v200-simples-nacional.xml"));
//     ...
//     EXPECT_EQ(pasta.Nomes(), (std::set<std::string>{"nota.pdf", "nota.xml"}));
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace corvexa::teste {

namespace fs = std::filesystem;

// The bytes of a file. A file that cannot be read (missing, a folder, no
// permission) fails the test that asked, naming it, and reads as empty: an
// output that was never written must not pass for an empty one.
std::string LerArquivo(const fs::path& caminho);

// A file of the bundled samples (samples/reais), by name; as LerArquivo.
std::string LerAmostra(std::string_view nome);

// Writes the bytes as the whole file, making its folder first. A file that
// cannot be written fails the test, naming it.
void Gravar(const fs::path& caminho, std::string_view bytes);
void Gravar(const fs::path& caminho, std::span<const std::uint8_t> bytes);

// A new folder of its own under the system's temporary folder,
// "corvexa-<nome>-XXXXXX" made by mkdtemp, so that no other test, process or
// earlier run shares it; removed with everything in it when the object goes.
// Throws std::runtime_error when it cannot be made.
class PastaTemporaria {
public:
    explicit PastaTemporaria(std::string_view nome = "teste");
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const fs::path& operator*() const { return caminho_; }
    const fs::path* operator->() const { return &caminho_; }
    fs::path operator/(const fs::path& nome) const { return caminho_ / nome; }

    // The names directly in the folder, sorted.
    std::set<std::string> Nomes() const;

private:
    fs::path caminho_;
};

}  // namespace corvexa::teste
