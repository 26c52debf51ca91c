/*
 * Writes a whole PDF 1.4 file into one string. Gerar builds each page's content stream through
 * Conteudo, which calls back into the Escritor for pictures, while usados_ collects the characters
 * drawn in each face. It then writes the fonts, the shared resources, the page tree, the catalog,
 * the information dictionary and the cross-reference table. Objects 1 to 4 and the two objects of
 * each page have fixed numbers; fonts and pictures get theirs from Reservar as they appear.
 * Encoded fonts and pictures come from the caches of a CachesPdf, the process's own when none is
 * given, so later documents reuse them.
 */
#include "render/pdf_direto.h"

#include <ctime>
#include <variant>

#include "base/falha.h"
#include "render/linux/pdf_conteudo.h"

namespace corvexa::render {
namespace pdf {

// Returns the picture's index among this document's XObjects, which the shared resources name
// /I<index>. Each Imagem object, keyed by its address, is written at most once per document, and
// its encoded data come from the cache.
int Escritor::UsarImagem(const std::shared_ptr<const report::Imagem>& img) {
    const auto it = imagens_.find(img.get());
    if (it != imagens_.end()) return it->second;
    const auto cod = caches_.imagens.Obter(*img, caches_.rascunhos);
    const int obj = Reservar();
    std::string extra = "/Type/XObject/Subtype/Image/Width ";
    Inteiro(extra, cod->largura);
    extra += "/Height ";
    Inteiro(extra, cod->altura);
    extra += "/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true";
    // Alpha data exist only when some pixel is not opaque. They go into a grey image of their own,
    // written first and tied to the RGB image by /SMask.
    if (!cod->alfa.empty()) {
        const int mascara = Reservar();
        std::string m = "/Type/XObject/Subtype/Image/Width ";
        Inteiro(m, cod->largura);
        m += "/Height ";
        Inteiro(m, cod->altura);
        m += "/ColorSpace/DeviceGray/BitsPerComponent 8/Interpolate true";
        Fluxo(mascara, cod->alfa, m);
        extra += "/SMask ";
        Inteiro(extra, mascara);
        extra += " 0 R";
    }
    Fluxo(obj, cod->rgb, extra);
    const int indice = static_cast<int>(objImagens_.size());
    objImagens_.push_back(obj);
    imagens_.emplace(img.get(), indice);
    // Holding the shared_ptr keeps the picture alive, so no other picture can take its address,
    // the key of imagens_, while this writer lives.
    donos_.push_back(img);
    return indice;
}

// Writes the Type0 font `obj` and four objects it needs: the CIDFontType2, its descriptor, the
// compressed font program and the ToUnicode CMap. Identity-H with an Identity CIDToGIDMap makes
// each two-byte code in the pages the glyph id itself.
void Escritor::EscreverFonte(int face, int obj) {
    const FonteBase& b = fontes_.Face(face);
    // Rounding the characters to whole blocks lets documents with similar text hit the same cached
    // subset.
    const auto s = caches_.subconjuntos.Obter(face, b, Arredondar(usados_[face]), caches_.rascunhos);
    const int cid = Reservar(), descritor = Reservar(), arquivo = Reservar(), unicode = Reservar();

    Abrir(obj);
    out_ += "<</Type/Font/Subtype/Type0/BaseFont/";
    out_ += s->nome;
    out_ += "/Encoding/Identity-H/DescendantFonts[";
    Ref(cid);
    out_ += "]/ToUnicode ";
    Ref(unicode);
    out_ += ">>\n";
    Fechar();

    Abrir(cid);
    out_ += "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
    out_ += s->nome;
    out_ += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    Ref(descritor);
    out_ += "/CIDToGIDMap/Identity/W";
    out_ += s->larguras;
    out_ += ">>\n";
    Fechar();

    Abrir(descritor);
    out_ += "<</Type/FontDescriptor/FontName/";
    out_ += s->nome;
    out_ += b.descritor;
    out_ += "/FontFile2 ";
    Ref(arquivo);
    out_ += ">>\n";
    Fechar();

    std::string extra = "/Length1 ";
    Inteiro(extra, static_cast<int64_t>(s->tamanho));
    Fluxo(arquivo, s->programa, extra);
    Fluxo(unicode, s->paraUnicode);
}

std::string Escritor::Gerar(const report::Documento& doc, const PropriedadesPdf& props) {
    // A document without pages is one blank A4 page.
    static const report::Pagina kVazia{210000, 297000, 0, 0, 0, {}};
    const size_t paginas = std::max<size_t>(1, doc.paginas.size());
    // Room for pages heavier than a DANFE's; what is never written is never
    // touched, so costs nothing.
    out_.reserve((256 << 10) + paginas * (64 << 10));
    out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // 1 catalog, 2 page tree, 3 resources, 4 information; then per page its
    // object and its content; fonts and pictures after them as they come.
    offsets_.assign(5 + 2 * paginas, 0);
    int fonteObj[kFaces] = {};

    Emprestimo rascunho(caches_.rascunhos);  // its buffers serve every page
    for (size_t i = 0; i < paginas; ++i) {
        const report::Pagina& p = doc.paginas.empty() ? kVazia : doc.paginas[i];
        // The content buffer is reused for every page, so it is emptied before each one.
        rascunho->conteudo.Limpar();
        Conteudo c(*rascunho.r, p, *this, fontes_);
        for (const report::Item& item : p.itens) std::visit(c, item);
        c.Terminar();
        // Page i is object 5 + 2i and its content is object 6 + 2i: page 0 uses objects 5 and 6,
        // page 1 uses 7 and 8.
        const int objPagina = static_cast<int>(5 + 2 * i), objConteudo = objPagina + 1;
        Fluxo(objConteudo, Comprimir(*rascunho.r, rascunho->conteudo.Vista(), kNivelConteudo));
        Abrir(objPagina);
        out_ += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
        // Sizes are in thousandths of a millimetre, as the blank A4 page's 210000 shows. Points
        // with six decimals come from dividing by 25400, and adding half of 25400 rounds the
        // result. 210000 gives 595275591, written 595.275591.
        Decimal(out_, (int64_t{p.largura} * 72000000 + 12700) / 25400, 6);
        out_ += ' ';
        Decimal(out_, (int64_t{p.altura} * 72000000 + 12700) / 25400, 6);
        out_ += "]/Resources 3 0 R/Contents ";
        Ref(objConteudo);
        out_ += ">>\n";
        Fechar();
    }

    // Fonts are written after every page, because only then does usados_ hold all the characters
    // of each face. Faces that were never drawn keep fonteObj 0 and get no object.
    for (int f = 0; f < kFaces; ++f)
        if (usados_[f] != Usados{}) {
            fonteObj[f] = Reservar();
            EscreverFonte(f, fonteObj[f]);
        }

    // One resource dictionary serves every page, with fonts named /F<face index> and pictures
    // /I<index>.
    Abrir(3);
    out_ += "<</ProcSet[/PDF/Text/ImageB/ImageC]";
    out_ += "/Font<<";
    for (int f = 0; f < kFaces; ++f)
        if (fonteObj[f]) {
            out_ += "/F";
            Inteiro(out_, f);
            out_ += ' ';
            Ref(fonteObj[f]);
        }
    out_ += ">>";
    if (!objImagens_.empty()) {
        out_ += "/XObject<<";
        for (size_t k = 0; k < objImagens_.size(); ++k) {
            out_ += "/I";
            Inteiro(out_, static_cast<int64_t>(k));
            out_ += ' ';
            Ref(objImagens_[k]);
        }
        out_ += ">>";
    }
    out_ += ">>\n";
    Fechar();

    Abrir(2);
    out_ += "<</Type/Pages/Count ";
    Inteiro(out_, static_cast<int64_t>(paginas));
    out_ += "/Kids[";
    for (size_t i = 0; i < paginas; ++i) {
        if (i) out_ += ' ';
        Ref(static_cast<int>(5 + 2 * i));
    }
    out_ += "]>>\n";
    Fechar();

    Abrir(1);
    out_ += "<</Type/Catalog/Pages 2 0 R>>\n";
    Fechar();

    Abrir(4);
    out_ += "<<";
    const std::pair<const char*, const std::string*> campos[] = {
        {"/Title", &props.titulo}, {"/Author", &props.autor}, {"/Subject", &props.assunto},
        {"/Keywords", &props.palavrasChave}};
    // Properties that are empty are left out.
    for (const auto& [chave, valor] : campos)
        if (!valor->empty()) {
            out_ += chave;
            TextoPdf(out_, *valor);
        }
    out_ += "/Creator(Corvexa)/Producer(Corvexa)";
    // The date is the current time in UTC, hence the Z.
    const std::time_t agora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&agora, &utc);
    char data[64];
    std::snprintf(data, sizeof data, "/CreationDate(D:%04d%02d%02d%02d%02d%02dZ)", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    out_ += data;
    out_ += ">>\n";
    Fechar();

    // Cross-reference table: 20-byte entries.
    const size_t xref = out_.size();
    out_ += "xref\n0 ";
    Inteiro(out_, static_cast<int64_t>(offsets_.size()));
    out_ += "\n0000000000 65535 f \n";
    // Each entry is exactly 20 bytes; the 21st byte of e only holds snprintf's terminating NUL.
    for (size_t k = 1; k < offsets_.size(); ++k) {
        char e[21];
        std::snprintf(e, sizeof e, "%010zu 00000 n \n", offsets_[k]);
        out_.append(e, 20);
    }
    out_ += "trailer\n<</Size ";
    Inteiro(out_, static_cast<int64_t>(offsets_.size()));
    out_ += "/Root 1 0 R/Info 4 0 R>>\nstartxref\n";
    Inteiro(out_, static_cast<int64_t>(xref));
    out_ += "\n%%EOF\n";
    return std::move(out_);
}

}  // namespace pdf

CachesPdf::CachesPdf(const fontes::Faces* faces) : d_(std::make_unique<Dados>(faces, nullptr)) {}

CachesPdf::CachesPdf(std::unique_ptr<Dados> d) : d_(std::move(d)) {}

CachesPdf::~CachesPdf() = default;

// Kept for the life of the process; only its pool (pdf::PoolDoProcesso) is
// let go when the library is unloaded.
CachesPdf& CachesPdf::Padrao() {
    static CachesPdf* c = new CachesPdf(std::make_unique<Dados>(nullptr, &pdf::PoolDoProcesso()));
    return *c;
}

// Counts of what the caches hold: free scratch objects, faces loaded, subsets and pictures kept.
CachesPdf::Ocupacao CachesPdf::Guardado() const {
    return {d_->rascunhos.Livres(), d_->fontes.Prontas(), d_->subconjuntos.Tamanho(), d_->imagens.Tamanho()};
}

std::string GerarPdfDireto(const report::Documento& documento, const PropriedadesPdf& propriedades,
                           CachesPdf* caches) {
    // Sizes are checked before anything is written, so a page with zero or negative width or
    // height throws Falha. An empty page list passes.
    for (const auto& p : documento.paginas)
        if (p.largura <= 0 || p.altura <= 0) throw Falha("Página sem tamanho no documento");
    // With null caches the process's default ones are used, shared by every caller that passes
    // none.
    pdf::Escritor e((caches ? *caches : CachesPdf::Padrao()).Interno());
    return e.Gerar(documento, propriedades);
}

}  // namespace corvexa::render
