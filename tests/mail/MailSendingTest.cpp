/*
 * Tests building, logging and delivering outgoing photo mail. BuildMimeMessage output is parsed
 * back through GMime by Parsed and compared with the OutgoingMail that threePhotos builds.
 * AppendEmailLog is checked on a Table of PhotoSentRow. FindMailExchangers and
 * DeliverToMailExchanger run against the dnsmasq and aiosmtpd peers of MailPeers.h. The
 * MailDelivery fixture starts one DnsPeer for the whole suite and hands its address to each test
 * through settings(). Each delivery test starts its own pair of SmtpPeer on one freshly chosen
 * port, because DeliverySettings carries a single smtpPort that is used for every exchanger.
 */
#include "EmailLog.h"
#include "MailExchangers.h"
#include "MailPeers.h"
#include "OutgoingMail.h"
#include "SmtpDelivery.h"

#include "CatalogueLayouts.h"
#include "CatalogueRows.h"
#include "table/Table.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gmime/gmime.h>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// The parsed message, through GMime like any mail reader would.
struct Parsed {
    // The bytes are parsed at once; message stays null if GMime builds no message, and the
    // accessors below dereference it without checking.
    explicit Parsed(const QByteArray& bytes)
    {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message = g_mime_parser_construct_message(parser, nullptr);
        // The message is complete by now, so only it is kept; parser and stream are released here
        // and message in the destructor.
        g_object_unref(parser);
        g_object_unref(stream);
    }
    ~Parsed()
    {
        if (message)
            g_object_unref(message);
    }
    // An absent header gives an empty QString, so tests check absence with isEmpty().
    QString header(const char* name) const
    {
        const char* value = g_mime_object_get_header(GMIME_OBJECT(message), name);
        return value ? QString::fromUtf8(value) : QString();
    }
    QStringList to() const
    {
        QStringList all;
        InternetAddressList* list = g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO);
        for (int i = 0; i < internet_address_list_length(list); ++i) {
            InternetAddress* address = internet_address_list_get_address(list, i);
            all.append(QString::fromUtf8(internet_address_get_name(address) ? internet_address_get_name(address) : "")
                       + QLatin1Char('|')
                       + QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        }
        return all;
    }
    struct Part {
        QString contentType;
        QString fileName;
        QByteArray bytes;
    };
    // Only the direct children of a multipart body are listed; a single-part message yields an
    // empty list. A text part gives its text, a leaf part gives its content decoded from its
    // transfer encoding so it compares with the file on disk, and any other child is listed with
    // its type only.
    QList<Part> parts() const
    {
        QList<Part> all;
        GMimeObject* body = g_mime_message_get_mime_part(message);
        if (!GMIME_IS_MULTIPART(body))
            return all;
        for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(body)); ++i) {
            GMimeObject* object = g_mime_multipart_get_part(GMIME_MULTIPART(body), i);
            // The type string is allocated by GMime, so it is copied into the Part and freed.
            char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
            Part part{QString::fromUtf8(type), {}, {}};
            g_free(type);
            if (GMIME_IS_TEXT_PART(object)) {
                char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
                part.bytes = QByteArray(text);
                g_free(text);
            } else if (GMIME_IS_PART(object)) {
                const char* name = g_mime_part_get_filename(GMIME_PART(object));
                part.fileName = QString::fromUtf8(name ? name : "");
                GMimeStream* out = g_mime_stream_mem_new();
                g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(object)), out);
                // The byte array belongs to the memory stream, so it is copied into the QByteArray
                // before the stream is released.
                GByteArray* data = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
                part.bytes = QByteArray(reinterpret_cast<const char*>(data->data), qsizetype(data->len));
                g_object_unref(out);
            }
            all.append(part);
        }
        return all;
    }
    GMimeMessage* message = nullptr;
};

// Returns the full path, which the mail uses as the attachment path; a failed write is not
// reported here.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// Non-ASCII subject, body and recipient name, one recipient without a name, and three attachments:
// a large binary, one shown under a display name that differs from its file name, and one whose
// content has lines holding only a dot.
OutgoingMail threePhotos(const QTemporaryDir& dir)
{
    OutgoingMail mail;
    mail.senderAddress = QStringLiteral("ana@test.example");
    mail.recipients = {{QStringLiteral("joao@far.example"), QStringLiteral("Jo\u00e3o Ningu\u00e9m")},
                       {QStringLiteral("bea@far.example"), QString()}};
    mail.subject = QStringLiteral("F\u00e9rias em Sintra");
    mail.body = QStringLiteral("About Telvaris Photo Manager...\nOl\u00e1!");
    QByteArray binary;
    // Because 7 and 256 share no factor, i * 7 wrapped to a char runs through every byte value,
    // including CR, LF and zero.
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7));
    mail.attachments = {{writeFile(dir, QStringLiteral("IMG_0001.JPG"), binary), {}},
                        {writeFile(dir, QStringLiteral("mapa.png"), "png bytes"), QStringLiteral("p\u00e1tio.png")},
                        {writeFile(dir, QStringLiteral("x.gif"), ".\r\n.\r\nleading dots"), {}}};
    return mail;
}

} // namespace

TEST(OutgoingMail, TheMessageCarriesRecipientsSubjectBodyAndEveryAttachmentIntact)
{
    QTemporaryDir dir;
    const OutgoingMail mail = threePhotos(dir);
    QString error;
    const QByteArray bytes = BuildMimeMessage(mail, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    // Any bare LF line end would show up here, e.g. in the blank line between the headers and the
    // body.
    EXPECT_FALSE(bytes.contains("\n\n")) << "every line ends in CR LF";

    Parsed parsed(bytes);
    ASSERT_NE(parsed.message, nullptr);
    EXPECT_EQ(parsed.to(), (QStringList{QStringLiteral("Jo\u00e3o Ningu\u00e9m|joao@far.example"),
                                        QStringLiteral("|bea@far.example")}));
    EXPECT_EQ(QString::fromUtf8(g_mime_message_get_subject(parsed.message)), mail.subject);
    EXPECT_FALSE(parsed.header("Message-Id").isEmpty());
    const auto parts = parsed.parts();
    // The body text comes first, then one part per attachment in the order attached.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].contentType, QStringLiteral("text/plain"));
    EXPECT_TRUE(QString::fromUtf8(parts[0].bytes).contains(QStringLiteral("Ol\u00e1!")));
    const QStringList types = {QStringLiteral("image/jpg"), QStringLiteral("image/png"), QStringLiteral("image/gif")};
    // The shown name is the display name when one is given, and the file's own name otherwise.
    const QStringList names = {QStringLiteral("IMG_0001.JPG"), QStringLiteral("p\u00e1tio.png"), QStringLiteral("x.gif")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i + 1].contentType, types[i]);
        EXPECT_EQ(parts[i + 1].fileName, names[i]);
        // Each attachment is compared against its file on disk, byte for byte.
        QFile original(mail.attachments[i].path);
        original.open(QIODevice::ReadOnly);
        EXPECT_EQ(parts[i + 1].bytes, original.readAll()) << names[i].toStdString();
    }
}

TEST(OutgoingMail, NoTextCanAddAHeaderOrARecipient)
{
    struct Case {
        const char* address;
        bool acceptable;
    };
    // Only a plain local@domain is accepted: no spaces, commas, semicolons, angle brackets or line
    // breaks, and both sides must be non-empty.
    const Case cases[] = {
        {"ana@test.example", true},         {"a.b+c@x.example", true},        {"ana", false},
        {"@test.example", false},           {"ana@", false},                  {"a@b@c", false},
        {"ana@x.example\r\nBcc: e@v", false}, {"ana@x.example, eve@v", false}, {"Ana <ana@x.example>", false},
        {"ana @x.example", false},          {"ana@x.example;eve@v", false},   {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableAddress(QString::fromUtf8(c.address)), c.acceptable) << c.address;

    QTemporaryDir dir;
    OutgoingMail mail = threePhotos(dir);
    // A CR LF in the subject or in a recipient name must stay inside its own header: the parsed
    // message then has no Bcc or Cc and still exactly two To addresses.
    mail.subject = QStringLiteral("hi\r\nBcc: eve@evil.example");
    mail.recipients[0].name = QStringLiteral("Jo\r\nCc: eve@evil.example");
    QString error;
    const QByteArray bytes = BuildMimeMessage(mail, &error);
    ASSERT_FALSE(bytes.isEmpty());
    Parsed parsed(bytes);
    EXPECT_TRUE(parsed.header("Bcc").isEmpty());
    EXPECT_TRUE(parsed.header("Cc").isEmpty());
    EXPECT_EQ(parsed.to().size(), 2);

    // One unacceptable address fails the whole build, and the error names that address.
    mail.recipients.append({QStringLiteral("eve@evil.example\r\nBcc: x@y.example"), {}});
    EXPECT_TRUE(BuildMimeMessage(mail, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("eve@evil.example")));

    // The bad recipient is taken out again, so the next failure comes from the missing attachment
    // alone.
    mail.recipients.removeLast();
    // This file is never written, so the build cannot read it.
    mail.attachments.append({dir.filePath(QStringLiteral("vanished.jpg")), {}});
    EXPECT_TRUE(BuildMimeMessage(mail, &error).isEmpty());
}

// Rows go recipient by recipient, one row per photo in the order given, with the repeated 7 kept,
// giving 2 × 3 = 6. Names are cut to 30 characters: "A name much longer than thirty characters"
// becomes "A name much longer than thirty".
TEST(EmailLog, OneRowPerRecipientAndPhotoRecipientsFirst)
{
    QTemporaryDir dir;
    Table<PhotoSentRow> log(photosSentLayout(), dir.path());
    ASSERT_TRUE(log.open());
    const QList<MailRecipient> recipients = {
        {QStringLiteral("a@x.example"), QStringLiteral("A name much longer than thirty characters")},
        {QStringLiteral("b@x.example"), QStringLiteral("B")}};
    EXPECT_EQ(AppendEmailLog(log, recipients, {7, 9, 7}), 6);
    QStringList rows;
    for (const auto& entry : log.rows())
        rows.append(QStringLiteral("%1 %2 %3").arg(entry.row.OrdemPhoto).arg(entry.row.Email, entry.row.Nome));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("7 a@x.example A name much longer than thirty"),
                                 QStringLiteral("9 a@x.example A name much longer than thirty"),
                                 QStringLiteral("7 a@x.example A name much longer than thirty"),
                                 QStringLiteral("7 b@x.example B"), QStringLiteral("9 b@x.example B"),
                                 QStringLiteral("7 b@x.example B")}));
}

class MailDelivery : public ::testing::Test {
protected:
    // One dnsmasq serves every test of the suite; every test that uses settings() depends on it
    // running.
    static void SetUpTestSuite()
    {
        s_dns = new DnsPeer;
        ASSERT_TRUE(s_dns->running());
    }
    static void TearDownTestSuite()
    {
        delete s_dns;
        s_dns = nullptr;
    }
    // A fresh DeliverySettings each call, pointing DNS at the suite's peer; smtpPort is the port
    // tried on every exchanger.
    DeliverySettings settings(quint16 smtpPort) const
    {
        DeliverySettings s;
        s.dns.server = s_dns->server();
        s.dns.timeoutMs = 3000;
        s.smtpPort = smtpPort;
        s.connectTimeoutSeconds = 5;
        s.stepTimeoutSeconds = 20;
        return s;
    }
    static DnsPeer* s_dns;
};
DnsPeer* MailDelivery::s_dns = nullptr;

// test.example gives both MX hosts by preference, 10 before 20. arecord.example has no MX, so the
// domain itself is used with its A record. nowhere.example gives an empty list without any error.
TEST_F(MailDelivery, ExchangersComeInPreferenceOrderElseTheDomainItself)
{
    struct Case {
        const char* domain;
        QStringList expected;
    };
    const Case cases[] = {
        {"test.example", {QStringLiteral("mx1.test.example=127.0.0.2"), QStringLiteral("mx2.test.example=127.0.0.3")}},
        {"arecord.example", {QStringLiteral("arecord.example=127.0.0.3")}},
        {"nowhere.example", {}},
    };
    for (const Case& c : cases) {
        QString error;
        QStringList found;
        for (const MailExchanger& exchanger : FindMailExchangers(QString::fromUtf8(c.domain), settings(25).dns, &error))
            found.append(exchanger.host + QLatin1Char('=') + exchanger.addresses.join(QLatin1Char(',')));
        EXPECT_TRUE(error.isEmpty()) << c.domain << ": " << error.toStdString();
        EXPECT_EQ(found, c.expected) << c.domain;
    }

    // Nothing listens on this port, so the query gets no answer; the result is empty and, unlike a
    // missing domain, an error is set.
    DnsQuery silent;
    silent.server = QStringLiteral("127.0.0.1:%1").arg(freePort(true));
    silent.timeoutMs = 1000;
    QString error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FindMailExchangers(QStringLiteral("test.example"), silent, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MailDelivery, ARefusingExchangerPassesTheMessageToTheNext)
{
    const quint16 port = freePort(false);
    SmtpPeer refusing(QStringLiteral("127.0.0.2"), port, QStringLiteral("refuse"));
    SmtpPeer accepting(QStringLiteral("127.0.0.3"), port, QStringLiteral("accept"));
    ASSERT_TRUE(refusing.ready() && accepting.ready());

    QTemporaryDir dir;
    QString error;
    const QByteArray message = BuildMimeMessage(threePhotos(dir), &error);
    qint64 lastProgress = 0;
    // The progress callback returns true to keep sending and records the last byte count it was
    // given.
    const QString result = DeliverToMailExchanger(
        QStringLiteral("ana@test.example"), {QStringLiteral("joao@far.example"), QStringLiteral("bea@far.example")},
        message, settings(port), [&](qint64 sent) {
            lastProgress = sent;
            return true;
        });
    // An empty result means the message was delivered.
    EXPECT_EQ(result, QString());
    EXPECT_TRUE(refusing.received().isEmpty());
    const auto received = accepting.received();
    ASSERT_EQ(received.size(), 1);
    // The envelope lists the sender first, then each recipient in the order given.
    EXPECT_EQ(received[0].envelope, (QStringList{QStringLiteral("ana@test.example"), QStringLiteral("joao@far.example"),
                                                 QStringLiteral("bea@far.example")}));
    // The server sees the message as built (the dot lines unstuffed again).
    EXPECT_EQ(Parsed(received[0].message).parts().size(), 4);
    // The attachment with dot-only lines arrives intact, so the stuffing done in transit was
    // undone again.
    EXPECT_EQ(Parsed(received[0].message).parts()[3].bytes, QByteArray(".\r\n.\r\nleading dots"));
    EXPECT_GT(lastProgress, 0);
}

TEST_F(MailDelivery, FailuresAndCancelEndCleanly)
{
    const quint16 port = freePort(false);
    SmtpPeer slow(QStringLiteral("127.0.0.2"), port, QStringLiteral("slow"));
    SmtpPeer accepting(QStringLiteral("127.0.0.3"), port, QStringLiteral("accept"));
    ASSERT_TRUE(slow.ready() && accepting.ready());
    const QByteArray message = "Subject: x\r\n\r\nbody\r\n";
    const QStringList to = {QStringLiteral("joao@far.example")};

    // Exchangers are looked up for the sender's domain, not the recipients'. An empty sender and
    // an unreachable DNS server both give "No Sucess", while a sender domain that does not exist
    // gives the failure text naming the sender.
    EXPECT_EQ(DeliverToMailExchanger(QString(), to, message, settings(port)), QStringLiteral("No Sucess"));
    EXPECT_EQ(DeliverToMailExchanger(QStringLiteral("ana@nowhere.example"), to, message, settings(port)),
              QStringLiteral("SENT TO SERVER FAILED of ana@nowhere.example"));
    DeliverySettings noDns = settings(port);
    noDns.dns.server = QStringLiteral("127.0.0.1:%1").arg(freePort(true));
    noDns.dns.timeoutMs = 500;
    EXPECT_EQ(DeliverToMailExchanger(QStringLiteral("ana@test.example"), to, message, noDns), QStringLiteral("No Sucess"));

    // The first exchanger never answers the data; cancelling ends the delivery there and
    // does not go on to the next exchanger.
    QElapsedTimer clock;
    clock.start();
    // The slow peer on mx1 holds the data step; the callback returns false once 1.5 s have passed.
    // Delivery then stops with the failure text, and mx2 gets nothing.
    const QString cancelled = DeliverToMailExchanger(QStringLiteral("ana@test.example"), to, message, settings(port),
                                                     [&](qint64) { return clock.elapsed() < 1500; });
    EXPECT_EQ(cancelled, QStringLiteral("SENT TO SERVER FAILED of ana@test.example"));
    EXPECT_TRUE(accepting.received().isEmpty());
}
