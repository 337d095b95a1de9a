#pragma once
// The description of a backup set, written into the backup folder with the tables and
// switched in with them: when the backup was made, how many photos it holds, and the
// size and SHA-256 of each table file. A restore checks the tables against it, so a set
// whose files were not all written together is refused. Immutable values; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace telvaris {

struct BackupSetFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256;
};

struct BackupSetDescription {
    QDateTime time; // UTC
    qint64 photos = 0;
    std::vector<BackupSetFile> files;

    const BackupSetFile* file(const QString& name) const;
};

// "backupSet.txt": lies beside the table files; never copied as one of them.
QString backupSetFileName();
// The five table files, in the order the catalogue opens them.
QStringList catalogueTableFiles();

QByteArray describeBackupSet(const BackupSetDescription& set);
// Nothing for text that is not a description this program wrote.
std::optional<BackupSetDescription> readBackupSet(const QByteArray& text);

} // namespace telvaris
