// telvaris-cli email end to end: pictures imported by the command line, sent to a real
// exchanger found through a real DNS server, and the e-mail log searched afterwards.

#include "../cli/CliRunner.h"
#include "MailPeers.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris::testing;

namespace {

// The DNS peer is shared by the whole suite. Each test gets fresh home and picture folders, and
// three JPEGs are already imported through the command line before the test body runs.
class EmailCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dns = new DnsPeer; }
    static void TearDownTestSuite()
    {
        delete s_dns;
        s_dns = nullptr;
    }
    void SetUp() override
    {
        // Stops every test if the shared DNS server failed to start.
        ASSERT_TRUE(s_dns->running());
        for (int i = 0; i < 3; ++i) {
            // Widths of 800, 900 and 1000 pixels with different hues, so the three files differ.
            QImage picture(800 + 100 * i, 600, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(100 * i, 200, 200));
            ASSERT_TRUE(picture.save(m_pictures.filePath(QStringLiteral("IMG_%1.JPG").arg(i)), "JPEG"));
        }
        // Importing first gives the email command three photos to send.
        const Outcome imported = cli({QStringLiteral("--home"), m_home.path(), QStringLiteral("import"), m_pictures.path()});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    }
    // Puts the common options first and appends each case's own arguments, so a case can add
    // recipients or unknown options.
    Outcome email(const QStringList& arguments, quint16 port) const
    {
        return cli(QStringList{QStringLiteral("--home"), m_home.path(), QStringLiteral("email"),
                               QStringLiteral("--from"), QStringLiteral("ana"), QStringLiteral("--dns"),
                               s_dns->server(), QStringLiteral("--smtp-port"), QString::number(port)}
                   + arguments);
    }
    QStringList emailedTo(const QString& address) const
    {
        const Outcome found = cli({QStringLiteral("--home"), m_home.path(), QStringLiteral("search"),
                                   QStringLiteral("--emailed"), address});
        // mid(1) skips the first non-empty output line, leaving one line per found photo, which
        // the counts of 3 below rely on.
        return found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }

    static DnsPeer* s_dns;
    QTemporaryDir m_home;
    QTemporaryDir m_pictures;
};
// Definition of the static member declared in the fixture.
DnsPeer* EmailCommand::s_dns = nullptr;

} // namespace

TEST_F(EmailCommand, SendsTheReducedCopiesAndLogsEveryRecipientAndPhoto)
{
    const quint16 port = freePort(false);
    SmtpPeer exchanger(QStringLiteral("127.0.0.2"), port, QStringLiteral("accept"));
    ASSERT_TRUE(exchanger.ready());

    const Outcome sent = email({QStringLiteral("--domain"), QStringLiteral("test.example"), QStringLiteral("--to"),
                                QStringLiteral("joao@far.example"), QStringLiteral("--name"),
                                QStringLiteral("Jo\u00e3o"), QStringLiteral("--to"), QStringLiteral("bea@far.example")},
                               port);
    ASSERT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    // The success line carries the number of photos sent, 3 here.
    EXPECT_TRUE(sent.out.startsWith(QStringLiteral("Success: message was sent. 3")));

    const auto received = exchanger.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].envelope.value(0), QStringLiteral("ana@test.example"));
    // One image part for each of the three imported pictures.
    EXPECT_EQ(received[0].message.count("Content-Type: image/jpg"), 3);
    EXPECT_TRUE(received[0].message.contains("Subject: Here are some photos!"));
    // Every recipient is logged against every photo: 2 recipients × 3 photos, so each search finds
    // 3.
    EXPECT_EQ(emailedTo(QStringLiteral("joao@far.example")).size(), 3);
    EXPECT_EQ(emailedTo(QStringLiteral("bea@far.example")).size(), 3);
}

TEST_F(EmailCommand, AFailedSendingIsAnErrorAndLogsNothing)
{
    const quint16 port = freePort(false);
    SmtpPeer refusing(QStringLiteral("127.0.0.2"), port, QStringLiteral("refuse"));
    ASSERT_TRUE(refusing.ready());
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    // Exit code 1 means the sending failed. Exit code 2 means the arguments were rejected before
    // sending.
    const Case cases[] = {
        {{QStringLiteral("--domain"), QStringLiteral("nowhere.example"), QStringLiteral("--to"), QStringLiteral("x@far.example")},
         1, "ERROR: message was not sent."},
        // mx1 refuses; mx2 has no server at all.
        {{QStringLiteral("--domain"), QStringLiteral("test.example"), QStringLiteral("--to"), QStringLiteral("x@far.example")},
         1, "ERROR: message was not sent."},
        {{QStringLiteral("--domain"), QStringLiteral("test.example")}, 2, "No recipients indicated."},
        {{QStringLiteral("--to"), QStringLiteral("x@far.example\r\nBcc: eve@evil.example")}, 2, "Not a valid e-mail address"},
        {{QStringLiteral("--to"), QStringLiteral("x@far.example"), QStringLiteral("--bogus"), QStringLiteral("1")}, 2, "Unknown option"},
    };
    // Includes an address that carries CR LF and a second header line, which must be rejected as
    // invalid with exit code 2.
    for (const Case& c : cases) {
        const Outcome r = email(c.arguments, port);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.says << ' ' << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the cases may leave log entries for the recipient.
    EXPECT_TRUE(emailedTo(QStringLiteral("x@far.example")).isEmpty());
}
