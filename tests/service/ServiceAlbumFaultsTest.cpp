// The service albums against a service that drops the connection in the middle of a reply
// or lists UIDs that are paths, the export's counters when one photo is on the right twice,
// and photo names that hold the separators of a source name. The service is a small stand-in
// over TLS on loopback, since only a stand-in misbehaves on purpose.

#include "Catalogue.h"
#include "Importer.h"
#include "PictureStore.h"
#include "ServiceAlbums.h"
#include "ServiceClient.h"
#include "StandInService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace telvaris {
namespace {

using testing::requestParameter;
using testing::serviceListReply;
using testing::TestCertificates;
using testing::TlsTestServer;

const std::string AlbumId = "11111111-2222-3333-4444-555555555555";

std::string uidOf(int number)
{
    return "aaaaaaaa-0000-0000-0000-00000000000" + std::to_string(number % 10);
}

std::string record(const std::string& uid)
{
    return "IMG     " + std::string("bbbbbbbb-0000-0000-0000-") + uid.substr(24) + uid;
}

QByteArray smallJpeg(int number)
{
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(number * 40, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

// A reply that promises 1000 bytes and ends the connection after a few.
void dropMidway(httplib::Response& response)
{
    response.set_content_provider(1000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0)
            return false;
        sink.write("<HTML>\r\n\"", 9);
        return true;
    });
}

class ServiceAlbumFaultsTest : public testing::StandInServiceTest {
protected:
    void SetUp() override
    {
        StandInServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two levels down, so that a listed "../../../x" aims inside the test's own folder.
        const QString data = m_home.filePath(QStringLiteral("home/PhotosTelvarisDatabase"));
        QDir().mkpath(data + QStringLiteral("/images"));
        m_catalogue = std::make_unique<Catalogue>(data);
        ASSERT_TRUE(m_catalogue->OpenMainTables());
        m_catalogue->RefreshSearchData();
        m_importer = std::make_unique<Importer>(*m_catalogue, m_home.filePath(QStringLiteral("EMAILATTACHMENTS")));
        ServiceClient::Feedback feedback;
        feedback.showFailure = [this](const QString& message) { m_failures << message; };
        m_client = std::make_unique<ServiceClient>(QUrl(m_server->url()), TestCertificates::shared().caFile, m_home.path(),
                                                   feedback);
        m_client->setTimeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(3000));
        m_albums = std::make_unique<ServiceAlbums>(*m_catalogue, *m_importer, ServiceExchange::through(*m_client));
        m_albums->setAccount(QStringLiteral("Ann Lee"), QStringLiteral("secret"));
        ASSERT_TRUE(m_albums->refreshLists());
        ASSERT_TRUE(m_albums->selectAlbumNamed(QStringLiteral("Trip")));
    }
    void TearDown() override
    {
        m_server->stop();
        ASSERT_TRUE(m_catalogue->CloseTables());
    }

    void answer(const httplib::Request& request, httplib::Response& response) override
    {
        std::lock_guard lock(m_mutex);
        const std::string action = requestParameter(request, "h1");
        if (action == "GET FOLDERS LIST") {
            response.set_content(serviceListReply({{"FOLDER  " + AlbumId + AlbumId, "Trip (images)"}}), "text/html");
        } else if (action == "FETCH LIST OF OBJECTS") {
            if (m_dropList) {
                dropMidway(response);
                return;
            }
            std::vector<std::pair<std::string, std::string>> entries;
            for (const auto& [uid, name] : m_album)
                entries.push_back({record(uid), name});
            entries.insert(entries.end(), m_listedAsIs.begin(), m_listedAsIs.end());
            response.set_content(serviceListReply(entries), "text/html");
        } else if (action == "ReturnUIDasFile") {
            const std::string uid = requestParameter(request, "h5");
            ++m_downloads;
            m_asked.insert(uid);
            if (m_dropDownloads.count(uid) != 0) {
                dropMidway(response);
                return;
            }
            const int number = uid.back() - '0';
            const QByteArray picture = smallJpeg(number);
            response.set_content(picture.toStdString(), "image/jpeg");
        } else if (action.rfind("NEW DATA", 0) == 0 && requestParameter(request, "h6") == "Image") {
            ++m_uploads;
            if (m_uploads == m_dropUpload) {
                dropMidway(response);
                return;
            }
            m_album.push_back({action.substr(8), requestParameter(request, "h7")});
            response.set_content("<HTML><BODY>\r\nok</BODY></HTML>", "text/html");
        } else {
            response.set_content("<HTML><BODY>\r\n</BODY></HTML>", "text/html");
        }
    }

    // Every photo has its placement in the album's group and its picture in the store.
    void expectWholePhotos()
    {
        const PictureStore store(m_catalogue->pictureStore());
        for (const auto [key, photo] : m_catalogue->photos().rows())
            EXPECT_FALSE(store.read(photo.UID).isEmpty()) << photo.UID.toStdString();
        std::set<qint32> placed;
        for (const auto [key, placement] : m_catalogue->placements().rows()) {
            EXPECT_EQ(placement.Group, QStringLiteral("TELVARIS:\\ann_lee\\Images\\Trip"));
            EXPECT_TRUE(m_catalogue->photoOf(placement));
            placed.insert(placement.OrderPhotos);
        }
        EXPECT_EQ(qsizetype(placed.size()), m_catalogue->photos().count());
    }

    QTemporaryDir m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<Importer> m_importer;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<ServiceAlbums> m_albums;
    QStringList m_failures;

    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_album; // UID and name, as uploaded
    std::vector<std::pair<std::string, std::string>> m_listedAsIs; // records and names listed after the album's
    std::set<std::string> m_asked; // the UIDs of the pictures asked for
    bool m_dropList = false;
    std::set<std::string> m_dropDownloads;
    int m_uploads = 0;
    int m_downloads = 0;
    int m_dropUpload = 0; // the upload (1-based) whose reply is cut; 0 for none
};

TEST_F(ServiceAlbumFaultsTest, AnImportCutMidwayLeavesOnlyWholePhotos)
{
    for (int i = 1; i <= 5; ++i)
        m_album.push_back({uidOf(i), "photo" + std::to_string(i) + ".jpg"});

    // The listing itself is cut: nothing is listed, nothing imported.
    m_dropList = true;
    EXPECT_FALSE(m_albums->listAndImportAlbum().done);
    EXPECT_TRUE(m_albums->photos().isEmpty());
    EXPECT_EQ(m_catalogue->photos().count(), 0);
    EXPECT_EQ(m_catalogue->placements().count(), 0);
    EXPECT_EQ(m_failures.size(), 1);

    // The third photo's download is cut: the others come, the third leaves no trace.
    m_dropList = false;
    m_dropDownloads = {uidOf(3)};
    m_failures.clear();
    EXPECT_TRUE(m_albums->listAndImportAlbum().done);
    EXPECT_EQ(m_albums->photos().size(), 5);
    EXPECT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_catalogue->photos().count(), 4);
    for (const auto [key, photo] : m_catalogue->photos().rows())
        EXPECT_NE(photo.UID.toStdString(), uidOf(3));
    expectWholePhotos();

    // Listed again once the service answers, only the missing photo comes and nothing
    // doubles; once all are local, a listing asks for no picture at all.
    for (const int missing : {1, 0}) {
        m_dropDownloads.clear();
        m_downloads = 0;
        EXPECT_TRUE(m_albums->listAndImportAlbum().done);
        EXPECT_EQ(m_downloads, missing);
        EXPECT_EQ(m_catalogue->photos().count(), 5);
        EXPECT_EQ(m_catalogue->placements().count(), 5);
        expectWholePhotos();
    }
}

TEST_F(ServiceAlbumFaultsTest, ExportCountersTellTheTruth)
{
    const QString folder = m_home.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    for (int i = 1; i <= 4; ++i) {
        QFile file(folder + QStringLiteral("/local%1.jpg").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(smallJpeg(i));
    }
    m_importer->ImportFolder(false, folder);
    ASSERT_EQ(m_catalogue->photos().count(), 4);
    QList<qint32> shown;
    for (const auto [key, placement] : m_catalogue->placements().rows())
        shown.append(qint32(key));
    // The first photo is on the right a second time, under an album.
    const PlacementRow first = *m_catalogue->placements().find(shown.first());
    const auto again = m_catalogue->placements().append({0, first.Name, QStringLiteral("ALBUM:\\Best"), first.OrderPhotos});
    ASSERT_TRUE(again);
    shown.insert(1, qint32(*again));

    struct Case {
        const char* name;
        QList<qint32> shown;
        int dropUpload;
        int examined, exported, errors, repeated;
        int uploadsSeen;
    };
    const Case cases[] = {
        // The repeated photo is uploaded once; the cut third upload ends the run.
        {"cut on the third upload", shown, 3, 4, 2, 2, 1, 3},
        // A later run counts from 0 again.
        {"second run", {shown[1], shown[3], shown[4]}, 0, 3, 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m_mutex);
            m_uploads = 0;
            m_dropUpload = c.dropUpload;
        }
        m_failures.clear();
        EXPECT_TRUE(m_albums->ExportToServiceAlbum(false, c.shown, std::nullopt).done);
        const ServiceExportCounters& counters = m_albums->exportCounters();
        EXPECT_EQ(counters.examined, c.examined);
        EXPECT_EQ(counters.exported, c.exported);
        EXPECT_EQ(counters.errors(), c.errors);
        EXPECT_EQ(counters.repeated, c.repeated);
        EXPECT_EQ(counters.pictures, 0);
        EXPECT_EQ(m_uploads, c.uploadsSeen);
        EXPECT_EQ(m_failures.size(), c.dropUpload ? 1 : 0);
    }
    // What went up is what the album lists.
    EXPECT_EQ(m_albums->photos().size(), qsizetype(m_album.size()));
}

TEST_F(ServiceAlbumFaultsTest, ListedUidsAreNamesNeverPaths)
{
    // A file outside the picture store that the listing aims at.
    const QString victim = m_home.filePath(QStringLiteral("x"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    std::string sameLength = "../../../x";
    sameLength.resize(36, 'y');
    const std::string hostile[] = {"../../../x", "..", "a/b", std::string("x\0y", 3), sameLength};
    for (int i = 1; i <= 3; ++i)
        m_album.push_back({uidOf(i), "photo" + std::to_string(i) + ".jpg"});
    int number = 0;
    for (const std::string& uid : hostile)
        m_listedAsIs.push_back({"IMG     cccccccc-0000-0000-0000-00000000000" + std::to_string(number++) + uid,
                                "bad" + std::to_string(number) + ".jpg"});
    // A bad one first: the album's own photos come after it.
    std::rotate(m_listedAsIs.begin(), m_listedAsIs.begin() + 1, m_listedAsIs.end());

    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        m_failures.clear();
        EXPECT_TRUE(m_albums->listAndImportAlbum().done);
        EXPECT_EQ(m_albums->photos().size(), 8);
        EXPECT_EQ(m_albums->passedBy(), 5);
        EXPECT_EQ(m_catalogue->photos().count(), 3);
        expectWholePhotos();
        // One message for the listing, with the count.
        EXPECT_EQ(m_failures.size(), 1);
        EXPECT_TRUE(m_failures.join(u'\n').contains(QStringLiteral("Photos passed by because the service named them wrongly: 5")))
                << m_failures.join(u'\n').toStdString();
    }
    EXPECT_EQ(m_asked, (std::set<std::string>{uidOf(1), uidOf(2), uidOf(3)}));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(m_home.filePath(QString::fromStdString(sameLength.substr(9)))));
    EXPECT_EQ(QDir(m_catalogue->pictureStore()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 3);
}

TEST_F(ServiceAlbumFaultsTest, APhotoNameWithAColonOrBackslashIsPlacedOnceInItsAlbum)
{
    m_album = {{uidOf(1), "12:30 lunch.jpg"}, {uidOf(2), "a\\b.jpg"}, {uidOf(3), "c:\\d:e.jpg"}, {uidOf(4), "plain.jpg"}};
    for (const int run : {1, 2, 3}) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(m_albums->listAndImportAlbum().done);
        EXPECT_EQ(m_catalogue->photos().count(), 4);
        EXPECT_EQ(m_catalogue->placements().count(), 4);
        expectWholePhotos();
    }
    EXPECT_TRUE(m_failures.isEmpty());
}

} // namespace
} // namespace telvaris
