#pragma once
// Writes a picture file whole or not at all. A full disk is found before the file takes
// the name: QSaveFile's commit() alone reports success on a write that failed, leaving an
// empty file. Any thread.

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <functional>

namespace telvaris {

// Empty when written, else the reason in the system's words. `setUp` sets the writer's
// options (quality, compression) before it writes.
QString WritePictureFile(const QImage& picture, const QString& path, const QByteArray& format,
                         const std::function<void(QImageWriter&)>& setUp = {});

} // namespace telvaris
