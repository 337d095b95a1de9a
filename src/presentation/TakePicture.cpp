/*
 * Turns the window's chosen names into file paths, writes a picture in the format a
 * PictureFileKind asks for, and hands a written file to the importer. SavePictureFile picks the
 * format and the writer settings, then leaves the writing itself to WritePictureFile.
 */
#include "TakePicture.h"

#include "Importer.h"
#include "PictureFile.h"
#include "Translator.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace telvaris {

QString AddToDatabaseFileName(const QString& chosen)
{
    const QFileInfo file(chosen);
    QString name = file.fileName();
    // "shot.JPG" is kept as it is, while "shot.png" becomes "shot.png.jpg".
    if (!name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        name += QLatin1String(".jpg");
    return file.dir().filePath(name);
}

QString ExportFileName(const QString& chosen)
{
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QLatin1String(".jpg") : chosen;
}

QString SavePictureFile(const QImage& picture, const QString& path, PictureFileKind kind)
{
    const QString cannot = TranslateText(QStringLiteral("The picture could not be saved:")) + u' ';
    if (picture.isNull())
        return cannot + TranslateText(QStringLiteral("there is no picture."));
    // A bitmap unless the kind says otherwise. ByExtension keeps it for a suffix the writer does
    // not list, so "a.xyz" is written as a bitmap while "a.PNG" gives "png".
    QByteArray format = "bmp";
    if (kind == PictureFileKind::Jpeg60) {
        format = "jpg";
    } else if (kind == PictureFileKind::ByExtension) {
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        if (QImageWriter::supportedImageFormats().contains(suffix))
            format = suffix;
    }
    const QString failure = WritePictureFile(picture, path, format, [kind](QImageWriter& writer) {
        if (kind == PictureFileKind::Jpeg60) {
            writer.setQuality(60);
            writer.setProgressiveScanWrite(true);
        }
    });
    if (!failure.isEmpty())
        return cannot + failure;
    return {};
}

void ImportPictureFile(Importer& importer, const QString& path)
{
    const QFileInfo file(path);
    importer.ImportFolder(false, file.absolutePath(), file.fileName());
}

} // namespace telvaris
