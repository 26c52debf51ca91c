#include "job/uDanfeUtils.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/falha.h"
#include "base/limites.h"
#include "base/texto.h"
#include "job/logotipo.h"
#include "job/saida.h"
#include "metafile/metafile.h"
#include "platform/ini.h"

namespace corvexa::job {
namespace {

constexpr int kPastaSomenteSistemaDeArquivos = 1;
constexpr int kPastaDialogoNovo = 64;

// The flags value 65 of the folder chooser: file-system folders, new style.
constexpr int kFlagsEscolherPasta = kPastaSomenteSistemaDeArquivos | kPastaDialogoNovo;

// 8-bit texts of the host, in the code page the message is built from.
std::string Ansi(const std::string& s) { return texto::HostParaAnsi(s).Bytes(); }

// The lines of a text, at CR LF, CR or LF.
std::vector<std::string> Linhas(const std::string& c) {
    std::vector<std::string> linhas;
    size_t i = 0;
    while (i <= c.size()) {
        size_t fim = c.find_first_of("\r\n", i);
        if (fim == std::string::npos) fim = c.size();
        linhas.push_back(c.substr(i, fim - i));
        if (fim >= c.size()) break;
        i = fim + ((c[fim] == '\r' && fim + 1 < c.size() && c[fim + 1] == '\n') ? 2 : 1);
    }
    return linhas;
}

}  // namespace

TDanfeUtils::TDanfeUtils(TDM_Danfe& dm, platform::Plataforma& plataforma, ServicoImpressao impressao)
    : dm_(dm), plataforma_(plataforma), impressao_(std::move(impressao)), leitor_(dm.tabelas) {
    dm_.sessao.imprimirEmArquivo = true;
    dm_.sessao.emailHabilitado = true;
}

TDanfeUtils::~TDanfeUtils() = default;

void TDanfeUtils::CarregarLogo(const std::string& caminho) {
    arquivoLogo_ = caminho;
    if (texto::Aparar(caminho).empty()) return;
    if (!ArquivoDeLogoExiste(caminho)) {
        plataforma_.MostrarMensagem(MensagemLogoAusente(caminho));
        return;
    }
    dm_.sessao.logo = CarregarLogotipo(caminho);
}

std::string TDanfeUtils::EscolherPasta(std::string_view titulo, int flags) {
    return plataforma_.EscolherPasta(titulo, flags);
}

void TDanfeUtils::LerXml(const std::u16string& xml) {
    leitor_.LimparTabelas();
    // Measured before the conversion, which would copy all of it.
    if (xml.size() > limites::kTamanhoXml) throw Falha(limites::kMensagemTamanhoXml);
    leitor_.CarregarXml(texto::Utf16ParaAnsi(xml));
    leitor_.LerNotas();
}

void TDanfeUtils::DerivarFlags() { job::DerivarFlags(dm_.tabelas, dm_.flags); }

void TDanfeUtils::Ler(const std::u16string& xml) {
    LerXml(xml);
    DerivarFlags();
}

void TDanfeUtils::AplicarConfiguracao() {
    SessaoDanfe& s = dm_.sessao;
    const auto ini = platform::ArquivoIni::Abrir(kArquivoConfiguracao);
    const int32_t vias = ini.LerInteiro("DANFE", "Vias", 1);
    if (vias >= 1) s.copias = vias;
    dm_.flags.ImprimirHora = ini.LerInteiro("DANFE", "ImprimeHora", 1) == 1;

    // Printer names are UTF-8 in the library; the file's text is the host's own.
    const std::string impressora = texto::HostParaUtf8(ini.LerTexto("DANFE", "Impressora", ""));
    const bool comImpressora = !texto::Aparar(impressora).empty();
    // A name that no installed queue has keeps the printer as it was.
    if (comImpressora && impressao_.impressoraExiste && impressao_.impressoraExiste(impressora))
        s.impressora = impressora;
    s.dialogoImpressao = !comImpressora;
    s.dialogoCancelar = !comImpressora;
}

bool TDanfeUtils::EscolherArquivo(ModoExecucao modo, const std::string& nomeArquivo) {
    const std::string pasta = EscolherPasta("", kFlagsEscolherPasta);
    if (pasta.empty()) return false;
    const bool pdf = modo == ModoExecucao::Pdf;
    SessaoDanfe& s = dm_.sessao;
    s.dispositivo = pdf ? Dispositivo::Pdf : Dispositivo::ArquivoGrafico;
    s.arquivo = NomeArquivoSaida(pasta, nomeArquivo, pdf ? ".pdf" : ".jpg");
    s.dialogoImpressao = false;
    if (pdf) s.dialogoCancelar = false;
    return true;
}

void TDanfeUtils::Executar(ModoExecucao modo, const std::u16string& xml, const std::string& nomeArquivo) {
    LerXml(xml);
    bool semPasta = false;
    switch (modo) {
        case ModoExecucao::Tela: dm_.sessao.dispositivo = Dispositivo::Tela; break;
        case ModoExecucao::Impressora: dm_.sessao.dispositivo = Dispositivo::Impressora; break;
        case ModoExecucao::Pdf:
        case ModoExecucao::Jpeg: semPasta = !EscolherArquivo(modo, nomeArquivo); break;
    }
    if (modo == ModoExecucao::Impressora || modo == ModoExecucao::Tela) AplicarConfiguracao();
    DerivarFlags();

    // No folder chosen: an export that was called off. Output still on the
    // preview window shows it; on any other device it would overwrite the
    // file of an earlier export or print unasked, so nothing is produced.
    if (semPasta && dm_.sessao.dispositivo != Dispositivo::Tela) return;
    Imprimir(dm_, dm_.Layout(TipoImpressao()), plataforma_, impressao_);
}

void TDanfeUtils::EnviarEmail(const std::u16string& xml, const std::string& nomeArquivo, const DadosEmail& email) {
    (void)nomeArquivo;  // the attachment is always NFeDANFE.pdf
    Ler(xml);
    // The message, without its login, stays for the preview window's e-mail
    // button; the login goes with this message only.
    MensagemSalva& m = dm_.sessao.email;
    m.servidor = email.host;
    m.remetente = Ansi(email.remetente);
    m.assunto = Ansi(email.assunto);
    m.corpo = Linhas(Ansi(email.corpo));
    // The sixth argument is the recipient list: a server delivers nothing without one.
    m.destinatarios = Ansi(email.destinatarios);
    // One message, with the layout the print format selects, as print and preview do.
    const report::Relatorio& layout = dm_.Layout(TipoImpressao());
    EnviarEmailDoLayout(m, Credenciais{Ansi(email.usuario), Ansi(email.senha)}, dm_.Produzir(layout));
}

}  // namespace corvexa::job
