// Text layout: the lines of a text element and their items.
#include "base/texto.h"
#include "report/motor_interno.h"

namespace corvexa::report::motor {

// Splits the text into the lines to draw. A Memo always breaks by character, whatever wordWrap
// says. Any other element without wordWrap gives exactly one line with every CR and LF dropped, so
// "ab\r\ncd" becomes "abcd".
std::vector<std::string> Tipografia::Quebrar(const Elemento& e, std::string_view s) const {
    std::vector<std::string> linhas;
    const bool quebraPorCaractere = e.tipo == TipoElemento::Memo;
    if (!quebraPorCaractere && !e.wordWrap) {
        if (s.find_first_of("\r\n") == std::string_view::npos) {
            linhas.emplace_back(s);
            return linhas;
        }
        std::string l;
        for (char c : s)
            if (c != '\r' && c != '\n') l.push_back(c);
        linhas.push_back(std::move(l));
        return linhas;
    }
    const Mm largura = e.g.w;
    // By characters: a character that passes the box's width starts a line.
    const auto porCaractere = [&](std::string_view par) {
        std::string l;
        Mm w = 0;
        for (char c : par) {
            const Mm wc = metricas_.LarguraCaractere(e.fonte, static_cast<unsigned char>(c));
            // The !l.empty() test puts at least one character on each line, even one wider than
            // the box, so no empty line is emitted and the loop always moves forward.
            if (!l.empty() && w + wc > largura) {
                linhas.push_back(std::move(l));
                l.clear();
                w = 0;
            }
            l.push_back(c);
            w += wc;
        }
        linhas.push_back(std::move(l));
    };
    // At spaces; a word wider than the box stands alone (and is clipped).
    const auto porPalavra = [&](std::string_view par) {
        std::string l;
        size_t p = 0;
        bool primeira = true;
        // The <= bound runs the loop at least once, so an empty paragraph still yields one empty
        // line, and a trailing space adds an empty word to the last line.
        while (p <= par.size()) {
            size_t fimPalavra = par.find(' ', p);
            if (fimPalavra == std::string_view::npos) fimPalavra = par.size();
            std::string_view palavra = par.substr(p, fimPalavra - p);
            std::string tentativa = primeira ? std::string(palavra) : l + " " + std::string(palavra);
            // The first word is never measured, so a word wider than the box gets a line of its
            // own.
            if (!primeira && metricas_.Largura(e.fonte, tentativa) > largura) {
                linhas.push_back(std::move(l));
                l = std::string(palavra);
            } else {
                l = std::move(tentativa);
            }
            primeira = false;
            p = fimPalavra + 1;
        }
        linhas.push_back(std::move(l));
    };
    size_t i = 0;
    // The <= bound lets a trailing break produce a final empty paragraph: "a\n" gives the lines
    // "a" and "".
    while (i <= s.size()) {
        // One paragraph up to the next line break.
        size_t fimPar = s.find_first_of("\r\n", i);
        if (fimPar == std::string_view::npos) fimPar = s.size();
        const std::string_view par = s.substr(i, fimPar - i);
        if (quebraPorCaractere) porCaractere(par);
        else porPalavra(par);
        if (fimPar >= s.size()) break;
        // CR followed by LF counts as one break, while a lone CR or LF is one break each: "a\n\rb"
        // gives three lines.
        i = fimPar + ((s[fimPar] == '\r' && fimPar + 1 < s.size() && s[fimPar + 1] == '\n') ? 2 : 1);
    }
    return linhas;
}

// Appends one text item for each non-empty line and returns the y below the element. Memo and
// autoSize elements grow with their line count, and others keep their fixed height. An empty Memo
// takes no space.
Mm Tipografia::Textos(const Elemento& e, std::string_view s, Mm x0, Mm y0, Itens& itens) const {
    const Mm lh = metricas_.AlturaLinha(e.fonte);
    const bool memo = e.tipo == TipoElemento::Memo;
    if (memo && s.empty()) return y0;
    const bool recortar = !memo && !e.autoSize;
    const auto linha = [&](std::string_view l, Mm y) {
        const Mm w = metricas_.Largura(e.fonte, l);
        Mm x = x0;
        // A line wider than the box gets a negative offset: with w=50 in a 40-wide box, centering
        // gives x0-5.
        if (e.alinhamento == Alinhamento::Direita) x = x0 + e.g.w - w;
        else if (e.alinhamento == Alinhamento::Centro) x = x0 + (e.g.w - w) / 2;
        ItemTexto& t = std::get<ItemTexto>(itens.emplace_back(std::in_place_type<ItemTexto>));
        t.caixa = {x, y, w, lh};
        t.texto = texto::AnsiParaUtf8(l);
        t.fonte = e.fonte;
        if (recortar) t.recorte = Caixa{x0, y0, e.g.w, e.g.h};
        t.id = e.nome;
    };
    // Most texts are one line without breaks: no line list for them.
    if (!memo && !e.wordWrap && s.find_first_of("\r\n") == std::string_view::npos) {
        if (!s.empty()) linha(s, y0);
        return e.autoSize ? y0 + lh : y0 + e.g.h;
    }
    const auto linhas = Quebrar(e, s);
    for (size_t i = 0; i < linhas.size(); ++i) {
        const Mm y = y0 + static_cast<Mm>(i) * lh;
        // With lh=4 and h=10, lines at y0, y0+4 and y0+8 are drawn, and the line at y0+12 stops
        // the loop.
        if (recortar && y >= y0 + e.g.h) break;  // below a fixed box: never shows
        if (!linhas[i].empty()) linha(linhas[i], y);
    }
    // Empty lines still count toward the height.
    if (memo || e.autoSize) return y0 + static_cast<Mm>(linhas.size()) * lh;
    return y0 + e.g.h;
}

std::string TextoVariavel(const Elemento& v, const ContextoPagina& contexto, int segundosDoDia,
                          const Separadores& separadores) {
    switch (v.variavel) {
        case TipoVariavel::NumeroPagina: return std::to_string(contexto.numero);
        case TipoVariavel::TotalPaginas: return std::to_string(contexto.total);
        case TipoVariavel::Hora: return FormatarHora(segundosDoDia, v.formato, separadores);
    }
    // Any variable kind not handled above yields an empty text.
    return {};
}

}  // namespace corvexa::report::motor
