/*
 * Tests for platform::EnviarEmail against a local ServidorSmtp sink. The successful cases build a
 * message with MensagemPara and send it through EnviarERecolher, which returns the fields the sink
 * parsed from the one stored message; the tests then compare those fields with Valores. The
 * failure cases go through Falhou, which returns the text of the Falha thrown. Together they cover
 * envelope and header contents, encoding from Windows-1252 to UTF-8, an exact round-trip of the
 * attachment bytes, sending a login only over TLS, server refusals, unreachable hosts and input
 * rejected before any connection is made.
 */
#include "platform/correio.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/falha.h"
#include "comum/arquivos.h"
#include "servidor_smtp.h"

using namespace corvexa;
using corvexa::teste::ServidorSmtp;
using corvexa::teste::Valores;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Campos = ServidorSmtp::Campos;

namespace {

// A PDF-looking payload with what a careless transport would damage: NUL,
// high bytes, bare CR and LF, a line holding a lone dot.
const std::string kPdf = std::string("%PDF-1.4\n\x00\x01\xFF\xFE\r\n.\r\n\r\x80\xE9", 20) + "\n%%EOF\n";

// Turns bytes into lowercase hex, two digits per byte with the high nibble first, so byte 0xE9
// gives "e9". The attachment can then be compared exactly with the sink's "attachment.hex" field
// even though it holds NUL and high bytes. Iterating as unsigned char keeps bytes of 0x80 and
// above from becoming negative indexes.
std::string Hex(std::string_view s) {
    static constexpr char kDigitos[] = "0123456789abcdef";
    std::string r;
    for (unsigned char c : s) {
        r += kDigitos[c >> 4];
        r += kDigitos[c & 15];
    }
    return r;
}

// Fills every field a send needs with fixed values aimed at the given server and leaves usuario
// and senha at their defaults. Tests override only the fields they exercise.
platform::Mensagem MensagemPara(const std::string& servidor) {
    platform::Mensagem m;
    m.servidor = servidor;
    m.remetente = "nfe@emitente.com.br";
    m.destinatarios = "fiscal@cliente.com.br";
    m.assunto = "DANFE";
    m.corpo = {"Segue o DANFE."};
    m.anexo = kPdf;
    return m;
}

// Sends and returns the one message the sink stored.
Campos EnviarERecolher(ServidorSmtp& servidor, const platform::Mensagem& m) {
    platform::EnviarEmail(m);
    const auto mensagens = servidor.Mensagens();
    // This is EXPECT rather than ASSERT because a helper returning a value cannot use ASSERT. The
    // empty check below keeps back() off an empty list and returns empty fields instead.
    EXPECT_EQ(mensagens.size(), 1u);
    return mensagens.empty() ? Campos{} : ServidorSmtp::Ler(mensagens.back());
}

// Only Falha is caught, and any other exception propagates. If nothing is thrown, a failure is
// recorded and an empty string is returned, so the caller's comparison fails as well.
std::string Falhou(const platform::Mensagem& m) {
    try {
        platform::EnviarEmail(m);
    } catch (const Falha& f) {
        return f.what();
    }
    ADD_FAILURE() << "EnviarEmail não falhou";
    return "";
}

// The recipients string mixes ';' and ',', padding and an empty entry. The envelope must list just
// the two trimmed addresses, and the To header must rejoin them with ", ". auth_user is empty
// because no login is set.
TEST(Correio, EntregaMensagemComRemetenteDestinatariosCorpoEAnexo) {
    ServidorSmtp servidor;
    platform::Mensagem m = MensagemPara(servidor.Endereco());
    m.destinatarios = " fiscal@cliente.com.br ;compras@cliente.com.br,, ";
    m.assunto = "DANFE da NF-e 123 \x96 emiss\xE3o \x80";  // Windows-1252: en dash, ã, €
    m.corpo = {"Segue o DANFE em anexo.", "Atenciosamente, Jos\xE9"};
    m.nomeAnexo = "NFeDANFE.pdf";

    const Campos c = EnviarERecolher(servidor, m);
    EXPECT_EQ(Valores(c, "mail_from"), std::vector<std::string>{"nfe@emitente.com.br"});
    EXPECT_EQ(Valores(c, "rcpt_to"),
              (std::vector<std::string>{"fiscal@cliente.com.br", "compras@cliente.com.br"}));
    EXPECT_EQ(Valores(c, "from"), std::vector<std::string>{"nfe@emitente.com.br"});
    EXPECT_EQ(Valores(c, "reply_to"), std::vector<std::string>{"nfe@emitente.com.br"});
    EXPECT_EQ(Valores(c, "to"),
              std::vector<std::string>{"fiscal@cliente.com.br, compras@cliente.com.br"});
    EXPECT_EQ(Valores(c, "subject"), std::vector<std::string>{"DANFE da NF-e 123 – emissão €"});
    EXPECT_EQ(Valores(c, "auth_user"), std::vector<std::string>{""});
    EXPECT_EQ(Valores(c, "content_type"), std::vector<std::string>{"multipart/mixed"});
    // The two body lines arrive joined by "\n" in the sink's field, with é converted to UTF-8.
    EXPECT_EQ(Valores(c, "body"),
              std::vector<std::string>{"Segue o DANFE em anexo.\nAtenciosamente, José"});
    EXPECT_EQ(Valores(c, "attachment.name"), std::vector<std::string>{"NFeDANFE.pdf"});
    EXPECT_EQ(Valores(c, "attachment.type"), std::vector<std::string>{"application/pdf"});
    EXPECT_EQ(Valores(c, "attachment.disposition"), std::vector<std::string>{"attachment"});
    EXPECT_EQ(Valores(c, "attachment.hex"), std::vector<std::string>{Hex(kPdf)});
    // The message sets neither header, so the sender must add Date and Message-ID itself.
    for (const char* h : {"Date", "Message-ID"})
        EXPECT_THAT(Valores(c, "header"), testing::Contains(h)) << h;

    // Every line of the message ends in CRLF.
    const std::string eml = teste::LerArquivo(servidor.Mensagens().at(0));
    // Without at least one CRLF the LF scan below would prove nothing, so the test stops here.
    ASSERT_NE(eml.find("\r\n"), std::string::npos) << eml;
    std::vector<size_t> semCr;
    // Records each LF not preceded by CR, and the i == 0 guard avoids reading before the start.
    // kPdf holds bare LFs yet round-trips exactly, so the attachment must travel in an encoded
    // form.
    for (size_t i = eml.find('\n'); i != std::string::npos; i = eml.find('\n', i + 1))
        if (i == 0 || eml[i - 1] != '\r') semCr.push_back(i);
    EXPECT_EQ(semCr, std::vector<size_t>{}) << "LF sem CR nessas posições";
}

// Names with the separators in them: quoted, in angle brackets, or a plain
// "Sobrenome, Nome" before its address; each is one recipient.
TEST(Correio, NomesComVirgulaSaoUmDestinatario) {
    ServidorSmtp servidor;
    platform::Mensagem m = MensagemPara(servidor.Endereco());
    // A comma inside "Silva, Ana" and a semicolon inside the quoted name do not split entries. An
    // unquoted name that has a comma in it comes out quoted in the To header.
    m.destinatarios = "Silva, Ana <ana@cliente.com.br>; \"Compras; Matriz\" <compras@cliente.com.br>,"
                      "fiscal@cliente.com.br ; Souza, Jo\xE3o <joao@cliente.com.br>";
    const Campos c = EnviarERecolher(servidor, m);
    EXPECT_EQ(Valores(c, "rcpt_to"), (std::vector<std::string>{"ana@cliente.com.br", "compras@cliente.com.br",
                                                               "fiscal@cliente.com.br", "joao@cliente.com.br"}));
    EXPECT_EQ(Valores(c, "to"),
              std::vector<std::string>{"\"Silva, Ana\" <ana@cliente.com.br>, \"Compras; Matriz\" "
                                       "<compras@cliente.com.br>, fiscal@cliente.com.br, \"Souza, João\" "
                                       "<joao@cliente.com.br>"});
}

// Each case gets a fresh sink. A Windows-1252 display name in the sender must reach From as UTF-8,
// while MAIL FROM carries only the bare address.
TEST(Correio, CabecalhosSobrevivemAoQueOHostEscrever) {
    struct Caso {
        std::string assunto;    // Windows-1252
        std::string esperado;   // UTF-8, as the reader decodes it
    };
    const std::string longo(120, '\xE7');  // 120 × ç: several encoded words
    // Cases, in order: an empty subject stays empty; text that already looks like an encoded word
    // is carried literally and not decoded; a long run of ç must decode back whole; CR and LF
    // become spaces.
    const Caso casos[] = {
        {"", ""},
        {"Nota 35 =?UTF-8?B?x?=", "Nota 35 =?UTF-8?B?x?="},
        {longo, [&] { std::string s; for (int i = 0; i < 120; ++i) s += "ç"; return s; }()},
        // A line break must not open a header of its own.
        {"Oi\r\nBcc: intruso@exemplo.com", "Oi  Bcc: intruso@exemplo.com"},
    };
    for (const Caso& caso : casos) {
        ServidorSmtp servidor;
        platform::Mensagem m = MensagemPara(servidor.Endereco());
        m.assunto = caso.assunto;
        m.remetente = "Fiscal S\xE3o Paulo <nfe@emitente.com.br>";
        const Campos c = EnviarERecolher(servidor, m);
        EXPECT_EQ(Valores(c, "subject"), std::vector<std::string>{caso.esperado}) << caso.assunto;
        EXPECT_EQ(Valores(c, "from"), std::vector<std::string>{"Fiscal São Paulo <nfe@emitente.com.br>"});
        EXPECT_EQ(Valores(c, "mail_from"), std::vector<std::string>{"nfe@emitente.com.br"});
        EXPECT_THAT(Valores(c, "header"), testing::Not(testing::Contains("Bcc")));
    }
}

// An empty remetente must give the null reverse path and no From header at all. An empty corpo
// gives an empty body, and the attachment is still delivered intact.
TEST(Correio, TextosVaziosSaemVazios) {
    ServidorSmtp servidor;
    platform::Mensagem m = MensagemPara(servidor.Endereco());
    m.remetente.clear();
    m.usuario.clear();
    m.senha.clear();
    m.corpo.clear();
    const Campos c = EnviarERecolher(servidor, m);
    EXPECT_EQ(Valores(c, "mail_from"), std::vector<std::string>{"<>"});  // the null sender
    EXPECT_EQ(Valores(c, "auth_user"), std::vector<std::string>{""});
    EXPECT_TRUE(Valores(c, "from").empty());
    EXPECT_EQ(Valores(c, "body"), std::vector<std::string>{""});
    EXPECT_EQ(Valores(c, "attachment.hex"), std::vector<std::string>{Hex(kPdf)});
}

// A login goes out over TLS only. The sink offers no STARTTLS: the send is
// refused before the login is sent, unless the host named the server
// "smtp+semtls://" to accept plain text.
TEST(Correio, SenhaSoSaiPorTlsOuComPermissaoExplicita) {
    ServidorSmtp servidor({"fiscal@emitente.com.br", "s3nhã!", ""});
    for (const std::string& endereco : {servidor.Endereco(), "smtp://" + servidor.Endereco(), "SMTP://" + servidor.Endereco()}) {
        platform::Mensagem m = MensagemPara(endereco);
        m.usuario = "fiscal@emitente.com.br";
        m.senha = "s3nh\xE3!";
        EXPECT_EQ(Falhou(m), "Falha ao enviar o e-mail: o servidor não oferece conexão segura (STARTTLS), e o usuário e "
                             "a senha só são enviados com TLS. Use \"smtps://\" ou um servidor com STARTTLS; para aceitar "
                             "o envio da senha em texto claro, informe o servidor como \"smtp+semtls://servidor\".")
            << endereco;
    }
    // No login and no message reached the sink in any of the three attempts.
    EXPECT_TRUE(servidor.Logins().empty());
    EXPECT_TRUE(servidor.Mensagens().empty());

    // The plain-text opt-in. The sink's password holds a UTF-8 ã, so the login succeeds only if
    // the Windows-1252 byte is converted.
    platform::Mensagem m = MensagemPara("smtp+semtls://" + servidor.Endereco());
    m.usuario = "fiscal@emitente.com.br";
    m.senha = "s3nh\xE3!";  // Windows-1252 ã, sent as UTF-8
    const Campos c = EnviarERecolher(servidor, m);
    EXPECT_EQ(Valores(c, "auth_user"), std::vector<std::string>{"fiscal@emitente.com.br"});
    EXPECT_EQ(servidor.Logins(), std::vector<std::string>{"fiscal@emitente.com.br"});
}

TEST(Correio, RecusaDoServidorFalhaComAResposta) {
    struct Caso {
        const char* nome;
        std::string usuario, senha, destinatarios;
        const char* resposta;
    };
    const Caso casos[] = {
        {"senha errada", "fiscal", "errada", "a@cliente.com.br", "535 5.7.8 Authentication credentials invalid"},
        {"sem login", "", "", "a@cliente.com.br", "530 5.7.0 Authentication required"},
        {"destinatário recusado", "fiscal", "certa", "a@cliente.com.br; recusado@cliente.com.br",
         "550 5.1.1 <recusado@cliente.com.br>: Recipient address rejected"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ServidorSmtp servidor({"fiscal", "certa", "recusado@cliente.com.br"});
        platform::Mensagem m = MensagemPara("smtp+semtls://" + servidor.Endereco());
        m.usuario = caso.usuario;
        m.senha = caso.senha;
        m.destinatarios = caso.destinatarios;
        EXPECT_EQ(Falhou(m), std::string("Falha ao enviar o e-mail: ") + caso.resposta);
        EXPECT_TRUE(servidor.Mensagens().empty());
    }
}

// PortaFechada gives a port with no listener. The expected text shows the port chosen: 587 without
// a scheme or with smtp, 465 for smtps. Surrounding spaces and a trailing slash are ignored.
TEST(Correio, ServidorInalcancavelFalhaLogo) {
    const int porta = teste::PortaFechada();
    struct Caso {
        std::string servidor;
        std::string porta;  // the port the attempt went to
    };
    const Caso casos[] = {
        {" 127.0.0.1:" + std::to_string(porta) + " ", "127.0.0.1, porta " + std::to_string(porta)},
        {"127.0.0.1", "127.0.0.1, porta 587"},
        {"smtp://127.0.0.1", "127.0.0.1, porta 587"},
        {"SMTPS://127.0.0.1/", "127.0.0.1, porta 465"},
        {"::1", "[::1], porta 587"},  // a bare IPv6 address has no port in it
    };
    for (const Caso& caso : casos) {
        const auto inicio = std::chrono::steady_clock::now();
        const std::string erro = Falhou(MensagemPara(caso.servidor));
        EXPECT_EQ(erro, "Falha ao enviar o e-mail: não foi possível conectar ao servidor de e-mail " + caso.porta)
            << caso.servidor;
        // A refused connection must fail quickly rather than wait out a long timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5)) << caso.servidor;
    }
}

TEST(Correio, FalhaAntesDeConectarSeFaltaDestinatarioOuHaEnderecoInvalido) {
    // Were anything sent, the closed port would give a connection failure.
    const std::string servidor = "127.0.0.1:" + std::to_string(teste::PortaFechada());
    struct Caso {
        std::string servidor, remetente, destinatarios;
        const char* falha;
    };
    // A recipients string made only of separators counts as none. An empty server and a non-SMTP
    // scheme are rejected. CR or LF inside an address becomes a space in the error, so the
    // injected RCPT line is reported as part of an invalid address rather than sent.
    const Caso casos[] = {
        {servidor, "a@b.com", "", "Nenhum destinatário informado para o envio do e-mail."},
        {servidor, "a@b.com", " ; ,  ", "Nenhum destinatário informado para o envio do e-mail."},
        {"", "a@b.com", "c@d.com", "Servidor de e-mail não informado."},
        {"http://127.0.0.1", "a@b.com", "c@d.com", "Endereço do servidor de e-mail inválido: \"http://127.0.0.1\"."},
        {servidor, "a@b.com>\r\nRCPT TO:<x@y.com", "c@d.com",
         "Endereço de e-mail inválido: \"a@b.com>  RCPT TO:<x@y.com\"."},
        {servidor, "a@b.com", "c@d.com; e\nf@g.com", "Endereço de e-mail inválido: \"e f@g.com\"."},
    };
    for (const Caso& caso : casos) {
        platform::Mensagem m = MensagemPara(caso.servidor);
        m.remetente = caso.remetente;
        m.destinatarios = caso.destinatarios;
        EXPECT_EQ(Falhou(m), caso.falha) << caso.destinatarios;
    }
}

}  // namespace
