#pragma once
// A received message taken apart with GMime: who sent it, its subject and date, and its
// attachments in order, each of which can be decoded into a file. The message stays where
// it is (a file, a stretch of an mbox file, or bytes in memory); parts are read from it
// only when an attachment is written. Limits keep hostile messages from exhausting the
// stack, memory or disk. One object per thread; GMime is set up on first use.

#include "table/Status.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace telvaris {

struct MailLimits {
    // Larger messages are not read at all.
    qint64 largestMessage = qint64(1) << 30;
    // More multipart or message/* declarations than this make the message unreadable: the
    // parser recurses once per nesting level and compares every line with every open
    // boundary.
    int mostContainers = 64;
    // Parts nested deeper than this are not looked at.
    int deepestNesting = 16;
    // Attachments after this many are not looked at.
    int mostAttachments = 1000;
    // An attachment that decodes to more bytes is not written; the import reads no larger file.
    qint64 largestAttachment = qint64(512) * 1024 * 1024;
};

struct ReceivedAttachment {
    int position = 0;    // 0-based, among the message's attachments
    QString fileName;    // as the message names it, without folders or control characters
    QString extension;   // with its dot: the name's, else one for a picture's content type
    QString contentType; // "image/jpeg", lower-case
};

class MailMessage {
public:
    enum class Written { Ok, TooLarge, Failed };

    ~MailMessage();
    MailMessage(const MailMessage&) = delete;
    MailMessage& operator=(const MailMessage&) = delete;

    // Reads a message from bytes in memory, or from `length` bytes of a file starting at
    // `offset` (-1: to its end). Null with `error` set when it cannot be read.
    static std::unique_ptr<MailMessage> fromBytes(const QByteArray& bytes, const MailLimits& limits = {},
                                                  Status* error = nullptr);
    static std::unique_ptr<MailMessage> fromFile(const QString& path, qint64 offset = 0, qint64 length = -1,
                                                 const MailLimits& limits = {}, Status* error = nullptr);

    // The first sender's address as written (case kept); empty without one.
    const QString& senderAddress() const { return m_sender; }
    // Decoded, unfolded, with control characters as spaces.
    const QString& subject() const { return m_subject; }
    // The Date header; invalid without one.
    const QDateTime& date() const { return m_date; }
    // The Message-ID header without its angle brackets; empty without one.
    const QString& messageIdHeader() const { return m_messageId; }
    const QList<ReceivedAttachment>& attachments() const { return m_attachments; }

    // Decodes the attachment at `position` into a new file at `path`, readable by the owner
    // only. A file that would exceed the attachment limit is removed again. The bytes may
    // still be in the disk cache: a caller that keeps the file syncs it.
    Written writeAttachment(int position, const QString& path) const;
    // Decodes the attachment at `position` into `bytes`, left empty unless Ok.
    Written attachmentBytes(int position, QByteArray* bytes) const;

private:
    struct Parsed;
    MailMessage(std::unique_ptr<Parsed> parsed, const MailLimits& limits);
    static std::unique_ptr<MailMessage> parse(void* stream, const MailLimits& limits, Status* error);

    std::unique_ptr<Parsed> m_parsed;
    MailLimits m_limits;
    QString m_sender;
    QString m_subject;
    QDateTime m_date;
    QString m_messageId;
    QList<ReceivedAttachment> m_attachments;
};

// Counts the multipart and message/* Content-Type declarations of raw message text, fed
// in pieces of any size. Pure; any thread.
class ContainerCounter {
public:
    void feed(const char* data, qsizetype size);
    void finish();
    int count() const { return m_count; }

private:
    void endHeader();

    // What the rest of the current line is: a header name being read, the Content-Type's
    // value, or neither.
    enum class Mode { Name, Value, Skip };

    int m_count = 0;
    bool m_atLineStart = true;
    bool m_inContentType = false;
    Mode m_mode = Mode::Name;
    qsizetype m_nameMatched = 0; // how much of "content-type" the line spells so far
    qsizetype m_nameLength = 0;  // the characters of the line read in Name mode
    QByteArray m_header; // the Content-Type header being read, folded lines joined
};

} // namespace telvaris
