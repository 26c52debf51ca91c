/*
 * Stores typed records of a table in memory and serves them in key order to report pipelines, with
 * master-detail links between tables. Writers call Adicionar, then the Definir methods, then
 * Gravar; each stored record has a position in registros_ and, at the same position in mestres_,
 * the master record it belongs to. Gravar only appends and raises desordenado_, and const readers
 * such as Ler, Registro, Posicao and IndiceDeMestres call Ordenar first, which sorts once. The
 * master index built by IndiceDeMestres is dropped by every store, sort or Esvaziar and rebuilt on
 * the next look-up. Pipeline turns a master record into the list of detail positions it shows.
 */
#include "data/tabela.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "base/falha.h"
#include "base/texto.h"
#include "data/conversoes.h"

namespace corvexa::data {
namespace {

// Shared empty value, so Ler can return a reference even when there is no current record.
const Valor kVazio{};

// Raises a Falha naming the field, its 8-bit name converted to UTF-8 for the message; it never
// returns, so callers need no value after it.
[[noreturn]] void FalharValor(const DefCampo& c) {
    throw Falha(Formatar("Invalid value for field '%s'", texto::AnsiParaUtf8(c.nome)));
}

// The text of a value, without a copy for the usual case of a text field.
const std::string& TextoDe(const Valor& v, std::string& aux) {
    // A text field returns its own string; any other kind is converted into aux, so the result is
    // valid only while aux lives.
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    aux = ValorComoTexto(v);
    return aux;
}

// Zero-padded day/month/year, the same form that ValorComoTexto gives Data values.
std::string DataComoTexto(const Data& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.dia, d.mes, d.ano);
    return buf;
}

}  // namespace

std::string ValorComoTexto(const Valor& v) {
    struct Visitante {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Data& d) const { return DataComoTexto(d); }
        std::string operator()(const Decimal& d) const { return d.Texto(); }
        std::string operator()(int32_t i) const { return std::to_string(i); }
    };
    return std::visit(Visitante{}, v);
}

Tabela::Tabela(std::string nome, std::span<const DefCampo> campos, int indice, const Tabela* mestre)
    : nome_(std::move(nome)), campos_(campos), indice_(indice), mestre_(mestre) {
    // A detail record holds its master's position, which must not move.
    if (mestre_ && mestre_->indice_ >= 0)
        throw Falha(Formatar("Table '%s' is not in insertion order", texto::AnsiParaUtf8(mestre_->nome_)));
}

// Linear scan in field order, so with two names equal but for case, the first one wins.
int Tabela::IndiceCampo(std::string_view nome) const {
    for (size_t i = 0; i < campos_.size(); ++i)
        if (texto::IgualSemCaixa(campos_[i].nome, nome)) return static_cast<int>(i);
    return -1;
}

// Every Definir and LimparCampo goes through here, so writing outside Adicionar..Gravar fails
// instead of touching a stored record.
std::vector<Valor>& Tabela::Pendente() {
    if (!pendente_) throw Falha(Formatar("Table '%s' is not in edit mode", texto::AnsiParaUtf8(nome_)));
    return *pendente_;
}

// One entry per field: a repeat raises the longest length seen and the count. E.g. cuts of 30 then
// 25 bytes on one field leave maior 30, vezes 2.
void Tabela::AnotarCorte(size_t campo, size_t tamanho) {
    for (Corte& c : cortes_)
        if (c.campo == campo) {
            c.maior = std::max(c.maior, tamanho);
            ++c.vezes;
            return;
        }
    cortes_.push_back({campo, tamanho, 1});
}

// Also clears the cuts and the master index, so the table is as new apart from its name, fields
// and links.
void Tabela::Esvaziar() {
    cortes_.clear();
    pendente_.reset();
    registros_.clear();
    mestres_.clear();
    atual_ = -1;
    desordenado_.store(false, std::memory_order_relaxed);
    indiceMestres_.reset();
}

size_t Tabela::RegistroCorrenteDoMestre() const {
    if (!mestre_) return kSemMestre;
    // The master is in insertion order: its pending record goes at the end.
    if (mestre_->pendente_) return mestre_->registros_.size();
    // With nothing pending, this is the master's last stored record; before any is stored,
    // kSemMestre.
    return mestre_->atual_ >= 0 ? static_cast<size_t>(mestre_->atual_) : kSemMestre;
}

void Tabela::Adicionar() {
    // A record still being written is stored before the next one starts.
    if (pendente_) Gravar();
    // A new pending record has one empty (monostate) value per field.
    pendente_.emplace(campos_.size());
    // The master link is fixed now, not at Gravar, so a master record stored in between does not
    // change it.
    mestrePendente_ = RegistroCorrenteDoMestre();
}

void Tabela::Gravar() {
    // Without a pending record there is nothing to store, and the call does nothing.
    if (!pendente_) return;
    // At the end; a key smaller than the last one's leaves the table to be
    // sorted (equal keys keep the order in which they were stored).
    if (indice_ >= 0 && !registros_.empty() && !desordenado_.load(std::memory_order_relaxed)) {
        std::string a, b;
        // Only the new key and the last stored one are compared, and only while the table is still
        // in order; once it is out of order, later stores skip the check. Keys compare by bytes:
        // storing "10" after "9" marks the table, since '1' < '9'.
        if (TextoDe((*pendente_)[indice_], a) < TextoDe(registros_.back()[indice_], b))
            desordenado_.store(true, std::memory_order_release);
    }
    registros_.push_back(std::move(*pendente_));
    mestres_.push_back(mestrePendente_);
    pendente_.reset();
    // The stored record becomes the current one, which Ler then returns.
    atual_ = static_cast<long>(registros_.size() - 1);
    // The new record may belong to a master, so the cached index no longer holds.
    indiceMestres_.reset();
}

void Tabela::OrdenarAgora() const {
    const std::lock_guard<std::mutex> trava(mutexOrdem_);
    if (!desordenado_.load(std::memory_order_relaxed)) return;  // another thread did
    const size_t n = registros_.size();
    // The keys are taken as texts once, so the sort does not convert a value at each comparison.
    std::vector<std::string> chaves(n);
    for (size_t i = 0; i < n; ++i) {
        std::string aux;
        chaves[i] = TextoDe(registros_[i][indice_], aux);
    }
    std::vector<size_t> ordem(n);
    for (size_t i = 0; i < n; ++i) ordem[i] = i;
    // Sorts positions, not records, so that mestres_ and atual_ can follow the same permutation;
    // stable, so equal keys keep their storing order.
    std::stable_sort(ordem.begin(), ordem.end(), [&](size_t x, size_t y) { return chaves[x] < chaves[y]; });
    std::vector<std::vector<Valor>> registros(n);
    std::vector<size_t> mestres(n);
    long atual = -1;
    for (size_t i = 0; i < n; ++i) {
        registros[i] = std::move(registros_[ordem[i]]);
        mestres[i] = mestres_[ordem[i]];
        // The current record stays current at its new position.
        if (static_cast<long>(ordem[i]) == atual_) atual = static_cast<long>(i);
    }
    registros_ = std::move(registros);
    mestres_ = std::move(mestres);
    atual_ = atual;
    {
        const std::lock_guard<std::mutex> indice(mutexIndice_);
        // Positions have moved, so any cached master index is dropped, under its own lock since
        // IndiceDeMestres reads it there.
        indiceMestres_.reset();
    }
    // Cleared last, with release order, so a reader whose acquire load in Ordenar sees false also
    // sees the sorted records.
    desordenado_.store(false, std::memory_order_release);
}

void Tabela::DefinirTexto(size_t campo, std::string_view valor) {
    const DefCampo& c = campos_[campo];
    Valor& destino = Pendente()[campo];
    switch (c.tipo) {
        case TipoCampo::Texto: {
            // A negative size counts as zero, which cuts every text to empty.
            const auto tamanho = static_cast<size_t>(std::max(c.tamanho, 0));
            // The length recorded is that of the value before cutting: 25 bytes into a field of
            // size 20 records 25 and stores the first 20 bytes.
            if (valor.size() > tamanho) AnotarCorte(campo, valor.size());
            destino = std::string(valor.substr(0, tamanho));
            break;
        }
        case TipoCampo::Data: {
            const auto d = TextoParaData(valor);
            if (!d) FalharValor(c);
            destino = *d;
            break;
        }
        case TipoCampo::Decimal: {
            const auto d = TextoParaDecimal(valor);
            if (!d) FalharValor(c);
            destino = *d;
            break;
        }
        case TipoCampo::Inteiro: {
            const auto n = TextoParaInteiro(valor);
            if (!n) FalharValor(c);
            destino = *n;
            break;
        }
    }
}

void Tabela::DefinirDecimal(size_t campo, Decimal valor) {
    const DefCampo& c = campos_[campo];
    switch (c.tipo) {
        case TipoCampo::Decimal:
            Pendente()[campo] = valor;
            break;
        case TipoCampo::Texto:
            DefinirTexto(campo, valor.Texto());
            break;
        case TipoCampo::Inteiro: {
            // The value is divided by 10000: 30000 stores 3, while 25000, which leaves a
            // remainder, or a quotient outside int32_t fails.
            const int64_t v = valor.dezMilesimos;
            if (v % 10000 != 0 || v / 10000 < std::numeric_limits<int32_t>::min() ||
                v / 10000 > std::numeric_limits<int32_t>::max())
                FalharValor(c);
            Pendente()[campo] = static_cast<int32_t>(v / 10000);
            break;
        }
        case TipoCampo::Data:
            FalharValor(c);
    }
}

void Tabela::DefinirData(size_t campo, Data valor) {
    const DefCampo& c = campos_[campo];
    // An invalid date fails for every field kind, before the kind is looked at.
    if (!valor.Valida()) FalharValor(c);
    switch (c.tipo) {
        case TipoCampo::Data:
            Pendente()[campo] = valor;
            break;
        case TipoCampo::Texto:
            DefinirTexto(campo, DataComoTexto(valor));
            break;
        default:
            FalharValor(c);
    }
}

void Tabela::DefinirInteiro(size_t campo, int32_t valor) {
    const DefCampo& c = campos_[campo];
    switch (c.tipo) {
        case TipoCampo::Inteiro:
            Pendente()[campo] = valor;
            break;
        case TipoCampo::Decimal:
            Pendente()[campo] = Decimal::DeInteiro(valor);
            break;
        case TipoCampo::Texto:
            DefinirTexto(campo, std::to_string(valor));
            break;
        case TipoCampo::Data:
            FalharValor(c);
    }
}

void Tabela::LimparCampo(size_t campo) { Pendente()[campo] = std::monostate{}; }

const Valor& Tabela::Ler(size_t campo) const {
    if (pendente_) return (*pendente_)[campo];
    Ordenar();
    // The bounds check covers atual_ of -1, after Esvaziar or before the first store.
    if (atual_ >= 0 && static_cast<size_t>(atual_) < registros_.size()) return registros_[atual_][campo];
    return kVazio;
}

std::optional<size_t> Tabela::Posicao(const std::vector<Valor>* registro) const {
    // Compared through std::less: the pointer may be into another array.
    Ordenar();
    // std::less gives a total order even for pointers into different arrays, where a plain < is
    // unspecified. A record of another table thus gives nullopt, and one inside gives its index by
    // subtraction.
    const std::less<const std::vector<Valor>*> antes;
    if (registros_.empty() || antes(registro, registros_.data()) ||
        !antes(registro, registros_.data() + registros_.size()))
        return std::nullopt;
    return static_cast<size_t>(registro - registros_.data());
}

std::shared_ptr<const Tabela::IndiceMestre> Tabela::IndiceDeMestres() const {
    Ordenar();
    const std::lock_guard<std::mutex> trava(mutexIndice_);
    if (indiceMestres_) return indiceMestres_;
    // A counting sort of the positions by master record, each list in
    // active order.
    auto ind = std::make_shared<IndiceMestre>();
    // mestres ends one past the highest master position present; e.g. links {0, kSemMestre, 2, 0}
    // give 3.
    size_t mestres = 0;
    for (size_t m : mestres_)
        if (m != kSemMestre) mestres = std::max(mestres, m + 1);
    // inicio first counts each master's records at m + 1; the prefix sums then turn counts into
    // starts. For the example, counts [0,2,0,1] become [0,2,2,3].
    ind->inicio.assign(mestres + 1, 0);
    for (size_t m : mestres_)
        if (m != kSemMestre) ++ind->inicio[m + 1];
    for (size_t m = 0; m < mestres; ++m) ind->inicio[m + 1] += ind->inicio[m];
    ind->posicoes.resize(ind->inicio[mestres]);
    // proxima is the next free slot of each master; scanning positions in ascending order keeps
    // each list in table order, so master 0 gets {0,3}, master 1 none, master 2 {2}.
    std::vector<uint32_t> proxima(ind->inicio.begin(), ind->inicio.end() - 1);
    for (size_t p = 0; p < mestres_.size(); ++p)
        if (mestres_[p] != kSemMestre) ind->posicoes[proxima[mestres_[p]]++] = static_cast<uint32_t>(p);
    indiceMestres_ = ind;
    return ind;
}

std::vector<size_t> Tabela::Detalhes(size_t mestre) const {
    const auto ind = IndiceDeMestres();
    // A master past the last one that has details gives an empty list.
    if (mestre + 1 >= ind->inicio.size()) return {};
    return {ind->posicoes.begin() + ind->inicio[mestre], ind->posicoes.begin() + ind->inicio[mestre + 1]};
}

Pipeline::Pipeline(std::string nome, std::string nomeUsuario, const Tabela& tabela)
    : nome_(std::move(nome)), nomeUsuario_(std::move(nomeUsuario)), tabela_(tabela) {}

Pipeline::Pipeline(std::string nome, std::string nomeUsuario, const Tabela& tabela, const Pipeline& mestre)
    : nome_(std::move(nome)), nomeUsuario_(std::move(nomeUsuario)), tabela_(tabela), mestre_(&mestre) {
    // The detail table's master must be the very table of the master pipeline, compared by
    // address.
    if (tabela.Mestre() != &mestre.Dados())
        throw Falha(Formatar("Table '%s' is no detail of the master pipeline's table",
                             texto::AnsiParaUtf8(tabela.Nome())));
}

std::vector<size_t> Pipeline::Registros(const std::vector<Valor>* registroMestre) const {
    if (!mestre_) {
        // Without a master every stored position is shown, 0 to Quantidade() - 1, in table order.
        std::vector<size_t> r(tabela_.Quantidade());
        for (size_t i = 0; i < r.size(); ++i) r[i] = i;
        return r;
    }
    // A detail pipeline without a current master record shows nothing.
    const auto m = registroMestre ? mestre_->Dados().Posicao(registroMestre) : std::nullopt;
    // A record not among the master table's stored ones gives no position, and so no details.
    return m ? tabela_.Detalhes(*m) : std::vector<size_t>{};
}

}  // namespace corvexa::data
