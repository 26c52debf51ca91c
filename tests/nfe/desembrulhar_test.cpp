// NF-e found inside other elements, taken out for the reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "nfe/desembrulhar.h"

namespace {

using corvexa::nfe::DesembrulharNFe;

// Each case feeds a whole document to DesembrulharNFe and gives the text it must return, or
// nothing. The cases cover an NFe tag inside a comment, an attribute value or CDATA, names in
// another letter case, a nested NFe, NF-e already at the top level, one only inside a DOCTYPE
// entity, and XML that does not close.
TEST(Entrada, NFeDentroDeOutrosElementos) {
    const struct {
        const char* nome;
        std::string xml;
        std::optional<std::string> texto;  // nothing: the text goes as it stands
        size_t quantidade = 0;
        std::string envolvente;
    } casos[] = {
        {"nfeProc com marcação que engana uma busca de texto",
         "<?xml version=\"1.0\"?><!-- <NFe> --><nfeProc versao=\"4.00\">"
         "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"a>b\" x='</NFe>'>"
         "<obs><![CDATA[</NFe>]]></obs><vazio/></infNFe></NFe><protNFe><NFeX/></protNFe></nfeProc>",
         "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"a>b\" x='</NFe>'>"
         "<obs><![CDATA[</NFe>]]></obs><vazio/></infNFe></NFe>",
         1, "nfeProc"},
        {"lote de duas, nomes em outra caixa", "<enviNFe><lote><nfe>1</nfe></lote><NFE id=\"2\"><a/></NFE></enviNFe>",
         "<nfe>1</nfe>\n<NFE id=\"2\"><a/></NFE>", 2, "lote"},
        {"NF-e dentro de NF-e vai com a de fora", "<p><NFe><NFe>x</NFe></NFe></p>", "<NFe><NFe>x</NFe></NFe>", 1, "p"},
        {"vazia", "<p><NFe/></p>", "<NFe/>", 1, "p"},
        {"no nível mais alto", "<NFe><infNFe/></NFe><nfeProc><NFe/></nfeProc>", std::nullopt, 0, ""},
        {"nenhuma", "<procEventoNFe><evento/></procEventoNFe>", std::nullopt, 0, ""},
        {"só no DOCTYPE", "<!DOCTYPE p [<!ENTITY e \"<NFe/>\">]><p/>", std::nullopt, 0, ""},
        {"XML quebrado", "<nfeProc><NFe></nfeProc>", std::nullopt, 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = DesembrulharNFe(corvexa::texto::Ansi(c.xml));
        // When both sides are empty the case ends here, so quantidade and envolvente are never
        // checked for the no-result cases.
        ASSERT_EQ(r.has_value(), c.texto.has_value());
        if (!r) continue;
        // Bytes are compared exactly. Each NF-e comes back as its original slice, as written, and
        // several are joined with a newline, as the batch case shows.
        EXPECT_EQ(r->texto.Bytes(), *c.texto);
        EXPECT_EQ(r->quantidade, c.quantidade);
        EXPECT_EQ(r->envolvente, c.envolvente);
    }
}

}  // namespace
