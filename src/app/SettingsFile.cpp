#include "SettingsFile.h"

#include "CommonRoutines.h"
#include "Dictionary.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <cmath>

namespace telvaris {

namespace {

QStringList splitLines(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // UTF-8 is tried first; any decoding error makes the whole file be reread as Windows-1252.
    if (utf8.hasError()) // a file written by an older build in the Windows code page
        text = fromWindows1252(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    // split always returns at least one element, so last() is valid. The empty element after a
    // final newline is dropped.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Removing a trailing CR lets files with CR LF and files with LF alone read the same.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool readInteger(const QString& line, int* target)
{
    bool ok = false;
    // The line is trimmed before conversion, so " 3 " reads as 3, while "3.5" fails and stops the
    // reading.
    const int value = line.trimmed().toInt(&ok);
    if (ok)
        *target = value;
    return ok;
}

bool readReal(const QString& line, double* target)
{
    bool ok = false;
    const double value = line.trimmed().toDouble(&ok);
    // A text that parses to infinity or NaN is refused, which also stops the reading.
    if (!ok || !std::isfinite(value))
        return false;
    *target = value;
    return true;
}

// Stores line `number` (1-based) into `s`; false when the line does not parse.
bool readLine(int number, const QString& line, PhotoSettings& s)
{
    switch (number) {
    case 1: s.language = line; return true;
    case 2: return readInteger(line, &s.photoViewPage);
    case 3: return readInteger(line, &s.mainPage);
    case 4: s.serverPort = line; return true;
    // Only an exact "TRUE" enables the server; "true" reads as false but still counts as a line
    // read.
    case 5: s.serverEnabled = line == QLatin1String("TRUE"); return true;
    case 6: s.serverPassword = UnscrambleText(line); return true;
    case 7: return readInteger(line, &s.windowColor);
    case 8: s.serviceUser = line; return true;
    case 9: s.backupFolder = line; return true;
    case 10: return readInteger(line, &s.backupChoice);
    case 11: s.photosForBackup = line; return true;
    case 12: s.daysForBackup = line; return true;
    case 13: return readInteger(line, &s.photosStoredSinceBackup);
    case 14: return readReal(line, &s.lastBackupTime);
    case 15: s.lastScannedMailId = line; return true;
    }
    return false;
}

} // namespace

PhotoSettings defaultSettings(const QString& homeFolder)
{
    PhotoSettings settings;
    // The backup folder keeps a trailing slash.
    settings.backupFolder = homeFolder + QStringLiteral("/backup/");
    return settings;
}

SettingsFileRead parseSettings(const QByteArray& fileBytes, const PhotoSettings& defaults)
{
    SettingsFileRead result;
    // found is set even for empty bytes. readSettingsFile calls this only after the file opened.
    result.found = true;
    PhotoSettings& s = result.values;
    s = defaults;
    // Lines 2 to 8 are applied whether or not they were read.
    s.photoViewPage = 0;
    s.mainPage = 0;
    s.serverPort.clear();
    s.serverEnabled = false;
    s.serverPassword.clear();
    s.windowColor = 0;
    s.serviceUser.clear();

    const QStringList lines = splitLines(fileBytes);
    for (int number = 1; number <= SettingsLineCount && number <= lines.size(); ++number) {
        if (!readLine(number, lines[number - 1], s))
            break;
        result.linesRead = number;
    }
    return result;
}

QByteArray serializeSettings(const PhotoSettings& s)
{
    const QStringList lines = {
        s.language,
        QString::number(s.photoViewPage),
        QString::number(s.mainPage),
        s.serverPort,
        s.serverEnabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
        ScrambleText(s.serverPassword),
        QString::number(s.windowColor),
        s.serviceUser,
        s.backupFolder,
        QString::number(s.backupChoice),
        s.photosForBackup,
        s.daysForBackup,
        QString::number(s.photosStoredSinceBackup),
        ExponentText(s.lastBackupTime),
        s.lastScannedMailId,
    };
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

SettingsFileRead readSettingsFile(const QString& path, const PhotoSettings& defaults)
{
    QFile file(path);
    // An existing file that cannot be opened is treated the same as a missing one, so it reads as
    // a first start.
    if (!file.open(QIODevice::ReadOnly)) {
        SettingsFileRead missing;
        missing.values = defaults;
        return missing;
    }
    return parseSettings(file.readAll(), defaults);
}

bool writeSettingsFile(const QString& path, const PhotoSettings& settings, QString* error)
{
    // The file holds the server password, scrambled but not encrypted.
    return WriteWholeFile(path, serializeSettings(settings), true, error);
}

} // namespace telvaris
