// The album and mailbox requests as the client sends them, against fresh files: what each
// reply holds for the client's parser, what is refused, and that one account never
// reaches another's albums, photos, pages or mail.

#include "AlbumService.h"
#include "CostlyJpeg.h"
#include "MailboxService.h"
#include "PasswordHash.h"
#include "PeakMemory.h"
#include "ServiceArrays.h"
#include "codecs/JpegEncoder.h"
#include "table/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sodium.h>

#include <thread>

namespace telvaris::service {
namespace {

// A solid picture of the given size, encoded as a baseline JPEG at quality 70 and returned as raw
// bytes.
std::string jpeg(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    const QByteArray bytes = encodeBaselineJpeg(picture, 70);
    return bytes.toStdString();
}

// Each test gets fresh account and album stores in a temp folder, a maildirs folder, the services
// over them, and two accounts with the passwords ann-pw and bob-pw.
class AlbumServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initialisePasswordHashing());
        std::string error;
        m_accountStore = AccountStore::open(path("accounts.sqlite"), &error);
        ASSERT_TRUE(m_accountStore) << error;
        // The album store is given the folder itself, not a file in it.
        m_albumStore = AlbumStore::open(m_folder.path().toStdString(), &error);
        ASSERT_TRUE(m_albumStore) << error;
        // Mail folders live under maildirs, one per account under its folded name, such as
        // ann_lee.
        QDir(m_folder.path()).mkpath(QStringLiteral("maildirs"));
        startServices();
        ASSERT_EQ(m_accountStore->create({"Ann Lee", hashPassword("ann-pw"), ""}), CreateOutcome::Created);
        ASSERT_EQ(m_accountStore->create({"Bob", hashPassword("bob-pw"), ""}), CreateOutcome::Created);
    }
    // As the service starts them, over m_accountStore and m_albumStore.
    void startServices()
    {
        // Each service is built anew with a fresh dispatch, so a test can reopen a store and call
        // this again; the account service comes first because the other two take it.
        m_accounts = std::make_unique<AccountService>(*m_accountStore, MailSender(), AccountOptions());
        AlbumOptions options;
        // 64 KiB is 65536 bytes; the upload case one byte over it is refused.
        options.maxPictureBytes = 64 * 1024;
        m_albums = std::make_unique<AlbumService>(*m_accounts, *m_albumStore, options);
        m_mailboxes = std::make_unique<MailboxService>(*m_accounts, *m_albumStore, path("maildirs"));
        m_dispatch = ServiceDispatch();
        m_accounts->registerActions(m_dispatch);
        m_albums->registerActions(m_dispatch);
        // The mailbox actions are registered with the album service as well.
        m_mailboxes->registerActions(m_dispatch, *m_albums);
    }

    std::string path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)).toStdString(); }

    ServiceAnswer ask(const std::string& user, std::map<int, std::string> filled, const std::string* file = nullptr,
                      const std::string& authorization = {})
    {
        ServiceSlotValues values;
        values.slot[2] = user;
        // The user named Bob gets bob-pw, and every other name gets ann-pw, which is also the
        // password of the accounts the mailbox tests make.
        values.slot[3] = user == "Bob" ? "bob-pw" : "ann-pw";
        for (const auto& [number, text] : filled)
            values.slot[size_t(number)] = text;
        return m_dispatch.answer({values, "10.0.0.1", file, authorization});
    }
    // The entries as the client reads them.
    static QList<ServiceListEntry> entries(const ServiceAnswer& answer)
    {
        // The client's own parser reads the reply, so the tests see what the client would.
        return ParseServiceArrays(QString::fromStdString(answer.body));
    }
    // Makes an album and returns its identifier.
    std::string album(const std::string& user, const std::string& name)
    {
        // Slot 6 Folder and slot 7 images/ plus the name make an album; its identifier is taken
        // from the entry whose text is the name plus " (images)", and an empty string means no
        // entry matched, as when the name is refused.
        for (const ServiceListEntry& entry :
             entries(ask(user, {{1, "NEW DATA"}, {4, "HTML"}, {6, "Folder"}, {7, "images/" + name}}))) {
            if (entry.text == QString::fromStdString(name + " (images)"))
                return ServiceRecordContentId(entry.object.text).toStdString();
        }
        return {};
    }
    ServiceAnswer upload(const std::string& user, const std::string& uid, const std::string& folder,
                         const std::string& picture, const std::string& name = "photo.jpg")
    {
        // The UID rides on the action text in slot 1; slot 9 names the album, and the picture goes
        // as the file.
        return ask(user, {{1, "NEW DATA" + uid}, {4, "HTML"}, {6, "Image"}, {7, name}, {8, "PRIVATE"}, {9, folder}}, &picture);
    }
    ServiceAnswer contents(const std::string& user, const std::string& folder)
    {
        // Lists the image objects of one album.
        return ask(user, {{1, "FETCH LIST OF OBJECTS"}, {4, "HTML"}, {6, folder}, {7, "image"}});
    }

    QTemporaryDir m_folder;
    std::unique_ptr<AccountStore> m_accountStore;
    std::unique_ptr<AlbumStore> m_albumStore;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<AlbumService> m_albums;
    std::unique_ptr<MailboxService> m_mailboxes;
    ServiceDispatch m_dispatch;
};

// Two 36-character UIDs that differ only in the last digit.
const std::string Uid1 = "0A1B2C3D-0000-4000-8000-000000000001";
const std::string Uid2 = "0A1B2C3D-0000-4000-8000-000000000002";

TEST_F(AlbumServiceTest, AlbumNames)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // Refused: empty, dot names, any slash or backslash, an embedded NUL, a leading blank, and 101
    // characters.
    const Case cases[] = {
        {"Summer 2026", true},
        {"Férias <no mar>", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../escape", false},
        {"a/b", false},
        {"a\\b", false},
        {std::string("nul\0here", 8), false},
        {" leading blank", false},
        {std::string(101, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidAlbumName(c.name), c.accepted);
        // The service takes exactly the names the rule accepts, so each accepted case makes an
        // album.
        EXPECT_EQ(!album("Ann Lee", c.name).empty(), c.accepted);
    }
    // The album list as the client reads it: the name with "(images)", "<" and ">" kept.
    const QList<ServiceListEntry> listed = entries(ask("Ann Lee", {{1, "GET FOLDERS LIST"}, {4, "HTML"}}));
    // Two albums, one for each accepted name.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].text, QStringLiteral("Férias <no mar> (images)"));
    // For an album, the object identifier and the content identifier are the same.
    EXPECT_EQ(ServiceRecordObjectId(listed[1].object.text), ServiceRecordContentId(listed[1].object.text));
    // Making an album again keeps the one there is.
    album("Ann Lee", "summer 2026");
    EXPECT_EQ(entries(ask("Ann Lee", {{1, "GET FOLDERS LIST"}})).size(), 2);
}

TEST_F(AlbumServiceTest, Uploads)
{
    const std::string folder = album("Ann Lee", "Trip");
    const std::string small = jpeg(320, 200);
    struct Case {
        const char* name;
        std::string uid;
        std::string folder;
        std::string picture;
        int status;
    };
    // The cases run in order against one album; afterwards only the Uid1 photo exists, as the
    // listing checks.
    const Case cases[] = {
        {"a JPEG", Uid1, folder, small, 200},
        {"the same photo again", Uid1, folder, small, 200},
        {"not a picture", Uid2, folder, "GIF89a but not really", 415},
        {"a PNG is not taken", Uid2, folder, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x'), 415},
        {"over the size limit", Uid2, folder, std::string(64 * 1024 + 1, '\xff'), 413},
        {"a progressive picture that would hold 412 MiB to decode", Uid2, folder,
         testsupport::progressiveJpegDeclaring({12000, 12000}).toStdString(), 413},
        {"no picture", Uid2, folder, "", 400},
        {"a UID that is a path", "../../../../etc/passwd000000000000000", folder, small, 400},
        {"no such album", Uid2, "0A1B2C3D-0000-4000-8000-00000000FFFF", small, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upload("Ann Lee", c.uid, c.folder, c.picture).status, c.status);
    }
    // The photo is listed once, with its UID, and comes back byte for byte.
    const QList<ServiceListEntry> listed = entries(contents("Ann Lee", folder));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].text, QStringLiteral("photo.jpg"));
    EXPECT_EQ(ServiceRecordContentId(listed[0].object.text).toStdString(), Uid1);
    // Slots 6 and 7 ask for at most 640 by 640; a 320 by 200 picture already fits, so the stored
    // bytes come back unchanged.
    const ServiceAnswer back = ask("Ann Lee", {{1, "ReturnUIDasFile"}, {5, Uid1}, {6, "640"}, {7, "640"}});
    EXPECT_EQ(back.contentType, "image/jpeg");
    EXPECT_EQ(back.body, small);

    // A larger picture is kept as its 640 x 640 reduced copy.
    ASSERT_EQ(upload("Ann Lee", Uid2, folder, jpeg(1600, 800), "wide.jpg").status, 200);
    const QImage reduced = QImage::fromData(QByteArray::fromStdString(
            ask("Ann Lee", {{1, "ReturnUIDasFile"}, {5, Uid2}, {6, "640"}, {7, "640"}}).body));
    // 1600 by 800 scaled by 640/1600 = 0.4 gives 640 by 320, which keeps the ratio.
    EXPECT_EQ(reduced.size(), QSize(640, 320));
}

TEST_F(AlbumServiceTest, EightCostlyUploadsAtOnceStayWithinTheDecodeBudget)
{
    const std::string folder = album("Ann Lee", "Large");
    struct Case {
        const char* name;
        std::string picture;
        int status;
    };
    const Case cases[] = {
        // 412 MiB of coefficients each: refused from the header, nothing decoded.
        {"12000 x 12000 progressive", testsupport::progressiveJpegDeclaring({12000, 12000}).toStdString(), 413},
        // 46 MiB each: taken, but no more than the budget decodes at once.
        {"4000 x 4000 progressive", testsupport::progressiveJpegDeclaring({4000, 4000}).toStdString(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Peak memory is measured afresh for each case.
        testsupport::resetPeakResident();
        std::vector<int> statuses(8);
        std::vector<std::thread> uploads;
        for (size_t i = 0; i < statuses.size(); ++i) {
            // The prefix has 35 characters, so with one digit from 0 to 7 each UID has 36.
            const std::string uid = "0A1B2C3D-0000-4000-8000-00000000010" + std::to_string(i);
            // All eight go through the shared dispatch at once, into the same album.
            uploads.emplace_back([&, i, uid] { statuses[i] = upload("Ann Lee", uid, folder, c.picture).status; });
        }
        for (std::thread& upload : uploads)
            upload.join();
        for (const int status : statuses)
            EXPECT_EQ(status, c.status);
        // Eight 46 MiB decodes at once would come to about 386 MB, over this 300 MB bound, so
        // passing shows the budget held some of them back.
        EXPECT_LT(testsupport::peakResidentBytes(), 300LL * 1000 * 1000);
    }
}

TEST(MemoryBudget, SharesWaitForWhatIsGivenBack)
{
    MemoryBudget budget(100);
    // 101 exceeds the whole budget of 100 and, with a zero wait, is refused at once.
    EXPECT_FALSE(budget.reserve(101, std::chrono::milliseconds(0)));
    std::optional<MemoryBudget::Reservation> first = budget.reserve(60, std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    // The 60 held plus 41 would make 101.
    EXPECT_FALSE(budget.reserve(41, std::chrono::milliseconds(0)));
    // 40 fits exactly; the reservation is a temporary, given back at the end of the statement, so
    // only the 60 stay held.
    EXPECT_TRUE(budget.reserve(40, std::chrono::milliseconds(0)));
    // A waiting share gets the bytes as soon as they are given back.
    bool taken = false;
    // 100 needs the held 60 back; the thread waits up to five minutes for them.
    std::thread waiting([&] { taken = budget.reserve(100, std::chrono::minutes(5)).has_value(); });
    // Giving back the first reservation lets the waiting one through.
    first.reset();
    waiting.join();
    EXPECT_TRUE(taken);
}

TEST_F(AlbumServiceTest, OneAccountNeverReachesAnothers)
{
    const std::string folder = album("Ann Lee", "Private");
    ASSERT_EQ(upload("Ann Lee", Uid1, folder, jpeg(64, 64)).status, 200);
    const QString record = entries(contents("Ann Lee", folder)).value(0).object.text;
    const std::string photoObject = ServiceRecordObjectId(record).toStdString();
    // Object identifiers have 36 characters, like the UIDs.
    ASSERT_EQ(photoObject.size(), 36u);

    // The second account sees no albums at all.
    EXPECT_TRUE(entries(ask("Bob", {{1, "GET FOLDERS LIST"}, {4, "HTML"}})).isEmpty());
    EXPECT_TRUE(entries(contents("Bob", folder)).isEmpty());
    EXPECT_EQ(ask("Bob", {{1, "ReturnUIDasFile"}, {5, Uid1}, {6, "640"}, {7, "640"}}).status, 404);
    // An upload into the first account's album does not find that album.
    EXPECT_EQ(upload("Bob", Uid2, folder, jpeg(64, 64)).status, 404);
    // Erasing through slot 11 is tried on both the photo and the album; each reply reports one
    // object not erased.
    for (const std::string& object : {photoObject, folder}) {
        const std::string reply = ask("Bob", {{1, "ERASEUID"}, {4, "HTML"}, {11, object}}).body;
        EXPECT_NE(reply.find("1 object not erased"), std::string::npos);
    }
    EXPECT_EQ(entries(contents("Ann Lee", folder)).size(), 1);
    // A wrong password gets nothing either.
    ServiceSlotValues wrong;
    // The first account's name with the second account's password, sent from another address.
    wrong.slot = {"", "GET FOLDERS LIST", "Ann Lee", "bob-pw"};
    const ServiceAnswer refused = m_dispatch.answer({wrong, "10.0.0.2"});
    EXPECT_EQ(refused.status, 403);
    EXPECT_NE(refused.body.find("Login failed"), std::string::npos);

    // The owner erases the photo; the album stays, empty.
    const std::string erased = ask("Ann Lee", {{1, "ERASEUID"}, {4, "HTML"}, {11, photoObject}}).body;
    EXPECT_EQ(erased.find("not erased"), std::string::npos);
    EXPECT_TRUE(entries(contents("Ann Lee", folder)).isEmpty());
    // With the photo erased, asking for it without the size slots also gets 404.
    EXPECT_EQ(ask("Ann Lee", {{1, "ReturnUIDasFile"}, {5, Uid1}}).status, 404);
}

TEST_F(AlbumServiceTest, WebPages)
{
    const std::string folder = album("Ann Lee", "Holiday");
    // The photo name holds angle brackets, to check that the page escapes them.
    ASSERT_EQ(upload("Ann Lee", Uid1, folder, jpeg(600, 400), "beach <1>.jpg").status, 200);
    // A second album that is never published, with a photo of its own.
    const std::string unpublished = album("Ann Lee", "Secret");
    ASSERT_EQ(upload("Ann Lee", Uid2, unpublished, jpeg(60, 40)).status, 200);

    struct Case {
        std::string name;
        std::string album;
        int status;
    };
    // Only images/holiday, for the album Holiday, is taken; a parent step, a deeper path, another
    // prefix or a question mark gets 400, and an album that does not exist gets 404.
    const Case cases[] = {
        {"images/holiday", folder, 200},
        {"images/../holiday", folder, 400},
        {"images/a/b", folder, 400},
        {"other/holiday", folder, 400},
        {"images/holiday?x", folder, 400},
        {"images/nowhere", "0A1B2C3D-0000-4000-8000-00000000FFFF", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 180 180 in slot 10 bounds the thumbnail checked below.
        EXPECT_EQ(ask("Ann Lee", {{1, "New Data"}, {6, "TelvPage"}, {7, c.name}, {8, "PUBLIC"}, {9, c.album},
                                  {10, "PhotoAlbum 3 180 180"}, {11, "WPageUID"}, {12, c.album}})
                          .status,
                  c.status);
    }
    const std::string list = ask("Ann Lee", {{1, "GET WEB PAGES LIST"}}).body;
    const size_t at = list.find("h11=");
    ASSERT_NE(at, std::string::npos);
    // It skips "h11=", the 36-character page identifier and two more characters, then takes the
    // text up to "</A>"; 42 is 4 + 36 + 2.
    EXPECT_EQ(list.substr(at + 4 + 36 + 2, list.find("</A>") - at - 42), "images/holiday");
    EXPECT_EQ(ask("Bob", {{1, "GET WEB PAGES LIST"}}).body.find("h11="), std::string::npos);

    // The owner is given by the folded folder name; the last argument is the prefix that the
    // page's links are built on, as the img src shows.
    const std::optional<ServiceAnswer> shown = m_albums->webPage("ann_lee", "images/holiday", "/pages/ann_lee/");
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->body.find("<img src=\"/pages/ann_lee/images/holiday/" + Uid1 + ".jpg\""), std::string::npos);
    EXPECT_NE(shown->body.find("beach &lt;1&gt;.jpg"), std::string::npos);
    const std::optional<ServiceAnswer> thumbnail = m_albums->webPage("ann_lee", "images/holiday/" + Uid1 + ".jpg", "/");
    ASSERT_TRUE(thumbnail);
    // The 600 by 400 photo scaled to fit 180 by 180: 180/600 = 0.3 gives 180 by 120.
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(thumbnail->body)).size(), QSize(180, 120));
    // Only the published album's photos are reachable through the page.
    EXPECT_FALSE(m_albums->webPage("ann_lee", "images/holiday/" + Uid2 + ".jpg", "/"));
    EXPECT_FALSE(m_albums->webPage("ann_lee", "images/secret", "/"));
    EXPECT_FALSE(m_albums->webPage("bob", "images/holiday", "/"));
    EXPECT_FALSE(m_albums->webPage("ann_lee", "images/../../accounts.sqlite", "/"));
}

// Adds helpers that write maildir messages straight into an account's mail folder and read them
// back through the service.
class MailboxServiceTest : public AlbumServiceTest {
protected:
    void deliver(const QString& folder, const QString& file, const QByteArray& message,
                 const QString& owner = QStringLiteral("ann_lee"))
    {
        // An empty folder means the account's own mailbox; "/.Sent" is a folder inside it.
        const QDir mailbox(m_folder.filePath(QStringLiteral("maildirs/") + owner + folder));
        // All of new, cur and tmp are made, then the message is written at the given path, such as
        // new/1.a.host.
        mailbox.mkpath(QStringLiteral("new"));
        mailbox.mkpath(QStringLiteral("cur"));
        mailbox.mkpath(QStringLiteral("tmp"));
        QFile out(mailbox.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(message);
    }
    static QByteArray message(const QByteArray& subject)
    {
        // Two parts: plain text with angle brackets, and an 8 by 8 JPEG attached in base64, to
        // check escaping and the inline picture.
        return "From: Phone <phone@example.org>\r\nTo: ann_lee@club.test\r\nSubject: " + subject
               + "\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                 "Look <here>\r\n--b\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"p.jpg\"\r\n\r\n"
               + QByteArray::fromStdString(jpeg(8, 8)).toBase64() + "\r\n--b--\r\n";
    }
    // The first message of the account's mailbox as its owner opens it in the browser.
    ServiceAnswer firstMessage(const std::string& user, const std::string& mailbox, const std::string& password)
    {
        const QList<ServiceListEntry> listed = entries(folder(user, "Arrived"));
        // With no message listed, an id of 36 zeros is sent so the request still goes out.
        const std::string id = listed.isEmpty() ? std::string(36, '0')
                                                : ServiceRecordContentId(listed[0].object.text).toStdString();
        // Slot 2 names the mailbox folder; the password also goes as HTTP Basic authorization.
        return ask(user, {{1, "ACT UID"}, {2, mailbox}, {11, id}}, nullptr, basic(user, password));
    }
    ServiceAnswer publish(const std::string& user, const std::string& album)
    {
        // Always the public page images/holiday, for the album given.
        return ask(user, {{1, "New Data"}, {6, "TelvPage"}, {7, "images/holiday"}, {8, "PUBLIC"}, {9, album},
                          {10, "PhotoAlbum 3 180 180"}, {11, "WPageUID"}, {12, album}});
    }
    ServiceAnswer folder(const std::string& user, const std::string& name)
    {
        // Slot 5 MailSMTP lists the mail folder named in slot 6.
        return ask(user, {{1, "FETCH LIST OF OBJECTS"}, {4, "HTML"}, {5, "MailSMTP"}, {6, name}});
    }
    static std::string basic(const std::string& user, const std::string& password)
    {
        const std::string plain = user + ":" + password;
        // sodium_base64_encoded_len counts the closing NUL, which the resize drops after encoding.
        std::string encoded(sodium_base64_encoded_len(plain.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        encoded.resize(encoded.size() - 1);
        return "Basic " + encoded;
    }
};

TEST_F(MailboxServiceTest, FoldersByTheirFixedNames)
{
    // Two new messages and one read message in the account's own mailbox, and one in its .Sent
    // folder.
    deliver(QString(), QStringLiteral("new/1.a.host"), message("one"));
    deliver(QString(), QStringLiteral("new/2.b.host"), message("two"));
    deliver(QString(), QStringLiteral("cur/3.c.host:2,S"), message("three"));
    deliver(QStringLiteral("/.Sent"), QStringLiteral("cur/4.d.host:2,S"), message("sent"));
    struct Case {
        std::string name;
        int entries; // -1: refused
    };
    // Arrived holds all three of the mailbox's new and cur messages, and Sent Items holds the
    // .Sent one; the other fixed names list nothing, and any other name, a translated one or a
    // path included, gets 404.
    const Case cases[] = {
        {"Arrived", 3}, {"Sent Items", 1}, {"Inbox", 0}, {"Spam", 0}, {"Deleted", 0},
        {"Itens Enviados", -1}, {"none", -1}, {"../bob", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceAnswer answer = folder("Ann Lee", c.name);
        if (c.entries < 0) {
            EXPECT_EQ(answer.status, 404);
            continue;
        }
        EXPECT_EQ(entries(answer).size(), c.entries);
    }
    const QList<ServiceListEntry> arrived = entries(folder("Ann Lee", "Arrived"));
    ASSERT_EQ(arrived.size(), 3);
    // The entry text shows the sender's address.
    EXPECT_TRUE(arrived[0].text.contains(QStringLiteral("phone@example.org")));
    // The second account's Arrived is its own, and empty.
    EXPECT_TRUE(entries(folder("Bob", "Arrived")).isEmpty());
}

TEST_F(MailboxServiceTest, AMessageShowsToItsOwnerOnly)
{
    deliver(QString(), QStringLiteral("new/1.a.host"), message("Holiday <pictures>"));
    const std::string id = ServiceRecordContentId(entries(folder("Ann Lee", "Arrived")).value(0).object.text).toStdString();
    ASSERT_EQ(id.size(), 36u);
    // The slot credentials are always the first account's; only the mailbox in slot 2 and the
    // authorization value change, and the statuses follow the latter.
    const auto view = [&](const std::string& user, const std::string& authorization) {
        return ask("Ann Lee", {{1, "ACT UID"}, {2, user}, {11, id}}, nullptr, authorization);
    };
    struct Case {
        const char* name;
        std::string user;
        std::string authorization;
        int status;
    };
    const Case cases[] = {
        {"owner", "ann_lee", basic("Ann Lee", "ann-pw"), 200},
        {"no password", "ann_lee", "", 401},
        {"wrong password", "ann_lee", basic("Ann Lee", "bob-pw"), 401},
        {"another account's password", "ann_lee", basic("Bob", "bob-pw"), 401},
        {"not base64", "ann_lee", "Basic %%%", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view(c.user, c.authorization).status, c.status);
    }
    const std::string page = view("ann_lee", basic("Ann Lee", "ann-pw")).body;
    // The subject and the body text are escaped; the attached JPEG shows inline as a data URI.
    EXPECT_NE(page.find("Holiday &lt;pictures&gt;"), std::string::npos);
    EXPECT_NE(page.find("Look &lt;here&gt;"), std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/jpeg;base64,"), std::string::npos);
}

const std::string Jose = "Jos\xC3\xA9 Silva";

TEST_F(MailboxServiceTest, AMailboxBelongsToItsAccountFromTheStart)
{
    // The accented account, with the password ann-pw so that ask() signs in for it.
    ASSERT_EQ(m_accountStore->create({Jose, hashPassword("ann-pw"), ""}), CreateOutcome::Created);
    // Its mail waits in the folded folder, jose_silva.
    deliver(QString(), QStringLiteral("new/1.a.host"), message("for Jose"), QStringLiteral("jose_silva"));
    // "Jose Silva" would fold to the same mailbox and home page: no such account is made.
    EXPECT_EQ(m_accountStore->create({"Jose Silva", hashPassword("ann-pw"), ""}), CreateOutcome::Taken);
    // Asked with the unaccented name in lower case, the name check says it is taken.
    EXPECT_NE(ask("", {{1, "Exists Telvaris"}, {5, "jose silva"}}).body.find("already taken."), std::string::npos);
    EXPECT_NE(ask("", {{1, "Create user"}, {2, "Jose Silva"}, {3, "ann-pw"}}).body.find("FAILED"), std::string::npos);
    // The unaccented name has no account, so it lists nothing and cannot open the folder's mail.
    EXPECT_EQ(entries(folder("Jose Silva", "Arrived")).size(), 0);
    EXPECT_EQ(firstMessage("Jose Silva", "jose_silva", "ann-pw").status, 401);

    // The accented account reads the mail and publishes an album, and the page is found under the
    // folded name.
    EXPECT_EQ(entries(folder(Jose, "Arrived")).size(), 1);
    EXPECT_EQ(firstMessage(Jose, "jose_silva", "ann-pw").status, 200);
    EXPECT_EQ(publish(Jose, album(Jose, "Holiday")).status, 200);
    EXPECT_TRUE(m_albums->webPage("jose_silva", "images/holiday", "/"));
}

// Accounts made before names were folded may share a folder: which one it belongs to cannot
// be told, so neither gets it until the administrator binds it.
TEST_F(MailboxServiceTest, AFolderSharedByEarlierAccountsIsHeldUntilBound)
{
    // An accounts file in the earlier schema, which has no column binding a folder to an account.
    const std::string earlier = path("earlier-accounts.sqlite");
    {
        Result<SqliteDatabase> old = SqliteDatabase::open(QString::fromStdString(earlier), SqliteDatabase::Access::ReadWriteCreate);
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->execute(QStringLiteral(
                "CREATE TABLE accounts(key TEXT PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL,"
                " email TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
                "CREATE TABLE resets(digest TEXT PRIMARY KEY, key TEXT NOT NULL, expires INTEGER NOT NULL);")));
        Result<SqliteStatement> insert = old->prepare(QStringLiteral("INSERT INTO accounts(key, name, hash) VALUES (?1, ?2, ?3)"));
        ASSERT_TRUE(insert);
        // Three accounts: two whose names fold to jose_silva, and one alone with its folder.
        for (const std::string& name : {Jose, std::string("Jose Silva"), std::string("Ann Lee")}) {
            insert->bindText(1, QString::fromStdString(accountKey(name)));
            insert->bindText(2, QString::fromStdString(name));
            insert->bindText(3, QString::fromStdString(hashPassword("ann-pw")));
            ASSERT_TRUE(insert->execute());
        }
    }
    deliver(QString(), QStringLiteral("new/1.a.host"), message("for Jose"), QStringLiteral("jose_silva"));
    deliver(QString(), QStringLiteral("new/2.b.host"), message("for Ann"));
    std::string error;
    // The earlier file is reopened and the services are rebuilt over it.
    m_accountStore = AccountStore::open(earlier, &error);
    ASSERT_TRUE(m_accountStore) << error;
    startServices();

    const std::vector<FolderCollision> collisions = m_accountStore->collisions();
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(collisions[0].folder, "jose_silva");
    // Both names are listed, in the order they were inserted.
    EXPECT_EQ(collisions[0].names, (std::vector<std::string>{Jose, "Jose Silva"}));
    EXPECT_EQ(collisions[0].bound, "");
    // An account alone with its folder keeps it.
    EXPECT_EQ(entries(folder("Ann Lee", "Arrived")).size(), 1);
    EXPECT_EQ(firstMessage("Ann Lee", "ann_lee", "ann-pw").status, 200);
    for (const std::string& user : {Jose, std::string("Jose Silva")}) {
        SCOPED_TRACE(user);
        // While the folder is unbound, each of the two gets 409 for it, cannot open its mail and
        // cannot publish.
        EXPECT_EQ(folder(user, "Arrived").status, 409);
        EXPECT_EQ(firstMessage(user, "jose_silva", "ann-pw").status, 401);
        EXPECT_EQ(publish(user, album(user, "Holiday")).status, 409);
    }
    EXPECT_FALSE(m_albums->webPage("jose_silva", "images/holiday", "/"));

    // Binding to a name with no account fails.
    EXPECT_FALSE(m_accountStore->bindFolder("Nobody Here"));
    ASSERT_TRUE(m_accountStore->bindFolder(Jose));
    startServices(); // a password is remembered a while, with the folder it opened
    EXPECT_EQ(m_accountStore->collisions().at(0).bound, Jose);
    // Only the bound account reads the folder; the other stays refused.
    EXPECT_EQ(entries(folder(Jose, "Arrived")).size(), 1);
    EXPECT_EQ(folder("Jose Silva", "Arrived").status, 409);
    EXPECT_EQ(firstMessage("Jose Silva", "jose_silva", "ann-pw").status, 401);
}

} // namespace
} // namespace telvaris::service
