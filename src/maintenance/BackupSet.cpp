/*
 * Writes and parses the backup set description: a fixed header line, a UTC time line, a photos
 * line, and one file line per table holding size, hex SHA-256 and name. Parsing needs that exact
 * header and a valid time; a malformed known line rejects everything, and unknown words are
 * skipped.
 */
#include "BackupSet.h"

#include "CatalogueLayouts.h"

#include <QList>

namespace telvaris {

namespace {
const QByteArray Header = QByteArrayLiteral("Telvaris Photo Manager backup set 1");
}

// Linear search for the first entry of that name; null when none matches, else a pointer into
// files.
const BackupSetFile* BackupSetDescription::file(const QString& name) const
{
    for (const BackupSetFile& entry : files)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

QString backupSetFileName()
{
    return QStringLiteral("backupSet.txt");
}

QStringList catalogueTableFiles()
{
    return {photosLayout().fileName(), placementsLayout().fileName(), photosSentLayout().fileName(),
            peopleLayout().fileName(), photosPeopleLayout().fileName()};
}

QByteArray describeBackupSet(const BackupSetDescription& set)
{
    QByteArray text = Header + '\n';
    // Written as UTC so the ISO parse reads the same instant in any time zone.
    text += "time " + set.time.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    text += "photos " + QByteArray::number(set.photos) + '\n';
    for (const BackupSetFile& file : set.files)
        text += "file " + QByteArray::number(file.size) + ' ' + file.sha256.toHex() + ' ' + file.name.toUtf8() + '\n';
    return text;
}

std::optional<BackupSetDescription> readBackupSet(const QByteArray& text)
{
    // A header ending in a carriage return differs from Header, so such text is refused.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return std::nullopt;
    BackupSetDescription set;
    bool timeSeen = false;
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        const QByteArray word = line.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
        bool ok = false;
        if (word == "time") {
            set.time = QDateTime::fromString(QString::fromLatin1(rest), Qt::ISODate);
            timeSeen = set.time.isValid();
            if (!timeSeen)
                return std::nullopt;
        } else if (word == "photos") {
            set.photos = rest.toLongLong(&ok);
            if (!ok || set.photos < 0)
                return std::nullopt;
        } else if (word == "file") {
            const QList<QByteArray> fields = rest.split(' ');
            if (fields.size() < 3)
                return std::nullopt;
            BackupSetFile file;
            file.size = fields[0].toLongLong(&ok);
            file.sha256 = QByteArray::fromHex(fields[1]);
            // The name may hold spaces, so it is all after the first two fields: a 4-digit size
            // and 64 hex digits put it at 4 + 64 + 2 = 70.
            file.name = QString::fromUtf8(rest.mid(fields[0].size() + fields[1].size() + 2));
            // A hash not decoding to 32 bytes, an unparsed or negative size, or an empty name or
            // one holding '/' refuses the whole text.
            if (!ok || file.size < 0 || file.sha256.size() != 32 || file.name.isEmpty() || file.name.contains(u'/'))
                return std::nullopt;
            set.files.push_back(std::move(file));
        }
        // Lines of a later version are left to it.
    }
    if (!timeSeen)
        return std::nullopt;
    return set;
}

} // namespace telvaris
