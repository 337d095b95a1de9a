#pragma once
// What the webcam window does with a picture once taken: the file names it chooses, the
// files it writes, the import of the picture into the catalogue. Owning thread only.

#include <QImage>
#include <QString>

namespace telvaris {

class Importer;

enum class PictureFileKind {
    Jpeg60,      // JPEG at quality 60, progressive: what "Add to Database" imports
    Bitmap,      // the file the people register loads
    ByExtension, // Export: the format the name's extension calls for, a bitmap when none is known
};

// The file "Add to Database" writes for the name chosen: in its folder, with ".jpg" added
// unless the name ends in ".jpg" in any case already.
QString AddToDatabaseFileName(const QString& chosen);
// Export's default extension: ".jpg" added to a name that has none.
QString ExportFileName(const QString& chosen);
// Writes the picture whole or leaves the file as it was; the translated reason when it could not.
QString SavePictureFile(const QImage& picture, const QString& path, PictureFileKind kind);
// Imports one file written by the window, under its own name, as the import does any file.
void ImportPictureFile(Importer& importer, const QString& path);

} // namespace telvaris
