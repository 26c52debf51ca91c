// The C++ functions that lay out the DANFE: the logo and the pages, on the
// process's layouts (shared, never changed).
#include <algorithm>
#include <string>
#include <vector>

#include "api/interno.h"
#include "base/falha.h"
#include "base/limites.h"
#include "base/texto.h"
#include "job/juntar.h"
#include "job/logotipo.h"
#include "job/uDM_Danfe.h"
#include "report/json.h"

namespace corvexa {
namespace {

// Compilation fails if the page limit this file uses and the one in base/limites.h ever differ.
static_assert(kLimitePaginas == limites::kPaginasPorDocumento);

// Valid print times run from 0 to kSegundosDoDia - 1, that is from 0 to 86399 seconds.
constexpr int kSegundosDoDia = 24 * 60 * 60;

// An empty logotipo yields the default Logo, whose null data makes Vazio true. Any other logotipo
// is moved into fresh shared data.
Logo CriarLogo(job::Logotipo logotipo) {
    if (logotipo.Vazio()) return Logo();
    auto d = std::make_shared<Logo::Dados>();
    d->logotipo = std::move(logotipo);
    return Acesso::Criar(std::move(d));
}

}  // namespace

// ---------------------------------------------------------------- Logo

Logo::Logo() = default;

bool Logo::Vazio() const { return !d_; }

Logo Logo::DoArquivo(const std::string& caminho) {
    return Proteger([&] {
        // A path that is blank gives an empty Logo without error. Blank means every character has
        // a code of 32 or less. A non-blank path that does not exist throws, naming the path,
        // before any loading is tried.
        if (texto::Aparar(caminho).empty()) return Logo();
        if (!job::ArquivoDeLogoExiste(caminho)) throw Falha(job::MensagemLogoAusente(caminho));
        return CriarLogo(job::CarregarLogotipo(caminho));
    });
}

Logo Logo::DosBytes(std::string_view bytes, std::string_view tipo) {
    return Proteger([&] { return CriarLogo(job::LogotipoDosBytes(bytes, tipo)); });
}

// ---------------------------------------------------------------- Produzir

Paginas Produzir(const Notas& notas, const OpcoesLayout& opcoes) {
    return Proteger([&] {
        const Notas::Dados& n = Acesso::De(notas);
        // An absent hora means no time is given. A hora that is present must be in range, so 86400
        // or -5 throws before any layout work.
        if (opcoes.hora && (*opcoes.hora < 0 || *opcoes.hora >= kSegundosDoDia))
            throw Falha("Hora de impressão inválida: " + std::to_string(*opcoes.hora) +
                        " (segundos desde a meia-noite, de 0 a 86399)");
        // An explicit Retrato or Paisagem picks layout type 1 or 2. Any other orientation falls
        // back to the notes' own tipoImpressao.
        const int tipo = opcoes.orientacao == Orientacao::Retrato    ? 1
                         : opcoes.orientacao == Orientacao::Paisagem ? 2
                                                                     : n.tipoImpressao;
        job::OpcoesDanfe o;
        // When no hora is given, the layout receives -1.
        o.segundosDoDia = opcoes.hora.value_or(-1);
        // A flag set in the options overrides the notes' flag. An unset one keeps the value read
        // from the notes.
        o.flags.Homologacao = opcoes.homologacao.value_or(n.flags.Homologacao);
        o.flags.Contingencia = opcoes.contingencia.value_or(n.flags.Contingencia);
        o.flags.ImprimirHora = opcoes.imprimirHora;
        // The logo is copied into the options only when it has data.
        if (const Logo::Dados* logo = Acesso::De(opcoes.logo)) o.logo = logo->logotipo;
        return Acesso::Criar(job::ProduzirDanfe(layouts::Danfe().DoTipo(tipo), n.tabelas, o));
    });
}

// ---------------------------------------------------------------- Paginas

Paginas::Paginas() : d_(std::make_shared<Dados>()) {}
Paginas::Paginas(std::shared_ptr<Dados> d) : d_(std::move(d)) {}

size_t Paginas::Quantidade() const { return d_->documento.paginas.size(); }

Paginas::Pagina Paginas::Obter(size_t n) const {
    return Proteger([&] {
        const auto& paginas = d_->documento.paginas;
        // Page numbers are 1-based. With 3 pages, Obter(3) reads paginas[2], while 0 and 4 throw.
        if (n < 1 || n > paginas.size())
            throw Falha("Página inexistente: " + std::to_string(n) + " (o documento tem " +
                        std::to_string(paginas.size()) + ")");
        const report::Pagina& p = paginas[n - 1];
        return Pagina{p.largura, p.altura, p.grupo, p.numero, p.total};
    });
}

std::string Paginas::Layout() const { return d_->documento.layout; }

std::string Paginas::Json() const {
    return Proteger([&] { return report::DocumentoParaJson(d_->documento); });
}

Paginas& Paginas::Acrescentar(const Paginas& outras) {
    Proteger([&] {
        // Copies of these pages share them and keep what they had; `outras`
        // may be one of them, or these very pages.
        std::shared_ptr<Dados> novo = d_.use_count() > 1 ? std::make_shared<Dados>(*d_) : d_;
        job::AcrescentarPaginas(novo->documento, outras.d_->documento);
        d_ = std::move(novo);
    });
    return *this;
}

}  // namespace corvexa
