#include "base/mensagens.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvexa;

TEST(Citar, EscapaControlesEBytesQueNaoSaoUtf8) {
    const struct {
        std::string entrada, citada;
    } casos[] = {
        {"1234.50", "1234.50"},
        {"Ação 10%", "Ação 10%"},
        // A forged line and a terminal reset stay inside the one line.
        {"1\na.xml: tudo certo\r", "1\\na.xml: tudo certo\\r"},
        {"\x1B[2J\x07\t\x7F", "\\x1B[2J\\x07\\t\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        // A file name in Windows-1252 shows its bytes; a cut sequence too.
        {"nota-a\xE7\xE3o.xml", "nota-a\\xE7\\xE3o.xml"},
        {"fim\xC3", "fim\\xC3"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate is no character
        // C1 controls, line separators and bidirectional overrides.
        {"a\u0085b\u2028c\u202Ed", "a\\u0085b\\u2028c\\u202Ed"},
        {"C:\\notas\\a.xml", "C:\\notas\\a.xml"},
    };
    for (const auto& c : casos) EXPECT_EQ(texto::Citar(c.entrada), c.citada) << c.entrada;
}

TEST(Citar, CortaTextosLongosEMarcaOCorte) {
    EXPECT_EQ(texto::Citar(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(texto::Citar(std::string(1 << 20, 'x')), std::string(200, 'x') + "\u2026");
    // Characters are counted, not bytes; an escape is never cut in two.
    std::string acentos;
    for (int i = 0; i < 300; ++i) acentos += "é";
    std::string esperado;
    for (int i = 0; i < 200; ++i) esperado += "é";
    EXPECT_EQ(texto::Citar(acentos), esperado + "\u2026");
    EXPECT_EQ(texto::Citar("abc\n", 4), "abc\u2026");
    // Windows-1252 text is converted before it is quoted.
    EXPECT_EQ(texto::Citar(texto::Ansi("S\xE9rie\n")), "Série\\n");
}

TEST(Citar, UmaMensagemJaCitadaNaoMuda) {
    const std::string m = "Não foi possível gravar o arquivo \"" + texto::Citar("a\nb\xE9.pdf") + "\": sem espaço";
    EXPECT_EQ(texto::LinhaDeMensagem(m), m);
    EXPECT_EQ(texto::LinhaDeMensagem("a\nb"), "a\\nb");
}

TEST(DescreverErro, ErrosDoSistemaEmPortugues) {
    EXPECT_EQ(texto::DescreverErro(ENOSPC), "sem espaço no dispositivo");
    EXPECT_EQ(texto::DescreverErro(EACCES), "permissão negada");
    EXPECT_EQ(texto::DescreverErro(EROFS), "o sistema de arquivos é somente leitura");
    EXPECT_EQ(texto::DescreverErro(ENAMETOOLONG), "nome de arquivo longo demais");
    EXPECT_EQ(texto::DescreverErro(99999), "erro do sistema 99999");
}
