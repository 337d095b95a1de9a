// Walks over received mail written at test time, read as a Maildir folder and as an mbox file.

#include "Catalogue.h"
#include "Importer.h"
#include "MailImport.h"
#include "MailTestSupport.h"
#include "MaildirStore.h"
#include "MboxStore.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Runs the mail import over fixture mail stored both as a Maildir folder and as an mbox file; the
// fixture tests are parameterized by Kind, so each runs once per store. The mail is built once per
// suite. Each test gets a fresh catalogue, importer and store, and walk() drives
// MailImport::ReadMailPictures with a resume identifier that is passed in and overwritten, plus an
// optional view and size limits. The unparameterized tests use MboxStore and MaildirStore
// directly: resuming in a large mbox whose last message moved, telling separator lines from text
// lines, and complaining once per run of unreadable Maildir entries.
enum class Kind { Maildir, Mbox };

// The parameter picks the store kind; the shared fixtures hold the same four messages in both
// forms.
class MailImportTest : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        s_temp = new QTemporaryDir;
        s_fixtures = new MailFixtures(makeMailFixtures(s_temp->filePath(QStringLiteral("mail"))));
    }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        delete s_temp;
    }

    void SetUp() override
    {
        // Every expected count below assumes four fixture messages.
        ASSERT_EQ(fixtures().messageIds.size(), 4);
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
        catalogue = std::make_unique<Catalogue>(data());
        ASSERT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        importer = std::make_unique<Importer>(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")));
        store = newStore(GetParam());
    }

    static const MailFixtures& fixtures() { return *s_fixtures; }
    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }

    // Both stores read the suite's shared fixtures, which the first test shows no walk changes.
    std::unique_ptr<MailStore> newStore(Kind kind) const
    {
        if (kind == Kind::Maildir)
            return std::make_unique<MaildirStore>(fixtures().maildir);
        return std::make_unique<MboxStore>(fixtures().mbox);
    }

    // The identifier a message has in source names, by the order it was written.
    QString messageId(int index) const
    {
        // Maildir messages are known by their file's unique name, mbox messages by their
        // Message-ID.
        if (GetParam() == Kind::Maildir)
            return fixtures().uniqueNames[index];
        QString id = fixtures().messageIds[index];
        // Drops the first and last characters of the fixture's Message-ID, so <a@x> becomes a@x,
        // then makes the result safe for use in source names.
        return SafeMailMessageId(id.mid(1, id.size() - 2));
    }

    // limits defaults to an empty MailLimits; the counters returned cover this walk alone.
    ImportCounters walk(QString& lastScannedMailId, MailImportView* view = nullptr, const MailLimits& limits = {})
    {
        MailImport mail(*importer, *store, view, limits);
        mail.ReadMailPictures(lastScannedMailId);
        return importer->counters();
    }

    // Group and Name of every placement joined by " | ", so one set compares all placements
    // whatever their order.
    QSet<QString> placements() const
    {
        QSet<QString> found;
        for (const auto& entry : catalogue->placements().rows())
            found.insert(entry.row.Group + QStringLiteral(" | ") + entry.row.Name);
        return found;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Importer> importer;
    std::unique_ptr<MailStore> store;
    static QTemporaryDir* s_temp;
    static MailFixtures* s_fixtures;
};

QTemporaryDir* MailImportTest::s_temp = nullptr;
MailFixtures* MailImportTest::s_fixtures = nullptr;

// SHA-256 of a file, or an empty array when it cannot be opened; used to show a walk leaves the
// mbox bytes unchanged.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

TEST_P(MailImportTest, EveryPictureAttachmentBecomesAPhotoNamedAfterSenderMessageAndPosition)
{
    // Snapshots of the Maildir's file names, which change when a message is marked read there, and
    // of the mbox's bytes.
    const QStringList namesBefore = maildirNames(fixtures().maildir);
    const QByteArray mboxBefore = fileHash(fixtures().mbox);
    RecordingView view;
    QString last;
    EXPECT_EQ(walk(last, &view), (ImportCounters{4, 0, 0}));

    // The group of a single attachment is the sender; several share the message's group.
    const QSet<QString> expected = {
        QStringLiteral("EMAIL:\\john.smith\\example.com | (") + messageId(0) + QStringLiteral(") Trip; day 1 | beach"),
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(") + messageId(1) + QStringLiteral(") Two photos | 0"),
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(") + messageId(1) + QStringLiteral(") Two photos | 1"),
        QStringLiteral("EMAIL:\\ana\\example.net\\(") + messageId(2) + QStringLiteral(") Report | 0"),
    };
    EXPECT_EQ(placements(), expected);
    // Each placement must point at a photo whose original name is its group and name joined by a
    // backslash.
    for (const auto& entry : catalogue->placements().rows()) {
        const PlacementRow& row = entry.row;
        const PhotoRow* photo = catalogue->photoOf(row);
        ASSERT_NE(photo, nullptr);
        EXPECT_EQ(photo->NameOriginal, row.Group + u'\\' + row.Name);
    }
    // An identifier with "\", ")" or ":" is made safe, so the name still splits as it must.
    if (GetParam() == Kind::Mbox) {
        EXPECT_EQ(messageId(1), QStringLiteral("odd|id]2;x@example.org"));
    }

    // The caption shows each message's date and subject; the walk stops after the last.
    EXPECT_EQ(view.captions.size(), 1 + 4 + 0) << view.captions.join(u'\n').toStdString();
    EXPECT_TRUE(view.captions.last().endsWith(QStringLiteral(" No pictures")));
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_FALSE(last.isEmpty());

    // Nothing was marked read: the Maildir's names and the mbox file are as they were.
    EXPECT_EQ(maildirNames(fixtures().maildir), namesBefore);
    EXPECT_EQ(fileHash(fixtures().mbox), mboxBefore);
    // The attachments' work files are gone.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QFileInfo(PrivateWorkPrefix()).fileName() + u'*'}, QDir::Dirs).isEmpty());
}

TEST_P(MailImportTest, WalksResumeAfterTheLastMessageRead)
{
    QString last;
    walk(last);
    const QString afterFirst = last;

    // Each case is a start point, and every one must end after the last fixture message. An empty
    // start, a vanished Maildir name or mbox Message-ID, and an IMAP identifier all read
    // everything again and find all four photos present.
    struct Case {
        const char* what;
        QString start;
        ImportCounters counters;
    } cases[] = {
        {"a second walk without new mail imports nothing", afterFirst, {0, 0, 0}},
        {"answering No reads everything again, all of it present", QString(), {4, 4, 0}},
        {"a start message that vanished starts from the beginning",
         GetParam() == Kind::Maildir ? QStringLiteral("maildir:123.gone") : QStringLiteral("mbox:0:gone@example.com"),
         {4, 4, 0}},
        {"another kind's identifier starts from the beginning", QStringLiteral("imap:1:2"), {4, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString start = c.start;
        EXPECT_EQ(walk(start), c.counters);
        EXPECT_EQ(start, afterFirst);
    }
    // However many walks ran, each photo and placement exists once.
    EXPECT_EQ(catalogue->photos().count(), 4);
    EXPECT_EQ(catalogue->placements().count(), 4);
}

// STOP while the first of a message's two pictures is imported: the next walk reads that
// message again, so its second picture is not lost and the first is not doubled.
TEST_P(MailImportTest, StopInsideAMessageLeavesItsOtherPicturesForTheNextWalk)
{
    // Called on every counter change. At the second scanned picture it asks the importer to stop,
    // and only once: with one picture in the first message, that is the first of the two-picture
    // message.
    struct StopAtSecondPicture : ImportObserver {
        Importer* importer = nullptr;
        bool stopped = false;
        void countersChanged(const ImportCounters& counters) override
        {
            if (!stopped && counters.Scanned == 2) {
                stopped = true;
                importer->requestStop();
            }
        }
    } stopper;
    // A new importer carrying the observer; the observer is built before the importer, so it is
    // given the importer's pointer afterwards.
    importer = std::make_unique<Importer>(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")), &stopper);
    stopper.importer = importer.get();

    QString last;
    EXPECT_EQ(walk(last), (ImportCounters{2, 0, 0}));
    EXPECT_TRUE(stopper.stopped);
    // The next walk starts again at the interrupted message. Its two pictures and the third
    // message's one make three scanned, one of them already present.
    EXPECT_EQ(walk(last), (ImportCounters{3, 1, 0}));
    EXPECT_EQ(catalogue->photos().count(), 4);
    EXPECT_EQ(catalogue->placements().count(), 4);
    EXPECT_TRUE(placements().contains(QStringLiteral("EMAIL:\\maria\\mail.example.org\\(") + messageId(1)
                                      + QStringLiteral(") Two photos | 1")));
}

TEST_P(MailImportTest, AnAttachmentIsFetchedAgainForItsSourceName)
{
    QString last;
    walk(last);
    QFile png(fixtures().png);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = png.readAll();

    const QString target = m_temp.filePath(QStringLiteral("F7/b.png"));
    // The target's folder is created before fetchAttachment writes into it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    MailImport mail(*importer, *store);
    const QString sourceName =
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(") + messageId(1) + QStringLiteral(") Two photos\\1");
    ASSERT_TRUE(mail.fetchAttachment(sourceName, target));
    QFile fetched(target);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), pngBytes);

    // A message identifier the store does not hold: the fetch fails and writes no file.
    const QString missing = QStringLiteral("EMAIL:\\maria\\mail.example.org\\(no-such-message) Two photos\\1");
    EXPECT_FALSE(mail.fetchAttachment(missing, m_temp.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(QFileInfo::exists(m_temp.filePath(QStringLiteral("missing.png"))));
    const QString noSuchAttachment =
        QStringLiteral("EMAIL:\\maria\\mail.example.org\\(") + messageId(1) + QStringLiteral(") Two photos\\5");
    // Position 5 of a message with only two attachments.
    EXPECT_FALSE(mail.fetchAttachment(noSuchAttachment, m_temp.filePath(QStringLiteral("fifth.png"))));
}

TEST_P(MailImportTest, AnAttachmentOverTheSizeLimitIsCountedAndPassedBy)
{
    MailLimits limits;
    limits.largestAttachment = 1000; // the PNG fits, the JPEGs do not
    QString last;
    // All four pictures are seen and three are skipped as too large, so only the PNG becomes a
    // photo.
    EXPECT_EQ(walk(last, nullptr, limits), (ImportCounters{4, 0, 3}));
    ASSERT_EQ(importer->skipped().size(), 3);
    EXPECT_EQ(importer->skipped().first().reason, QStringLiteral("too large for a picture"));
    // A skipped entry is named by its source name, here one from the first message's sender.
    EXPECT_TRUE(importer->skipped().first().path.startsWith(QStringLiteral("EMAIL:\\john.smith\\example.com\\(")));
    EXPECT_EQ(catalogue->photos().count(), 1);
}

TEST_P(MailImportTest, AStoreThatCannotBeOpenedEndsTheWalkWithItsError)
{
    // Neither path exists, so opening fails for both kinds.
    store = GetParam() == Kind::Maildir ? std::unique_ptr<MailStore>(new MaildirStore(m_temp.filePath("none")))
                                        : std::unique_ptr<MailStore>(new MboxStore(m_temp.filePath("none.mbox")));
    RecordingView view;
    // A nonempty start point, which a failed open must leave untouched.
    QString last = QStringLiteral("maildir:1.x");
    MailImport mail(*importer, *store, &view);
    mail.ReadMailPictures(last);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages.first().startsWith(QStringLiteral("The e-mail source cannot be opened: There is no ")));
    EXPECT_EQ(mail.failure(), view.messages.first());
    EXPECT_EQ(last, QStringLiteral("maildir:1.x"));
    EXPECT_EQ(importer->importDepth(), 0);
}

// Names the two instances Maildir and Mbox in the test names.
INSTANTIATE_TEST_SUITE_P(Stores, MailImportTest, ::testing::Values(Kind::Maildir, Kind::Mbox),
                         [](const auto& info) { return info.param == Kind::Maildir ? "Maildir" : "Mbox"; });

// An mbox file compacted since the last walk: the walk resumes after its last message where
// that message is now, however far into a big file.
TEST(MboxResume, AMovedStartMessageIsFoundAnywhereInTheFile)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("big.mbox"));
    // Over 100000 messages, so the start message can lie far from where it was recorded.
    constexpr int Messages = 100010;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 0; i < Messages; ++i)
            text += "From x@example.com Sat Dec 12 10:15:00 2026\nMessage-ID: <m-" + QByteArray::number(i)
                    + "@example.com>\n\nbody\n\n";
        ASSERT_EQ(file.write(text), text.size());
    }
    // Resumes both near the start and near the end of the file.
    for (const int last : {5, Messages - 5}) {
        SCOPED_TRACE(last);
        MboxStore store(path);
        ASSERT_TRUE(store.open());
        // Recorded at another position than the message has now.
        ASSERT_TRUE(store.startWalk(QStringLiteral("mbox:7:m-%1@example.com").arg(last)));
        const WalkStep step = store.next();
        ASSERT_EQ(step.kind, WalkStep::Kind::Message);
        // The walk continues with the message after the named one: for 5 that is m-6.
        EXPECT_EQ(step.message.messageId, QStringLiteral("m-%1@example.com").arg(last + 1));
    }
}

// Lines of a message's text that begin with "From " neither split it nor keep their quotes,
// whether the writer quoted them the mboxrd way or not at all.
TEST(MboxSeparators, TextLinesBeginningWithFromStayInTheirMessage)
{
    QTemporaryDir temp;
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")));
    QFile original(fixtures.fromLinesText);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray text = original.readAll();
    // The fixture mbox's two messages in order, each with its attachment names.
    struct Expected {
        QString messageId;
        QStringList attachments;
    } expected[] = {
        {QStringLiteral("careless-1@example.net"), {QStringLiteral("beach.jpg")}},
        {QStringLiteral("quoted-2@example.net"), {QStringLiteral("notes.jpg"), QStringLiteral("notes.txt")}},
    };
    MboxStore store(fixtures.fromLinesMbox);
    ASSERT_TRUE(store.startWalk({}));
    // Checks one stored message: its identifier, its attachment names and, when it has notes.txt,
    // that the attachment's bytes equal the original text, so no From line inside was split off or
    // left quoted.
    const auto check = [&](const StoredMessage& stored, const Expected& e) {
        EXPECT_EQ(stored.messageId, e.messageId);
        // The message is read from its span in the mbox file, given by offset and length.
        const std::unique_ptr<MailMessage> message = MailMessage::fromFile(stored.path, stored.offset, stored.length);
        ASSERT_TRUE(message);
        QStringList names;
        for (const ReceivedAttachment& attachment : message->attachments())
            names.append(attachment.fileName);
        EXPECT_EQ(names, e.attachments);
        if (const qsizetype notes = names.indexOf(QStringLiteral("notes.txt")); notes >= 0) {
            QByteArray bytes;
            ASSERT_EQ(message->attachmentBytes(int(notes), &bytes), MailMessage::Written::Ok);
            EXPECT_EQ(bytes, text);
        }
    };
    for (const Expected& e : expected) {
        const WalkStep step = store.next();
        ASSERT_EQ(step.kind, WalkStep::Kind::Message) << step.error.toStdString();
        check(step.message, e);
    }
    // Nothing follows the second message.
    EXPECT_EQ(store.next().kind, WalkStep::Kind::End);
    // Fetched again for a photo's original: the same message, unquoted too.
    const Result<StoredMessage> fetched = store.fetch(expected[1].messageId);
    ASSERT_TRUE(fetched);
    check(*fetched, expected[1]);
}

// Which lines after an empty line begin a message: those with a sender and an asctime date.
TEST(MboxSeparators, ASeparatorHasASenderAndADate)
{
    // Each line sits after an empty line between two messages. Two messages counted means it was
    // taken as a separator; one means it stayed text of the first.
    struct Case {
        const char* line;
        int messages;
    } cases[] = {
        {"From MAILER-DAEMON Sat Dec 12 10:15:00 2026", 2},
        {"From - Thu Dec  3 10:15:00 2026", 2}, // as Thunderbird writes it
        {"From ana@example.net Sat Dec 12 10:15 2026", 2},
        {"From ana@example.net Sat Dec 12 10:15:00 +0000 2026", 2},
        {"From ana@example.net Sat Dec 12 10:15:00 2026 +0000", 2},
        {"From \"Ana Silva\"@example.net Sat Dec 12 10:15:00 2026", 2},
        {"From the beach, Sat Dec 12, with love", 1},
        {"From Monday to Friday", 1},
        {"From me Sat Dec 12 10:15 with love", 1},
        {"From ", 1},
    };
    QTemporaryDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString path = temp.filePath(QStringLiteral("box.mbox"));
        QFile file(path);
        // Truncate, because the same file is rewritten for every case.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("From x@example.com Sat Dec 12 10:15:00 2026\nMessage-ID: <a@x>\n\nbody\n\n") + c.line
                   + "\nMessage-ID: <b@x>\n\nmore\n");
        file.close();
        MboxStore store(path);
        ASSERT_TRUE(store.startWalk({}));
        int messages = 0;
        while (store.next().kind == WalkStep::Kind::Message)
            ++messages;
        EXPECT_EQ(messages, c.messages);
    }
}

// Messages that cannot be read give one complaint per run of them, and the walk goes on.
TEST(MailImportComplaints, OneComplaintPerRunOfUnreadableMessages)
{
    QTemporaryDir temp;
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")));
    // A Maildir made by hand with its three subfolders.
    const QString maildir = temp.filePath(QStringLiteral("odd"));
    for (const char* sub : {"new", "cur", "tmp"})
        ASSERT_TRUE(QDir().mkpath(maildir + u'/' + QLatin1String(sub)));
    // Fixture message 2, which carries one picture.
    const QString message = fixtures.maildir + QStringLiteral("/new/") + fixtures.uniqueNames[2];
    // Unreadable: a FIFO, which must never be opened for reading as a message.
    auto fifo = [&](const char* name) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(maildir + QStringLiteral("/new/") + QLatin1String(name)).constData(), 0600), 0);
    };
    // Names 1 and 2 form one run of unreadable entries, the real message follows as 3, and 4 is a
    // second run, which makes two complaints.
    fifo("1.a.host");
    fifo("2.b.host");
    ASSERT_TRUE(QFile::copy(message, maildir + QStringLiteral("/new/3.c.host")));
    fifo("4.d.host");

    // A scratch catalogue, since this test has no fixture class.
    ScratchCatalogue scratch;
    Importer& importer = *scratch.importer;
    MaildirStore store(maildir);
    RecordingView view;
    MailImport mail(importer, store, &view);
    QString last;
    mail.ReadMailPictures(last);
    EXPECT_EQ(view.messages, QStringList(2, QStringLiteral("Your e-mail client program is not responding correctly.")));
    // Three unreadable entries in all, while the walk went on past them.
    EXPECT_EQ(mail.unreadableMessages(), 3);
    EXPECT_EQ(importer.counters(), (ImportCounters{1, 0, 0}));
    // The resume point is the last message read, 3.c.host, not the unreadable entry after it.
    EXPECT_EQ(last, QStringLiteral("maildir:3.c.host"));
}

} // namespace
