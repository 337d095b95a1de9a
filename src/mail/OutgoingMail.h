#pragma once
// One e-mail as the composer collects it, and the MIME message made from it. Plain
// values; any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace telvaris {

struct MailRecipient {
    QString address;
    QString name; // may be empty
};

struct MailAttachment {
    QString path;     // the file whose bytes are attached
    QString fileName; // the name the recipient sees; the path's own name when empty
};

struct OutgoingMail {
    QString senderAddress;
    QString senderName;
    QList<MailRecipient> recipients;
    QString subject;
    QString body;
    QList<MailAttachment> attachments;
};

// An address the message may carry: one "@" with text on both sides and nothing that could
// end the address early, start another one or a header (blanks, controls, <>, comma...).
bool IsAcceptableAddress(const QString& address);

// "image/" followed by the file's extension without its dot, lower-cased.
QString AttachmentContentType(const QString& fileName);

// The message with CR LF line ends, ready for SMTP: From, To with display names, Subject,
// Date, Message-ID, the text body and one base64 part per attachment; names and file
// names outside ASCII are encoded as RFC 2047 and RFC 2231 say. Null with `error` set when
// an address is not acceptable or an attachment cannot be read.
QByteArray BuildMimeMessage(const OutgoingMail& mail, QString* error);

} // namespace telvaris
