/*
 * Serialises a report display list to JSON: one object with the layout name and an array of pages,
 * each with its size, group, number, count and items. DocumentoParaJson walks the pages and hands
 * each item to the Escritor visitor, which opens an object with its kind and box through Inicio,
 * appends the fields of that kind and closes it through Fim. The key helpers each write their own
 * leading ", ", so they only follow an object already opened. Every string goes through Texto,
 * which escapes it and replaces invalid UTF-8.
 */
#include "report/json.h"

#include <cstdio>
#include <variant>

#include "base/texto.h"

namespace corvexa::report {
namespace {

// Appends a JSON string. The display list's texts are UTF-8; a byte that is
// no part of a valid sequence would make the JSON invalid, and shows as U+FFFD.
void Texto(std::string& o, std::string_view s) {
    // Only invalid text is copied and sanitized; otherwise saneado stays empty and s is used as it
    // is.
    const std::string saneado = texto::EhUtf8Valido(s) ? std::string() : texto::Utf8Saneado(s);
    if (!saneado.empty()) s = saneado;
    o.push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    o += buf;
                } else {
                    o.push_back(ch);
                }
        }
    }
    o.push_back('"');
}

void Numero(std::string& o, const char* chave, long long v) {
    o += ", \"";
    o += chave;
    o += "\": ";
    // Values are written as integers, so the box coordinates in Inicio come out as whole
    // thousandths.
    o += std::to_string(v);
}

void Logico(std::string& o, const char* chave, bool v) {
    o += ", \"";
    o += chave;
    o += "\": ";
    o += v ? "true" : "false";
}

void Cadeia(std::string& o, const char* chave, std::string_view v) {
    o += ", \"";
    o += chave;
    o += "\": ";
    Texto(o, v);
}

void Inicio(std::string& o, const char* tipo, const Caixa& c) {
    o += "{\"kind\": \"";
    o += tipo;
    o += '"';
    Numero(o, "x", c.x);
    Numero(o, "y", c.y);
    Numero(o, "w", c.w);
    Numero(o, "h", c.h);
}

void Fim(std::string& o, const std::string& id) {
    // An item without an id gets no "id" key.
    if (!id.empty()) Cadeia(o, "id", id);
    o += '}';
}

struct Escritor {
    std::string& o;

    void operator()(const ItemTexto& t) const {
        Inicio(o, "text", t.caixa);
        Cadeia(o, "text", t.texto);
        Cadeia(o, "font", fontes::NomeFamilia(t.fonte.familia));
        Numero(o, "size", t.fonte.pontos);
        Logico(o, "bold", t.fonte.negrito);
        // The clip box is written as an array [x, y, w, h], and only when the item has one.
        if (t.recorte) {
            const Caixa& r = *t.recorte;
            o += ", \"clip\": [" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) +
                 ", " + std::to_string(r.h) + "]";
        }
        Fim(o, t.id);
    }
    void operator()(const ItemRetangulo& r) const {
        Inicio(o, "rect", r.caixa);
        Logico(o, "rounded", r.arredondado);
        // "outline" appears only when false, so its absence means the rectangle has an outline.
        if (!r.contorno) Logico(o, "outline", false);
        Fim(o, r.id);
    }
    void operator()(const ItemLinha& l) const {
        Inicio(o, "line", l.caixa);
        Logico(o, "dotted", l.pontilhada);
        Fim(o, l.id);
    }
    void operator()(const ItemImagem& i) const {
        Inicio(o, "image", i.caixa);
        if (i.vetorial) Logico(o, "vector", true);
        Fim(o, i.id);
    }
    void operator()(const ItemCodigoBarras& b) const {
        Inicio(o, "barcode", b.caixa);
        Numero(o, "modules", b.modulos);
        Cadeia(o, "data", b.dados);
        Fim(o, b.id);
    }
};

}  // namespace

std::string DocumentoParaJson(const Documento& documento) {
    std::string o;
    // Only a capacity hint of about 16 KiB per page, to limit reallocations.
    o.reserve(256 + documento.paginas.size() * 16384);
    o += "{\"layout\": ";
    Texto(o, documento.layout);
    o += ", \"pages\": [";
    bool primeiraPagina = true;
    for (const Pagina& p : documento.paginas) {
        // The separator goes before each page but the first, so no trailing comma is written; the
        // items below follow the same rule.
        o += primeiraPagina ? "\n  " : ",\n  ";
        primeiraPagina = false;
        o += "{\"width\": " + std::to_string(p.largura);
        Numero(o, "height", p.altura);
        Numero(o, "group", p.grupo);
        Numero(o, "pageNo", p.numero);
        Numero(o, "pageCount", p.total);
        o += ",\n   \"items\": [";
        bool primeiro = true;
        for (const Item& item : p.itens) {
            o += primeiro ? "\n    " : ",\n    ";
            primeiro = false;
            std::visit(Escritor{o}, item);
        }
        o += "]}";
    }
    // The text ends with a line break.
    o += "]}\n";
    return o;
}

}  // namespace corvexa::report
