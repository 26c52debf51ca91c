#pragma once
// In-memory tables with typed fields, and the pipelines that publish them to
// the report engine (master-detail views).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/valores.h"

namespace corvexa::data {

enum class TipoCampo : uint8_t { Texto, Data, Decimal, Inteiro };

struct DefCampo {
    std::string_view nome;
    TipoCampo tipo;
    int tamanho = 0;  // maximum length of a text field; 0 for the other kinds
};

// A field value; std::monostate is the empty (null) field. Texts are 8-bit.
using Valor = std::variant<std::monostate, std::string, Data, Decimal, int32_t>;

// The value as the plain text a field shows without a display format
// (decimals in their shortest form, dates dd/mm/yyyy, empty for null).
std::string ValorComoTexto(const Valor& v);

// The field set of a table, from one list of X(nome, tipo, tamanho) entries:
// the enum `Enum` of field positions, in list order and named as the fields,
// and the fields' definitions, which TabelaDe<Enum> finds through
// DefinicoesDe(Enum).
#define CORVEXA_CAMPO_ENUM(nome, tipo, tamanho) nome,
#define CORVEXA_CAMPO_DEF(nome, tipo, tamanho) \
    ::corvexa::data::DefCampo{#nome, ::corvexa::data::TipoCampo::tipo, tamanho},
#define CORVEXA_CAMPOS(Enum, LISTA)                                                              \
    enum class Enum : uint8_t { LISTA(CORVEXA_CAMPO_ENUM) };                                     \
    inline constexpr ::corvexa::data::DefCampo kDefinicoes##Enum[] = {LISTA(CORVEXA_CAMPO_DEF)}; \
    constexpr std::span<const ::corvexa::data::DefCampo> DefinicoesDe(Enum) { return kDefinicoes##Enum; }

// A table's storage, with fields addressed by position. Tables are declared
// as TabelaDe<Enum>, which writes and reads fields through the enum of their
// field set; names are looked up only to bind layouts to fields.
class Tabela {
public:
    static constexpr size_t kSemMestre = SIZE_MAX;

    Tabela(const Tabela&) = delete;
    Tabela& operator=(const Tabela&) = delete;

    const std::string& Nome() const { return nome_; }
    std::span<const DefCampo> Campos() const { return campos_; }
    // Field position by name, letter case ignored; -1 when there is none.
    int IndiceCampo(std::string_view nome) const;

    // Ends any pending record and removes every record.
    void Esvaziar();
    // Starts a pending record at the end; it is the current record until
    // stored. In a detail table the record belongs to the master table's
    // current record (the one being written, else the last stored), for good.
    void Adicionar();
    // Stores the pending record (into its place in the index order: records
    // are appended, and an indexed table put out of order by them is sorted,
    // stably, once, at the next read).
    void Gravar();
    bool TemPendente() const { return pendente_.has_value(); }

    // Stored records in the table's active order.
    size_t Quantidade() const { return registros_.size(); }
    const std::vector<Valor>& Registro(size_t i) const {
        Ordenar();
        return registros_[i];
    }
    // The position of a stored record given by Registro(); nullopt for any
    // other record.
    std::optional<size_t> Posicao(const std::vector<Valor>* registro) const;

    // The master table of a detail table, else null.
    const Tabela* Mestre() const { return mestre_; }
    // Positions, in active order, of the records that belong to the master
    // table's record at `mestre`.
    std::vector<size_t> Detalhes(size_t mestre) const;

    // A text field whose values were longer than its size, cut when written.
    struct Corte {
        size_t campo = 0;
        size_t maior = 0;  // length of the longest value cut
        size_t vezes = 0;  // values cut
    };
    // The cuts since the last call or Esvaziar, one per field, in the order
    // first seen; the list is emptied.
    std::vector<Corte> TomarCortes() { return std::exchange(cortes_, {}); }

protected:
    // `indice`: position of a text field the records are kept ordered by
    // (stable, ascending by byte comparison), or -1 for insertion order.
    // `mestre`: the master table, kept in insertion order, of a detail table.
    Tabela(std::string nome, std::span<const DefCampo> campos, int indice, const Tabela* mestre);
    ~Tabela() = default;

    // Writes to the pending record. Texts are cut to the field size. Fails with
    // "Invalid value for field '%s'" when a value does not fit the field type.
    void DefinirTexto(size_t campo, std::string_view valor);
    void DefinirDecimal(size_t campo, Decimal valor);
    void DefinirData(size_t campo, Data valor);
    void DefinirInteiro(size_t campo, int32_t valor);
    void LimparCampo(size_t campo);

    // A field of the current record (the pending one while there is one, else
    // the last stored); an empty field, or no record, gives the empty value.
    const Valor& Ler(size_t campo) const;

private:
    // Per master record, the positions of its records: those of master m are
    // posicoes[inicio[m]] .. posicoes[inicio[m + 1] - 1].
    struct IndiceMestre {
        std::vector<uint32_t> inicio, posicoes;
    };

    std::vector<Valor>& Pendente();
    void AnotarCorte(size_t campo, size_t tamanho);
    // The master table's current record, or kSemMestre.
    size_t RegistroCorrenteDoMestre() const;
    std::shared_ptr<const IndiceMestre> IndiceDeMestres() const;
    // Puts the records in index order if a stored one left it.
    void Ordenar() const {
        if (desordenado_.load(std::memory_order_acquire)) OrdenarAgora();
    }
    void OrdenarAgora() const;

    std::string nome_;
    std::span<const DefCampo> campos_;
    int indice_ = -1;
    const Tabela* mestre_ = nullptr;
    // Sorted by the first read after a write that left them out of order
    // (hence mutable): sorting at each write, by insertion, cost a move of
    // every later record, quadratic in a text of many NF-e and items.
    mutable std::vector<std::vector<Valor>> registros_;
    mutable std::vector<size_t> mestres_;  // per stored record, its master record
    std::optional<std::vector<Valor>> pendente_;
    size_t mestrePendente_ = kSemMestre;
    mutable long atual_ = -1;  // index in registros_ of the last stored record
    mutable std::atomic<bool> desordenado_{false};
    mutable std::mutex mutexOrdem_;
    std::vector<Corte> cortes_;

    // Built on the first look-up after a change, once for all master records;
    // the lock lets threads share a table they only read.
    mutable std::mutex mutexIndice_;
    mutable std::shared_ptr<const IndiceMestre> indiceMestres_;
};

template <typename Campo>
class TabelaDe : public Tabela {
public:
    explicit TabelaDe(std::string nome, std::optional<Campo> indice = std::nullopt, const Tabela* mestre = nullptr)
        : Tabela(std::move(nome), DefinicoesDe(Campo{}), indice ? static_cast<int>(*indice) : -1, mestre) {}

    void DefinirTexto(Campo c, std::string_view valor) { Tabela::DefinirTexto(Pos(c), valor); }
    void DefinirDecimal(Campo c, Decimal valor) { Tabela::DefinirDecimal(Pos(c), valor); }
    void DefinirData(Campo c, Data valor) { Tabela::DefinirData(Pos(c), valor); }
    void DefinirInteiro(Campo c, int32_t valor) { Tabela::DefinirInteiro(Pos(c), valor); }
    void LimparCampo(Campo c) { Tabela::LimparCampo(Pos(c)); }

    // The current record's field.
    const Valor& Ler(Campo c) const { return Tabela::Ler(Pos(c)); }
    std::string LerTexto(Campo c) const { return ValorComoTexto(Ler(c)); }
    // A stored record's field.
    const Valor& Ler(size_t registro, Campo c) const { return Registro(registro)[Pos(c)]; }
    std::string LerTexto(size_t registro, Campo c) const { return ValorComoTexto(Ler(registro, c)); }

private:
    static constexpr size_t Pos(Campo c) { return static_cast<size_t>(c); }
};

// Publishes a table to the report engine. A detail pipeline shows, for a
// master record, exactly the records that belong to it, in table order.
class Pipeline {
public:
    Pipeline(std::string nome, std::string nomeUsuario, const Tabela& tabela);
    // `tabela` must be a detail table of the master pipeline's table.
    Pipeline(std::string nome, std::string nomeUsuario, const Tabela& tabela, const Pipeline& mestre);

    const std::string& Nome() const { return nome_; }
    const std::string& NomeUsuario() const { return nomeUsuario_; }
    const Tabela& Dados() const { return tabela_; }
    const Pipeline* Mestre() const { return mestre_; }

    // Record positions visible under the given master record, a record of the
    // master table as its Registro() gives it (every record when the pipeline
    // has no master; none for a detail pipeline given no master record).
    std::vector<size_t> Registros(const std::vector<Valor>* registroMestre) const;

private:
    std::string nome_, nomeUsuario_;
    const Tabela& tabela_;
    const Pipeline* mestre_ = nullptr;
};

}  // namespace corvexa::data
