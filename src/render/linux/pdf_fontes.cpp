// The fonts of a PDF: the faces prepared once, their subsets for the
// characters documents draw (HarfBuzz's subsetter), with widths and
// ToUnicode maps.
#include <hb-ot.h>
#include <hb-subset.h>

#include <cmath>

#include "base/falha.h"
#include "base/texto.h"
#include "render/linux/pdf_interno.h"

namespace corvexa::render::pdf {
namespace {

// Font tables are big-endian: each reader takes the high byte first, and I16 reinterprets the same
// two bytes as signed.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t{U16(p)} << 16 | U16(p + 2); }

// A table of the face, or an empty view when it is missing or short.
struct Tabela {
    hb_blob_t* blob;
    const uint8_t* dados = nullptr;
    unsigned tamanho = 0;
    // A table the face lacks gives an empty blob, so dados may be null or short. Tem(n) must hold
    // before n bytes are read at fixed offsets.
    Tabela(hb_face_t* face, hb_tag_t tag) : blob(hb_face_reference_table(face, tag)) {
        dados = reinterpret_cast<const uint8_t*>(hb_blob_get_data(blob, &tamanho));
    }
    ~Tabela() { hb_blob_destroy(blob); }
    Tabela(const Tabela&) = delete;
    Tabela& operator=(const Tabela&) = delete;
    bool Tem(unsigned n) const { return dados && tamanho >= n; }
};

// Keeps the PostScript name's printable ASCII only, dropping PDF delimiters, '%' and '#', so it
// can follow a slash as a PDF name. The result is "Fonte" when nothing remains.
std::string NomePdf(hb_face_t* face) {
    char buf[128];
    unsigned n = sizeof buf;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &n, buf);
    std::string nome;
    for (unsigned i = 0; i < n && buf[i]; ++i) {
        const char c = buf[i];
        if (c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c)) nome += c;
    }
    return nome.empty() ? "Fonte" : nome;
}

// Reads the descriptor's metrics from the head, post and OS/2 tables. It then fills the glyph,
// code, Unicode and ink tables for all 256 code-page characters and keeps the face for subsetting.
// Throws Falha when the file cannot be read or has no glyphs.
void CarregarBase(const fontes::Face& face, FonteBase& b) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.arquivo.c_str());
    if (!blob) throw Falha(Formatar("Fonte ilegível: %s", face.arquivo));
    hb_face_t* original = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    b.face = &face;
    b.unidadesPorEm = face.unidadesPorEm > 0 ? face.unidadesPorEm : 2048;
    b.nome = NomePdf(original);

    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // head holds the font's box as four signed values at offsets 36 to 42.
    if (Tabela head(original, HB_TAG('h', 'e', 'a', 'd')); head.Tem(54)) {
        xMin = I16(head.dados + 36), yMin = I16(head.dados + 38);
        xMax = I16(head.dados + 40), yMax = I16(head.dados + 42);
    }
    double italico = 0;
    bool fixa = false;
    // post holds the italic angle as 16.16 fixed point at offset 4 and the fixed-pitch flag at
    // offset 12.
    if (Tabela post(original, HB_TAG('p', 'o', 's', 't')); post.Tem(16)) {
        italico = static_cast<int32_t>(U32(post.dados + 4)) / 65536.0;
        fixa = U32(post.dados + 12) != 0;
    }
    int64_t altMaiusculas = face.ascendente;
    // The cap height at offset 88 exists only from OS/2 version 2; otherwise the ascender is used.
    if (Tabela os2(original, HB_TAG('O', 'S', '/', '2')); os2.Tem(90) && U16(os2.dados) >= 2)
        altMaiusculas = I16(os2.dados + 88);

    std::string& d = b.descritor;
    d = "/Flags ";
    Inteiro(d, fixa ? 33 : 32);  // nonsymbolic, and fixed pitch
    d += "/FontBBox[";
    for (int v : {xMin, yMin, xMax, yMax}) {
        // Each value is scaled to 1000 units per em and rounded, so -1000 at 2048 units gives
        // lround(-488.28) = -488. The space left after the last value is then overwritten by the
        // closing bracket.
        Inteiro(d, static_cast<int64_t>(std::lround(v * 1000.0 / b.unidadesPorEm)));
        d += ' ';
    }
    d.back() = ']';
    d += "/ItalicAngle ";
    Real(d, italico, 2);
    d += "/Ascent ";
    Milesimos(d, face.ascendente, b.unidadesPorEm);
    d += "/Descent ";
    Milesimos(d, -int64_t{face.descendente}, b.unidadesPorEm);
    d += "/CapHeight ";
    Milesimos(d, altMaiusculas, b.unidadesPorEm);
    d += "/StemV 80";

    for (int c = 0; c < 256; ++c) {
        // A glyph id wider than 16 bits cannot be a two-byte code, so it becomes glyph 0.
        const uint32_t g = face.glifo[c] > 0xFFFF ? 0 : face.glifo[c];
        b.glifo[c] = static_cast<uint16_t>(g);
        b.avanco[c] = face.avanco[c];
        int n = 0;
        // The code is the glyph id with its high byte first. Parentheses and backslash get a
        // backslash, and CR and LF are written as r and n after one. The result is 2 to 4 chars:
        // glyph 0x0A28 takes all 4.
        for (const unsigned byte : {g >> 8, g & 255}) {
            char* cod = b.codigo[c].data();
            if (byte == '(' || byte == ')' || byte == '\\') {
                cod[n++] = '\\';
                cod[n++] = static_cast<char>(byte);
            } else if (byte == '\r' || byte == '\n') {
                cod[n++] = '\\';
                cod[n++] = byte == '\r' ? 'r' : 'n';
            } else {
                cod[n++] = static_cast<char>(byte);
            }
        }
        b.tamanhoCodigo[c] = static_cast<uint8_t>(n);
    }
    // Characters drawn with one glyph all take the Unicode value of the lowest such code, so text
    // extracted from a glyph is always one character.
    for (int c = 0; c < 256; ++c) {
        const char32_t u = texto::AnsiParaUnicode(static_cast<unsigned char>(c));
        b.unicode[c] = u;
        for (int k = 0; k < c; ++k)
            if (b.glifo[k] == b.glifo[c]) {
                b.unicode[c] = b.unicode[k];
                break;
            }
    }

    // No scale is set, so the extents come in font units.
    hb_font_t* fonte = hb_font_create(original);  // scaled in font units
    for (int c = 0; c < 256; ++c) {
        hb_glyph_extents_t x{};
        // Extents give the top-left corner and a height that is usually negative, so min and max
        // normalise the box. Glyph 0 or an outline with no width or height gets {1, 1, 0, 0},
        // which is empty.
        if (b.glifo[c] != 0 && hb_font_get_glyph_extents(fonte, b.glifo[c], &x) && x.width != 0 && x.height != 0)
            b.tinta[c] = {std::min(x.x_bearing, x.x_bearing + x.width), std::min(x.y_bearing, x.y_bearing + x.height),
                          std::max(x.x_bearing, x.x_bearing + x.width), std::max(x.y_bearing, x.y_bearing + x.height)};
        else
            b.tinta[c] = {1, 1, 0, 0};
    }
    hb_font_destroy(fonte);

    // Kept as it is: preparing the face for many subsets costs a whole subset
    // of the font, and a process makes only a few subsets of each face.
    if (original == hb_face_get_empty() || hb_face_get_glyph_count(original) == 0) {
        hb_face_destroy(original);
        throw Falha(Formatar("Fonte ilegível: %s", face.arquivo));
    }
    b.preparada = original;
}

struct DestruirEntrada {
    void operator()(hb_subset_input_t* p) const { hb_subset_input_destroy(p); }
};
struct DestruirFace {
    void operator()(hb_face_t* p) const { hb_face_destroy(p); }
};
struct DestruirBlob {
    void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
};

// Builds the subset of a face for the characters in usados: the font program keeping only their
// glyphs, a name, the /W widths and the ToUnicode CMap.
std::shared_ptr<const Subconjunto> CriarSubconjunto(const FonteBase& b, const Usados& usados, PoolRascunhos& pool) {
    // The glyphs, each once, in order, with the character each stands for.
    std::vector<std::pair<uint16_t, unsigned char>> glifos;
    for (int c = 0; c < 256; ++c)
        if ((usados[c >> 6] >> (c & 63) & 1) && b.glifo[c] != 0) glifos.push_back({b.glifo[c], c});
    std::sort(glifos.begin(), glifos.end());
    glifos.erase(std::unique(glifos.begin(), glifos.end(),
                             [](const auto& x, const auto& y) { return x.first == y.first; }),
                 glifos.end());

    auto s = std::make_shared<Subconjunto>();

    // Glyph ids are kept, so the codes in the pages are the font's own ids.
    std::unique_ptr<hb_subset_input_t, DestruirEntrada> entrada(hb_subset_input_create_or_fail());
    if (!entrada) throw Falha("Memória insuficiente para gerar o PDF");
    hb_set_t* conjunto = hb_subset_input_glyph_set(entrada.get());
    for (const auto& g : glifos) hb_set_add(conjunto, g.first);
    // Tables a PDF reader never looks at: text is already shaped.
    hb_set_t* descartar = hb_subset_input_set(entrada.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'),
                       HB_TAG('L', 'T', 'S', 'H'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('P', 'C', 'L', 'T')})
        hb_set_add(descartar, t);
    // RETAIN_GIDS keeps glyph ids, so the codes already written in the pages stay valid; hinting
    // is dropped as well.
    hb_subset_input_set_flags(entrada.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    std::unique_ptr<hb_face_t, DestruirFace> sub(hb_subset_or_fail(b.preparada, entrada.get()));
    if (!sub) throw Falha("Erro ao incorporar a fonte " + b.nome + " no PDF");
    std::unique_ptr<hb_blob_t, DestruirBlob> arquivo(hb_face_reference_blob(sub.get()));
    unsigned tamanho = 0;
    const char* dados = hb_blob_get_data(arquivo.get(), &tamanho);
    if (!dados || tamanho == 0) throw Falha("Erro ao incorporar a fonte " + b.nome + " no PDF");
    // tamanho is the length before compression, which EscreverFonte writes as /Length1.
    s->tamanho = tamanho;
    s->programa = Comprimir(pool, {dados, tamanho}, kNivelFonte);

    // Subset tag: six capitals from the glyph set, so different subsets of
    // one face get different names.
    uint64_t h = 1469598103934665603ull;
    // A multiplicative hash of the glyph ids. Its value, read as base-26 digits, gives the six
    // letters.
    for (const auto& g : glifos) h = (h ^ g.first) * 1099511628211ull;
    for (int i = 0; i < 6; ++i, h /= 26) s->nome += static_cast<char>('A' + h % 26);
    s->nome += '+';
    s->nome += b.nome;

    // Widths of runs of consecutive glyphs: [first [w w ...] first [w ...]].
    std::string& w = s->larguras;
    w = "[";
    // Consecutive ids share one run, so glyphs 3, 4, 5 and 9 give [3[w w w]9[w]]. Each width is
    // the advance of the glyph's character in thousandths of an em.
    for (size_t i = 0; i < glifos.size();) {
        size_t j = i + 1;
        while (j < glifos.size() && glifos[j].first == glifos[j - 1].first + 1) ++j;
        Inteiro(w, glifos[i].first);
        w += '[';
        for (size_t k = i; k < j; ++k) {
            if (k > i) w += ' ';
            Milesimos(w, b.avanco[glifos[k].second], b.unidadesPorEm);
        }
        w += ']';
        i = j;
    }
    w += ']';

    std::string cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    // Mappings go in blocks of at most 100, so 250 glyphs give blocks of 100, 100 and 50.
    for (size_t i = 0; i < glifos.size(); i += 100) {
        const size_t fim = std::min(glifos.size(), i + 100);
        Inteiro(cmap, static_cast<int64_t>(fim - i));
        cmap += " beginbfchar\n";
        for (size_t k = i; k < fim; ++k) {
            cmap += '<';
            Hex4(cmap, glifos[k].first);
            cmap += "><";
            // Each mapping takes a glyph id, which is also the code in the pages, to its
            // character's Unicode value.
            Hex4(cmap, b.unicode[glifos[k].second]);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    s->paraUnicode = Comprimir(pool, cmap, kNivelFonte);
    return s;
}

}  // namespace

FonteBase::~FonteBase() {
    if (preparada) hb_face_destroy(preparada);
}

const FonteBase& FontesBase::Face(int i) {
    // The face is loaded once even when several threads ask at the same time. If CarregarBase
    // throws, the flag stays unset and pronta_ stays false, so the next call retries.
    std::call_once(prontas_[i], [&] {
        const fontes::Faces& faces = faces_ ? *faces_ : fontes::Faces::Padrao();
        // Face i is family i / 2, bold when i is odd: the inverse of IndiceFace.
        CarregarBase(faces.De({static_cast<fontes::Familia>(i / 2), 8, i % 2 == 1}), bases_[i]);
        pronta_[i] = true;
    });
    return bases_[i];
}

size_t FontesBase::Prontas() const {
    size_t n = 0;
    // pronta_ is atomic, so this count can be taken while other threads are still loading faces.
    for (const auto& p : pronta_) n += p ? 1 : 0;
    return n;
}

// The characters a subset is made for: whole blocks of the code page
// (digits and punctuation, capitals, small letters, accented capitals, ...)
// around the ones drawn. Documents of one run then share a few subsets per
// face, made once, for some kilobytes more per file.
Usados Arredondar(const Usados& usados) {
    static constexpr int kBlocos[][2] = {{0x00, 0x10}, {0x10, 0x20}, {0x20, 0x40}, {0x40, 0x60},
                                         {0x60, 0x80}, {0x80, 0x90}, {0x90, 0xA0}, {0xA0, 0xB0},
                                         {0xB0, 0xC0}, {0xC0, 0xE0}, {0xE0, 0x100}};
    // A block is taken whole when any of its characters is used, so drawing only 'A' (0x41) yields
    // every character from 0x40 to 0x5F.
    const auto tem = [&](int c) { return (usados[c >> 6] >> (c & 63) & 1) != 0; };
    Usados r{};
    for (const auto& [inicio, fim] : kBlocos) {
        bool algum = false;
        for (int c = inicio; c < fim && !algum; ++c) algum = tem(c);
        if (algum)
            for (int c = inicio; c < fim; ++c) r[c >> 6] |= uint64_t{1} << (c & 63);
    }
    return r;
}

// Keeps the list ordered by recent use: a hit moves to the front, a new subset goes there, and the
// oldest is dropped beyond kMaximo. The subset is built without the lock, so other threads are not
// held while HarfBuzz works.
std::shared_ptr<const Subconjunto> CacheSubconjuntos::Obter(int face, const FonteBase& b, const Usados& usados,
                                                             PoolRascunhos& pool) {
    {
        std::lock_guard<std::mutex> trava(mutex_);
        for (auto it = entradas_.begin(); it != entradas_.end(); ++it)
            if (it->face == face && it->usados == usados) {
                entradas_.splice(entradas_.begin(), entradas_, it);
                return it->subconjunto;
            }
    }
    auto s = CriarSubconjunto(b, usados, pool);
    std::lock_guard<std::mutex> trava(mutex_);
    for (const Entrada& e : entradas_)
        if (e.face == face && e.usados == usados) return e.subconjunto;  // made meanwhile by another thread
    entradas_.push_front({face, usados, s});
    // Dropping an entry only releases the cache's share, so documents still holding the shared_ptr
    // keep their subset.
    if (entradas_.size() > kMaximo) entradas_.pop_back();
    return s;
}

size_t CacheSubconjuntos::Tamanho() {
    std::lock_guard<std::mutex> trava(mutex_);
    return entradas_.size();
}

}  // namespace corvexa::render::pdf
