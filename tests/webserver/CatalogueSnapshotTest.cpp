// The snapshot made from a real catalogue: its folders, placements and thumbnails, saved or not.

#include "AnswerServerRequest.h"
#include "Catalogue.h"
#include "CatalogueLayouts.h"
#include "CatalogueSnapshot.h"
#include "Translator.h"
#include "codecs/Thumbnail.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Adds one photo and its placement: the photo row takes a BMP thumbnail made from a solid 30 by 60
// image of the given colour, the placement puts the name in the folder, and the photo's number is
// returned.
qint32 addPhoto(Catalogue& catalogue, const QString& folder, const QString& name, Qt::GlobalColor colour)
{
    PhotoRow row;
    row.NameOriginal = folder + u'/' + name;
    row.Extension = QStringLiteral(".jpg");
    // The UID carries the number the row is expected to get, the last one plus one, so photo 2 has
    // "UID-2".
    row.UID = QStringLiteral("UID-%1").arg(catalogue.photos().lastNumber() + 1);
    QImage image(30, 60, QImage::Format_RGB32);
    image.fill(colour);
    const qint32 number = qint32(*catalogue.photos().append(row, {{photoThumbnailColumn, makeThumbnailBmp(image)}}));
    EXPECT_TRUE(catalogue.placements().append({0, name, folder, number}));
    return number;
}

TEST(CatalogueSnapshot, ServesSavedAndUnsavedPhotos)
{
    QTemporaryDir temp;
    // The catalogue's data folder needs an images sub-folder before the catalogue is opened.
    const QString data = temp.filePath(QStringLiteral("PhotosTelvarisDatabase"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
    Catalogue catalogue(data);
    ASSERT_TRUE(catalogue.OpenMainTables());
    addPhoto(catalogue, QStringLiteral("/home/ana/Photos"), QStringLiteral("saved.jpg"), Qt::red);
    // Only the first photo is saved; the second stays in memory unsaved, and both must be served.
    ASSERT_TRUE(catalogue.photos().save());
    addPhoto(catalogue, QStringLiteral("/home/ana/Photos"), QStringLiteral("new.jpg"), Qt::blue);
    catalogue.RefreshSearchData();

    // Every folder path is reached from the single top entry "/".
    const auto snapshot = makeServerSnapshot(catalogue);
    ASSERT_EQ(snapshot->folders().size(), 1u);
    EXPECT_EQ(snapshot->folders()[0].path, "/");
    ASSERT_EQ(snapshot->placementsIn("/home/ana/Photos").size(), 2u);
    EXPECT_EQ(snapshot->uidOf(2), "UID-2");
    // Both thumbnails, from the saved and from the unsaved photo, become 50 by 50 JPEGs whose
    // centre keeps the source colour: strongly red for photo 1, strongly blue for photo 2.
    for (qint32 photo : {1, 2}) {
        SCOPED_TRACE(photo);
        const QImage thumbnail = QImage::fromData(snapshot->thumbnailJpeg(photo), "JPEG");
        ASSERT_EQ(thumbnail.size(), QSize(50, 50));
        const QColor centre = thumbnail.pixelColor(25, 25);
        EXPECT_GT(photo == 1 ? centre.red() : centre.blue(), 200);
    }
    // No photo 3 exists yet, so there is no thumbnail for it.
    EXPECT_TRUE(snapshot->thumbnailJpeg(3).isEmpty());

    // Later changes do not reach a snapshot already made.
    addPhoto(catalogue, QStringLiteral("/home/ana/Photos"), QStringLiteral("later.jpg"), Qt::green);
    EXPECT_EQ(snapshot->placementsIn("/home/ana/Photos").size(), 2u);
    EXPECT_EQ(snapshot->placement(3), nullptr);
    // The snapshot still serves a thumbnail after the catalogue's tables are closed.
    ASSERT_TRUE(catalogue.CloseTables());
    EXPECT_FALSE(QImage::fromData(snapshot->thumbnailJpeg(1), "JPEG").isNull());
}

TEST(CatalogueSnapshot, ServerTextsInPortuguese)
{
    Translator& translator = appTranslator();
    // The dictionary file is loaded from the build's binary folder.
    ASSERT_TRUE(translator.dictionary().load(QStringLiteral(TELVARIS_BIN "/inglPort.tra")));
    // With the language switched away from English, translatedServerTexts() picks the dictionary's
    // entries.
    translator.setTranslatorAllowed(false);
    translator.setLanguageIsEnglish(false);
    const ServerTexts portuguese = translatedServerTexts();
    // Switches back so later tests see English; a default-constructed ServerTexts holds the
    // English texts.
    translator.setLanguageIsEnglish(true);
    const ServerTexts english;
    const std::pair<QString, QString> texts[] = {{english.noInformation, portuguese.noInformation},
                                                 {english.mustInputPassword, portuguese.mustInputPassword},
                                                 {english.password, portuguese.password},
                                                 {english.login, portuguese.login},
                                                 {english.tooManyAttempts, portuguese.tooManyAttempts}};
    // Every server text must have a translation, and one that differs from its English source.
    for (const auto& [source, translated] : texts) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_FALSE(translated.isEmpty());
        EXPECT_NE(translated, source);
    }
    // This one is checked word for word.
    EXPECT_EQ(portuguese.tooManyAttempts, QStringLiteral("Demasiadas senhas erradas. Aguarde um momento e tente de novo."));
}

} // namespace
