// The service albums and mailboxes end to end: telvaris-cli and the client classes against a
// real telvaris-service over TLS on loopback, the album page in headless Chromium.

#include "Catalogue.h"
#include "CliRunner.h"
#include "HeadlessBrowser.h"
#include "Importer.h"
#include "ServiceAlbums.h"
#include "ServiceClient.h"
#include "ServicePeers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telvaris {
namespace {

using testing::Outcome;
using testing::ServiceProcess;
using testing::TestCertificates;

// The expected counts below follow from it: 30 exported, 29 thumbnails after one removal.
constexpr int PhotoCount = 30;

class ServiceAlbumEndToEndTest : public ::testing::Test {
protected:
    // Runs once for the suite, starting the service, adding two accounts, writing 30 photos and
    // importing them into home 1. Failures are stored in s_setupError rather than asserted, and
    // SetUp fails every test with that message.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        // The service's data lives in the "service" subfolder, where the mailbox test writes
        // maildirs.
        s_service = new ServiceProcess(dataFolder());
        s_setupError = s_service->startWithTestCertificates();
        if (!s_setupError.isEmpty())
            return;
        for (const char* user : {"Ann Lee", "Bob Stone"}) {
            const Outcome added = s_service->addUser(QString::fromLatin1(user), passwordFile(QString::fromLatin1(user)));
            if (added.exitCode != 0)
                s_setupError = QStringLiteral("adduser failed: ") + added.err;
        }
        // Thirty photos of distinct colours, larger than the reduced copies.
        const QDir photos(s_folder->filePath(QStringLiteral("photos")));
        photos.mkpath(QStringLiteral("."));
        for (int i = 0; i < PhotoCount; ++i) {
            QImage picture(800, 600, QImage::Format_RGB32);
            // Hues step by 12, from 0 to 348, so all 30 pictures differ; the 4:3 size is what the
            // 180 by 135 thumbnails checked later keep.
            picture.fill(QColor::fromHsv(i * 12, 200, 220));
            // Two-digit names, photo01 to photo30, which the remove step ("photo07.jpg") and the
            // browser wait ("photo01") rely on.
            picture.save(photos.filePath(QStringLiteral("photo%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'))), "JPG", 90);
        }
        const Outcome imported = testing::cli({QStringLiteral("--home"), home(1), QStringLiteral("import"), photos.path()});
        if (imported.exitCode != 0)
            s_setupError = QStringLiteral("import failed: ") + imported.err;
    }
    // The service is deleted before the folder that holds its data.
    static void TearDownTestSuite()
    {
        delete s_service;
        delete s_folder;
    }
    void SetUp() override { ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString(); }

    static QString dataFolder() { return s_folder->filePath(QStringLiteral("service")); }
    // A home folder whose extra settings name the service, its CA and its web address.
    static QString home(int number)
    {
        const QString path = s_folder->filePath(QStringLiteral("home%1").arg(number));
        if (!QDir(path).exists()) {
            QDir().mkpath(path);
            QFile extra(QDir(path).filePath(QStringLiteral("TelvarisExtra.ini")));
            if (extra.open(QIODevice::WriteOnly))
                extra.write(QStringLiteral("service.base=%1\nservice.web=%1\nservice.domain=club.test\nservice.caFile=%2\n")
                                    .arg(s_service->baseAddress(), TestCertificates::shared().caFile)
                                    .toUtf8());
        }
        return path;
    }
    // Rewritten on every call with the line "<user> secret"; the raw requests use "<user> secret"
    // as the password to match.
    static QString passwordFile(const QString& user)
    {
        const QString path = s_folder->filePath(QStringLiteral("password-") + user);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(user.toUtf8() + " secret\n");
        return path;
    }
    // Runs telvaris-cli with the given home, the "service" command, the arguments, then the user
    // and password-file options.
    static Outcome service(int homeNumber, const QString& user, const QStringList& arguments)
    {
        return testing::cli(QStringList{QStringLiteral("--home"), home(homeNumber), QStringLiteral("service")} + arguments
                            + QStringList{QStringLiteral("--user"), user, QStringLiteral("--password-file"), passwordFile(user)});
    }
    static QString pictureStore(int homeNumber)
    {
        return QDir(home(homeNumber)).filePath(QStringLiteral("PhotosTelvarisDatabase/images"));
    }
    // Every picture of the store by its file name (the photo's UID).
    static QMap<QString, QByteArray> storedPictures(int homeNumber)
    {
        QMap<QString, QByteArray> pictures;
        const QDir store(pictureStore(homeNumber));
        for (const QString& name : store.entryList(QDir::Files)) {
            QFile file(store.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                pictures.insert(name, file.readAll());
        }
        return pictures;
    }
    // The lines "album<TAB>count" of `telvaris-cli albums`, backslashes written twice.
    static QStringList albumRows(int homeNumber)
    {
        return testing::cli({QStringLiteral("--home"), home(homeNumber), QStringLiteral("albums")})
                .out.split(u'\n', Qt::SkipEmptyParts);
    }
    // A client for the service's request endpoint that trusts only the test CA, with the temporary
    // folder as its third argument.
    static std::unique_ptr<ServiceClient> client()
    {
        return std::make_unique<ServiceClient>(QUrl(s_service->baseAddress() + QStringLiteral("/dllFunctionAsp.html")),
                                               TestCertificates::shared().caFile, s_folder->path());
    }

    // Shared by all tests of the suite, so state such as the exported album carries from one test
    // to the next.
    static inline QTemporaryDir* s_folder = nullptr;
    static inline ServiceProcess* s_service = nullptr;
    static inline QString s_setupError;
};

// Chromium trusts exactly the test server's key and nothing else it would not trust anyway.
QString serverKeyPin()
{
    // The SHA-256 of the server certificate's DER public key in base64, the form Chromium's SPKI
    // list takes; the shell receives the certificate path as $0.
    QProcess openssl;
    openssl.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("openssl x509 -in \"$0\" -pubkey -noout | openssl pkey -pubin -outform der"),
                   TestCertificates::shared().serverCert});
    // Waits at most ten seconds; if openssl produces nothing, the hash of empty output is
    // returned.
    openssl.waitForFinished(10000);
    return QString::fromLatin1(QCryptographicHash::hash(openssl.readAllStandardOutput(), QCryptographicHash::Sha256).toBase64());
}

TEST_F(ServiceAlbumEndToEndTest, ExportListImportRemoveAndPublish)
{
    const QString ann = QStringLiteral("Ann Lee");
    const Outcome exported = service(1, ann, {QStringLiteral("export"), QStringLiteral("Trip")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QStringLiteral("Checked 30, Exported 30, Errors 0, Repeated 0"))) << exported.out.toStdString();

    const Outcome listed = service(1, ann, {QStringLiteral("albums")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList rows = listed.out.split(u'\n', Qt::SkipEmptyParts);
    // A header line and the one album; the album's identifier is everything after the first tab.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("Trip\t")));
    const QString albumId = rows[1].section(u'\t', 1);

    // A second home gets the same photos: the same UIDs, the reduced copies byte for byte.
    const Outcome imported = service(2, ann, {QStringLiteral("import"), QStringLiteral("Trip")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Photos in the album: 30")));
    const QMap<QString, QByteArray> original = storedPictures(1);
    ASSERT_EQ(original.size(), PhotoCount);
    EXPECT_EQ(storedPictures(2), original);
    // The CLI doubles backslashes, so this group is stored as TELVARIS:\ann_lee\Images\Trip, as
    // the last test checks.
    EXPECT_TRUE(albumRows(2).contains(QStringLiteral("TELVARIS:\\\\ann_lee\\\\Images\\\\Trip\t30"))) << albumRows(2).join(u'|').toStdString();
    // Importing again finds everything local and placed already.
    ASSERT_EQ(service(2, ann, {QStringLiteral("import"), QStringLiteral("Trip")}).exitCode, 0);
    EXPECT_TRUE(albumRows(2).contains(QStringLiteral("TELVARIS:\\\\ann_lee\\\\Images\\\\Trip\t30")));

    // Another account sees none of it and cannot erase it by its identifier.
    const Outcome bobs = service(3, QStringLiteral("Bob Stone"), {QStringLiteral("albums")});
    ASSERT_EQ(bobs.exitCode, 0);
    EXPECT_FALSE(bobs.out.contains(QStringLiteral("Trip")));
    EXPECT_FALSE(service(3, QStringLiteral("Bob Stone"), {QStringLiteral("import"), QStringLiteral("Trip")}).exitCode == 0);
    // A raw request with Bob's credentials naming Ann's album identifier in slot 11; the reply
    // reports one object not erased.
    const std::optional<ServiceReply> erase = client()->request({{1, QStringLiteral("ERASEUID")},
                                                                 {2, QStringLiteral("Bob Stone")},
                                                                 {3, QStringLiteral("Bob Stone secret")},
                                                                 {4, QStringLiteral("HTML")},
                                                                 {11, albumId}});
    ASSERT_TRUE(erase);
    EXPECT_TRUE(erase->text().contains(QStringLiteral("1 object not erased")));

    // Removing a photo moves its placement to the deleted group; the photo stays.
    const Outcome removed = service(2, ann, {QStringLiteral("remove"), QStringLiteral("Trip"), QStringLiteral("photo07.jpg")});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    const QStringList after = albumRows(2);
    EXPECT_TRUE(after.contains(QStringLiteral("TELVARIS:\\\\ann_lee\\\\Images\\\\Trip\t29"))) << after.join(u'|').toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("TELVARIS:\\\\Deleted\\\\ann_lee\\\\Images\\\\Trip\t1"))) << after.join(u'|').toStdString();
    EXPECT_EQ(storedPictures(2).size(), PhotoCount);

    // The web page, as a visitor's browser shows it: every thumbnail loads.
    const Outcome page = service(2, ann, {QStringLiteral("page"), QStringLiteral("Trip")});
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    // The first output line is the page address; its path lower-cases the account and album names.
    const QString address = page.out.section(u'\n', 0, 0);
    EXPECT_EQ(address.toStdString(), (s_service->baseAddress() + QStringLiteral("/pages/ann_lee/images/trip")).toStdString());
    QString chromium, driver;
    // Skips only after every CLI check above has run.
    if (!testing::findBrowser(chromium, driver))
        GTEST_SKIP() << testing::NoBrowser;
    testing::Browser browser;
    ASSERT_TRUE(browser.open(chromium, driver, {QStringLiteral("--ignore-certificate-errors-spki-list=") + serverKeyPin()}));
    browser.go(address);
    ASSERT_TRUE(browser.waitForText(QStringLiteral("photo01")));
    const QJsonArray images =
            browser.script(QStringLiteral("return Array.from(document.images).map(i => [i.complete, i.naturalWidth, i.naturalHeight]);"))
                    .toArray();
    // The removed photo is not on the page; each of the 29 images must have loaded at 180 by 135.
    ASSERT_EQ(images.size(), PhotoCount - 1);
    for (const QJsonValue& image : images) {
        const QJsonArray values = image.toArray();
        EXPECT_TRUE(values[0].toBool());
        EXPECT_EQ(values[1].toInt(), 180);
        EXPECT_EQ(values[2].toInt(), 135);
    }
}

TEST_F(ServiceAlbumEndToEndTest, AMailboxListsWhatWasDeliveredToIt)
{
    // A maildir for the account's folder name, filled directly under "new".
    const QDir mailbox(dataFolder() + QStringLiteral("/maildirs/ann_lee"));
    for (const char* sub : {"new", "cur", "tmp"})
        mailbox.mkpath(QString::fromLatin1(sub));
    for (int i = 1; i <= 3; ++i) {
        QFile message(mailbox.filePath(QStringLiteral("new/%1.test.host").arg(i)));
        ASSERT_TRUE(message.open(QIODevice::WriteOnly));
        message.write("From: phone@example.org\r\nSubject: Photo " + QByteArray::number(i) + "\r\n\r\nHello\r\n");
        // A minute apart, so that the newest-first order does not hang on the clock's grain.
        ASSERT_TRUE(message.setFileTime(QDateTime::currentDateTime().addSecs(60 * (i - 3)), QFileDevice::FileModificationTime));
    }
    const Outcome arrived = service(1, QStringLiteral("Ann Lee"), {QStringLiteral("mail"), QStringLiteral("Arrived")});
    ASSERT_EQ(arrived.exitCode, 0) << arrived.err.toStdString();
    const QStringList lines = arrived.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5); // header, three messages, count
    for (int i = 1; i <= 3; ++i) // newest first
        EXPECT_TRUE(lines[i].contains(QStringLiteral("Photo %1").arg(4 - i))) << lines[i].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("E-mails 3"));
    // The other account's mailbox is its own.
    const Outcome bobs = service(1, QStringLiteral("Bob Stone"), {QStringLiteral("mail"), QStringLiteral("Arrived")});
    // Bob has no maildir, and his listing ends with a count of zero.
    EXPECT_TRUE(bobs.out.endsWith(QStringLiteral("E-mails 0\n")));
}

TEST_F(ServiceAlbumEndToEndTest, StopMidwayLeavesEveryImportedPhotoWithItsPlacement)
{
    // The album of the first test, or made here when this one runs alone.
    if (!service(4, QStringLiteral("Ann Lee"), {QStringLiteral("albums")}).out.contains(QStringLiteral("Trip\t")))
        ASSERT_EQ(service(1, QStringLiteral("Ann Lee"), {QStringLiteral("export"), QStringLiteral("Trip")}).exitCode, 0);
    // Home 5 gets a fresh catalogue, driven in-process through the client classes instead of the
    // CLI.
    const QString data = QDir(home(5)).filePath(QStringLiteral("PhotosTelvarisDatabase"));
    QDir().mkpath(data + QStringLiteral("/images"));
    Catalogue catalogue(data);
    ASSERT_TRUE(catalogue.OpenMainTables());
    catalogue.RefreshSearchData();
    Importer importer(catalogue, QDir(home(5)).filePath(QStringLiteral("EMAILATTACHMENTS")));
    std::unique_ptr<ServiceClient> connection = client();
    ServiceAlbums* running = nullptr;
    int listed = 0;
    ServiceAlbums::Feedback feedback;
    // STOP is pressed while the tenth photo is listed.
    feedback.processEvents = [&] {
        if (++listed == 10)
            running->stopImport();
    };
    ServiceAlbums albums(catalogue, importer, ServiceExchange::through(*connection), feedback);
    // Set before any call that can invoke the feedback.
    running = &albums;
    albums.setAccount(QStringLiteral("Ann Lee"), QStringLiteral("Ann Lee secret"));
    ASSERT_TRUE(albums.refreshLists());
    ASSERT_TRUE(albums.selectAlbumNamed(QStringLiteral("Trip")));
    // The listing reports done even though it was stopped.
    ASSERT_TRUE(albums.listAndImportAlbum().done);
    const qsizetype inAlbum = albums.photos().size();
    // 30 when this test runs alone, 29 after the first test's removal, so both are accepted.
    EXPECT_GE(inAlbum, PhotoCount - 1);
    // Ten imported while listing; after STOP the first photo of the list is imported or shown.
    EXPECT_EQ(catalogue.photos().count(), 10);
    EXPECT_EQ(catalogue.placements().count(), 10);
    // Each placement must resolve to a photo whose picture file, named by its UID, is in the
    // store, and must sit in the album's group with single backslashes.
    for (const auto [key, placement] : catalogue.placements().rows()) {
        const PhotoRow* photo = catalogue.photoOf(placement);
        ASSERT_TRUE(photo);
        EXPECT_TRUE(QFile::exists(data + QStringLiteral("/images/") + photo->UID));
        EXPECT_EQ(placement.Group, QStringLiteral("TELVARIS:\\ann_lee\\Images\\Trip"));
    }
    // Closing the tables must succeed as well.
    ASSERT_TRUE(catalogue.CloseTables());
}

} // namespace
} // namespace telvaris
