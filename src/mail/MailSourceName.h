#pragma once
// The source name of a picture that came as an e-mail attachment, and the way back from it
// to the message and the attachment. Pure functions; any thread.
//
//   "EMAIL:\" + sender + "\(" + message id + ") " + subject [+ "\" + position]
//
// The sender is lower-cased with "@" as "\"; the subject has ":" as ";" and "\" as "|";
// the position follows only when the message has several attachments.

#include "MailStore.h"

#include <QString>

#include <optional>

namespace telvaris {

QString MailSourceName(const QString& senderAddress, const QString& messageId, const QString& subject,
                       int attachmentPosition, int attachmentCount);

struct MailAttachmentRef {
    QString messageId; // as written in the source name (made safe)
    int position = 0;
};

// The message and attachment a source name names; none when it is not an e-mail's.
std::optional<MailAttachmentRef> ParseMailSourceName(const QString& sourceName);

bool IsMailSourceName(const QString& sourceName);

} // namespace telvaris
