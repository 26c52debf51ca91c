#pragma once
// What the tests of the exported functions share: the library loaded as a
// host loads it (and, for them, the files and folders of comum/).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "comum/arquivos.h"
#include "corvexa.h"

namespace corvexa::teste {

// The library, loaded as a host loads it.

class Biblioteca {
public:
    Biblioteca() : h_(dlopen(CORVEXA_LIB, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(h_, nullptr) << dlerror();
        Print = Simbolo<decltype(&::PrintDanfe)>("PrintDanfe");
        Preview = Simbolo<decltype(&::PreviewDanfe)>("PreviewDanfe");
        Export = Simbolo<decltype(&::ExportDanfe)>("ExportDanfe");
        Email = Simbolo<decltype(&::EmailDanfe)>("EmailDanfe");
        Design = Simbolo<decltype(&::DesignDanfe)>("DesignDanfe");
        UltimoErro = Simbolo<decltype(&::DanfeUltimoErro)>("DanfeUltimoErro");
        DefinirPasta = Simbolo<decltype(&::DanfeDefinirPasta)>("DanfeDefinirPasta");
    }
    ~Biblioteca() {
        if (h_) dlclose(h_);
    }
    bool Carregada() const {
        return h_ && Print && Preview && Export && Email && Design && UltimoErro && DefinirPasta;
    }

    decltype(&::PrintDanfe) Print;
    decltype(&::PreviewDanfe) Preview;
    decltype(&::ExportDanfe) Export;
    decltype(&::EmailDanfe) Email;
    decltype(&::DesignDanfe) Design;
    decltype(&::DanfeUltimoErro) UltimoErro;
    decltype(&::DanfeDefinirPasta) DefinirPasta;

private:
    template <class F>
    F Simbolo(const char* nome) {
        auto f = h_ ? reinterpret_cast<F>(dlsym(h_, nome)) : nullptr;
        EXPECT_NE(f, nullptr) << nome;
        return f;
    }
    void* h_;
};

}  // namespace corvexa::teste
