// Import runs over real folders of pictures written at test time.

#include "Catalogue.h"
#include "CatalogueLayouts.h"
#include "Importer.h"
#include "PresentationPictures.h"
#include "ShownPicture.h"
#include "WorkFiles.h"
#include "../maintenance/ReadOnlyFolder.h"
#include "../platform/codecs/CodecsTestSupport.h"
#include "../support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace telvaris;

namespace telvaris {
void PrintTo(const ImportSkip& skip, std::ostream* out)
{
    *out << skip.path.toStdString() << ": " << skip.reason.toStdString();
}
} // namespace telvaris

namespace {

// Records what a run shows, and can press "S T O P" after a number of files.
class RecordingObserver : public ImportObserver {
public:
    void importStarted() override { ++started; }
    void importEnded(const QString& text) override { summaries.append(text); }
    void countersChanged(const ImportCounters& counters) override
    {
        if (stopAfterScanned > 0 && counters.Scanned >= stopAfterScanned && importer) {
            if (closeInsteadOfStop)
                importer->setClosingDown(true);
            else
                importer->requestStop();
        }
    }
    void showFile(const QString& path, const QImage&) override { shown.append(path); }

    int started = 0;
    QStringList summaries;
    QStringList shown;
    int stopAfterScanned = 0;
    bool closeInsteadOfStop = false;
    Importer* importer = nullptr;
};

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
        ASSERT_TRUE(QDir().mkpath(photos()));
        catalogue = std::make_unique<Catalogue>(data());
        ASSERT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        importer = std::make_unique<Importer>(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")), &observer);
        observer.importer = importer.get();
    }

    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }
    QString photos() const { return m_temp.filePath(QStringLiteral("Photos")); }

    // A picture with some detail in it, so that it is a fair test of scaling.
    static void writePicture(const QString& path, QSize size, const char* format)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::darkGreen);
        painter.end();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(image.save(path, format)) << path.toStdString();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const PhotoRow* photoNamed(const QString& sourceName)
    {
        const std::optional<qint32> number = catalogue->index().PhotoNumberByOriginalName(sourceName);
        return number ? catalogue->photos().find(*number) : nullptr;
    }

    QTemporaryDir m_temp;
    RecordingObserver observer;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Importer> importer;
};

TEST_F(ImportTest, FolderOfPicturesBecomesPhotosWithReducedCopiesAndThumbnails)
{
    writePicture(photos() + QStringLiteral("/big.jpg"), {1600, 1200}, "JPG");
    writePicture(photos() + QStringLiteral("/small.PNG"), {300, 200}, "PNG");
    writePicture(photos() + QStringLiteral("/wide.bmp"), {700, 100}, "BMP");
    writeBytes(photos() + QStringLiteral("/notes.txt"), "not a picture");
    writeBytes(photos() + QStringLiteral("/letter.doc"), "not a picture either");

    importer->ImportFolder(true, photos());

    EXPECT_EQ(importer->counters(), (ImportCounters{3, 0, 0}));
    EXPECT_EQ(observer.summaries,
              QStringList{QStringLiteral("Imported 3 photo(s) in 640x640 or smaller format (originals remain on disk).")});
    struct Case {
        const char* file;
        const char* extension;
        QSize source, reduced;
    } cases[] = {
        {"big.jpg", ".jpg", {1600, 1200}, {640, 480}},
        {"small.PNG", ".PNG", {300, 200}, {300, 200}},
        {"wide.bmp", ".bmp", {700, 100}, {640, 91}},
    };
    for (const Case& c : cases) {
        const QString source = photos() + u'/' + QLatin1String(c.file);
        const PhotoRow* photo = photoNamed(source);
        ASSERT_NE(photo, nullptr) << c.file;
        EXPECT_EQ(photo->Extension, QLatin1String(c.extension));
        EXPECT_EQ(QSize(photo->Width, photo->Height), c.source) << c.file;
        EXPECT_EQ(photo->Thumbnail, QStringLiteral("F"));
        EXPECT_EQ(photo->SizeThumbInBytes, 1);
        EXPECT_EQ(photo->Sizeinbytes, QFileInfo(source).size());
        EXPECT_EQ(photo->Date, QFileInfo(source).lastModified().date());
        EXPECT_EQ(photo->UID.size(), 36);
        const QImage stored(data() + QStringLiteral("/images/") + photo->UID, "JPG");
        EXPECT_EQ(stored.size(), c.reduced) << c.file;
        const Result<QByteArray> thumbnail = catalogue->photos().blob(photo->Ordem, photoThumbnailColumn);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(QImage::fromData(*thumbnail, "BMP").size(), QSize(50, 50));
        EXPECT_TRUE(catalogue->index().ContainsPlacementKey(photo->Ordem, photos(), QLatin1String(c.file)));
    }
    // Only the pictures were looked at.
    EXPECT_EQ(observer.shown.filter(QStringLiteral(".txt")).size(), 0);
}

TEST_F(ImportTest, SameFolderTwiceIsAllExisting)
{
    for (int i = 0; i < 3; ++i)
        writePicture(photos() + QStringLiteral("/p%1.jpg").arg(i), {64, 48}, "JPG");
    importer->ImportFolder(true, photos());
    // The first photos of an empty catalogue: the first of them is current, for the views.
    ASSERT_NE(catalogue->placements().current(), nullptr);
    importer->ImportFolder(true, photos());

    EXPECT_EQ(importer->counters(), (ImportCounters{3, 3, 0}));
    EXPECT_EQ(observer.summaries.last(), QStringLiteral("Imported 0 photo(s) in 640x640 or smaller format (originals "
                                                        "remain on disk). 3 already present."));
    EXPECT_EQ(catalogue->photos().count(), 3);
    EXPECT_EQ(catalogue->placements().count(), 3);
    EXPECT_EQ(QDir(data() + QStringLiteral("/images")).entryList(QDir::Files).size(), 3);
}

TEST_F(ImportTest, PhotoKeptInAnAlbumGetsItsFolderPlacementBack)
{
    for (int i = 0; i < 3; ++i)
        writePicture(photos() + QStringLiteral("/p%1.jpg").arg(i), {64, 48}, "JPG");
    importer->ImportFolder(true, photos());
    const PhotoRow* photo = photoNamed(photos() + QStringLiteral("/p1.jpg"));
    ASSERT_NE(photo, nullptr);
    const qint32 number = photo->Ordem;
    ASSERT_TRUE(catalogue->placements().append({0, QStringLiteral("p1.jpg"), QStringLiteral("ALBUM:\\Best"), number}));
    for (const auto& entry : catalogue->placements().rows())
        if (entry.row.OrderPhotos == number && entry.row.Group == photos()) {
            ASSERT_TRUE(catalogue->placements().remove(entry.key));
            break;
        }

    importer->ImportFolder(true, photos());
    EXPECT_EQ(importer->counters(), (ImportCounters{3, 2, 0}));
    EXPECT_EQ(catalogue->photos().count(), 3); // the same photo, placed again
    EXPECT_TRUE(catalogue->index().ContainsPlacementKey(number, photos(), QStringLiteral("p1.jpg")));
}

TEST_F(ImportTest, BadFilesAreCountedInvalidAndLeaveNothingHalfDone)
{
    QByteArray cut;
    {
        writePicture(photos() + QStringLiteral("/whole.jpg"), {800, 600}, "JPG");
        QFile whole(photos() + QStringLiteral("/whole.jpg"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        cut = whole.read(40); // the header only
    }
    ASSERT_TRUE(QFile::remove(photos() + QStringLiteral("/whole.jpg")));
    writeBytes(photos() + QStringLiteral("/corrupt.jpg"), "this is no JPEG at all");
    writeBytes(photos() + QStringLiteral("/empty.png"), {});
    writeBytes(photos() + QStringLiteral("/cut.jpg"), cut);
    // A name that cannot be read: a link to nowhere.
    ASSERT_TRUE(QFile::link(m_temp.filePath(QStringLiteral("gone.jpg")), photos() + QStringLiteral("/dangling.jpg")));

    importer->ImportFolder(true, photos());

    // Undecodable files are kept with the placeholder picture; the unreadable one leaves no row.
    EXPECT_EQ(importer->counters(), (ImportCounters{4, 0, 4}));
    EXPECT_EQ(observer.summaries.last(), QStringLiteral("Imported 0 photo(s) in 640x640 or smaller format (originals "
                                                        "remain on disk). 4 invalid."));
    EXPECT_EQ(catalogue->photos().count(), 3);
    EXPECT_EQ(catalogue->placements().count(), 3);
    EXPECT_EQ(photoNamed(photos() + QStringLiteral("/dangling.jpg")), nullptr);
    const PhotoRow* corrupt = photoNamed(photos() + QStringLiteral("/corrupt.jpg"));
    ASSERT_NE(corrupt, nullptr);
    EXPECT_EQ(QSize(corrupt->Width, corrupt->Height), PlaceholderPicture().size());
    // Every store file has its row and every row its file.
    EXPECT_EQ(QDir(data() + QStringLiteral("/images")).entryList(QDir::Files).size(), 3);
}

TEST_F(ImportTest, WorkFilesAndSubFoldersFollowTheirRules)
{
    writePicture(photos() + QStringLiteral("/top.jpg"), {64, 48}, "JPG");
    writePicture(photos() + QStringLiteral("/sub/deeper/inner.jpg"), {64, 48}, "JPG");
    writePicture(m_temp.filePath(QStringLiteral("EMAILATTACHMENTS/D12/mail.jpg")), {64, 48}, "JPG");

    importer->ImportFolder(false, photos());
    EXPECT_EQ(importer->counters().Scanned, 1);

    // The whole home: the e-mail work files are neither imported nor counted.
    importer->ImportFolder(true, m_temp.path());
    EXPECT_EQ(importer->counters(), (ImportCounters{2, 1, 0}));
    EXPECT_NE(photoNamed(photos() + QStringLiteral("/sub/deeper/inner.jpg")), nullptr);
    EXPECT_TRUE(catalogue->index().ContainsPlacementKey(
        photoNamed(photos() + QStringLiteral("/sub/deeper/inner.jpg"))->Ordem, photos() + QStringLiteral("/sub/deeper"),
        QStringLiteral("inner.jpg")));
    ImportRequest mailAttachment;
    mailAttachment.folder = m_temp.filePath(QStringLiteral("EMAILATTACHMENTS/D12"));
    mailAttachment.fileName = QStringLiteral("mail.jpg");
    mailAttachment.date = QDateTime::currentDateTime();
    EXPECT_FALSE(importer->ImportOneFile(mailAttachment));
    EXPECT_EQ(photoNamed(m_temp.filePath(QStringLiteral("EMAILATTACHMENTS/D12/mail.jpg"))), nullptr);
}

TEST_F(ImportTest, RowsFollowTheWalkOrderAndStopEndsTheRun)
{
    for (int i = 0; i < 24; ++i)
        writePicture(photos() + QStringLiteral("/n%1.png").arg(i), {120 + i, 90}, "PNG");
    QStringList walkOrder;
    for (int i = 0; i < 24; ++i)
        walkOrder.append(photos() + QStringLiteral("/n%1.png").arg(i));

    observer.stopAfterScanned = 10;
    importer->ImportFolder(true, photos());
    EXPECT_EQ(importer->counters(), (ImportCounters{10, 0, 0}));
    EXPECT_EQ(observer.summaries.size(), 1);
    EXPECT_FALSE(importer->stopRequested());

    // The photos were numbered in the order the walk met the files, whatever the workers did.
    QStringList posted;
    for (const auto& entry : catalogue->photos().rows())
        posted.append(entry.row.NameOriginal);
    EXPECT_EQ(posted.join(u' ').toStdString(), walkOrder.mid(0, 10).join(u' ').toStdString());

    // A new run goes on with the rest.
    observer.stopAfterScanned = 0;
    importer->ImportFolder(true, photos());
    EXPECT_EQ(importer->counters(), (ImportCounters{24, 10, 0}));
    EXPECT_EQ(catalogue->photos().count(), 24);
}

TEST_F(ImportTest, AFolderIsWalkedByNameAsAFileManagerListsIt)
{
    // Made out of order; each folder's files and sub-folders come by name, ignoring case,
    // numbers by their value, a sub-folder's files where its name comes.
    const QStringList made = {
        QStringLiteral("IMG_10.png"), QStringLiteral("Zeta.png"),   QStringLiteral("img_2.png"),
        QStringLiteral("Beta/x10.png"), QStringLiteral("alpha.png"), QStringLiteral("Beta/X2.png"),
        QStringLiteral("IMG_1.png"),  QStringLiteral("beta1.png"),  QStringLiteral("a.png"),
        QStringLiteral("A.png"),      QStringLiteral("IMG_9.png"),  QStringLiteral("zeta/deep/9.png"),
    };
    for (const QString& name : made)
        writePicture(photos() + u'/' + name, {8, 6}, "PNG");
    const QStringList byName = {
        QStringLiteral("A.png"),     QStringLiteral("a.png"),     QStringLiteral("alpha.png"),
        QStringLiteral("Beta/X2.png"), QStringLiteral("Beta/x10.png"), QStringLiteral("beta1.png"),
        QStringLiteral("IMG_1.png"), QStringLiteral("img_2.png"), QStringLiteral("IMG_9.png"),
        QStringLiteral("IMG_10.png"), QStringLiteral("zeta/deep/9.png"), QStringLiteral("Zeta.png"),
    };

    importer->ImportFolder(true, photos());
    QStringList posted;
    for (const auto& entry : catalogue->photos().rows())
        posted.append(entry.row.NameOriginal.mid(photos().size() + 1));
    EXPECT_EQ(posted.join(u' ').toStdString(), byName.join(u' ').toStdString());
}

TEST_F(ImportTest, OneFileOfAFolderAndTheSummaryOfAllThree)
{
    writePicture(photos() + QStringLiteral("/a.jpg"), {64, 48}, "JPG");
    writePicture(photos() + QStringLiteral("/b.jpg"), {64, 48}, "JPG");
    importer->ImportFolder(false, photos(), QStringLiteral("b.jpg"));
    EXPECT_EQ(importer->counters(), (ImportCounters{1, 0, 0}));
    EXPECT_EQ(observer.summaries.size(), 1);

    writeBytes(photos() + QStringLiteral("/c.jpg"), "broken");
    importer->ImportFolder(true, photos());
    EXPECT_EQ(observer.summaries.last(), QStringLiteral("Imported 1 photo(s) in 640x640 or smaller format (originals "
                                                        "remain on disk). 1 already present. 1 invalid."));
}

} // namespace

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(TELVARIS_FIXTURES "/") + QLatin1String(name);
}

TEST_F(ImportTest, PresentationPicturesBecomePhotosUnderTheDocument)
{
    const QString document = photos() + QStringLiteral("/talk.ppt");
    ASSERT_TRUE(QFile::copy(fixture("pictures-small.ppt"), document));
    writeBytes(photos() + QStringLiteral("/plain.ppt"), "a text file with the wrong extension");

    importer->ImportFolder(true, photos());
    // Three pictures and the document; the text file is kept with the placeholder.
    EXPECT_EQ(importer->counters(), (ImportCounters{5, 0, 1}));
    for (int number = 1; number <= 3; ++number) {
        const PhotoRow* picture = photoNamed(document + QStringLiteral("/s%1").arg(number));
        ASSERT_NE(picture, nullptr) << number;
        EXPECT_EQ(picture->Extension, QStringLiteral(".JPG"));
        EXPECT_GT(picture->ExtraInt1, 0);
        EXPECT_GT(picture->ExtraInt2, 0);
        EXPECT_TRUE(catalogue->index().ContainsPlacementKey(picture->Ordem, document, QStringLiteral("s%1").arg(number)));
        // The recorded place holds exactly the picture's bytes.
        const auto bytes = ReadPicturesStreamRange(document, picture->ExtraInt1, picture->ExtraInt2);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(QImage::fromData(*bytes).size(), QSize(picture->Width, picture->Height));
    }
    const PhotoRow* sheet = photoNamed(document);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QSize(sheet->Width, sheet->Height), QSize(640, 640));
    EXPECT_TRUE(catalogue->index().ContainsPlacementKey(sheet->Ordem, photos(), QStringLiteral("talk.ppt")));

    // Found again before anything is decoded: its pictures are not scanned a second time.
    importer->ImportFolder(false, photos(), QStringLiteral("talk.ppt"));
    EXPECT_EQ(importer->counters(), (ImportCounters{1, 1, 0}));
}

TEST_F(ImportTest, StopOrClosingInsideADocumentFinishesItsPicturesFirst)
{
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "stop");
        const QString folder = photos() + (closing ? QStringLiteral("/closing") : QStringLiteral("/stop"));
        const QString document = folder + QStringLiteral("/talk.ppt");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(fixture("pictures-small.ppt"), document));
        writePicture(folder + QStringLiteral("/zz.png"), {8, 6}, "PNG");
        const qsizetype before = catalogue->photos().count();

        // Pressed while the document's first picture is stored.
        observer.stopAfterScanned = 2;
        observer.closeInsteadOfStop = closing;
        importer->ImportFolder(true, folder);
        importer->setClosingDown(false);
        EXPECT_EQ(importer->counters(), (ImportCounters{4, 0, 0}));
        for (int number = 1; number <= 3; ++number)
            EXPECT_NE(photoNamed(document + QStringLiteral("/s%1").arg(number)), nullptr) << number;
        EXPECT_EQ(photoNamed(folder + QStringLiteral("/zz.png")), nullptr);

        // The next run finds the document whole and goes on after it.
        observer.stopAfterScanned = 0;
        importer->ImportFolder(true, folder);
        EXPECT_EQ(importer->counters(), (ImportCounters{2, 1, 0}));
        EXPECT_EQ(catalogue->photos().count(), before + 5);
    }
}

} // namespace

namespace {

TEST_F(ImportTest, WorkFilesHoldTheSourceARebuiltPictureOrTheReducedCopy)
{
    const QString document = photos() + QStringLiteral("/talk.ppt");
    ASSERT_TRUE(QFile::copy(fixture("pictures-small.ppt"), document));
    writePicture(photos() + QStringLiteral("/Beach Day.jpg"), {1600, 1200}, "JPG");
    importer->ImportFolder(true, photos());

    const QString attachments = m_temp.filePath(QStringLiteral("EMAILATTACHMENTS"));
    PictureStore store(data() + QStringLiteral("/images"));
    WorkFiles work(attachments, store);
    auto rowOf = [this](const QString& sourceName) {
        const PhotoRow* photo = photoNamed(sourceName);
        EXPECT_NE(photo, nullptr) << sourceName.toStdString();
        for (const auto& entry : catalogue->placements().rows())
            if (photo && entry.row.OrderPhotos == photo->Ordem)
                return WorkRow::of(entry.row, photo);
        return WorkRow{};
    };

    const WorkRow beach = rowOf(photos() + QStringLiteral("/Beach Day.jpg"));
    EXPECT_EQ(work.ObtainPictureFile(beach, false), photos() + QStringLiteral("/Beach Day.jpg"));
    const QString reduced = work.ObtainPictureFile(beach, true);
    EXPECT_EQ(reduced, attachments + QStringLiteral("/D%1/beach_day.jpg.JPG").arg(beach.Order));
    EXPECT_EQ(QImage(reduced).size(), QSize(640, 480));

    // The source is gone: its reduced copy stands in.
    ASSERT_TRUE(QFile::remove(photos() + QStringLiteral("/Beach Day.jpg")));
    EXPECT_EQ(work.ObtainPictureFile(beach, false), reduced);

    // A picture of the document is cut out of it again, byte for byte.
    const WorkRow second = rowOf(document + QStringLiteral("/s2"));
    const QString rebuilt = work.ObtainPictureFile(second, false);
    EXPECT_EQ(rebuilt, attachments + QStringLiteral("/F%1/s2.JPG").arg(second.Order));
    QFile file(rebuilt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), *ReadPicturesStreamRange(document, second.extraInt1, second.extraInt2));
}

} // namespace

namespace {

TEST_F(ImportTest, DisplayModeShowsThePictureAndStoresNothing)
{
    writePicture(photos() + QStringLiteral("/wide.png"), {1600, 400}, "PNG");
    const QString document = photos() + QStringLiteral("/talk.ppt");
    ASSERT_TRUE(QFile::copy(fixture("pictures-small.ppt"), document));
    const QByteArray stream = *ReadPicturesStreamFromBytes([&] {
        QFile file(document);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    const qsizetype jpegStart = stream.indexOf("\xFF\xD8\xFF");
    const qsizetype jpegEnd = stream.indexOf("\xFF\xD9", jpegStart) + 2;
    ASSERT_GE(jpegStart, 0);

    struct Case {
        const char* what;
        QString fileName;
        qint32 extraInt1, extraInt2;
        bool shown;
        QSize size;
    };
    const Case cases[] = {
        {"a file in full size", photos() + QStringLiteral("/wide.png"), 0, 0, true, {1600, 400}},
        {"a document's JPEG", document, qint32(jpegStart + 1), qint32(jpegEnd - jpegStart), true, {}},
        {"a document's bytes that are no JPEG", document, 1, 16, false, {}},
        {"a place outside the document's pictures", document, qint32(stream.size()), 16, false, {}},
        {"a file that is gone", photos() + QStringLiteral("/gone.jpg"), 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        QImage display(1, 1, QImage::Format_RGB32);
        ImportRequest request;
        request.fileName = c.fileName;
        request.date = QDateTime::currentDateTime();
        request.extraInt1 = c.extraInt1;
        request.extraInt2 = c.extraInt2;
        request.display = &display;
        EXPECT_EQ(importer->ImportOneFile(request), c.shown) << c.what;
        EXPECT_EQ(display.size() != QSize(1, 1), c.shown) << c.what;
        if (c.size.isValid()) {
            EXPECT_EQ(display.size(), c.size) << c.what;
        }
    }
    EXPECT_EQ(catalogue->photos().count(), 0);
    EXPECT_EQ(catalogue->placements().count(), 0);
    EXPECT_EQ(QDir(data() + QStringLiteral("/images")).entryList(QDir::Files).size(), 0);
}

TEST_F(ImportTest, FieldPicturesAreShownHiddenOrKept)
{
    writePicture(photos() + QStringLiteral("/big.jpg"), {1600, 1200}, "JPG");
    importer->ImportFolder(false, photos());
    const PhotoRow* photo = photoNamed(photos() + QStringLiteral("/big.jpg"));
    ASSERT_NE(photo, nullptr);
    const PictureStore store(catalogue->pictureStore());

    const ShownPicture reduced = ShowFieldPicture(*photo, store);
    EXPECT_EQ(reduced.action, ShownPicture::Action::Show);
    EXPECT_EQ(reduced.image.size(), QSize(640, 480));

    const struct {
        const char* what;
        QByteArray content;
        ShownPicture::Action action;
    } fields[] = {
        {"an empty field", {}, ShownPicture::Action::Hide},
        {"a JPEG", store.read(photo->UID), ShownPicture::Action::Show},
        {"a metafile", codectest::makeWmf(100), ShownPicture::Action::Show},
        {"bytes that are no picture", "no picture at all", ShownPicture::Action::Keep},
    };
    for (const auto& field : fields)
        EXPECT_EQ(ShowFieldPicture(field.content).action, field.action) << field.what;

    PhotoRow withoutMarker = *photo;
    withoutMarker.Thumbnail.clear();
    EXPECT_EQ(ShowFieldPicture(withoutMarker, store).action, ShownPicture::Action::Hide);
    ASSERT_TRUE(QFile::remove(store.filePath(photo->UID)));
    EXPECT_EQ(ShowFieldPicture(*photo, store).action, ShownPicture::Action::Hide);
}

} // namespace

namespace {

// Ends the test binary when a run never returns, so that a hang fails instead of waiting
// for ever; memory is capped as well, so that an endless read fails the same way.
class HangGuard {
public:
    HangGuard()
    {
        getrlimit(RLIMIT_AS, &m_savedMemory);
        rlimit capped = m_savedMemory;
        capped.rlim_cur = std::min<rlim_t>(m_savedMemory.rlim_max, rlim_t(4) << 30);
        setrlimit(RLIMIT_AS, &capped);
        m_watch = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, std::chrono::minutes(2), [this] { return m_done; })) {
                std::fputs("The import never returned.\n", stderr);
                std::_Exit(1);
            }
        });
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_watch.join();
        setrlimit(RLIMIT_AS, &m_savedMemory);
    }

private:
    rlimit m_savedMemory{};
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch;
};

// A file made by its name's bytes inside `folder`, whatever they are and however long the
// whole path becomes; removed the same way.
class RawFile {
public:
    RawFile(const QString& folder, const QByteArray& name, const QByteArray& content) : m_name(name)
    {
        m_folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int file = ::openat(m_folder, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_made = file >= 0 && ::write(file, content.constData(), size_t(content.size())) == content.size();
        if (file >= 0)
            ::close(file);
    }
    ~RawFile()
    {
        ::unlinkat(m_folder, m_name.constData(), 0);
        ::close(m_folder);
    }
    bool made() const { return m_made; }

private:
    int m_folder = -1;
    QByteArray m_name;
    bool m_made = false;
};

// Root reads every file whatever its mode: for as long as this lives, the calling thread
// (and every thread it starts) does not.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

QByteArray jpegBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

QList<ImportSkip> sorted(QList<ImportSkip> skips)
{
    std::sort(skips.begin(), skips.end(), [](const ImportSkip& a, const ImportSkip& b) { return a.path < b.path; });
    return skips;
}

TEST_F(ImportTest, OnlyRegularFilesAreReadAndWhatIsPassedByIsSaidWithItsReason)
{
    writePicture(photos() + QStringLiteral("/good.jpg"), {64, 48}, "JPG");
    writePicture(m_temp.filePath(QStringLiteral("elsewhere/linked.jpg")), {64, 48}, "JPG");
    ASSERT_TRUE(QFile::link(m_temp.filePath(QStringLiteral("elsewhere/linked.jpg")), photos() + QStringLiteral("/link.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(photos() + QStringLiteral("/x.jpg")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), photos() + QStringLiteral("/zero.jpg")));
    ASSERT_TRUE(QFile::link(m_temp.filePath(QStringLiteral("elsewhere")), photos() + QStringLiteral("/folder")));
    const RawFile badName(photos(), "bad\xff\xfe.jpg", jpegBytes({64, 48}));
    ASSERT_TRUE(badName.made());
    // Deep enough that a file's whole path is longer than the system takes.
    QString deep = photos();
    while (deep.size() < PATH_MAX - 300)
        deep += u'/' + QString(200, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QByteArray longName = QByteArray(250, 'n') + ".jpg";
    const RawFile tooLong(deep, longName, jpegBytes({64, 48}));
    ASSERT_TRUE(tooLong.made());
    writeBytes(photos() + QStringLiteral("/notes.txt"), "not looked at"); // no reason needed

    {
        HangGuard guard;
        importer->ImportFolder(true, photos());
    }

    // The FIFO and the device are files with a picture's name that could not be read.
    EXPECT_EQ(importer->counters(), (ImportCounters{4, 0, 2}));
    EXPECT_EQ(observer.summaries.last(), QStringLiteral("Imported 2 photo(s) in 640x640 or smaller format (originals "
                                                        "remain on disk). 2 invalid."));
    EXPECT_NE(photoNamed(photos() + QStringLiteral("/good.jpg")), nullptr);
    EXPECT_NE(photoNamed(photos() + QStringLiteral("/link.jpg")), nullptr);
    EXPECT_EQ(catalogue->photos().count(), 2);
    EXPECT_EQ(sorted(importer->skipped()),
              sorted({
                  {photos() + QStringLiteral("/x.jpg"), QStringLiteral("not a regular file")},
                  {photos() + QStringLiteral("/zero.jpg"), QStringLiteral("not a regular file")},
                  {photos() + QStringLiteral("/folder"), QStringLiteral("a link to a folder, not followed")},
                  {photos() + QStringLiteral("/bad\uFFFD\uFFFD.jpg"), QStringLiteral("the name is not valid in the system's encoding")},
                  {deep + u'/' + QString::fromLatin1(longName), QStringLiteral("the path is too long")},
              }));

    // A new run starts with an empty list.
    importer->ImportFolder(false, photos(), QStringLiteral("good.jpg"));
    EXPECT_TRUE(importer->skipped().isEmpty());
}

TEST_F(ImportTest, UnreadableFilesAndFoldersAreSaidWithTheirReason)
{
    writePicture(photos() + QStringLiteral("/open.jpg"), {64, 48}, "JPG");
    writePicture(photos() + QStringLiteral("/locked.jpg"), {64, 48}, "JPG");
    writePicture(photos() + QStringLiteral("/shut/inside.jpg"), {64, 48}, "JPG");
    const QByteArray lockedFile = QFile::encodeName(photos() + QStringLiteral("/locked.jpg"));
    const QByteArray shutFolder = QFile::encodeName(photos() + QStringLiteral("/shut"));
    ASSERT_EQ(::chmod(lockedFile.constData(), 0), 0);
    ASSERT_EQ(::chmod(shutFolder.constData(), 0), 0);
    const auto reopen = qScopeGuard([&] {
        ::chmod(lockedFile.constData(), 0644);
        ::chmod(shutFolder.constData(), 0755);
    });
    {
        const WithoutReadOverride reader;
        const int probe = ::open(lockedFile.constData(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
            GTEST_SKIP() << "this user reads files whatever their mode";
        }
        importer->ImportFolder(true, photos());
    }

    EXPECT_EQ(importer->counters(), (ImportCounters{2, 0, 1}));
    EXPECT_EQ(sorted(importer->skipped()),
              sorted({
                  {photos() + QStringLiteral("/locked.jpg"), QStringLiteral("the file cannot be read")},
                  {photos() + QStringLiteral("/shut"), QStringLiteral("the folder cannot be read")},
              }));
}

TEST_F(ImportTest, AStoreThatCannotBeWrittenStopsTheRunAndSaysWhy)
{
    for (int i = 0; i < 4; ++i)
        writePicture(photos() + QStringLiteral("/p%1.jpg").arg(i), {800, 600}, "JPG");
    const QString store = data() + QStringLiteral("/images");
    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>()> make; // the condition, for as long as it lives; null: cannot be made
    } cases[] = {
        {"a full disk",
         [] {
             auto limit = std::make_shared<FileSizeLimit>(512);
             return limit->active() ? std::shared_ptr<void>(limit) : nullptr;
         }},
        {"a store that cannot be written",
         [&store] {
             auto readOnly = std::make_shared<ReadOnlyFolder>(store);
             return readOnly->active() ? std::shared_ptr<void>(readOnly) : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const std::shared_ptr<void> condition = c.make();
            if (!condition)
                continue;
            importer->ImportFolder(true, photos());
        }
        // The run ends at the first file that could not be stored.
        EXPECT_EQ(importer->counters(), (ImportCounters{1, 0, 1}));
        EXPECT_TRUE(importer->failure().startsWith(
            QStringLiteral("The import stopped: the picture store cannot be written: ") + store))
            << importer->failure().toStdString();
        EXPECT_EQ(observer.summaries.last(), QStringLiteral("Imported 0 photo(s) in 640x640 or smaller format (originals "
                                                            "remain on disk). 1 invalid."));
        EXPECT_EQ(catalogue->photos().count(), 0);
        EXPECT_TRUE(QDir(store).entryList(QDir::Files).isEmpty());
    }

    // Once the store takes files again, the next run imports everything and clears the failure.
    importer->ImportFolder(true, photos());
    EXPECT_EQ(importer->counters(), (ImportCounters{4, 0, 0}));
    EXPECT_TRUE(importer->failure().isEmpty());
}

TEST_F(ImportTest, ARenamedPlacementStaysOneAndADeletedOneComesBack)
{
    for (int i = 0; i < 3; ++i)
        writePicture(photos() + QStringLiteral("/p%1.jpg").arg(i), {64, 48}, "JPG");
    importer->ImportFolder(true, photos());
    auto placementOf = [this](const char* file) -> std::optional<std::pair<qint64, PlacementRow>> {
        const PhotoRow* photo = photoNamed(photos() + u'/' + QLatin1String(file));
        for (const auto& entry : catalogue->placements().rows())
            if (photo && entry.row.OrderPhotos == photo->Ordem && entry.row.Group == photos())
                return std::pair{entry.key, entry.row};
        return std::nullopt;
    };

    // p1 renamed; p2 renamed, put in an album and its folder placement deleted.
    for (const char* file : {"p1.jpg", "p2.jpg"}) {
        auto placement = placementOf(file);
        ASSERT_TRUE(placement);
        placement->second.Name = QStringLiteral("Holiday ") + QLatin1String(file);
        ASSERT_TRUE(catalogue->placements().update(placement->first, placement->second));
    }
    const auto p2 = placementOf("p2.jpg");
    ASSERT_TRUE(catalogue->placements().append({0, QStringLiteral("p2.jpg"), QStringLiteral("ALBUM:\\Best"), p2->second.OrderPhotos}));
    ASSERT_TRUE(catalogue->placements().remove(p2->first));

    importer->ImportFolder(true, photos());
    EXPECT_EQ(importer->counters(), (ImportCounters{3, 2, 0}));
    EXPECT_EQ(catalogue->photos().count(), 3);
    QStringList folderNames;
    for (const auto& entry : catalogue->placements().rows())
        if (entry.row.Group == photos())
            folderNames.append(entry.row.Name);
    folderNames.sort();
    EXPECT_EQ(folderNames, (QStringList{QStringLiteral("Holiday p1.jpg"), QStringLiteral("p0.jpg"), QStringLiteral("p2.jpg")}));
}

} // namespace
