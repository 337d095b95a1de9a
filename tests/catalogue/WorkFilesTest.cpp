// The reduced copy handed to the mail composer when the picture store has lost it.

#include "PictureStore.h"
#include "PresentationPictures.h"
#include "WorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Joins the fixtures folder and the file name with a slash.
QString fixture(const char* name)
{
    return QStringLiteral(TELVARIS_FIXTURES "/") + QLatin1String(name);
}

// The second picture of the small presentation, as the import records it.
EmbeddedPicture secondPictureOf(const QString& document)
{
    QFile file(document);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EmbeddedPicture second;
    // The callback returns an engaged optional for every picture, so numbers rise one per picture
    // and number 2 is the second; with fewer than two pictures a default EmbeddedPicture comes
    // back, which the length check in the test catches.
    ExtractEmbeddedPictures(*ReadPicturesStreamFromBytes(file.readAll()),
                            [&](const EmbeddedPicture& picture, int number) -> std::optional<QImage> {
                                if (number == 2)
                                    second = picture;
                                return QImage();
                            });
    return second;
}

TEST(WorkFiles, AReducedCopyTheStoreLostIsMadeAgainFromTheSource)
{
    // The store folder starts empty, so each row must be rebuilt from its source rather than
    // copied out of the store.
    QTemporaryDir temp;
    const QString photos = temp.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("images"))));
    PictureStore store(temp.filePath(QStringLiteral("images")));
    WorkFiles work(temp.filePath(QStringLiteral("EMAILATTACHMENTS")), store);

    // This 1600 by 1200 photo is expected back as 640 by 480.
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    ASSERT_TRUE(large.save(photos + QStringLiteral("/beach.jpg"), "JPG"));
    QFile broken(photos + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("not a picture") > 0);
    broken.close();
    const QString document = photos + QStringLiteral("/talk.ppt");
    ASSERT_TRUE(QFile::copy(fixture("pictures-small.ppt"), document));
    const EmbeddedPicture embedded = secondPictureOf(document);
    ASSERT_GT(embedded.length, 0);
    // The embedded picture is expected at its own decoded size, not enlarged.
    const QSize embeddedSize = QImage::fromData(embedded.bytes).size();

    struct Case {
        const char* what;
        QString nameOrig;
        QString extension;
        qint32 extraInt1 = 0;
        qint32 extraInt2 = 0;
        QSize reduced; // empty: nothing can be delivered
    } cases[] = {
        {"a source still on disk", photos + QStringLiteral("/beach.jpg"), QStringLiteral(".jpg"), 0, 0, {640, 480}},
        {"a picture cut from its document", document + QStringLiteral("/s2"), embedded.extension,
         qint32(embedded.position), qint32(embedded.length), embeddedSize},
        {"a source that is gone", photos + QStringLiteral("/gone.jpg"), QStringLiteral(".jpg"), 0, 0, {}},
        {"a source that no longer decodes is no picture to send", photos + QStringLiteral("/broken.jpg"),
         QStringLiteral(".jpg"), 0, 0, {}},
        {"an e-mail's picture is not read from disk", QStringLiteral("EMAIL:%1").arg(photos + QStringLiteral("/beach.jpg")),
         QStringLiteral(".jpg"), 0, 0, {}},
    };
    qint32 order = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkRow row;
        row.Order = ++order;
        row.Name = QStringLiteral("photo");
        row.OrderPhotos = order;
        row.extension = c.extension;
        row.nameOrig = c.nameOrig;
        row.extraInt1 = c.extraInt1;
        row.extraInt2 = c.extraInt2;
        // Each row gets its own UID from its order, so a copy stored by one case cannot serve
        // another.
        row.UID = QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(order);

        // An empty path means nothing could be delivered; on success the path is the row's work
        // file name and the store holds the picture again.
        const QString path = work.ObtainPictureFile(row, true);
        if (c.reduced.isEmpty()) {
            EXPECT_EQ(path, QString());
            EXPECT_FALSE(QFileInfo::exists(store.filePath(row.UID))) << "no placeholder takes the photo's place";
            continue;
        }
        EXPECT_EQ(path, work.WorkFileName(row, true));
        EXPECT_EQ(QImage(path).size(), c.reduced);
        // Stored again under the photo's UID, so the catalogue shows it too.
        EXPECT_EQ(QImage::fromData(store.read(row.UID)).size(), c.reduced);
    }
}

TEST(WorkFiles, ACopyReplacesTheLastOneAndLeavesNothingBeside)
{
    QTemporaryDir temp;
    const PictureStore store(temp.filePath(QStringLiteral("images")));
    ASSERT_TRUE(QDir().mkpath(store.folder()));
    const WorkFiles work(temp.filePath(QStringLiteral("work")), store);
    WorkRow row;
    row.Order = 7;
    row.Name = QStringLiteral("beach");
    row.UID = QStringLiteral("00000000-0000-0000-0000-000000000007");
    // Saves straight into the store's file for the row's UID, replacing what was there.
    const auto storeAs = [&](QColor colour) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(store.filePath(row.UID), "JPG"));
    };

    storeAs(Qt::red);
    const QString first = work.ObtainPictureFile(row, true);
    storeAs(Qt::blue);
    const QString second = work.ObtainPictureFile(row, true);
    ASSERT_FALSE(second.isEmpty());
    // Asking again after the store changed gives the same path with the new picture, and the work
    // folder then holds that single file; JPEG loss is why the colour is checked by thresholds.
    EXPECT_EQ(first, second);
    const QColor shown = QImage(second).pixelColor(32, 24);
    EXPECT_TRUE(shown.blue() > 200 && shown.red() < 50) << "the copy shows the store's picture of now";
    EXPECT_EQ(QDir(QFileInfo(second).path()).entryList(QDir::Files), QStringList{QFileInfo(second).fileName()});
}

} // namespace
