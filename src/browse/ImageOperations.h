#pragma once
// The image operations on a photo's own file: the seven transforms on the work picture, the
// undo store of earlier versions of one photo's file, and ApplyImageOperation, which writes
// the result over the file and rebuilds the photo's reduced copy and thumbnail.
// The transforms are pure (any thread); ImageOperations belongs to the thread that owns the
// catalogue.

#include "table/Status.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <deque>

namespace telvaris {

class Catalogue;
struct PhotoRow;

// ---- Transforms. Each takes any picture and leaves a 32-bit one (ARGB32 when it had alpha,
// else RGB32); a refused parameter or a result too large to make returns false and leaves
// the picture as it was.

enum class ContrastChange { Increase, Decrease };
enum class ShearAxis { Horizontal, Vertical };

// Every colour channel c becomes 255 - c; alpha stays.
void InvertPicture(QImage& picture);
// Moves the HSL lightness (0 to 1) of every pixel by percent / 100, percent limited to
// -100 .. 100, the lightness limited to 0 .. 1; hue and saturation stay.
void ChangeBrightness(QImage& picture, int percent);
// With s = factor / 5 (negated for a decrease, factor limited to 0 .. 100) the lightness L
// becomes L + s (S - L) / 2, S = (sin((L - 0.5) pi) + 1) / 2, limited to 0 .. 1.
void ChangeContrast(QImage& picture, ContrastChange change, int factor);
// 90 turns a quarter clockwise, -90 a quarter counter-clockwise, 180 a half turn; other
// angles are refused.
bool RotatePicture(QImage& picture, int degrees);
// Shifts every row (horizontal) or column (vertical) in proportion to its distance from the
// bottom row or the right column, by tan(angle) pixels a pixel, so a positive angle leans the
// picture's top to the right (or its left side down). The picture grows by the shift; the
// corners it uncovers are white, or transparent in a picture with alpha. Angles whose tangent
// does not exist, or a result beyond the picture limits, are refused.
bool ShearPicture(QImage& picture, ShearAxis axis, double degrees);
void FlipPictureHorizontal(QImage& picture); // left-right mirror
void FlipPictureVertical(QImage& picture);   // top-bottom mirror

// ---- The operations of the "Photo" page's buttons.

enum class ImageOperation {
    RotateLeft,        // "+90º": a quarter counter-clockwise
    RotateRight,       // "-90º": a quarter clockwise
    Rotate180,         // "180º"
    Invert,            // "Invert colors"
    MirrorVertical,    // "Vertical Mirror": top-bottom
    MirrorHorizontal,  // "Horizontal Mirror": left-right
    BrightnessIncrease,
    BrightnessDecrease,
    ContrastIncrease,
    ContrastDecrease,
    ShearHorizontal,
    ShearVertical,
    Undo,
};

// The edits of the "More operations" sub-tab, read when a button is pressed.
struct OperationParameters {
    int brightnessStep = 3;  // percent
    int contrastFactor = 5;
    double shearAngle = 10;  // degrees
};

// Applies one operation's transform to the work picture; false when the transform refused.
bool TransformPicture(QImage& picture, ImageOperation operation, const OperationParameters& parameters);

// Earlier versions of one photo's file, newest last. The versions are the file's own bytes,
// so an undo gives back exactly the file that was there.
class ImageUndoStore {
public:
    static constexpr int Capacity = 20;

    const QString& UndoPhotoUID() const { return m_photoUid; }
    int UndoCount() const { return int(m_versions.size()); }
    // Releases every version and gives the store to the photo `uid`.
    void belongTo(const QString& uid);
    // Adds the newest version; when full, the oldest is lost.
    void push(QByteArray version);
    const QByteArray& newest() const { return m_versions.back(); }
    void dropNewest() { m_versions.pop_back(); }

private:
    QString m_photoUid;
    std::deque<QByteArray> m_versions;
};

// What ApplyImageOperation did; the page turns it into the messages.
struct OperationOutcome {
    enum class Kind {
        Done,
        NoPhoto,        // nothing is current, or nothing to undo
        FileNotFound,   // "Original Disk file not found: " + file
        CannotOperate,  // "Operation could not be done on file " + file: undecodable, or a format we cannot write
        NotWritten,     // the file could not be replaced (read-only, full disk): it is as it was
        NotStored,      // the file was written, the reduced copy or the row could not be
    };
    Kind kind = Kind::Done;
    QString file;
    QString reason; // for NotWritten and NotStored: the system's description, for the user
};

// Whether a changed picture can be written in the format of `extension` (upper or lower
// case, with its dot). Formats we only read (GIF, PCX, DCX, EPS, the metafiles, programs,
// documents) cannot.
bool canWritePictureFormat(const QString& extension);

// The bytes of `picture` in the format of `extension`. A JPEG is written at quality 92 and
// takes the EXIF block of `originalBytes` when that held one, its orientation set to "as
// stored" because the pixels are now the right way up. Empty when the format cannot be
// written or encoding failed.
QByteArray encodePictureFile(const QImage& picture, const QString& extension, const QByteArray& originalBytes = {});

// Replaces `path` with `bytes` in one step: the bytes go to a temporary file in the same
// folder, are flushed to the disk and renamed over `path`. On failure `path` is untouched.
// A read-only file is refused even where its folder would allow the rename.
Status ReplaceFileContents(const QString& path, const QByteArray& bytes);

// "Save Database image to File": the photo's reduced copy under `path`, by its extension
// (compared in upper case): ".ICO" a 32 x 32 icon of it, ".BMP" a bitmap, anything else a
// JPEG. The file is replaced in one step.
Status SaveDatabaseImageToFile(const QImage& reduced, const QString& path);

class ImageOperations {
public:
    explicit ImageOperations(Catalogue& catalogue) : m_catalogue(catalogue) {}

    // Runs `operation` on the current photo's file (the current placement's photo): the
    // file's version goes to the undo store, the transform's result replaces the file
    // safely, and the photo's reduced copy, thumbnail and size fields are made again from
    // it. "Undo" writes the newest stored version back instead. A failure before the file
    // is replaced leaves the file and the undo store as they were.
    OperationOutcome ApplyImageOperation(ImageOperation operation, const OperationParameters& parameters = {});

    // "Undo" is enabled exactly when the store holds a version and `photo` is its photo.
    bool undoEnabledFor(const PhotoRow* photo) const;
    const ImageUndoStore& undoStore() const { return m_undo; }

private:
    OperationOutcome rebuildStoredPictures(const PhotoRow& photo, const QByteArray& fileBytes, const QImage& work);

    Catalogue& m_catalogue;
    ImageUndoStore m_undo;
};

} // namespace telvaris
