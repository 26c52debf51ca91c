/*
 * Checks job::AcrescentarPaginas, which appends one document's pages to another. Appended pages
 * get their group raised by the destination's last group. An empty destination takes the source's
 * layout. A result over limites::kPaginasPorDocumento throws Falha and leaves the destination
 * unchanged, also when a document is appended to itself.
 */
#include "job/juntar.h"

#include <gtest/gtest.h>

#include "base/falha.h"
#include "base/limites.h"

using namespace corvexa;

namespace {

// Builds a document of `paginas` pages, all in group `grupo`, with layout and job name both set to
// `layout`.
report::Documento Documento(size_t paginas, int grupo, const char* layout) {
    report::Documento d;
    d.layout = layout;
    d.nomeTrabalho = layout;
    d.paginas.resize(paginas);
    for (auto& p : d.paginas) p.grupo = grupo;
    return d;
}

TEST(JuntarTest, GruposSeguemOsDoDocumentoEVazioTomaOLayout) {
    report::Documento d;
    job::AcrescentarPaginas(d, Documento(2, 2, "RelDanfePais"));
    job::AcrescentarPaginas(d, Documento(1, 1, "RelDanfe"));
    // Self-append: the last group is 3, so groups 2, 2, 3 come again as 5, 5, 6, read as they were
    // before the call.
    job::AcrescentarPaginas(d, d);
    ASSERT_EQ(d.paginas.size(), 6u);
    EXPECT_EQ(d.layout, "RelDanfePais");
    const int grupos[] = {2, 2, 3, 5, 5, 6};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(d.paginas[i].grupo, grupos[i]) << i;
}

// The joined document has the limit of one laid out: up to it, joined; past
// it, refused with the same message, the document left as it was.
TEST(JuntarTest, LimiteDePaginasValeParaODocumentoJuntado) {
    const size_t limite = limites::kPaginasPorDocumento;
    report::Documento d = Documento(limite - 100, 1, "RelDanfe");
    job::AcrescentarPaginas(d, Documento(100, 1, "RelDanfe"));
    EXPECT_EQ(d.paginas.size(), limite);
    for (const size_t mais : {size_t{1}, limite}) {
        const report::Documento outras = Documento(mais, 1, "RelDanfe");
        try {
            job::AcrescentarPaginas(d, outras);
            ADD_FAILURE() << mais;
        } catch (const Falha& f) {
            EXPECT_STREQ(f.what(), "O documento excede o limite de 50000 páginas.");
        }
        EXPECT_EQ(d.paginas.size(), limite);
        EXPECT_EQ(d.paginas.back().grupo, 2);
    }
    report::Documento metade = Documento(limite / 2 + 1, 1, "RelDanfe");
    EXPECT_THROW(job::AcrescentarPaginas(metade, metade), Falha);
    EXPECT_EQ(metade.paginas.size(), limite / 2 + 1);
}

}  // namespace
