/*
 * Encodes an image into a QSaveFile and then flushes it, so a failed write cancels the save and
 * returns its reason, and the file at `path` keeps its previous contents.
 */
#include "PictureFile.h"

#include <QSaveFile>

namespace telvaris {

QString WritePictureFile(const QImage& picture, const QString& path, const QByteArray& format,
                         const std::function<void(QImageWriter&)>& setUp)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, format);
    if (setUp)
        setUp(writer);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return writer.errorString();
    }
    // The flush shows a failed write, such as a full disk, which commit() alone would not report.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace telvaris
