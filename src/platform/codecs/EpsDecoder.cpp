/*
 * Extracts PostScript or a TIFF preview from an EPS file, which is either plain PostScript or
 * wrapped in a binary header, and renders PostScript into a picture with Ghostscript.
 * renderPostScript checks the bounding box against the picture limits before drawing. It runs gs
 * with its temporary files kept in a folder of its own, and checks the output's size again before
 * reading it. Every failure returns an EpsPicture with only its error set.
 */
#include "EpsDecoder.h"

#include "ByteReader.h"
#include "PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace telvaris {

namespace {

constexpr quint32 kDosEpsMagic = 0xC6D3D0C5;
constexpr int kHeaderSize = 30;

// In the binary header, the section's offset is the 32-bit value at offsetAt and its length is the
// next one. The header must be 30 bytes long and the section must lie inside the buffer;
// otherwise, or with a zero length, the result is empty.
QByteArray dosSection(const QByteArray& bytes, qint64 offsetAt)
{
    ByteReader reader(bytes);
    if (reader.u32(0) != kDosEpsMagic || !reader.has(0, kHeaderSize))
        return {};
    const qint64 offset = reader.u32(offsetAt);
    const qint64 length = reader.u32(offsetAt + 4);
    if (length == 0 || !reader.has(offset, length))
        return {};
    return bytes.mid(offset, length);
}

EpsPicture failure(const QString& why)
{
    EpsPicture picture;
    picture.error = why;
    return picture;
}

// The page Ghostscript will draw: the bounding box in points (one pixel each at 72 dots per
// inch), or a letter page when there is none.
QSize boundingBoxPixels(const QByteArray& postScript)
{
    static const QRegularExpression box(
        QStringLiteral(R"(%%BoundingBox:\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+))"));
    const QRegularExpressionMatch match = box.match(QString::fromLatin1(postScript));
    if (!match.hasMatch())
        return {612, 792};
    // Width and height are the differences of the corners, so "%%BoundingBox: 0 0 100.5 50" gives
    // 101 by 50 after rounding up.
    const double width = match.captured(3).toDouble() - match.captured(1).toDouble();
    const double height = match.captured(4).toDouble() - match.captured(2).toDouble();
    // The negated comparison also catches NaN; a box that is too large gives -1 by -1.
    if (!(width < 1e9 && height < 1e9))
        return {-1, -1};
    return {int(std::ceil(width)), int(std::ceil(height))};
}

} // namespace

QByteArray epsPostScript(const QByteArray& bytes)
{
    // Text starting with "%!" is taken as it is; otherwise the section at header offset 4 must
    // itself start with "%!".
    if (bytes.startsWith("%!"))
        return bytes;
    const QByteArray section = dosSection(bytes, 4);
    return section.startsWith("%!") ? section : QByteArray();
}

QByteArray epsTiffPreview(const QByteArray& bytes) { return dosSection(bytes, 20); }

EpsPicture renderPostScript(const QByteArray& postScript, int timeoutMs)
{
    const QString ghostscript = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (ghostscript.isEmpty())
        return failure(QStringLiteral("Ghostscript is not installed"));
    if (!pictureSizeAllowed(boundingBoxPixels(postScript)))
        return failure(QStringLiteral("EPS bounding box size out of range"));

    // The folder and the files in it are removed when it goes out of scope, on every return below.
    QTemporaryDir folder;
    if (!folder.isValid())
        return failure(QStringLiteral("No temporary folder for Ghostscript"));
    const QString input = folder.filePath(QStringLiteral("picture.eps"));
    const QString output = folder.filePath(QStringLiteral("picture.png"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(postScript) != postScript.size())
            return failure(QStringLiteral("Cannot write the EPS for Ghostscript"));
    }

    QProcess gs;
    // Standard input is the null device, so Ghostscript cannot wait on it.
    gs.setStandardInputFile(QProcess::nullDevice());
    // Ghostscript lets even safe PostScript write in its temporary folder: make that ours.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment.insert(QString::fromLatin1(name), folder.path());
    gs.setProcessEnvironment(environment);
    gs.setProcessChannelMode(QProcess::MergedChannels);
    // -dSAFER keeps the PostScript away from files and programs; one page only.
    gs.start(ghostscript, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                           QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"), QStringLiteral("-dFirstPage=1"),
                           QStringLiteral("-dLastPage=1"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-r72"),
                           QStringLiteral("-dTextAlphaBits=4"), QStringLiteral("-dGraphicsAlphaBits=4"),
                           QStringLiteral("-sOutputFile=") + output, input});
    if (!gs.waitForStarted(timeoutMs))
        return failure(QStringLiteral("Ghostscript does not start"));
    // On timeout the process is killed and waited for a short while, so it does not outlive the
    // call.
    if (!gs.waitForFinished(timeoutMs)) {
        gs.kill();
        gs.waitForFinished(5000);
        return failure(QStringLiteral("Ghostscript took too long"));
    }
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0)
        return failure(QStringLiteral("Ghostscript failed: %1").arg(QString::fromLocal8Bit(gs.readAll().left(500))));

    // The PostScript may have asked for a page of its own size; check before reading.
    QImageReader reader(output, "png");
    if (!pictureSizeAllowed(reader.size()))
        return failure(QStringLiteral("Ghostscript's picture size out of range"));
    EpsPicture picture;
    picture.image = reader.read();
    if (picture.image.isNull())
        picture.error = QStringLiteral("Ghostscript made no picture");
    return picture;
}

} // namespace telvaris
