#pragma once
// Small routines shared by every window: number and size texts, name cleaning, the
// password scrambler, picture helpers and file copies by pattern. Stateless; call them
// from the user-interface thread (the copies may let queued events run).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace telvaris {

class ProgressDisplay;

// A carrier hung on list items; the list that holds it owns it.
struct TmeuStringTobject {
    QString text;
    qint32 number = 0;
    QString secondText;
};

// A new GUID as 36 upper-case characters without braces (8-4-4-4-12).
QString NewUid();

// `value` in decimal, padded on the left with spaces to at least `width`; never cut.
QString NumberText(qint64 value, int width = 0);

// "1 days 1 h. 1 m. 1 sec." or, below one day, " 1 h. ...": hours and minutes appear
// once a larger unit did or when they are not zero. The unit words are translated.
// A negative count (a clock that stepped back) reads as 0 seconds.
QString ElapsedTimeText(qint64 seconds);

// "1023 bytes", "   1.5 Kbytes", "  12.0 Mbytes": below 1024 the plain count, above it
// the count in K, M, G or T with one decimal right-aligned in six characters.
QString ByteSizeText(qint64 byteCount, const QString& unit);

// The 23-character exponent form: ' ' or '-', one digit, '.', 14 digits, 'E', a sign
// and four exponent digits, e.g. " 4.50000000000000E+0004". Infinities and NaN give
// "INF", "-INF" and "NAN".
QString ExponentText(double value);

// `value` in at most `width` characters where it can be: fixed notation with
// `decimals` decimals right-aligned in `width`; fewer decimals (rounded again) when that
// is too long; a compacted exponent form (" 4.5E+4", trailing mantissa zeros and
// leading exponent zeros removed, "E+0" dropped) for numbers too small for `decimals`
// or too large for `width`, with mantissa digits rounded away until it fits. When even
// the shortest exponent form is wider, that form is returned: a number is never cut.
// Width 0 asks for the compacted exponent form with every digit.
QString CompactNumberText(int width, int decimals, double value);

// The first signed integer in `text`: a '+' or '-' directly followed by digits, or a
// run of ASCII digits. 0 when there is none or when it does not fit in 32 bits.
int FirstNumberIn(const QString& text);

// As FirstNumberIn; `text` also loses everything up to and including the number (all
// of it when there is no number).
int TakeFirstNumber(QString& text);

// A lower-case name safe to use as a file name: blanks become '_', characters a path
// or URL would misread become spaces, "<>" become "()". "file" when nothing usable is
// left of a non-empty title.
QString FileNameFromTitle(const QString& title);

// A lower-case ASCII-folded name for the online service: blanks become '_', A-Z are
// lowered and the lower-case Portuguese accented letters lose their accents.
QString PlainNameFromTitle(const QString& title);

// The characters of `text` from the 1-based `position` on; all of it for 1 or less,
// empty beyond the end.
QString TextFrom(const QString& text, qsizetype position);

// A colour that stands out on `color`: its RGB complement, always opaque.
QColor ContrastColor(const QColor& color);

// Reversible scrambling of a text stored as one line of a text file (the web server's
// password). The result never holds an apostrophe, CR or LF. Characters from 32 to 255
// are scrambled; others pass through, except CR, LF and the codes 28 and 29, which the
// stored line cannot carry and which become spaces.
QString ScrambleText(const QString& text);
// Reverses ScrambleText; codes 28 and 29 read as the apostrophe they stand for.
QString UnscrambleText(const QString& text);

// A white 32-bit picture of that size, or a null image when the size is not positive,
// is absurdly large, or the memory is not there.
QImage CreateBlankBitmap(int width, int height);

// Shrinks `rect` to the picture's aspect ratio and centres it in the space it had.
// Unchanged when a picture dimension or a side of `rect` is not positive.
QRect FitRectToAspect(QRect rect, double pictureHeight, double pictureWidth);

// Writes `bytes` as the whole of `path`, replacing it atomically: on failure the previous
// file is left as it was and `error`, if set, says why. With `ownerOnly` the file is
// readable and writable by its owner alone.
[[nodiscard]] bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error);

// Copies the bytes of `sourcePath` to `destinationPath`, replacing the destination
// atomically: on failure the previous destination is left as it was. A new destination
// gets the source's permissions. On failure returns false and, if `error` is set,
// stores a description there.
[[nodiscard]] bool CopyFileContents(const QString& sourcePath, const QString& destinationPath,
                                    QString* error = nullptr);

// What CopyFolderFiles did, for callers that must tell a complete copy from a partial one.
struct FolderCopyOutcome {
    int copied = 0;
    int matching = 0;      // plain files that matched the pattern
    bool cancelled = false;
    QString error;         // empty unless a copy failed
    bool complete() const { return !cancelled && error.isEmpty() && copied == matching; }
};

// Copies the plain files matching `sourcePattern` ("folder/mask"; "*.*" is every file,
// '*' and '?' are wildcards) into `destinationFolder`, overwriting files of the same
// name, in name order. A destination ending in "/*.*" or "\*.*" names the folder
// itself. Plain files are regular files that are neither hidden nor system entries.
// With a caption and a display, the display shows the caption and the share copied
// (cancel hidden) and is closed at the end; a cancel stops the copy. The first failure
// stops the copy. Returns true if at least one file was copied.
bool CopyFolderFiles(const QString& sourcePattern, const QString& destinationFolder,
                     const QString& caption, ProgressDisplay* progress = nullptr,
                     FolderCopyOutcome* outcome = nullptr);

// Deletes every entry matching `pattern` ("folder/mask", any attributes); entries that
// cannot be deleted, folders among them, are skipped. True if at least one was deleted.
bool DeleteMatchingFiles(const QString& pattern);

// a / b truncated toward zero; 2147483647 when b is 0 and also for the one quotient
// that overflows (-2147483648 / -1).
int SafeDivide(int a, int b);

constexpr bool InRange(qint64 value, qint64 low, qint64 high)
{
    return low <= value && value <= high;
}

// Blocks the calling thread; 0 or less returns at once.
void Pause(int milliseconds);

} // namespace telvaris
