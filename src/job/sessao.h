#pragma once
// What the exported functions keep from one call to the next: the output
// device and its settings and the emitter's logo. The data module owns one;
// the library's C++ functions keep nothing between calls.
#include <cstdint>
#include <string>
#include <vector>

#include "job/logotipo.h"

namespace corvexa::job {

enum class Dispositivo : uint8_t {
    Tela,            // the modal preview window
    Impressora,      // the print spooler
    Pdf,             // one PDF file
    ArquivoGrafico,  // one JPEG file per page
};

// The message of the last e-mail run, which the preview window's e-mail
// button sends again. It holds no login: a user name and password live for
// the call that passed them.
struct MensagemSalva {
    std::string servidor;
    std::string remetente;      // 8-bit texts as the host passed them
    std::string destinatarios;
    std::string assunto;
    std::vector<std::string> corpo;  // one entry per line
};

struct SessaoDanfe {
    Dispositivo dispositivo = Dispositivo::Tela;
    std::string arquivo;            // the exported file (the first page's, for JPEG)
    bool dialogoImpressao = true;   // the print dialog before printing
    bool dialogoCancelar = true;    // the progress dialog with its cancel button
    bool imprimirEmArquivo = true;  // the print dialog may offer printing to a file
    int copias = 1;
    std::string impressora = "Default";  // "Default": the system's default queue
    bool emailHabilitado = false;        // the preview window offers e-mail
    MensagemSalva email;
    Logotipo logo;  // empty: the layouts' own picture
};

}  // namespace corvexa::job
