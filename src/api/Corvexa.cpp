// The exported functions and the library's lifetime. Each export runs one
// render job over the process-wide data module and turns any failure into the
// text that DanfeUltimoErro() returns: no exception ever reaches the host.
//
// The exports share the data module, so they run one at a time: a call that
// enters while another runs (from another thread) is refused at once, and
// the running call goes on undisturbed. So is a call made from inside a
// running call on its own thread (a host's callback run by a dialog or a
// hook): the outer call's outcome is recorded when it ends, over the inner
// refusal. Each thread reads the outcome of its own last call.
//
// Number conversions inside the library are written with "." as the decimal
// separator and never consult the C locale, so loading the library changes
// nothing in the host's locale and there is nothing to restore at unload.
#define CORVEXA_CONSTRUINDO
#include "corvexa.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/falha.h"
#include "base/limites.h"
#include "base/mensagens.h"
#include "job/uDM_Danfe.h"
#include "job/uDanfeUtils.h"
#include "platform/plataforma.h"

namespace {

using namespace corvexa;

// Created when the library is loaded, freed when it is unloaded. A failure
// while creating it must not end the host's process: it is kept and every
// call reports it.
struct Biblioteca {
    std::unique_ptr<job::TDM_Danfe> dm;
    std::string falhaNaCarga;

    Biblioteca() {
        try {
            dm = std::make_unique<job::TDM_Danfe>();
        } catch (const std::exception& e) {
            falhaNaCarga = e.what();
        } catch (...) {
            falhaNaCarga = "Falha desconhecida.";
        }
    }
};

Biblioteca biblioteca;

// Held by the call that runs; the others try it and are refused.
std::mutex emAndamento;

constexpr const char* kMensagemChamadaSimultanea =
    "Outra chamada da biblioteca está em andamento; as chamadas devem ser feitas uma de cada vez.";
constexpr const char* kMensagemChamadaAninhada =
    "A biblioteca foi chamada de dentro de uma chamada sua ainda em andamento; a chamada interna foi recusada.";

// Calls running on this thread: more than none means the one being made
// comes from inside another (the mutex is never tried again by the thread
// that holds it). A plain int, so that the library can still be unloaded.
thread_local int chamadasNestaLinha = 0;

// The outcome of the last exported call made on this thread: each thread
// reads its own, so a call running on another thread can never replace (or
// free) the text a host is reading. A fixed buffer: a thread-local with a
// destructor would keep the library from being unloaded while the thread
// lives. A longer message is cut at a character boundary.
class UltimoErro {
public:
    void Limpar() noexcept { texto_[0] = '\0'; }
    void Registrar(const char* mensagem) noexcept {
        size_t n = std::strlen(mensagem);
        if (n >= sizeof texto_) {
            n = sizeof texto_ - 1;
            // Back to the first byte of a UTF-8 sequence.
            while (n > 0 && (static_cast<unsigned char>(mensagem[n]) & 0xC0) == 0x80) --n;
        }
        std::memcpy(texto_, mensagem, n);
        texto_[n] = '\0';
    }
    // A failure's message, made one line of UTF-8 first: whatever the
    // message quotes, a host that logs it line by line gets one line.
    void RegistrarFalha(const char* mensagem) noexcept {
        try {
            Registrar(texto::LinhaDeMensagem(mensagem).c_str());
        } catch (...) {
            Registrar("Memória insuficiente.");
        }
    }
    const char* Texto() const noexcept { return texto_; }

private:
    char texto_[4096];
};

thread_local UltimoErro ultimoErro;

job::TDM_Danfe& DM_Danfe() {
    if (!biblioteca.dm) throw Falha(biblioteca.falhaNaCarga);
    return *biblioteca.dm;
}

std::string Texto(const char* s) { return s ? std::string(s) : std::string(); }
// The XML text, measured before it is copied: a text of gigabytes is
// refused after reading the first characters past the limit.
std::u16string TextoXml(const char16_t* s) {
    if (!s) return {};
    size_t n = 0;
    while (s[n])
        if (++n > limites::kTamanhoXml) throw Falha(limites::kMensagemTamanhoXml);
    return std::u16string(s, n);
}

// Runs one call: the render job lives inside `corpo`, so it is released before
// the outcome is recorded, whether the call ended normally or not.
template <class Corpo>
void Chamar(Corpo&& corpo) noexcept {
    if (chamadasNestaLinha > 0) return ultimoErro.Registrar(kMensagemChamadaAninhada);
    std::unique_lock<std::mutex> vez(emAndamento, std::try_to_lock);
    if (!vez.owns_lock()) return ultimoErro.Registrar(kMensagemChamadaSimultanea);
    struct Dentro {
        Dentro() noexcept { ++chamadasNestaLinha; }
        ~Dentro() { --chamadasNestaLinha; }
        Dentro(const Dentro&) = delete;
        Dentro& operator=(const Dentro&) = delete;
    } dentro;
    try {
        corpo();
        ultimoErro.Limpar();
    } catch (const std::exception& e) {
        ultimoErro.RegistrarFalha(e.what());
    } catch (...) {
        ultimoErro.Registrar("Falha desconhecida.");
    }
}

void Executar(const char16_t* xml, const char* nomeArquivoXml, const char* arquivoLogo, job::ModoExecucao modo) {
    Chamar([&] {
        job::TDanfeUtils danfe(DM_Danfe(), platform::PlataformaPadrao());
        danfe.CarregarLogo(Texto(arquivoLogo));
        danfe.Executar(modo, TextoXml(xml), Texto(nomeArquivoXml));
    });
}

}  // namespace

extern "C" {

CORVEXA_API void CORVEXA_CALL PrintDanfe(const char16_t* xml, const char* nomeArquivoXml, const char* arquivoLogo) {
    Executar(xml, nomeArquivoXml, arquivoLogo, job::ModoExecucao::Impressora);
}

CORVEXA_API void CORVEXA_CALL PreviewDanfe(const char16_t* xml, const char* nomeArquivoXml, const char* arquivoLogo) {
    Executar(xml, nomeArquivoXml, arquivoLogo, job::ModoExecucao::Tela);
}

CORVEXA_API void CORVEXA_CALL ExportDanfe(const char16_t* xml, const char* nomeArquivoXml, const char* arquivoLogo,
                                          int32_t tipoExportacao) {
    Executar(xml, nomeArquivoXml, arquivoLogo, tipoExportacao == 2 ? job::ModoExecucao::Jpeg : job::ModoExecucao::Pdf);
}

CORVEXA_API void CORVEXA_CALL EmailDanfe(const char16_t* xml, const char* nomeArquivoXml, const char* arquivoLogo,
                                         const char* host, const char* remetente, const char* destinatarios,
                                         const char* assunto, const char* corpo, const char* usuario,
                                         const char* senha) {
    Chamar([&] {
        job::TDanfeUtils danfe(DM_Danfe(), platform::PlataformaPadrao());
        danfe.CarregarLogo(Texto(arquivoLogo));
        const job::DadosEmail email{Texto(host),    Texto(remetente), Texto(destinatarios), Texto(assunto),
                                    Texto(corpo),   Texto(usuario),   Texto(senha)};
        danfe.EnviarEmail(TextoXml(xml), Texto(nomeArquivoXml), email);
    });
}

CORVEXA_API void CORVEXA_CALL DesignDanfe(int32_t, int32_t, int32_t) {
    Chamar([] { throw Falha("DesignDanfe não está disponível através da DLL."); });
}

CORVEXA_API void CORVEXA_CALL DanfeDefinirPasta(const char* pasta) {
    Chamar([&] { platform::DefinirPastaSemDialogo(Texto(pasta)); });
}

// Not behind the lock: a host reads the outcome of its call while another
// thread's call may be running.
CORVEXA_API const char* CORVEXA_CALL DanfeUltimoErro(void) { return ultimoErro.Texto(); }

}  // extern "C"
