/*
 * Provides the little-endian byte writers and the 24-bit BMP builder that the job tests share, and
 * registers a googletest global environment. Before the first test of each program, that
 * environment makes a fresh temporary folder the working folder, and after the last test it goes
 * back to the previous one. Because of this, the job's read of ./nfeConfig.ini only sees files
 * that the tests write themselves.
 */
#include "comum.h"

#include <cstdlib>

namespace corvexa::teste {
namespace {

// Appends v as four bytes, lowest first, which is how BMP header fields are stored.
void Le32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
void Le16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// The job reads ./nfeConfig.ini: every test program runs in a folder of its
// own, so no file of the build tree is taken for one.
class PastaDeTrabalho : public ::testing::Environment {
public:
    // The previous working folder is saved before the switch, so TearDown can return to it.
    void SetUp() override {
        antes_ = fs::current_path();
        pasta_ = std::make_unique<PastaTemporaria>("cwd");
        fs::current_path(**pasta_);
    }
    // The previous folder is restored before the temporary-folder object is released, so the
    // process never stays inside the folder being let go.
    void TearDown() override {
        fs::current_path(antes_);
        pasta_.reset();
    }

private:
    std::unique_ptr<PastaTemporaria> pasta_;
    fs::path antes_;
};

// Registering during static initialisation hands the environment to googletest, which owns it and
// calls SetUp before any test of the program.
const auto* const kAmbiente = ::testing::AddGlobalTestEnvironment(new PastaDeTrabalho);

}  // namespace

std::string Bmp(int largura, int altura, uint32_t rgb, int larguraDeclarada, int alturaDeclarada) {
    // Each pixel row is padded to a multiple of 4 bytes. For example, largura 2 gives 6 bytes,
    // rounded up to 8; largura 4 gives 12, which stays 12.
    const int linha = (largura * 3 + 3) / 4 * 4;
    const uint32_t tamanhoPixels = static_cast<uint32_t>(linha * altura);
    std::string s = "BM";
    // The file-size field is the 54 header bytes (a 14-byte file header plus a 40-byte info
    // header) plus the pixel bytes.
    Le32(s, 54 + tamanhoPixels);
    Le32(s, 0);
    Le32(s, 54);
    Le32(s, 40);
    // A non-zero declared size replaces the real one only in the header. For example, Bmp(1, 1, 0,
    // 20000, 1) claims 20000 pixels of width but writes just one.
    Le32(s, static_cast<uint32_t>(larguraDeclarada ? larguraDeclarada : largura));
    Le32(s, static_cast<uint32_t>(alturaDeclarada ? alturaDeclarada : altura));
    Le16(s, 1);
    Le16(s, 24);
    Le32(s, 0);
    Le32(s, tamanhoPixels);
    Le32(s, 2835);
    Le32(s, 2835);
    Le32(s, 0);
    Le32(s, 0);
    for (int y = 0; y < altura; ++y) {
        for (int x = 0; x < largura; ++x) {
            // Each pixel is written blue, then green, then red, taken from the 0xRRGGBB value.
            s.push_back(static_cast<char>(rgb & 0xFF));
            s.push_back(static_cast<char>(rgb >> 8 & 0xFF));
            s.push_back(static_cast<char>(rgb >> 16 & 0xFF));
        }
        s.append(static_cast<size_t>(linha - largura * 3), '\0');
    }
    return s;
}

}  // namespace corvexa::teste
