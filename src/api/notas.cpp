// The C++ functions that read NF-e text into the DANFE's tables.
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <string>

#include "api/interno.h"
#include "base/falha.h"
#include "base/limites.h"
#include "base/mensagens.h"
#include "base/texto.h"
#include "job/uDM_Danfe.h"
#include "nfe/desembrulhar.h"
#include "nfe/leitor.h"
#include "render/arquivo.h"

#ifndef CORVEXA_VERSAO
#define CORVEXA_VERSAO "0.0.0"
#endif

namespace corvexa {
namespace {

// Reads the text into d's tables starting from empty. Ler may call this twice on the same Dados,
// so the tables and the list of cut fields are cleared rather than appended to, and the print
// format and flags come from the last read.
void LerTabelas(texto::Ansi ansi, Notas::Dados& d) {
    nfe::LeitorNFe leitor(d.tabelas);
    leitor.LimparTabelas();
    leitor.CarregarXml(std::move(ansi));
    leitor.LerNotas();
    d.tipoImpressao = leitor.TipoImpressao();
    d.cortados.clear();
    // Field names come out of the reader in the 8-bit encoding; the public CampoCortado holds
    // UTF-8.
    for (const auto& c : leitor.Cortados())
        d.cortados.push_back({c.nota, texto::AnsiParaUtf8(c.campo), c.tamanho, c.maior, c.vezes});
    // The Homologacao and Contingencia flags are taken from the tables just read, after every NF-e
    // is in them.
    job::DerivarFlags(d.tabelas, d.flags);
}

Notas Ler(texto::Ansi ansi, const OpcoesLeitura& opcoes) {
    auto d = std::make_unique<Notas::Dados>();
    // Kept only while it may be read again for the NF-e inside it.
    const texto::Ansi copia = opcoes.desembrulhar ? ansi : texto::Ansi();
    LerTabelas(std::move(ansi), *d);
    // Only a text whose top-level read found no NF-e is searched deeper. When nothing is found
    // deeper either, the empty first read stands and envolvente stays empty.
    if (opcoes.desembrulhar && d->tabelas.cdsNFE.Quantidade() == 0)
        if (auto achadas = nfe::DesembrulharNFe(copia)) {
            LerTabelas(std::move(achadas->texto), *d);
            d->envolvente = std::move(achadas->envolvente);
        }
    return Acesso::Criar(std::move(d));
}

// FF FE is the little-endian mark and FE FF the big-endian one. Fewer than two bytes is never a
// mark.
bool MarcaUtf16(std::string_view b) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    return b.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
}

// The bytes of a file, within the size the reader takes: UTF-16 after its
// mark counts two bytes a character, anything else one (and may have a
// UTF-8 mark). A regular file is measured before it is read; any file (a
// pipe, a device) is read only up to one byte past that size, so that no
// file costs more than the limit. A folder opens as a file here.
std::string BytesDoArquivo(const std::string& caminho) {
    std::error_code erro;
    // The error_code form keeps a missing or unreadable path from throwing here; the ifstream open
    // below reports it with the usual message.
    const auto estado = std::filesystem::status(caminho, erro);
    if (!erro && std::filesystem::is_directory(estado))
        throw Falha("Não foi possível abrir o arquivo: " + texto::Citar(caminho));
    std::optional<std::uintmax_t> tamanho;
    if (!erro && std::filesystem::is_regular_file(estado)) {
        const auto bytes = std::filesystem::file_size(caminho, erro);
        if (!erro) tamanho = bytes;
    }
    // With a limit of N characters, a UTF-16 file may hold 2N bytes plus its 2-byte mark, and an
    // 8-bit file N bytes plus a 3-byte UTF-8 mark.
    constexpr size_t kLimiteUtf16 = 2 * limites::kTamanhoXml + 2, kLimite8Bits = limites::kTamanhoXml + 3;
    // The encoding is not known yet, so this first check uses the larger of the two limits.
    if (tamanho && *tamanho > kLimiteUtf16) throw Falha(limites::kMensagemTamanhoXml);
    std::ifstream f(caminho, std::ios::binary);
    if (!f) throw Falha("Não foi possível abrir o arquivo: " + texto::Citar(caminho));
    std::string b;
    size_t limite = kLimiteUtf16;
    // Grows with what is read, never past the limit and one byte.
    auto ler = [&](size_t ate) {
        while (b.size() < ate && f) {
            const size_t antes = b.size();
            // Each step grows by the current capacity or 64 KiB, whichever is larger, capped at
            // `ate`. The string is then cut back to what was actually read, so a short read leaves
            // no padding.
            b.resize(std::min(ate, std::max(b.capacity(), antes + 64 * 1024)));
            f.read(b.data() + antes, static_cast<std::streamsize>(b.size() - antes));
            b.resize(antes + static_cast<size_t>(f.gcount()));
        }
    };
    // The first two bytes decide which limit applies.
    ler(2);
    if (!MarcaUtf16(b)) limite = kLimite8Bits;
    if (tamanho && *tamanho > limite) throw Falha(limites::kMensagemTamanhoXml);
    // With capacity set to size+1, the next ler() reads a regular file in one step and then sees
    // end of file.
    if (tamanho) b.reserve(static_cast<size_t>(*tamanho) + 1);
    // Reading one byte past the limit exposes an oversized pipe or device without reading all of
    // it.
    ler(limite + 1);
    // bad() is tested rather than fail(), because reaching end of file sets failbit on a normal
    // short read.
    if (f.bad()) throw Falha("Não foi possível ler o arquivo: " + texto::Citar(caminho));
    if (b.size() > limite) throw Falha(limites::kMensagemTamanhoXml);
    return b;
}

// UTF-16 bytes after a byte order mark, or nothing when there is no mark.
std::optional<std::u16string> Utf16ComMarca(std::string_view b) {
    if (!MarcaUtf16(b)) return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    // The mark gives the byte order. For example, FF FE 41 00 and FE FF 00 41 both give U+0041.
    const bool bigEndian = byte(0) == 0xFE;
    std::u16string u;
    u.reserve(b.size() / 2);
    // A lone last byte cannot be a character: it is left out.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        u.push_back(static_cast<char16_t>(bigEndian ? byte(i) << 8 | byte(i + 1) : byte(i + 1) << 8 | byte(i)));
    return u;
}

// ---- the tables as JSON

void JsonTexto(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

void JsonValor(std::string& out, const data::Valor& v) {
    struct Visitante {
        std::string& out;
        // An empty value is null, 8-bit texts are converted to UTF-8, dates are written as ISO
        // text, and decimals and integers are written unquoted.
        void operator()(std::monostate) const { out += "null"; }
        void operator()(const std::string& s) const { JsonTexto(out, texto::AnsiParaUtf8(s)); }
        void operator()(const Data& d) const { JsonTexto(out, d.Iso()); }
        void operator()(const Decimal& d) const { out += d.Texto(); }
        void operator()(int32_t i) const { out += std::to_string(i); }
    };
    std::visit(Visitante{out}, v);
}

// Every stored record of the table, in its active order, every field in table order.
void JsonTabela(std::string& out, const data::Tabela& t) {
    JsonTexto(out, t.Nome());
    out += ": [";
    const auto& campos = t.Campos();
    for (size_t r = 0; r < t.Quantidade(); ++r) {
        out += r == 0 ? "\n  {" : ",\n  {";
        const auto& registro = t.Registro(r);
        for (size_t c = 0; c < campos.size(); ++c) {
            if (c > 0) out += ", ";
            JsonTexto(out, texto::AnsiParaUtf8(campos[c].nome));
            out += ": ";
            // A record with fewer values than the table has fields shows null for the missing
            // ones.
            JsonValor(out, c < registro.size() ? registro[c] : data::Valor{});
        }
        out += "}";
    }
    // An empty table prints as "[]"; otherwise the bracket closes on its own line.
    out += t.Quantidade() == 0 ? "]" : "\n ]";
}


// Measured before any copy or conversion: a text of gigabytes fails at once.
void ConferirTamanho(size_t caracteres) {
    if (caracteres > limites::kTamanhoXml) throw Falha(limites::kMensagemTamanhoXml);
}

texto::Ansi Utf16ParaAnsi(std::u16string_view xml) {
    ConferirTamanho(xml.size());
    // The size check runs before the mark is removed, so the mark counts toward the limit.
    if (!xml.empty() && xml.front() == u'\xFEFF') xml.remove_prefix(1);
    return texto::Utf16ParaAnsi(xml);
}

texto::Ansi Utf8ParaAnsi(std::string_view xml) {
    // The length counted here is in bytes, not characters, so multibyte UTF-8 text reaches the
    // limit sooner.
    ConferirTamanho(xml.size());
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    return texto::Utf8ParaAnsi(xml);
}

std::string Texto(const data::TabelaNFE& t, size_t registro, data::CampoNFE campo) {
    return texto::AnsiParaUtf8(t.LerTexto(registro, campo));
}

// Two decimals, rounded half away from zero: "1234.50", "-0.10".
std::string DuasCasas(const Decimal& d) {
    const int64_t v = d.dezMilesimos;
    // Unsigned negation gives the magnitude even for the most negative int64. For example,
    // dezMilesimos 12345000 gives centavos (12345000+50)/100 = 123450, which is "1234.50". A value
    // of -1000 gives "-0.10", and -49 rounds to 0 cents, which is "0.00" with no sign.
    const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const uint64_t centavos = (a + 50) / 100;
    std::string r = std::to_string(centavos / 100) + "." + (centavos % 100 < 10 ? "0" : "") +
                    std::to_string(centavos % 100);
    return v < 0 && centavos != 0 ? "-" + r : r;
}

}  // namespace

Erro::Erro(const std::string& mensagem) : std::runtime_error(mensagem) {}
Erro::~Erro() = default;

std::string Versao() { return CORVEXA_VERSAO; }

void ApagarTemporarios() noexcept { render::ApagarTemporarios(); }

std::string Citar(std::string_view texto) { return texto::Citar(texto); }

std::string DescreverErro(int codigo) { return texto::DescreverErro(codigo); }

Notas::Notas(std::unique_ptr<Dados> d) : d_(std::move(d)) {}
Notas::Notas(Notas&&) noexcept = default;
Notas& Notas::operator=(Notas&&) noexcept = default;
Notas::~Notas() = default;

// The bytes are already limited by BytesDoArquivo. Marked UTF-16 is returned as decoded; anything
// else loses a UTF-8 mark and is converted from UTF-8.
std::u16string LerTextoXml(const std::string& caminho) {
    return Proteger([&] {
        const std::string b = BytesDoArquivo(caminho);
        if (auto u = Utf16ComMarca(b)) return std::move(*u);
        std::string_view t(b);
        if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
        return texto::Utf8ParaUtf16(t);
    });
}

Notas Notas::LerUtf8(std::string_view xml, const OpcoesLeitura& opcoes) {
    // Proteger turns the reader's failures into Erro, which is the only exception the public
    // functions throw.
    return Proteger([&] { return Ler(Utf8ParaAnsi(xml), opcoes); });
}

Notas Notas::LerUtf16(std::u16string_view xml, const OpcoesLeitura& opcoes) {
    return Proteger([&] { return Ler(Utf16ParaAnsi(xml), opcoes); });
}

Notas Notas::LerAnsi(std::string_view xml, const OpcoesLeitura& opcoes) {
    return Proteger([&] {
        ConferirTamanho(xml.size());
        // The 8-bit bytes are taken unchanged, with no mark removed, after the same size check as
        // the other readers.
        return Ler(texto::Ansi(std::string(xml)), opcoes);
    });
}

Notas Notas::LerArquivo(const std::string& caminho, const OpcoesLeitura& opcoes) {
    return Proteger([&] {
        const std::string b = BytesDoArquivo(caminho);
        // Utf16ParaAnsi checks the length again in characters and drops one more leading U+FEFF if
        // the text has one after its mark.
        if (auto u = Utf16ComMarca(b)) return Ler(Utf16ParaAnsi(*u), opcoes);
        return Ler(Utf8ParaAnsi(b), opcoes);
    });
}

size_t Notas::Quantidade() const { return d_->tabelas.cdsNFE.Quantidade(); }

int Notas::TipoImpressao() const { return d_->tipoImpressao; }

std::string Notas::Envolvente() const { return d_->envolvente; }

std::vector<CampoCortado> Notas::Cortados() const { return d_->cortados; }

std::string Notas::Json() const {
    return Proteger([&] {
        // TipoImpressao and the flags describe the last NF-e read, not each record.
        std::string out = "{\"TipoImpressao\": " + std::to_string(d_->tipoImpressao);
        out += std::string(", \"Homologacao\": ") + (d_->flags.Homologacao ? "true" : "false");
        out += std::string(", \"Contingencia\": ") + (d_->flags.Contingencia ? "true" : "false");
        // cdsNFE, cdsNFE_Itens, cdsCobranca.
        for (const data::Pipeline* p : d_->tabelas.Pipelines()) {
            out += ",\n ";
            JsonTabela(out, p->Dados());
        }
        out += "}\n";
        return out;
    });
}

// i counts rows of cdsNFE in their stored order, the same order Quantidade() counts.
Nota Notas::Obter(size_t i) const {
    return Proteger([&] {
        const auto& t = d_->tabelas;
        const size_t n = t.cdsNFE.Quantidade();
        if (i >= n)
            throw Falha("NF-e inexistente: " + std::to_string(i) + " (o texto tem " + std::to_string(n) + ")");
        Nota r;
        using data::CampoNFE;
        r.chave = Texto(t.cdsNFE, i, CampoNFE::CodBarra);
        r.numero = Texto(t.cdsNFE, i, CampoNFE::nNF);
        r.serie = Texto(t.cdsNFE, i, CampoNFE::Serie);
        // When the issue date was not stored as a date, emissao stays empty.
        if (const auto* d = std::get_if<Data>(&t.cdsNFE.Ler(i, CampoNFE::DtEmissao))) r.emissao = d->Iso();
        r.emitente = Texto(t.cdsNFE, i, CampoNFE::EmitNome);
        r.cnpjEmitente = Texto(t.cdsNFE, i, CampoNFE::EmitCNPJ);
        r.destinatario = Texto(t.cdsNFE, i, CampoNFE::DestNome);
        const auto* total = std::get_if<Decimal>(&t.cdsNFE.Ler(i, CampoNFE::ValorTotNota));
        // A total that is missing or is not a decimal shows as "0.00".
        r.valorTotal = DuasCasas(total ? *total : Decimal{});
        // The records the DANFE shows under this NF-e, linked as its pipelines link them.
        const auto& registro = t.cdsNFE.Registro(i);
        // Items and instalments are counted through the pipelines' link to this very record, so
        // NF-e sharing one nNF keep separate counts.
        r.itens = t.PipelineNFE_Itens.Registros(&registro).size();
        r.duplicatas = t.PipelineCobranca.Registros(&registro).size();
        // The fields are compared as text with "2", letter case ignored; a blank field makes the
        // flag false.
        r.homologacao = texto::IgualSemCaixa(Texto(t.cdsNFE, i, CampoNFE::tpAmb), "2");
        r.contingencia = texto::IgualSemCaixa(Texto(t.cdsNFE, i, CampoNFE::tpEmis), "2");
        return r;
    });
}

}  // namespace corvexa
