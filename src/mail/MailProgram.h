#pragma once
// Handing a message to the user's own mail program: `xdg-email` opens its compose window
// with the subject, text, recipients and attachments filled in. The mail program does not
// tell whether the user finally sent the message. Blocking until xdg-email returns.

#include <QString>
#include <QStringList>

namespace telvaris {

// 0 when the compose window was handed over; else xdg-email's exit code, or -1 when
// xdg-email cannot be started. `error` says what went wrong in the user's words.
int HandToMailProgram(const QString& subject, const QString& body, const QStringList& attachments,
                      const QStringList& addresses, QString* error);

} // namespace telvaris
