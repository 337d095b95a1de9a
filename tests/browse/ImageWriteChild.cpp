// Helper of ImageWriteKillTest: inverts the picture file it is given and writes the result
// over it, as an image operation does. Killed from outside at chosen system calls.
//
//   image_write_child FILE      prints "done" when the file was replaced

#include "ImageOperations.h"
#include "codecs/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace telvaris;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray original = file.readAll();
    file.close();
    const QString extension = QStringLiteral(".") + QFileInfo(path).suffix().toUpper();
    QImage picture = decodePicture({original, extension, QSize()}).image;
    if (picture.isNull() || !TransformPicture(picture, ImageOperation::Invert, {}))
        return 1;
    if (!ReplaceFileContents(path, encodePictureFile(picture, extension, original)))
        return 1;
    std::puts("done");
    return 0;
}
