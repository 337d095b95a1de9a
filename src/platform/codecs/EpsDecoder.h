#pragma once
// Encapsulated PostScript: the TIFF preview of a DOS EPS file, else the PostScript rendered by
// Ghostscript (`gs`) as a child process when it is installed. Any thread that may run a QProcess
// (the main thread or a QThread); several at once.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace telvaris {

enum class ExternalPrograms { Allowed, Forbidden };

struct EpsPicture {
    QImage image;
    QString error;
};

// The PostScript of `bytes`: the PostScript section of a DOS EPS file, or the file itself when
// it starts with "%!"; empty otherwise.
QByteArray epsPostScript(const QByteArray& bytes);

// The TIFF preview of a DOS EPS file, empty when there is none.
QByteArray epsTiffPreview(const QByteArray& bytes);

// Draws the PostScript with Ghostscript at 72 dots per inch, cropped to its bounding box; gives
// up after `timeoutMs`.
EpsPicture renderPostScript(const QByteArray& postScript, int timeoutMs = 30000);

} // namespace telvaris
