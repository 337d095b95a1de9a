/*
 * Implements the shared helpers: texts for numbers, sizes and durations, file-name cleaning, a
 * reversible character scrambler, picture helpers, and file copies and deletes by pattern. Number
 * formatting runs through exponentParts: compactExponentText trims the mantissa it returns, and
 * exponentTextWithin rounds it again until a width is met. CompactNumberText falls back to that
 * path when fixed notation cannot fit. Pattern operations split "folder/mask" with splitPattern,
 * turn the mask into an anchored regular expression and list matching entries in name order.
 * Writes go through QSaveFile, so a destination is replaced only on commit. CopyFolderFiles shares
 * its counters with a display callback through a shared pointer.
 */
#include "CommonRoutines.h"

#include "Dictionary.h"
#include "ProgressDisplay.h"
#include "Translator.h"
#include "WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace telvaris {

namespace {

// Only '0' to '9'; digits of other scripts do not start or extend a number here.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Only A to Z: other letters keep their case wherever names are cleaned.
void lowerAsciiLetters(QString& text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
}

// --- numbers ---------------------------------------------------------------------

struct ExponentParts {
    // Set from the original value, while the mantissa is built from its absolute value, so the
    // mantissa never carries a '-'.
    bool negative = false;
    QString mantissa; // "4.50000000000000", or "5" with no decimals
    int exponent = 0;
};

// QString::number is locale-independent, unlike printf once the application has
// called setlocale().
ExponentParts exponentParts(double value, int mantissaDecimals)
{
    ExponentParts parts;
    parts.negative = value < 0;
    // For 45000 with 14 decimals this is "4.50000000000000E+04"; the exponent keeps its sign and
    // leading zero, which toInt reads as 4.
    const QString text = QString::number(std::fabs(value), 'E', mantissaDecimals);
    const qsizetype e = text.indexOf(u'E');
    parts.mantissa = text.left(e);
    parts.exponent = text.mid(e + 1).toInt();
    return parts;
}

QString nonFiniteText(double value)
{
    // Callers pass only values that failed std::isfinite, so anything not NaN is an infinity.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString compactExponentText(double value, int mantissaDecimals)
{
    const ExponentParts parts = exponentParts(value, mantissaDecimals);
    // For 45000 the mantissa "4.50000000000000" is trimmed to "4.5", giving " 4.5E+4"; for 1 the
    // exponent is 0 and the result is just " 1".
    QString mantissa = parts.mantissa;
    if (mantissa.contains(u'.')) {
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        // "4." says nothing more than "4".
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
    }
    // A blank stands where the minus would be, so positive and negative texts have the same
    // length.
    QString text = (parts.negative ? QStringLiteral("-") : QStringLiteral(" ")) + mantissa;
    if (parts.exponent != 0) {
        text += parts.exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
        text += QString::number(std::abs(parts.exponent));
    }
    return text;
}

// Rounds mantissa digits away (rather than cutting them) until the text fits; the
// shortest form when nothing fits.
QString exponentTextWithin(double value, int width)
{
    QString text;
    // Each pass calls QString::number again, which rounds. For 1234567 at width 6, " 1.234567E+6"
    // is too long at first, " 1.2E+6" is still 7 characters, and 0 decimals gives " 1E+6".
    for (int decimals = 14; decimals >= 0; --decimals) {
        text = compactExponentText(value, decimals);
        if (text.size() <= width)
            break;
    }
    return text;
}

struct NumberSpan {
    // Both -1 when no number was found; end is one past the last digit.
    qsizetype begin = -1;
    qsizetype end = -1;
    bool found() const { return begin >= 0; }
};

// A sign counts only when a digit follows it, so "- 5 photos" holds 5.
NumberSpan firstNumberSpan(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // In "x-12y" the '-' qualifies because '1' follows it, so the span is "-12" at positions 1
        // to 4.
        const bool signedStart = (c == u'+' || c == u'-') && i + 1 < size && isAsciiDigit(text.at(i + 1));
        if (!signedStart && !isAsciiDigit(c))
            continue;
        qsizetype end = i + 1;
        while (end < size && isAsciiDigit(text.at(end)))
            ++end;
        return {i, end};
    }
    return {};
}

int numberIn(const QString& text, NumberSpan span)
{
    if (!span.found())
        return 0;
    bool ok = false;
    const int value = QStringView(text).sliced(span.begin, span.end - span.begin).toInt(&ok);
    // toInt fails on a run too long for an int, and that case reads as 0 like a missing number.
    return ok ? value : 0;
}

// --- scrambler -------------------------------------------------------------------

constexpr int kScrambleLow = 32;
constexpr int kScrambleSpan = 256 - kScrambleLow;
constexpr int kScrambleInitialKey = 1361;
constexpr char16_t kApostrophe = 39;
constexpr char16_t kApostropheStandIn = 29;
constexpr char16_t kOldApostropheStandIn = 28;

bool isScrambled(char16_t c)
{
    // Control codes below 32 and characters above 255 pass through unchanged and do not advance
    // the key.
    return c >= kScrambleLow && c <= 255;
}

int scrambleShift(qsizetype position, int key)
{
    // Both scramble and unscramble pass the same 1-based position and key, so their shifts match
    // character by character; the result lies in 0 to 223.
    return int((key + 17 * (position % kScrambleSpan)) % kScrambleSpan);
}

int nextScrambleKey(qsizetype position, int key, char16_t plain)
{
    // Fed the plain character, so every later shift depends on all earlier plain text; the terms
    // are non-negative, so the key stays in 0 to 9972.
    return int((qint64(key) * 31 + plain * 7 + (position % 1009) * 13) % 9973);
}

// --- files -----------------------------------------------------------------------

struct Pattern {
    QString folder;
    QString mask;
};

Pattern splitPattern(const QString& pattern)
{
    // The later of '/' and, on Windows, '\\' wins, so "a\\b/c.txt" splits at the '/'.
    qsizetype separator = pattern.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    separator = std::max(separator, pattern.lastIndexOf(u'\\'));
#endif
    if (separator < 0)
        return {QStringLiteral("."), pattern};
    // A leading separator keeps "/" as the folder, so "/x" lists the root rather than an empty
    // path.
    return {separator == 0 ? pattern.left(1) : pattern.left(separator), pattern.mid(separator + 1)};
}

// Windows masks: '*' and '?' are the only wildcards, and a trailing ".*" also matches
// names without an extension, so "*.*" is every file.
QRegularExpression maskExpression(const QString& mask)
{
    QString body = mask;
    // "*.*" leaves body "*", which becomes ".*(\\..*)?", so names with or without a dot both
    // match.
    const bool optionalExtension = body.endsWith(QStringLiteral(".*"));
    if (optionalExtension)
        body.chop(2);
    QString expression;
    for (const QChar c : body) {
        if (c == u'*')
            expression += QStringLiteral(".*");
        else if (c == u'?')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    if (optionalExtension)
        expression += QStringLiteral("(\\..*)?");
    // Lets a '*' also match a newline inside a file name.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
#ifdef Q_OS_WIN
    options |= QRegularExpression::CaseInsensitiveOption;
#endif
    return QRegularExpression(QRegularExpression::anchoredPattern(expression), options);
}

QFileInfoList matchingEntries(const Pattern& pattern, QDir::Filters filters)
{
    const QRegularExpression expression = maskExpression(pattern.mask);
    QFileInfoList matching;
    // Only the bare file name is tested against the mask, and entries arrive sorted by name, which
    // gives the copy its order.
    const QFileInfoList entries = QDir(pattern.folder).entryInfoList(filters, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (expression.match(entry.fileName()).hasMatch())
            matching.append(entry);
    }
    return matching;
}

void letQueuedEventsRun()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Events are processed only on the thread that owns the application object; elsewhere, or with
    // no application, nothing happens.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

// Closes a shown progress display however the copy ends.
class ProgressCloser {
public:
    // A null display makes the closer do nothing.
    explicit ProgressCloser(ProgressDisplay* display) : m_display(display) {}
    ~ProgressCloser()
    {
        if (m_display)
            m_display->close();
    }
    // Not copyable, so close is called once, by the one closer that owns the pointer.
    ProgressCloser(const ProgressCloser&) = delete;
    ProgressCloser& operator=(const ProgressCloser&) = delete;

private:
    ProgressDisplay* m_display;
};

// Shared with the display's callback, which may be polled for as long as the display
// keeps it.
struct CopyProgress {
    // Written by the copy loop and read by the callback on the same thread, since both run inside
    // CopyFolderFiles' calls.
    qint64 copied = 0;
    qint64 total = 0;
    int position = 0;
};

} // namespace

// --- numbers ---------------------------------------------------------------------

QString NewUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString NumberText(qint64 value, int width)
{
    // A negative width counts as 0; rightJustified does not truncate, so a longer number stays
    // whole.
    return QString::number(value).rightJustified(std::max(width, 0), u' ');
}

QString ElapsedTimeText(qint64 seconds)
{
    // Example: 3661 has no days, so text starts empty and the hours part opens with a blank,
    // giving " 1 h. 1 m. 1 sec."; 86405 gives "1 days 0 h. 0 m. 5 sec." because a larger unit
    // forces the smaller ones.
    seconds = std::max<qint64>(seconds, 0);
    QString text;
    const qint64 days = seconds / 86400;
    if (days > 0)
        text = QString::number(days) + TranslateText(QStringLiteral(" days"));
    qint64 rest = seconds % 86400;
    const qint64 hours = rest / 3600;
    if (hours > 0 || !text.isEmpty())
        text += u' ' + QString::number(hours) + TranslateText(QStringLiteral(" h."));
    rest %= 3600;
    if (rest / 60 > 0 || !text.isEmpty())
        text += u' ' + QString::number(rest / 60) + TranslateText(QStringLiteral(" m."));
    // The seconds are always written, so 0 gives " 0 sec.".
    text += u' ' + QString::number(rest % 60) + TranslateText(QStringLiteral(" sec."));
    return text;
}

QString ByteSizeText(qint64 byteCount, const QString& unit)
{
    // Binary steps, so 1536 bytes with unit "bytes" gives 1.5 and the text "   1.5 Kbytes".
    constexpr qint64 kilo = qint64(1) << 10;
    constexpr qint64 mega = qint64(1) << 20;
    constexpr qint64 giga = qint64(1) << 30;
    constexpr qint64 tera = qint64(1) << 40;
    const auto scaled = [&](qint64 divisor, QChar letter) {
        return CompactNumberText(6, 1, double(byteCount) / double(divisor)) + u' ' + letter + unit;
    };
    if (byteCount < kilo)
        return QString::number(byteCount) + u' ' + unit;
    if (byteCount < mega)
        return scaled(kilo, u'K');
    if (byteCount < giga)
        return scaled(mega, u'M');
    if (byteCount < tera)
        return scaled(giga, u'G');
    // Nothing larger than T exists, so 2^50 bytes reads as "1024.0 T".
    return scaled(tera, u'T');
}

QString ExponentText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const ExponentParts parts = exponentParts(value == 0 ? 0.0 : value, 14);
    return (parts.negative ? QStringLiteral("-") : QStringLiteral(" ")) + parts.mantissa
        + (parts.exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+"))
        + QStringLiteral("%1").arg(std::abs(parts.exponent), 4, 10, QChar(u'0'));
}

QString CompactNumberText(int width, int decimals, double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (value == 0)
        value = 0.0; // no "-0"
    if (width <= 0)
        return compactExponentText(value, 14);
    // With decimals 1, 0.04 is below 10^-1, so it goes to the exponent form as " 4E-2", because
    // fixed notation would show only zeros.
    decimals = std::clamp(decimals, 0, 30);
    if (value != 0 && std::fabs(value) < std::pow(10.0, -decimals))
        return exponentTextWithin(value, width);
    // Fewer decimals are rounded again rather than cut, so 99.999 in five places is
    // "100.0", not "99.99".
    for (int places = decimals; places >= 0; --places) {
        // QString::number rounds at each precision, and only the fixed result is padded to the
        // width; the exponent fallbacks come back unpadded.
        const QString fixed = QString::number(value, 'f', places);
        if (fixed.size() <= width)
            return fixed.rightJustified(width, u' ');
    }
    // Reached when even 0 decimals is too wide, as 1234567 is for width 6.
    return exponentTextWithin(value, width);
}

int FirstNumberIn(const QString& text)
{
    return numberIn(text, firstNumberSpan(text));
}

int TakeFirstNumber(QString& text)
{
    const NumberSpan span = firstNumberSpan(text);
    const int value = numberIn(text, span);
    // The whole number is removed even when it overflowed and read as 0, so "ab 12 cd" returns 12
    // and leaves " cd".
    if (span.found())
        text.remove(0, span.end);
    else
        text.clear();
    return value;
}

// --- names -----------------------------------------------------------------------

QString FileNameFromTitle(const QString& title)
{
    QString name = title;
    // Blanks become '_' before the replacements below, so spaces produced by those replacements
    // stay spaces.
    name.replace(u' ', u'_');
    name = trimControl(name);
    lowerAsciiLetters(name);
    for (QChar& c : name) {
        switch (c.unicode()) {
        case u'?':
        case u'&':
        case u'=':
        case u'"':
        case u';':
        case u':':
        case u'/':
        case u'\\':
            c = u' ';
            break;
        case u'<':
            c = u'(';
            break;
        case u'>':
            c = u')';
            break;
        default:
            // No file system takes a NUL, and tabs or line breaks in a name only confuse.
            if (c.unicode() < 32 || c.unicode() == 127)
                c = u' ';
        }
    }
    name = trimControl(name);
    // "." and ".." name folders, not files.
    const bool onlyDots = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; });
    if (!title.isEmpty() && onlyDots)
        return QStringLiteral("file");
    return name;
}

QString PlainNameFromTitle(const QString& title)
{
    // The two strings are aligned by index, 22 characters each. Upper-case accented letters are
    // not listed, and lowerAsciiLetters leaves them as they are.
    static const QString accented = QStringLiteral("áàãâäéèêëíìîïóòôõöúùûç");
    static const QString plain = QStringLiteral("aaaaaeeeeiiiiooooouuuc");
    QString name = title;
    name.replace(u' ', u'_');
    name = trimControl(name);
    lowerAsciiLetters(name);
    for (QChar& c : name) {
        const qsizetype at = accented.indexOf(c);
        if (at >= 0)
            c = plain.at(at);
    }
    return name;
}

QString TextFrom(const QString& text, qsizetype position)
{
    // Positions below 1 count as 1; mid returns an empty string past the end, so ("photo", 3)
    // gives "oto".
    return text.mid(std::max<qsizetype>(position, 1) - 1);
}

QColor ContrastColor(const QColor& color)
{
    // An invalid colour counts as black, so the result is white; rgb() drops alpha, so the result
    // is opaque.
    const QRgb rgb = color.isValid() ? color.rgb() : qRgb(0, 0, 0);
    return QColor(255 - qRed(rgb), 255 - qGreen(rgb), 255 - qBlue(rgb));
}

// --- scrambler -------------------------------------------------------------------

QString ScrambleText(const QString& text)
{
    QString scrambled;
    scrambled.reserve(text.size());
    int key = kScrambleInitialKey;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == kApostropheStandIn || c == kOldApostropheStandIn)
            c = u' ';
        if (!isScrambled(c)) {
            scrambled += QChar(c);
            continue;
        }
        const qsizetype position = i + 1;
        char16_t out = char16_t(kScrambleLow + (c - kScrambleLow + scrambleShift(position, key)) % kScrambleSpan);
        if (out == kApostrophe)
            out = kApostropheStandIn;
        scrambled += QChar(out);
        key = nextScrambleKey(position, key, c);
    }
    return scrambled;
}

QString UnscrambleText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    int key = kScrambleInitialKey;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c == kApostropheStandIn || c == kOldApostropheStandIn)
            c = kApostrophe;
        if (!isScrambled(c)) {
            plain += QChar(c);
            continue;
        }
        const qsizetype position = i + 1;
        const int shifted = (c - kScrambleLow - scrambleShift(position, key)) % kScrambleSpan;
        const char16_t original = char16_t(kScrambleLow + (shifted + kScrambleSpan) % kScrambleSpan);
        plain += QChar(original);
        key = nextScrambleKey(position, key, original);
    }
    return plain;
}

// --- pictures --------------------------------------------------------------------

QImage CreateBlankBitmap(int width, int height)
{
    // Far beyond any photo, and a gigabyte of pixels at most.
    constexpr int maxSide = 32767;
    constexpr qint64 maxPixels = qint64(1) << 28;
    // 1 << 28 pixels at four bytes each in RGB32 is the gigabyte the limit allows.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide
        || qint64(width) * height > maxPixels)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    // A valid size can still fail to allocate; that case also returns a null image.
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    return image;
}

QRect FitRectToAspect(QRect rect, double pictureHeight, double pictureWidth)
{
    // Written as !(x > 0) so that NaN is rejected along with zero and negatives.
    if (!(pictureHeight > 0) || !(pictureWidth > 0) || !std::isfinite(pictureHeight)
        || !std::isfinite(pictureWidth))
        return rect;
    const int width = rect.width();
    const int height = rect.height();
    if (width <= 0 || height <= 0)
        return rect;
    // The aspect ratios are compared by cross-multiplying, without division. For a 200x100 rect
    // and a square picture, 10000 < 20000, so the picture is narrower, and the result is 100 wide
    // and 50 from the left.
    const double pictureShape = pictureWidth * height;
    const double rectShape = pictureHeight * width;
    if (pictureShape < rectShape) {
        const int fitted = std::clamp(int(std::lround(height * pictureWidth / pictureHeight)), 0, width);
        return QRect(rect.left() + (width - fitted) / 2, rect.top(), fitted, height);
    }
    if (pictureShape > rectShape) {
        // Clamped so rounding never makes the fitted side exceed the rect's own side.
        const int fitted = std::clamp(int(std::lround(width * pictureHeight / pictureWidth)), 0, height);
        return QRect(rect.left(), rect.top() + (height - fitted) / 2, width, fitted);
    }
    return rect;
}

// --- files -----------------------------------------------------------------------

bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error)
{
    QSaveFile file(path);
    // Unbuffered: commit() flushes a buffer without checking the result, so a failed
    // write there would replace the file with a truncated one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Set on the file being written before any bytes go in, so the content is never readable
        // by others in between.
        if (ownerOnly)
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) == bytes.size() && file.commit())
            return true;
        // Discards the temporary file, so the existing file at the path stays as it was.
        file.cancelWriting();
    }
    if (error)
        *error = file.errorString();
    return false;
}

bool CopyFileContents(const QString& sourcePath, const QString& destinationPath, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(sourcePath, source.errorString()));
    // Checked before writing starts; an existing destination keeps its own mode.
    const bool destinationIsNew = !QFileInfo::exists(destinationPath);
    QSaveFile destination(destinationPath);
    // Unbuffered: commit() flushes a buffer without checking the result.
    if (!destination.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Cannot write %1: %2").arg(destinationPath, destination.errorString()));
    // A copied program must stay executable; an existing destination keeps its own mode.
    if (destinationIsNew)
        destination.setPermissions(source.permissions());

    // One 1 MiB buffer is reused for the whole file, so large files are never held whole in
    // memory.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 read = source.read(buffer.data(), qint64(buffer.size()));
        if (read < 0) {
            destination.cancelWriting();
            return fail(QStringLiteral("Cannot read %1: %2").arg(sourcePath, source.errorString()));
        }
        if (read == 0)
            break;
        if (destination.write(buffer.data(), read) != read) {
            // Taken before cancelWriting, which sets its own error on the save file.
            const QString reason = destination.errorString();
            destination.cancelWriting();
            return fail(QStringLiteral("Cannot write %1: %2").arg(destinationPath, reason));
        }
    }
    if (!destination.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(destinationPath, destination.errorString()));
    return true;
}

bool CopyFolderFiles(const QString& sourcePattern, const QString& destinationFolder,
                     const QString& caption, ProgressDisplay* progress, FolderCopyOutcome* outcome)
{
    FolderCopyOutcome local;
    // Reset even when the caller passes an outcome, so stale counts from an earlier call never
    // leak through.
    FolderCopyOutcome& result = outcome ? *outcome : local;
    result = {};

    QString destination = destinationFolder;
    if (destination.endsWith(QStringLiteral("/*.*")) || destination.endsWith(QStringLiteral("\\*.*")))
        destination.chop(4);

    ProgressDisplay* display = caption.isEmpty() ? nullptr : progress;
    const auto state = std::make_shared<CopyProgress>();
    if (display) {
        display->show(
            caption,
            [state] {
                // Three of four files copied gives 75. Before the total is known the bar creeps up
                // by 5 per poll, capped at 100.
                if (state->total > 0)
                    state->position = int(state->copied * 100 / state->total);
                else
                    state->position = std::min(state->position + 5, 100);
                return state->position;
            },
            false);
    }
    const ProgressCloser closer(display);
    const WaitCursor waitCursor;

    const Pattern pattern = splitPattern(sourcePattern);
    const QFileInfoList files = matchingEntries(pattern, QDir::Files);
    result.matching = int(files.size());
    // Set after the display is shown, so early polls run before the total is known.
    state->total = files.size();

    const QDir destinationDir(destination);
    for (const QFileInfo& file : files) {
        // Only a shown display can be cancelled; its flag is stale otherwise.
        if (display && display->cancelRequested()) {
            result.cancelled = true;
            break;
        }
        QString error;
        if (!CopyFileContents(file.filePath(), destinationDir.filePath(file.fileName()), &error)) {
            result.error = error;
            break;
        }
        ++result.copied;
        state->copied = result.copied;
        if (display)
            display->refresh();
        else
            letQueuedEventsRun();
    }
    // A partial or cancelled copy with at least one file also returns true; callers that need all
    // files use the outcome's complete().
    return result.copied > 0;
}

bool DeleteMatchingFiles(const QString& pattern)
{
    const Pattern parts = splitPattern(pattern);
    const QFileInfoList entries =
        matchingEntries(parts, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool deleted = false;
    for (const QFileInfo& entry : entries) {
        // A symbolic link to a folder is not skipped: QFile::remove deletes the link itself.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (QFile::remove(entry.filePath()))
            deleted = true;
    }
    return deleted;
}

int SafeDivide(int a, int b)
{
    if (b == 0)
        return INT_MAX;
    // The quotient 2^31 does not fit in an int, and that overflow is undefined in C++, so it is
    // answered before dividing.
    if (a == INT_MIN && b == -1)
        return INT_MAX;
    return a / b;
}

void Pause(int milliseconds)
{
    // The cast is done only for positive values, so it cannot wrap to a huge unsigned count.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace telvaris
