#include "job/saida.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/falha.h"
#include "base/limites.h"
#include "base/texto.h"
#include "job/uDM_Danfe.h"
#include "platform/correio.h"
#include "render/arquivo.h"
#include "render/desenho.h"
#include "render/dispositivos.h"

namespace corvexa::job {
namespace {

constexpr int kDpiJpeg = 200;
constexpr int kQualidadeJpeg = 90;

// The document properties of every PDF the exported functions write.
const render::PropriedadesPdf kPropriedades{"Tessalin", "NFe, DANFE", "NFe - DANFE", "NFe - DANFE"};

// The pages of the layout, produced the first time they are asked for (a
// cancelled print dialog then costs nothing).
class Paginas {
public:
    Paginas(const TDM_Danfe& dm, const report::Relatorio& layout) : dm_(&dm), layout_(&layout) {}
    explicit Paginas(const report::Documento& pronto) : pronto_(&pronto) {}

    const report::Documento& operator()() {
        if (pronto_) return *pronto_;
        if (!doc_) doc_ = dm_->Produzir(*layout_);
        return *doc_;
    }

private:
    const TDM_Danfe* dm_ = nullptr;
    const report::Relatorio* layout_ = nullptr;
    const report::Documento* pronto_ = nullptr;
    std::optional<report::Documento> doc_;
};

// The progress dialog when the layout asks for it; `Continuar` is false
// once the user cancelled.
class Andamento {
public:
    Andamento(platform::Plataforma& plataforma, const SessaoDanfe& s, std::string_view titulo) {
        if (s.dialogoCancelar) progresso_ = plataforma.MostrarProgresso(titulo);
    }
    bool Continuar(size_t pagina, size_t total) {
        return !progresso_ || progresso_->Avancar(static_cast<int>(pagina), static_cast<int>(total));
    }

private:
    std::unique_ptr<platform::Progresso> progresso_;
};

// The printer: print dialog, progress, then the PDF to the spooler. The
// choices made in the dialog hold for this print only.
void NaImpressora(const SessaoDanfe& s, const report::Relatorio& layout, Paginas& paginas,
                  platform::Plataforma& plataforma, const ServicoImpressao& impressao) {
    platform::ConfigImpressao config;
    config.impressora = s.impressora == "Default" ? std::string() : s.impressora;
    config.copias = s.copias;
    config.imprimirEmArquivo = s.imprimirEmArquivo;
    if (s.dialogoImpressao && !plataforma.DialogoImpressao(config)) return;

    Andamento andamento(plataforma, s, "Imprimindo o DANFE");
    const report::Documento& doc = paginas();
    const size_t total = doc.paginas.size();
    if (!andamento.Continuar(0, total)) return;
    if (impressao.imprimirPaginas) {
        impressao.imprimirPaginas(doc, config.impressora.empty() ? std::string("Default") : config.impressora,
                                  config.copias, layout.nomeTrabalho,
                                  [&](size_t pagina, size_t n) { return andamento.Continuar(pagina, n); });
        return;
    }
    const std::string pdf = render::GerarPdf(doc, kPropriedades);
    if (!andamento.Continuar(total, total)) return;
    impressao.imprimirPdf(pdf, config.impressora.empty() ? std::string("Default") : config.impressora, config.copias,
                          layout.nomeTrabalho);
}

void EmPdf(const SessaoDanfe& s, Paginas& paginas, platform::Plataforma& plataforma) {
    Andamento andamento(plataforma, s, "Gerando o DANFE");
    const report::Documento& doc = paginas();
    if (!andamento.Continuar(0, doc.paginas.size())) return;
    render::EscreverPdf(doc, s.arquivo, kPropriedades);
}

void EmJpeg(const SessaoDanfe& s, Paginas& paginas, platform::Plataforma& plataforma) {
    Andamento andamento(plataforma, s, "Gerando o DANFE");
    const report::Documento& doc = paginas();
    std::vector<size_t> todas(doc.paginas.size());
    for (size_t i = 0; i < todas.size(); ++i) todas[i] = i + 1;
    GravarImagens(
        s.arquivo, todas, [&](size_t n) { return render::GerarJpeg(doc.paginas[n - 1], kDpiJpeg, kQualidadeJpeg); },
        [&](size_t pagina, size_t total) { return andamento.Continuar(pagina, total); }, {.documentoInteiro = true});
}

// Runs an action of the preview window: its failure is shown to the user and
// the window stays open (a failure must not cross the window's event loop).
template <class Acao>
void NaJanela(platform::Plataforma& plataforma, Acao&& acao) {
    try {
        acao();
    } catch (const std::exception& e) {
        plataforma.MostrarMensagem(e.what());
    } catch (...) {
        plataforma.MostrarMensagem("Falha desconhecida.");
    }
}

void NaTela(const SessaoDanfe& s, const report::Relatorio& layout, Paginas& paginas,
            platform::Plataforma& plataforma, const ServicoImpressao& impressao) {
    const report::Documento& doc = paginas();
    Paginas prontas(doc);
    platform::AcoesVisualizacao acoes;
    acoes.desenhar = [&doc](cairo_t* cr, size_t indice) {
        if (indice < doc.paginas.size()) render::DesenharPagina(cr, doc.paginas[indice], render::OpcoesDesenho{1.0});
    };
    acoes.imprimir = [&] {
        NaJanela(plataforma, [&] { NaImpressora(s, layout, prontas, plataforma, impressao); });
    };
    acoes.salvarPdf = [&](const std::string& caminho) {
        NaJanela(plataforma, [&] { render::EscreverPdf(doc, caminho, kPropriedades); });
    };
    // The message of the last e-mail run, without a login.
    if (s.emailHabilitado)
        acoes.enviarEmail = [&] { NaJanela(plataforma, [&] { EnviarEmailDoLayout(s.email, {}, doc); }); };
    // Every preview opens maximised at the page's width.
    acoes.maximizada = true;
    acoes.zoom = platform::Zoom::LarguraPagina;
    plataforma.Visualizar(doc, acoes);
}

}  // namespace

std::vector<std::string> GravarImagens(const std::string& arquivo, const std::vector<size_t>& paginas,
                                       const std::function<std::string(size_t pagina)>& codificar,
                                       const std::function<bool(size_t, size_t)>& continuar,
                                       const OpcoesConjunto& conjunto) {
    // Each page encoded and written under a temporary name before the next
    // is drawn: nothing of an earlier set is touched until all are written.
    // Until the renames, the temporary files go with `novas`.
    const size_t total = paginas.size();
    std::vector<std::unique_ptr<render::ArquivoAtomico>> novas;
    novas.reserve(total);
    for (size_t i = 0; i < total; ++i) {
        if (continuar && !continuar(i, total)) return {};
        const std::string imagem = codificar(paginas[i]);
        auto f = std::make_unique<render::ArquivoAtomico>(NomePaginaJpeg(arquivo, paginas[i]));
        if (!f->Escrever(imagem.data(), imagem.size())) f->Falhar();
        f->Fechar();
        novas.push_back(std::move(f));
    }
    if (continuar && !continuar(total, total)) return {};
    // A folder in the way of a name would stop the renames half done.
    std::error_code erro;
    for (auto& f : novas)
        if (std::filesystem::is_directory(std::filesystem::symlink_status(f->Caminho(), erro)))
            f->Falhar("há uma pasta com esse nome");

    // The later pages of an earlier set: from the page after the last, as
    // long as there is one (a document has at most kPaginasPorDocumento).
    std::vector<std::string> sobras;
    if (conjunto.documentoInteiro) {
        const size_t ultima = total;
        for (size_t n = ultima + 1; n <= ultima + limites::kPaginasPorDocumento; ++n) {
            std::string nome = NomePaginaJpeg(arquivo, n);
            const auto estado = std::filesystem::symlink_status(nome, erro);
            if (!std::filesystem::exists(estado) || std::filesystem::is_directory(estado)) break;
            if (conjunto.podeApagar && !conjunto.podeApagar(nome)) break;
            sobras.push_back(std::move(nome));
        }
    }

    std::vector<std::string> gravados;
    gravados.reserve(total);
    {
        render::Troca troca;
        for (auto& f : novas) {
            f->Concluir(false);
            gravados.push_back(f->Caminho());
        }
        for (const auto& s : sobras) std::remove(s.c_str());
    }
    render::SincronizarPasta(arquivo);
    return gravados;
}

std::string NomeArquivoSaida(std::string_view pasta, std::string_view nomeXml, std::string_view extensao) {
#ifdef _WIN32
    // "C:nota.xml": a drive letter ends a folder too.
    constexpr std::string_view kSeparadores = "\\:/";
    std::string nome(nomeXml);
#else
    // ":" is a letter of Linux file names; the host's 8-bit name becomes the
    // UTF-8 that the system's names are written in.
    constexpr std::string_view kSeparadores = "\\/";
    std::string nome = texto::HostParaUtf8(nomeXml);
#endif
    const auto ultimoSeparador = nome.find_last_of(kSeparadores);
    if (ultimoSeparador != std::string::npos) nome.erase(0, ultimoSeparador + 1);
    const auto ponto = nome.find_last_of('.');
    if (ponto != std::string::npos) nome.erase(ponto);
    // Never a hidden ".pdf" nor a name made of the extension alone.
    if (nome.empty()) nome = kNomePadrao;
    std::string r(pasta);
    r += '/';
    return r.append(nome).append(extensao);
}

std::string NomePaginaJpeg(std::string_view arquivo, size_t pagina) {
    std::string nome(arquivo);
    if (pagina <= 1) return nome;
    const auto barra = nome.find_last_of('/');
    const auto ponto = nome.find_last_of('.');
    const auto onde = ponto != std::string::npos && (barra == std::string::npos || ponto > barra) ? ponto : nome.size();
    nome.insert(onde, std::string("-").append(std::to_string(pagina)));
    return nome;
}

void Imprimir(TDM_Danfe& dm, const report::Relatorio& layout, platform::Plataforma& plataforma,
              const ServicoImpressao& impressao) {
    Paginas paginas(dm, layout);
    const SessaoDanfe& s = dm.sessao;
    switch (s.dispositivo) {
        case Dispositivo::Tela: NaTela(s, layout, paginas, plataforma, impressao); break;
        case Dispositivo::Impressora: NaImpressora(s, layout, paginas, plataforma, impressao); break;
        case Dispositivo::Pdf: EmPdf(s, paginas, plataforma); break;
        case Dispositivo::ArquivoGrafico: EmJpeg(s, paginas, plataforma); break;
    }
}

void EnviarEmailDoLayout(const MensagemSalva& mensagem, const Credenciais& login,
                         const report::Documento& documento) {
    platform::Mensagem m;
    m.servidor = mensagem.servidor;
    m.remetente = mensagem.remetente;
    m.destinatarios = mensagem.destinatarios;
    m.assunto = mensagem.assunto;
    m.corpo = mensagem.corpo;
    m.usuario = login.usuario;
    m.senha = login.senha;
    m.nomeAnexo = "NFeDANFE.pdf";
    // The attachment is rendered in memory: no temporary file to remove.
    m.anexo = render::GerarPdf(documento, kPropriedades);
    platform::EnviarEmail(m);
}

}  // namespace corvexa::job
