// EmailDanfe as a host calls it, against a real SMTP server on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/texto.h"
#include "biblioteca.h"
#include "comum/comandos.h"
#include "servidor_smtp.h"

using namespace corvexa;
using namespace corvexa::teste;
using ::testing::HasSubstr;

namespace {

// Reads the shipped sample, which must contain "<tpAmb>2</tpAmb>", and swaps that 16-character
// element for the given environment, so "1" gives a production NF-e and "2" keeps homologation.
std::string Exemplo(const std::string& tpAmb) {
    std::string x = LerArquivo(fs::path(CORVEXA_RAIZ) / "samples" / "nfe-exemplo.xml");
    const auto p = x.find("<tpAmb>2</tpAmb>");
    EXPECT_NE(p, std::string::npos);
    x.replace(p, 16, "<tpAmb>" + tpAmb + "</tpAmb>");
    return x;
}

// Turns the sink's hex dump of the attachment back into bytes, two digits per byte, so "2550"
// becomes "%P"; a trailing odd digit is dropped.
std::string DeHex(const std::string& hex) {
    std::string r;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) r.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return r;
}

// With "-" pdftotext writes the page text to stdout, which Executar returns; its errors are
// discarded, so an unreadable PDF gives an empty text and the substring checks fail on it.
std::string TextoDoPdf(const fs::path& pdf) {
    return Executar("pdftotext -q " + Aspas(pdf.string()) + " - 2>/dev/null").saida;
}

// Each test gets a fresh load of the library, its own temporary folder, and the same sample both
// in homologation and in production.
struct Email : ::testing::Test {
    Biblioteca lib;
    PastaTemporaria pasta{"email"};
    std::u16string homologacao = texto::Utf8ParaUtf16(Exemplo("2"));
    std::u16string producao = texto::Utf8ParaUtf16(Exemplo("1"));

    // Sends with a fixed XML name, no logo, a fixed subject and a body with a CRLF line break;
    // null sender, recipients or credentials go straight to the exported function.
    void Enviar(const std::u16string& xml, const std::string& servidor, const char* de, const char* para,
                const char* usuario = nullptr, const char* senha = nullptr) {
        lib.Email(xml.c_str(), "qualquer-nome.xml", "", servidor.c_str(), de, para, "DANFE da NF-e 1234",
                  "Prezado cliente,\r\nsegue o DANFE.", usuario, senha);
    }
};

TEST_F(Email, MensagemComODanfeAnexoComoNFeDANFEpdf) {
    ASSERT_TRUE(lib.Carregada());
    ServidorSmtp servidor;
    // A production NF-e exported first: the notice must follow the e-mailed NF-e.
    lib.DefinirPasta((*pasta).string().c_str());
    // Exporting a production NF-e first leaves the library with that note's settings, which the
    // e-mail below must not inherit.
    lib.Export(producao.c_str(), "producao.xml", "", 1);
    ASSERT_STREQ(lib.UltimoErro(), "");
    ASSERT_THAT(TextoDoPdf(*pasta / "producao.pdf"), ::testing::Not(HasSubstr("Sem Valor Fiscal")));

    // The two addresses, separated by "; ", must arrive as two separate recipients.
    Enviar(homologacao, servidor.Endereco(), "nfe@emitente.com.br", "fiscal@cliente.com.br; compras@cliente.com.br");
    ASSERT_STREQ(lib.UltimoErro(), "");
    const auto mensagens = servidor.Mensagens();
    ASSERT_EQ(mensagens.size(), 1u);
    const auto c = ServidorSmtp::Ler(mensagens[0]);
    EXPECT_EQ(Valores(c, "mail_from"), std::vector<std::string>{"nfe@emitente.com.br"});
    EXPECT_EQ(Valores(c, "rcpt_to"), (std::vector<std::string>{"fiscal@cliente.com.br", "compras@cliente.com.br"}));
    // The reply-to header is expected to repeat the sender.
    EXPECT_EQ(Valores(c, "reply_to"), std::vector<std::string>{"nfe@emitente.com.br"});
    EXPECT_EQ(Valores(c, "subject"), std::vector<std::string>{"DANFE da NF-e 1234"});
    // Two lines arrive as two lines (the sink reads them with Python's line ends).
    EXPECT_EQ(Valores(c, "body"), std::vector<std::string>{"Prezado cliente,\nsegue o DANFE."});
    ASSERT_EQ(Valores(c, "attachment.name"), std::vector<std::string>{"NFeDANFE.pdf"});
    // at(0) throws if the message had no attachment, which ends the test instead of reading past
    // the vector.
    const std::string pdf = DeHex(Valores(c, "attachment.hex").at(0));
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    Gravar(*pasta / "anexo.pdf", pdf);
    const std::string texto = TextoDoPdf(*pasta / "anexo.pdf");
    EXPECT_THAT(texto, HasSubstr("Sem Valor Fiscal"));
    EXPECT_THAT(texto, HasSubstr("Construtora Horizonte Azul"));

    // And the other way round: a production NF-e after a homologation one.
    Enviar(producao, servidor.Endereco(), "nfe@emitente.com.br", "fiscal@cliente.com.br");
    ASSERT_STREQ(lib.UltimoErro(), "");
    const auto c2 = ServidorSmtp::Ler(servidor.Mensagens().at(1));
    Gravar(*pasta / "anexo2.pdf", DeHex(Valores(c2, "attachment.hex").at(0)));
    // The notice of the earlier homologation NF-e must not carry over into this production
    // attachment.
    EXPECT_THAT(TextoDoPdf(*pasta / "anexo2.pdf"), ::testing::Not(HasSubstr("Sem Valor Fiscal")));
}

TEST_F(Email, NulosViramTextosVaziosEOLoginDoServidorEConferido) {
    ASSERT_TRUE(lib.Carregada());
    {
        ServidorSmtp servidor;
        // A null sender goes out as the empty reverse-path "<>", and null credentials mean no
        // login, which the sink records as an empty user.
        Enviar(homologacao, servidor.Endereco(), nullptr, "a@b.com", nullptr, nullptr);
        ASSERT_STREQ(lib.UltimoErro(), "");
        const auto c = ServidorSmtp::Ler(servidor.Mensagens().at(0));
        EXPECT_EQ(Valores(c, "mail_from"), std::vector<std::string>{"<>"});
        EXPECT_EQ(Valores(c, "auth_user"), std::vector<std::string>{""});
    }
    // This server demands a login with these credentials and, as the next check shows, offers no
    // STARTTLS.
    ServidorSmtp servidor({.usuario = "emissor", .senha = "s3nha"});
    // A server without STARTTLS never gets the password, unless named smtp+semtls://.
    Enviar(homologacao, servidor.Endereco(), "nfe@emitente.com.br", "a@b.com", "emissor", "s3nha");
    EXPECT_THAT(lib.UltimoErro(), HasSubstr("o servidor não oferece conexão segura (STARTTLS)"));
    // Neither a login nor a message reached the server, so the refusal comes before any
    // authentication.
    EXPECT_TRUE(servidor.Logins().empty());
    EXPECT_TRUE(servidor.Mensagens().empty());

    const std::string semTls = "smtp+semtls://" + servidor.Endereco();
    Enviar(homologacao, semTls, "nfe@emitente.com.br", "a@b.com", "emissor", "s3nha");
    ASSERT_STREQ(lib.UltimoErro(), "");
    EXPECT_EQ(Valores(ServidorSmtp::Ler(servidor.Mensagens().at(0)), "auth_user"), std::vector<std::string>{"emissor"});

    Enviar(homologacao, semTls, "nfe@emitente.com.br", "a@b.com", "emissor", "errada");
    // A wrong password gets the server's 535 reply, which the library passes on in its message.
    EXPECT_THAT(lib.UltimoErro(), HasSubstr("535"));
    Enviar(homologacao, servidor.Endereco(), "nfe@emitente.com.br", "a@b.com");
    // No credentials at all to a server that demands them gets a 530 reply.
    EXPECT_THAT(lib.UltimoErro(), HasSubstr("530"));
    // Only the one correctly authenticated send was delivered.
    EXPECT_EQ(servidor.Mensagens().size(), 1u);
}

TEST_F(Email, SemDestinatarioOuSemServidorAChamadaFalha) {
    ASSERT_TRUE(lib.Carregada());
    ServidorSmtp servidor;
    // A null recipient list fails with the fixed message.
    Enviar(homologacao, servidor.Endereco(), "nfe@emitente.com.br", nullptr);
    EXPECT_STREQ(lib.UltimoErro(), "Nenhum destinatário informado para o envio do e-mail.");
    // Nothing listens on the port from PortaFechada, so the connection itself fails.
    Enviar(homologacao, "127.0.0.1:" + std::to_string(PortaFechada()), "nfe@emitente.com.br", "a@b.com");
    EXPECT_THAT(lib.UltimoErro(), HasSubstr("Falha ao enviar o e-mail"));
    EXPECT_TRUE(servidor.Mensagens().empty());
    // A failing reading sends nothing either.
    const std::u16string quebrado = u"<NFe><infNFe>";
    // A broken NF-e fails at the reading, and the server still receives nothing.
    lib.Email(quebrado.c_str(), "", "", servidor.Endereco().c_str(), "a@b.com", "c@d.com", "", "", "", "");
    EXPECT_STRNE(lib.UltimoErro(), "");
    EXPECT_TRUE(servidor.Mensagens().empty());
}

}  // namespace
