// Walks over an IMAP mailbox of a real dovecot on loopback, over TLS with a test CA.

#include "Catalogue.h"
#include "ImapPeer.h"
#include "ImapStore.h"
#include "Importer.h"
#include "MailImport.h"
#include "MailSettings.h"
#include "MailTestSupport.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Runs the e-mail import against a live dovecot IMAP server on loopback, reached over TLS with a
// test CA. One DovecotPeer serves the whole suite. Each test takes the next unused server user,
// appends the four fixture messages to its mailbox, and builds a fresh catalogue, importer and
// ImapStore. The store's password comes from FixedPassword, which hands out a fixed string and
// counts how often it is asked for, accepted and rejected. Tests call MailImport::ReadMailPictures
// through walk(), passing in a resume identifier of the form imap:validity:uid and reading it
// back, then check the catalogue, the view's captions and messages, and the server's flags.
// Failure cases change the account's CA, password, mailbox or port, the last to route through a
// CuttingProxy.
class FixedPassword : public ImapCredentials {
public:
    explicit FixedPassword(QString password) : m_password(std::move(password)) {}
    QString password() override
    {
        ++asked;
        return m_password;
    }
    void accepted() override { ++accepts; }
    bool rejected() override
    {
        ++rejects;
        // Returning false goes with the wrong-password case below, which expects the walk to end
        // with the refusal after exactly one call here.
        return false;
    }
    // Read by the tests; asked stays at 1 across several walks as long as one store is reused.
    int asked = 0;
    int accepts = 0;
    int rejects = 0;

private:
    QString m_password;
};

// The server, the mail fixtures and a temp directory live for the whole suite behind static
// pointers, created in SetUpTestSuite and deleted in reverse order in TearDownTestSuite;
// everything else is rebuilt for each test.
class MailImportImapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_temp = new QTemporaryDir;
        // No desktop secret store here, whatever session the tests run in: the password is asked.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(s_temp->filePath(QStringLiteral("no-bus"))));
        // The fixture messages are written once, under the suite's temp directory, and appended to
        // each new user's mailbox in SetUp.
        s_fixtures = new MailFixtures(makeMailFixtures(s_temp->filePath(QStringLiteral("mail"))));
        s_dovecot = new DovecotPeer;
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation.
        delete s_dovecot;
        delete s_fixtures;
        delete s_temp;
    }

    void SetUp() override
    {
        // A server that failed to start fails every test, with its log as the failure message.
        ASSERT_TRUE(s_dovecot->started()) << s_dovecot->log().toStdString();
        // Each test gets its own server user, so mailboxes, UIDs and flags never carry over
        // between tests; with the pre-increment the users run from 1 up to DovecotPeer::Users, and
        // the assertion stops the test before that is passed.
        ASSERT_LT(s_nextUser, DovecotPeer::Users);
        m_user = DovecotPeer::user(++s_nextUser);
        // Every mailbox starts with the four fixture messages as UIDs 1 to 4, so the next message
        // appended gets UID 5, as the resume cases expect.
        ASSERT_TRUE(s_dovecot->append(m_user, maildirMessageFiles(fixtures())));
        // The catalogue keeps its reduced copies in this images folder, one file per imported
        // photo, as the dropped-connection test counts.
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
        catalogue = std::make_unique<Catalogue>(data());
        ASSERT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        // The importer's work folder lives in the per-test temp directory too.
        importer = std::make_unique<Importer>(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")));
        credentials = std::make_shared<FixedPassword>(DovecotPeer::password());
        // store is held as the MailStore interface so tests can replace it with a store through a
        // proxy or one made by createMailStore.
        store = std::make_unique<ImapStore>(account(), credentials);
    }

    static const MailFixtures& fixtures() { return *s_fixtures; }
    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }

    // A port of 0 means the server's own port; the proxy test passes the proxy's port. The 10 s
    // timeout bounds each wait on the server.
    ImapAccount account(quint16 port = 0) const
    {
        ImapAccount account;
        account.host = QStringLiteral("127.0.0.1");
        account.port = port ? port : s_dovecot->port();
        account.user = m_user;
        account.caFile = s_dovecot->caFile();
        account.timeoutMs = 10000;
        return account;
    }

    // Builds a new MailImport on every call, over the same importer and store, so a store's login
    // outlives a single walk. lastScannedMailId is read as the start point and overwritten with
    // the last message read. The counters returned cover this walk alone: the resume cases expect
    // zeros right after a full first walk on the same importer.
    ImportCounters walk(QString& lastScannedMailId, MailImportView* view = nullptr)
    {
        MailImport mail(*importer, *store, view);
        mail.ReadMailPictures(lastScannedMailId);
        return importer->counters();
    }

    // Gathers every photo's NameOriginal into a set, so a test compares all source names at once,
    // whatever the row order.
    QSet<QString> sourceNames() const
    {
        QSet<QString> found;
        for (const auto& entry : catalogue->photos().rows())
            found.insert(entry.row.NameOriginal);
        return found;
    }

    // The UIDVALIDITY of the user's INBOX, read from a resume identifier "imap:V:U".
    static QString validityOf(const QString& resumeId) { return resumeId.section(u':', 1, 1); }

    // Declared first so it is destroyed last, after the store, importer and catalogue that keep
    // files inside it.
    QTemporaryDir m_temp;
    QString m_user;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Importer> importer;
    std::shared_ptr<FixedPassword> credentials;
    std::unique_ptr<MailStore> store;
    static QTemporaryDir* s_temp;
    static MailFixtures* s_fixtures;
    static DovecotPeer* s_dovecot;
    // Users handed out so far. It is never reset, so every test in one run takes a new user.
    static int s_nextUser;
};

QTemporaryDir* MailImportImapTest::s_temp = nullptr;
MailFixtures* MailImportImapTest::s_fixtures = nullptr;
DovecotPeer* MailImportImapTest::s_dovecot = nullptr;
int MailImportImapTest::s_nextUser = 0;

TEST_F(MailImportImapTest, EveryPictureAttachmentBecomesAPhotoAndNoMessageIsMarkedRead)
{
    // Every message's flags keyed by UID, taken before the walk and compared after it; four
    // entries means the mailbox holds just the fixture messages.
    const std::map<quint32, QString> flagsBefore = s_dovecot->flags(m_user);
    ASSERT_EQ(flagsBefore.size(), 4u);
    RecordingView view;
    QString last;
    // Four pictures from the three messages that carry them; the view must show no error message.
    EXPECT_EQ(walk(last, &view), (ImportCounters{4, 0, 0}));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join(u'\n').toStdString();

    // A message is known by the mailbox's UIDVALIDITY and its UID.
    ASSERT_TRUE(last.startsWith(QStringLiteral("imap:"))) << last.toStdString();
    // The resume point ends at UID 4, the last message, although that message gives no photo.
    EXPECT_EQ(last.section(u':', 2), QStringLiteral("4"));
    // Source names carry the validity, so the expected names are built from the one this mailbox
    // reported.
    const QString v = validityOf(last);
    const QSet<QString> expected = {
        QStringLiteral("EMAIL:\\john.smith\\example.com\\(%1.1) Trip; day 1 | beach").arg(v),
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(%1.2) Two photos\\0").arg(v),
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(%1.2) Two photos\\1").arg(v),
        QStringLiteral("EMAIL:\\ana\\example.net\\(%1.3) Report\\0").arg(v),
    };
    EXPECT_EQ(sourceNames(), expected);
    EXPECT_EQ(view.captions.size(), 1 + 4);
    EXPECT_TRUE(view.captions.last().endsWith(QStringLiteral(" No pictures")));

    // The password was asked once, and no message gained \Seen or any other flag.
    EXPECT_EQ(credentials->asked, 1);
    EXPECT_EQ(s_dovecot->flags(m_user), flagsBefore);
    for (const auto& [uid, flags] : s_dovecot->flags(m_user))
        EXPECT_FALSE(flags.contains(QStringLiteral("\\Seen"))) << uid;
}

TEST_F(MailImportImapTest, WalksResumeAfterTheLastMessageRead)
{
    QString last;
    // The first walk sets the point the cases start from. The cases share this importer, store and
    // catalogue, so each depends on the ones before it.
    ASSERT_EQ(walk(last), (ImportCounters{4, 0, 0}));
    const QString afterFirst = last;
    const QString v = validityOf(afterFirst);

    // Rows run in order. The second appends a copy of fixture message 0, which becomes UID 5 and
    // adds one photo, so each later walk from the beginning sees five pictures, all present, and
    // ends at UID 5. A UID not in the mailbox (77), another validity (1) and a Maildir identifier
    // each fall back to the start.
    struct Case {
        const char* what;
        QStringList newMail; // appended before the walk
        QString start;
        ImportCounters counters;
        QString end;
    } cases[] = {
        {"a second walk without new mail imports nothing", {}, afterFirst, {0, 0, 0}, afterFirst},
        {"new mail alone is read", {maildirMessageFiles(fixtures())[0]}, afterFirst, {1, 0, 0}, QStringLiteral("imap:%1:5").arg(v)},
        {"answering No reads everything again, all of it present", {}, QString(), {5, 5, 0},
         QStringLiteral("imap:%1:5").arg(v)},
        {"a start message that vanished starts from the beginning", {}, QStringLiteral("imap:%1:77").arg(v), {5, 5, 0},
         QStringLiteral("imap:%1:5").arg(v)},
        {"another mailbox's UIDVALIDITY starts from the beginning", {}, QStringLiteral("imap:1:3"), {5, 5, 0},
         QStringLiteral("imap:%1:5").arg(v)},
        {"another kind's identifier starts from the beginning", {}, QStringLiteral("maildir:1.x.host"), {5, 5, 0},
         QStringLiteral("imap:%1:5").arg(v)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.newMail.isEmpty())
            ASSERT_TRUE(s_dovecot->append(m_user, c.newMail));
        // Copied, because walk() overwrites its argument.
        QString start = c.start;
        EXPECT_EQ(walk(start), c.counters);
        EXPECT_EQ(start, c.end);
    }
    // Five photos: the four from the fixtures and one from the appended copy, whose own UID gives
    // it its own source name.
    EXPECT_EQ(catalogue->photos().count(), 5);
    // The password was asked once over all six walks on one store.
    EXPECT_EQ(credentials->asked, 1);
}

TEST_F(MailImportImapTest, AnAttachmentIsFetchedAgainForItsSourceName)
{
    QString last;
    walk(last);
    // The validity is taken from the resume point so the source names built below match this
    // user's mailbox.
    const QString v = validityOf(last);
    QFile png(fixtures().png);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    MailImport mail(*importer, *store);

    const QString target = m_temp.filePath(QStringLiteral("b.png"));
    // Attachment 1 of UID 2 must come back byte for byte as the fixture PNG.
    ASSERT_TRUE(mail.fetchAttachment(QStringLiteral("EMAIL:\\maria\\mail.example.org\\(%1.2) Two photos\\1").arg(v), target));
    QFile fetched(target);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), png.readAll());

    // Each name points at something absent: UID 9 beyond the mailbox, a validity of 1 that belongs
    // to another mailbox, or position 5 of a message with two attachments.
    struct Case {
        const char* what;
        QString sourceName;
    } gone[] = {
        {"a message no longer there", QStringLiteral("EMAIL:\\maria\\mail.example.org\\(%1.9) Two photos\\1").arg(v)},
        {"another mailbox", QStringLiteral("EMAIL:\\maria\\mail.example.org\\(1.2) Two photos\\1")},
        {"no such attachment", QStringLiteral("EMAIL:\\maria\\mail.example.org\\(%1.2) Two photos\\5").arg(v)},
    };
    for (const Case& c : gone) {
        SCOPED_TRACE(c.what);
        const QString path = m_temp.filePath(QStringLiteral("gone.png"));
        EXPECT_FALSE(mail.fetchAttachment(c.sourceName, path));
        // A failed fetch must not leave a partial or empty target file behind.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // Fetching attachments did not flag UID 2 either; its flag string stays empty.
    EXPECT_EQ(s_dovecot->flags(m_user).at(2), QString());
}

TEST_F(MailImportImapTest, AMessageWantedWhileTheWalkAskedAheadGetsItsOwnBytes)
{
    // The walk asks for its next message as soon as it has one; a message wanted
    // meanwhile, and then the walk's own next one, must each come whole and unmixed.
    auto holds = [](const StoredMessage& stored, const QString& messageId) {
        // A stored message sits in a file, and it counts as the expected one when that file
        // contains the fixture's Message-ID.
        QFile file(stored.path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(messageId.toUtf8());
    };
    // The store is driven directly, without MailImport: open, then a walk from the beginning,
    // given by the empty start.
    ASSERT_TRUE(store->open());
    ASSERT_TRUE(store->startWalk(QString()));
    const WalkStep first = store->next();
    ASSERT_EQ(first.kind, WalkStep::Kind::Message);
    EXPECT_TRUE(holds(first.message, fixtures().messageIds[0]));
    // Builds UID 3's identifier from the first message's: the part before the dot, which is this
    // mailbox's validity, joined with .3.
    const Result<StoredMessage> third = store->fetch(first.message.messageId.section(u'.', 0, 0) + QStringLiteral(".3"));
    ASSERT_TRUE(third) << third.status().message().toStdString();
    EXPECT_TRUE(holds(*third, fixtures().messageIds[2]));
    const WalkStep second = store->next();
    ASSERT_EQ(second.kind, WalkStep::Kind::Message);
    // The walk's second message still arrives whole after the fetch made in between.
    EXPECT_TRUE(holds(second.message, fixtures().messageIds[1]));
}

TEST_F(MailImportImapTest, AServerThatCannotBeTrustedOrRefusesTheUserEndsTheWalkWithTheReason)
{
    // Each case changes one thing about the account: the CA file, the password given or the
    // mailbox. reason is the expected text after the common prefix, and rejects is how many times
    // rejected() must be called.
    struct Case {
        const char* what;
        QString caFile;
        QString password;
        QString mailbox;
        QString reason;
        int rejects;
    } cases[] = {
        {"a certificate from another CA", s_dovecot->otherCaFile(), DovecotPeer::password(), QStringLiteral("INBOX"),
         QStringLiteral("No secure connection to 127.0.0.1:"), 0},
        {"no CA file that names the server's CA", QString(), DovecotPeer::password(), QStringLiteral("INBOX"),
         QStringLiteral("No secure connection to 127.0.0.1:"), 0},
        {"a wrong password", s_dovecot->caFile(), QStringLiteral("phone pictures 42"), QStringLiteral("INBOX"),
         QStringLiteral("The IMAP server refused the user name or password"), 1},
        {"a mailbox that does not exist", s_dovecot->caFile(), DovecotPeer::password(), QStringLiteral("Holidays"),
         QStringLiteral("The mailbox Holidays cannot be opened"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImapAccount refused = account();
        refused.caFile = c.caFile;
        refused.mailbox = c.mailbox;
        auto password = std::make_shared<FixedPassword>(c.password);
        // A separate store per case, each with its own FixedPassword, so rejects counts only that
        // case.
        ImapStore refusing(refused, password);
        RecordingView view;
        // A nonempty resume point, so the test can check that a failed walk leaves it as it was.
        QString last = QStringLiteral("imap:1:1");
        MailImport mail(*importer, refusing, &view);
        mail.ReadMailPictures(last);
        ASSERT_EQ(view.messages.size(), 1);
        EXPECT_TRUE(view.messages.first().startsWith(QStringLiteral("The e-mail source cannot be opened: ") + c.reason))
            << view.messages.first().toStdString();
        // failure() returns the same text the view was shown.
        EXPECT_EQ(mail.failure(), view.messages.first());
        EXPECT_EQ(password->rejects, c.rejects);
        EXPECT_EQ(last, QStringLiteral("imap:1:1"));
        EXPECT_EQ(importer->counters(), (ImportCounters{0, 0, 0}));
        // The importer's depth is back at zero after every failure, so the next case starts clean.
        EXPECT_EQ(importer->importDepth(), 0);
    }
    // None of the four cases imported anything.
    EXPECT_EQ(catalogue->photos().count(), 0);
}

// The connection breaks in the middle of a message: the walk ends with the reason, the
// message counts as unreadable and nothing of it is imported; the next walk reads it.
TEST_F(MailImportImapTest, AConnectionDroppedMidFetchLeavesNothingHalfImported)
{
    // The bytes of a whole walk, measured on another catalogue.
    qint64 whole = 0;
    {
        // With a cut of 0 the proxy passes the whole walk, which is run only to count its bytes.
        CuttingProxy measuring(s_dovecot->port(), 0);
        ASSERT_TRUE(measuring.ready());
        // A separate catalogue, so the measuring walk leaves this test's catalogue empty.
        ScratchCatalogue other;
        Importer& otherImporter = *other.importer;
        {
            // The store lives in its own scope, so it is gone before the byte count of its
            // connection is read.
            ImapStore through(account(measuring.port()), credentials);
            QString last;
            MailImport(otherImporter, through).ReadMailPictures(last);
        }
        ASSERT_EQ(otherImporter.counters(), (ImportCounters{4, 0, 0}));
        whole = measuring.nextConnectionBytes();
    }
    ASSERT_GT(whole, 0);

    // Cut about half way: inside one of the picture messages' bodies.
    CuttingProxy cutting(s_dovecot->port(), whole / 2);
    ASSERT_TRUE(cutting.ready());
    // The proxy's port replaces the server's, and the shared credentials are reused.
    store = std::make_unique<ImapStore>(account(cutting.port()), credentials);
    RecordingView view;
    QString last;
    MailImport mail(*importer, *store, &view);
    mail.ReadMailPictures(last);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.first().startsWith(QStringLiteral("Reading the e-mails stopped: "))) << view.messages.first().toStdString();
    // The message the cut fell in counts as the one unreadable message.
    EXPECT_EQ(mail.unreadableMessages(), 1);
    const ImportCounters first = importer->counters();
    EXPECT_LT(first.Imported(), 4);
    // Every photo imported is whole: its row, its placement and its reduced copy.
    EXPECT_EQ(catalogue->photos().count(), first.Imported());
    EXPECT_EQ(catalogue->placements().count(), first.Imported());
    EXPECT_EQ(QDir(data() + QStringLiteral("/images")).entryList(QDir::Files).size(), first.Imported());

    // The next walk, on a sound connection, reads on from the last whole message.
    store = std::make_unique<ImapStore>(account(), credentials);
    walk(last);
    EXPECT_EQ(catalogue->photos().count(), 4);
    EXPECT_EQ(catalogue->placements().count(), 4);
    // Existing of 0 means this walk started at the broken message, so it met none of the photos
    // the first walk imported.
    EXPECT_EQ(importer->counters().Existing, 0);
    // Ends at UID 4, as an uninterrupted walk does.
    EXPECT_EQ(last.section(u':', 2), QStringLiteral("4"));
}

// The password is asked once per run of the program, and again only after the server
// refused it.
TEST_F(MailImportImapTest, ThePasswordIsAskedOncePerRun)
{
    MailSourceSettings settings;
    settings.kind = MailSourceSettings::Kind::Imap;
    settings.imapHost = QStringLiteral("127.0.0.1");
    settings.imapPort = s_dovecot->port();
    settings.imapUser = m_user;
    settings.imapCaFile = s_dovecot->caFile();
    QStringList answers{QStringLiteral("wrong"), DovecotPeer::password()};
    int asked = 0;
    // createMailStore builds the store from the settings and calls the lambda for each password it
    // needs, with the user and host; QStringList::value past the end gives an empty string.
    store = createMailStore(settings, [&](const QString& user, const QString& host) {
        EXPECT_EQ(user, m_user);
        EXPECT_EQ(host, QStringLiteral("127.0.0.1"));
        return answers.value(asked++);
    });
    RecordingView view;
    QString last;
    // First walk: the wrong answer is refused, and the walk ends with one message and asks nothing
    // more.
    walk(last, &view);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(view.messages.size(), 1);
    // The second walk asks again, because the last answer was refused, and gets the right
    // password; the third asks nothing, so the total stays at 2.
    walk(last);
    walk(last);
    EXPECT_EQ(asked, 2);
    // The four photos come from the second walk.
    EXPECT_EQ(catalogue->photos().count(), 4);
}

} // namespace
