// The texts beside a panel's picture.

#include "PanelTexts.h"
#include "PhotoView.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// One placement's group and name, the photo's extension and stored original name, and the label
// expected. An empty label means none is shown.
struct OriginCase {
    const char* group;
    const char* name;
    const char* extension;
    const char* original;
    const char* shown;
};

class OriginalNameLabelTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginalNameLabelTest, ShowsTheOriginalNameUnlessThePlacementSpellsIt)
{
    const OriginCase& c = GetParam();
    const PlacementRow placement{1, QString::fromUtf8(c.name), QString::fromUtf8(c.group), 1};
    PhotoRow photo;
    photo.Extension = QString::fromUtf8(c.extension);
    photo.NameOriginal = QString::fromUtf8(c.original);
    EXPECT_EQ(OriginalNameLabel(placement, photo), QString::fromUtf8(c.shown));
}

const QString longName = QStringLiteral("/home/ana/") + QString(60, u'x') + QStringLiteral("/tail.jpg");

// No label when group, separator, name and extension spell the original exactly, with "/" or "\"
// and a root group such as "/". A rename, an album, a name already ending in the extension, or a
// group differing only in case all show "Origin=" and the original.
INSTANTIATE_TEST_SUITE_P(
    Placements, OriginalNameLabelTest,
    ::testing::Values(
        OriginCase{"/home/ana/Photos", "beach", ".jpg", "/home/ana/Photos/beach.jpg", ""},
        OriginCase{"/", "beach", ".jpg", "/beach.jpg", ""},
        OriginCase{"c:\\Photos", "beach", ".JPG", "c:\\Photos\\beach.JPG", ""},
        // Renamed, moved into an album, or a name that already carries its extension.
        OriginCase{"/home/ana/Photos", "sea", ".jpg", "/home/ana/Photos/beach.jpg", "Origin=/home/ana/Photos/beach.jpg"},
        OriginCase{"ALBUM:\\Holiday", "beach", ".jpg", "/home/ana/Photos/beach.jpg",
                   "Origin=/home/ana/Photos/beach.jpg"},
        OriginCase{"/home/ana/Photos", "beach.jpg", ".jpg", "/home/ana/Photos/beach.jpg",
                   "Origin=/home/ana/Photos/beach.jpg"},
        OriginCase{"/home/ana/photos", "beach", ".jpg", "/home/ana/Photos/beach.jpg", "Origin=/home/ana/Photos/beach.jpg"}));

TEST(OriginalNameLabel, KeepsTheLast51Characters)
{
    PhotoRow photo;
    photo.Extension = QStringLiteral(".jpg");
    photo.NameOriginal = longName;
    const QString shown = OriginalNameLabel(PlacementRow{1, QStringLiteral("a"), QStringLiteral("/b"), 1}, photo);
    // longName is 10 + 60 + 9 = 79 characters. The label keeps its last 51 after the prefix and
    // drops the first 28.
    EXPECT_EQ(shown, QStringLiteral("Origin=") + longName.right(51));
}

TEST(WidthXheightLabel, JoinsWithAnX)
{
    PhotoRow photo;
    photo.Width = 640;
    photo.Height = 480;
    EXPECT_EQ(WidthXheightLabel(photo), QStringLiteral("640x480"));
}

// A thumbnail panel's name: the names of one camera's photos differ only at their end.
TEST(FittedPanelName, KeepsTheEndThatTellsNamesApart)
{
    const QFontMetrics metrics(QApplication::font());
    // The available width is the thumbnail panel's design width less 4.
    const int width = designPanelSize(PhotoView::Thumbnail).width() - 4;
    const QStringList names = {QStringLiteral("IMG_20261201_0001"), QStringLiteral("IMG_20261201_0002"),
                               QStringLiteral("IMG_20261201_0013"), QStringLiteral("DSC00123")};
    QStringList shown;
    for (const QString& name : names) {
        const QString fitted = FittedPanelName(name, metrics, width);
        // Each fitted name must fit the width. After its first character it must be the name's own
        // ending, and no two fitted names may be the same.
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << fitted.toStdString();
        EXPECT_TRUE(name.endsWith(fitted.mid(1))) << fitted.toStdString();
        EXPECT_FALSE(shown.contains(fitted)) << fitted.toStdString();
        shown << fitted;
    }
    // A name that fits is shown whole.
    EXPECT_EQ(FittedPanelName(QStringLiteral("a.jpg"), metrics, width), QStringLiteral("a.jpg"));
}

} // namespace
