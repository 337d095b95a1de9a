#pragma once
// An mbox file (Thunderbird's local folders), opened read-only: messages begin at a "From "
// line with a sender and a date, at the start of the file or after an empty line; the
// ">From " quoting of mboxrd is undone in the messages' text. A message is known by its
// Message-ID (made safe), or by "@" and its position when it has none; a walk resumes at
// a remembered position that still holds the same Message-ID, or wherever that message
// moved to after the file was compacted. Memory stays the same however long the file is.
// One thread.

#include "MailStore.h"

#include <QFile>
#include <QHash>

namespace telvaris {

class MboxStore : public MailStore {
public:
    explicit MboxStore(const QString& path) : m_path(path) {}

    Status open() override;
    Status startWalk(const QString& resumeId) override;
    WalkStep next() override;
    Result<StoredMessage> fetch(const QString& messageId) override;

    // One message of the file.
    struct Entry {
        qint64 from = 0;      // its "From " line
        qint64 content = 0;   // the line after it
        qint64 length = 0;    // up to the empty line before the next "From " line
        QString messageId;    // made safe; "@" and `from` without a Message-ID
        bool quoted = false;  // holds lines quoted as ">From "
    };

private:
    // The message whose "From " line is at the file's current position; none at its end.
    std::optional<Entry> readEntry();
    bool readLine(QByteArray* head, qint64* start);
    // Where the message is read from: a stretch of the file, or a private copy of it when
    // quotes must come off.
    Result<StoredMessage> messageOf(const Entry& entry) const;
    std::optional<Entry> find(const QString& messageId);

    QString m_path;
    QFile m_file;
    QByteArray m_pending;   // a line read ahead: the next message's "From " line
    qint64 m_pendingAt = -1;
    QHash<QString, qint64> m_known; // where messages were seen, by identifier
};

} // namespace telvaris
