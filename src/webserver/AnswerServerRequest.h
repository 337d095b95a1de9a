#pragma once
// From one request to its answer: the parameter slots, the page kind, the password, and
// the root page, a folder's page, a thumbnail or a photo. Pure apart from reading the
// picture store and the snapshot's thumbnails; runs on the server's connection threads.

#include "ServerSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace telvaris {

struct ServerRequest {
    QString documentPath;    // URL-decoded, starting with "/"
    QStringList parameters;  // "name=value", decoded, in the order they came
    QString host;            // the Host header as sent; empty when there was none
    QString accept;          // the Accept header
};

struct ServerContext {
    const ServerSnapshot* snapshot = nullptr; // null: nothing to show yet
    QString serverPassword;                   // empty: none
    QString serviceDomain;                    // the online service's domain
    // The client has guessed wrong too often: a password it brings now is not weighed.
    bool passwordsRefused = false;
};

// What became of a password the request brought.
enum class PasswordAttempt {
    None,     // it brought none
    Accepted, // the server's password
    Rejected, // another one
    Refused,  // not weighed, the client must wait first
};

struct ServerAnswer {
    // False when building stopped at an error (a missing picture, an unknown placement):
    // nothing but the status line and the server's own headers go out.
    bool built = false;
    QByteArray content;      // the page text, or the picture
    QByteArray contentType;  // empty: the reply names none
    bool isPicture = false;
    QDateTime date;          // today at midnight
    QDateTime expires;       // the reply's moment plus one day
    PasswordAttempt passwordAttempt = PasswordAttempt::None; // also when nothing was built
};

// `sessionPassword` is the session's remembered password: read, and replaced when the
// request brings one. `now` is the reply's moment.
ServerAnswer AnswerServerRequest(const ServerRequest& request, const ServerContext& context,
                                 QString& sessionPassword, const QDateTime& now);

// The service domain used when none is configured.
inline constexpr QLatin1StringView DefaultServiceDomain{"telvaris.example"};

} // namespace telvaris
