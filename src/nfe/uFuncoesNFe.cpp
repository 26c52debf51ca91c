/*
 * Turns NF-e element texts into table values: blank tests, dates, decimals, the print format and a
 * per-unit product. ConverteData only reorders yyyy-mm-dd by position, and LerData leaves it to
 * the table's date reading to decide whether the result is a calendar day. EhDataXml and
 * EhHoraDoDia check the shape of a date and its time part. Bad input throws Falha carrying the
 * message the table fields use.
 */
#include "nfe/uFuncoesNFe.h"

#include "base/falha.h"
#include "base/mensagens.h"
#include "base/texto.h"
#include "data/conversoes.h"

namespace corvexa::nfe {

bool TextoVazio(std::string_view s) { return texto::Aparar(s).empty(); }

std::string ConverteData(std::string_view s) {
    if (TextoVazio(s)) return {};
    if (texto::Aparar(s).size() != 10) throw Falha("Erro na conversão de datas: data inválida");
    // The pieces are taken from the text as passed, not from the trimmed one.
    const std::string_view ano = s.substr(0, 4), mes = s.substr(5, 2), dia = s.substr(8, 2);
    // The day is never checked here; "2009-03-45" becomes "45/03/2009", which LerData's date
    // reading then refuses.
    if (!data::TextoParaInteiro(ano)) throw Falha("Erro na conversão de datas: ano inválido");
    if (!data::TextoParaInteiro(mes)) throw Falha("Erro na conversão de datas: mês inválido");
    std::string r;
    r.reserve(10);
    r.append(dia).append("/").append(mes).append("/").append(ano);
    return r;
}

namespace {

bool Digitos(std::string_view s, size_t ini, size_t n) {
    // Running past the end counts as a failure, so a short text returns false instead of being
    // indexed out of range.
    if (ini + n > s.size()) return false;
    for (size_t i = ini; i < ini + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Two digits at `ini` that read as a number up to `maximo`.
bool DoisDigitos(std::string_view s, size_t ini, int maximo) {
    return Digitos(s, ini, 2) && (s[ini] - '0') * 10 + (s[ini + 1] - '0') <= maximo;
}

}  // namespace

bool EhHoraDoDia(std::string_view s) {
    // Trace "T14:30:05.123-03:00": "T14:30" ends at index 6, ":05" moves i to 9, ".123" moves it
    // to 13, and the zone must then be exactly the six characters "-03:00".
    if (s.size() < 6 || (s[0] != 'T' && s[0] != ' ')) return false;
    if (!DoisDigitos(s, 1, 23) || s[3] != ':' || !DoisDigitos(s, 4, 59)) return false;
    size_t i = 6;
    if (i < s.size() && s[i] == ':') {
        if (!DoisDigitos(s, i + 1, 59)) return false;
        i += 3;
        if (i < s.size() && s[i] == '.') {
            const size_t ini = ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i == ini) return false;
        }
    }
    if (i == s.size()) return true;
    // A "Z" zone must be the last character.
    if (s[i] == 'Z') return i + 1 == s.size();
    if (s[i] != '+' && s[i] != '-') return false;
    return i + 6 == s.size() && DoisDigitos(s, i + 1, 23) && s[i + 3] == ':' && DoisDigitos(s, i + 4, 59);
}

bool EhDataXml(std::string_view s) {
    if (!Digitos(s, 0, 4) || s.size() < 10 || s[4] != '-' || !Digitos(s, 5, 2) || s[7] != '-' || !Digitos(s, 8, 2))
        return false;
    // "2024-06-1" fails because positions 8 and 9 are not both digits.
    return s.size() == 10 || EhHoraDoDia(s.substr(10));
}

Data LerData(std::string_view s) {
    const std::string t = ConverteData(s);
    const auto d = data::TextoParaData(t);
    if (!d) throw Falha(Formatar("'%s' is not a valid date", texto::Citar(texto::Ansi(t))));
    return *d;
}

Decimal LerDecimal(std::string_view s) {
    // A missing or blank tag reads as zero rather than failing.
    if (TextoVazio(s)) return Decimal{};
    const auto d = data::TextoParaDecimal(s);
    if (!d)
        throw Falha(Formatar("'%s' is not a valid floating point value", texto::Citar(texto::Ansi(std::string(s)))));
    return *d;
}

Decimal MultiplicarOuMenos99(std::string_view a, std::string_view b) {
    const auto na = data::LerNumeroExato(a);
    // b is read only when a is a number. For example, "0.5" times "3" gives 1.5.
    const auto nb = na ? data::LerNumeroExato(b) : std::nullopt;
    if (!na || !nb) return Decimal::DeInteiro(-99);
    return data::ArredondarDecimal(data::Multiplicar(*na, *nb)).value_or(Decimal::DeInteiro(-99));
}

int LerTipoImpressao(std::string_view s) {
    if (TextoVazio(s)) return 1;
    return data::TextoParaInteiro(s).value_or(1);
}

}  // namespace corvexa::nfe
