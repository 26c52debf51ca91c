// A host whose own code runs inside the library's calls on the same thread,
// as a callback run by a dialog's main loop would: its fopen, which the
// library calls while a preview or a print reads its configuration file,
// calls the library again. Built on its own: its fopen stands in for the C library's
// for the whole program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "api/biblioteca.h"
#include "base/texto.h"

namespace {

using namespace corvexa::teste;

struct Reentrada {
    Biblioteca* lib = nullptr;
    const char16_t* xml = nullptr;
    bool feita = false;
    std::string resultado;  // DanfeUltimoErro() right after the inner call
} reentrada;

}  // namespace

// Seen by the loaded library: the program is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) std::FILE* fopen(const char* caminho, const char* modo) {
    static auto* const real = reinterpret_cast<std::FILE* (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "fopen"));
    if (reentrada.lib && !reentrada.feita && std::strstr(caminho, "nfeConfig.ini")) {
        reentrada.feita = true;
        reentrada.lib->Export(reentrada.xml, "interna.xml", "", 1);
        reentrada.resultado = reentrada.lib->UltimoErro();
    }
    return real(caminho, modo);
}

TEST(Reentrada, ChamadaDeDentroDeOutraERecusadaEAExternaConcluiBem) {
    PastaTemporaria pasta("reentrada");
    // The configuration file, read on every export from the current folder.
    Gravar(*pasta / "nfeConfig.ini", "[DANFE]\nVias=1\n");
    const std::string antes = fs::current_path().string();
    fs::current_path(*pasta);
    const std::u16string nota = corvexa::texto::Utf8ParaUtf16(LerAmostra("br_danfe-v200-simples-nacional.xml"));
    {
        Biblioteca lib;
        ASSERT_TRUE(lib.Carregada());
        lib.DefinirPasta((*pasta).string().c_str());
        reentrada.lib = &lib;
        reentrada.xml = nota.c_str();
        // No display here: the preview fails after reading the configuration.
        lib.Preview(nota.c_str(), "externa.xml", "");
        reentrada.lib = nullptr;
        ASSERT_TRUE(reentrada.feita);
        // The inner call is refused as made from inside a call, not as one
        // of another thread, and writes nothing; the outer one ends with its
        // own outcome.
        EXPECT_EQ(reentrada.resultado,
                  "A biblioteca foi chamada de dentro de uma chamada sua ainda em andamento; a chamada interna foi "
                  "recusada.");
        EXPECT_NE(std::string(lib.UltimoErro()).find("tela"), std::string::npos) << lib.UltimoErro();
        EXPECT_FALSE(fs::exists(*pasta / "interna.pdf"));
        // And the next call runs.
        lib.Export(nota.c_str(), "depois.xml", "", 1);
        EXPECT_STREQ(lib.UltimoErro(), "");
        EXPECT_TRUE(fs::exists(*pasta / "depois.pdf"));
    }
    fs::current_path(antes);
}
