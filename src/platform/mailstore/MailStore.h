#pragma once
// Where received mail is read from: a Maildir folder, an mbox file or an IMAP mailbox.
// A store walks its messages oldest first, from just after the message a previous walk
// read last, and fetches one message again by its identifier. Nothing it does marks a
// message as read or changes the mailbox. One store per thread.

#include "table/Status.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace telvaris {

// A message as a stretch of a file: a Maildir file, part of an mbox file, or the private
// copy of a message fetched from a server.
struct StoredMessage {
    QString messageId; // the store's own identifier, stable across runs
    QString resumeId;  // where a walk resumes after this message (LastScannedMailId)
    QDateTime received;
    QString path;
    qint64 offset = 0;
    qint64 length = -1; // to the end of the file
    std::shared_ptr<QTemporaryFile> privateCopy; // keeps a fetched copy until the last user
};

struct WalkStep {
    enum class Kind {
        Message,    // `message` is the next one
        Unreadable, // the next message cannot be read; the walk may go on
        End,        // no more messages
        Failed,     // the store itself failed; the walk must end
    };
    Kind kind = Kind::End;
    StoredMessage message;
    QString error; // English, for Unreadable and Failed
};

class MailStore {
public:
    virtual ~MailStore() = default;

    // Opens the store; a second call keeps what is open. The error is in English.
    virtual Status open() = 0;
    // Positions the walk just after the message `resumeId` names. Empty, another store's,
    // or a message that is no longer there: from the first message.
    virtual Status startWalk(const QString& resumeId) = 0;
    virtual WalkStep next() = 0;
    // The message with this identifier (as the walk gave it, or made safe for a source
    // name); NotFound when it is no longer in the store.
    virtual Result<StoredMessage> fetch(const QString& messageId) = 0;
};

// A message identifier as it may stand in a picture's source name: "\\" and ":" would
// add a split point there, ")" would end the identifier early, and control characters
// have no place in a name.
QString SafeMailMessageId(const QString& messageId);

// Private work files and folders of this process in the temporary folder are named from
// this prefix (their owner's process id is in it).
QString PrivateWorkPrefix();
// Removes what killed processes left behind with such names.
void RemoveLeftoverWorkFiles();

} // namespace telvaris
