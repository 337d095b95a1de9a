#include "WorkFiles.h"

#include "CommonRoutines.h"
#include "PictureStore.h"
#include "PresentationPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

namespace telvaris {

namespace {

// The import reads no larger source, so no photo was made from one.
constexpr qint64 LargestSource = qint64(512) * 1024 * 1024;

bool isMetafileExtension(const QString& extension)
{
    const QString upper = extension.toUpper();
    return upper == QLatin1String(".WMF") || upper == QLatin1String(".EMF");
}

WorkFiles::MailFetcher& mailFetcher()
{
    static WorkFiles::MailFetcher fetcher;
    return fetcher;
}

// Work files serve this session only (their folder is emptied at close), so they are not
// synced to disk, which cost more than the copy itself; the rename still keeps a half-written
// file from ever carrying the final name.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        return false;
    file.setAutoRemove(false);
    return true;
}

} // namespace

WorkRow WorkRow::of(const PlacementRow& placement, const PhotoRow* photo)
{
    WorkRow row;
    row.Order = placement.Order;
    row.Name = placement.Name;
    row.OrderPhotos = placement.OrderPhotos;
    if (photo) {
        row.extension = photo->Extension;
        row.nameOrig = photo->NameOriginal;
        row.extraInt1 = photo->ExtraInt1;
        row.extraInt2 = photo->ExtraInt2;
        row.UID = photo->UID;
    }
    return row;
}

QString WorkFiles::WorkFileName(const WorkRow& row, bool reduced) const
{
    if (!reduced && !row.nameOrig.isEmpty() && QFileInfo(row.nameOrig).isFile())
        return row.nameOrig;
    const QString folder = m_folder + (reduced ? QStringLiteral("/D") : QStringLiteral("/F")) + QString::number(row.Order);
    QDir().mkpath(folder); // a failure shows when the file is written
    const QString extension = !reduced || isMetafileExtension(row.extension) ? row.extension : QStringLiteral(".JPG");
    return folder + u'/' + FileNameFromTitle(row.Name) + extension;
}

QString WorkFiles::ObtainPictureFile(const WorkRow& row, bool reduced) const
{
    if (reduced)
        return copyReduced(row, true);
    const QString path = WorkFileName(row, false);
    if (QFileInfo(path).isFile())
        return path;
    if (const QString rebuilt = rebuildSource(row); !rebuilt.isEmpty())
        return rebuilt;
    return copyReduced(row, false);
}

QString WorkFiles::copyReduced(const WorkRow& row, bool restoreMissing) const
{
    const QString path = WorkFileName(row, true);
    QByteArray bytes = m_store.read(row.UID);
    if (bytes.isEmpty() && restoreMissing) {
        restoreReduced(row);
        bytes = m_store.read(row.UID);
    }
    if (bytes.isEmpty() || !writeFile(path, bytes))
        return QFileInfo(path).isFile() ? path : QString();
    return path;
}

// A picture inside a presentation document: its bytes, cut from the document's pictures.
std::optional<QByteArray> WorkFiles::embeddedSource(const WorkRow& row) const
{
    if (row.extraInt2 == 0 || row.nameOrig.startsWith(QLatin1String("EMAIL:")))
        return std::nullopt;
    CompoundResult<QByteArray> bytes = ReadPicturesStreamRange(ContainerPath(row.nameOrig), row.extraInt1, row.extraInt2);
    return bytes ? std::optional<QByteArray>(std::move(*bytes)) : std::nullopt;
}

void WorkFiles::setMailFetcher(MailFetcher fetcher)
{
    mailFetcher() = std::move(fetcher);
}

QString WorkFiles::rebuildSource(const WorkRow& row) const
{
    if (row.nameOrig.startsWith(QLatin1String("EMAIL:"))) {
        // A message that left the mailbox ends without a file, and the reduced copy stands in.
        const QString path = WorkFileName(row, false);
        return mailFetcher() && mailFetcher()(row.nameOrig, path) ? path : QString();
    }
    const std::optional<QByteArray> bytes = embeddedSource(row);
    if (!bytes)
        return {};
    const QString path = WorkFileName(row, false);
    return writeFile(path, *bytes) ? path : QString();
}

// A store file that went missing is made again, as the import made it, from the source still
// on disk, so that the photo is not left out of a mail. A source that no longer decodes is
// not replaced by the placeholder picture.
void WorkFiles::restoreReduced(const WorkRow& row) const
{
    if (row.UID.isEmpty())
        return;
    std::optional<QByteArray> source = embeddedSource(row);
    if (!source && row.extraInt2 == 0 && QFileInfo(row.nameOrig).isFile()) {
        QFile file(row.nameOrig);
        if (file.size() <= LargestSource && file.open(QIODevice::ReadOnly))
            source = file.readAll();
    }
    if (!source || source->isEmpty())
        return;
    const PreparedPicture picture = PreparePicture(*source, row.extension.toUpper(), PlaceholderPicture());
    if (picture.decoded)
        m_store.write(row.UID, picture.storeBytes); // a failed write shows as the missing copy
}

} // namespace telvaris
