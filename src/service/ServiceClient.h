#pragma once
// The two request routines of the online service on one QNetworkAccessManager, so that
// cookies, connections and TLS sessions carry over from one request to the next.
//
// A request is asynchronous underneath: the caller waits in a local event loop that keeps
// the windows painting but lets no user input through, so no second request can start
// from a window while one runs. Certificates and host names are verified against the
// system's store plus an optional CA file. Nothing here logs or stores a slot's text.
// User-interface (or CLI main) thread only.

#include "ServiceSlots.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace telvaris {

struct ServiceReply {
    QByteArray body;
    QString contentType;

    // The body as text (UTF-8; bytes that are not become U+FFFD).
    QString text() const { return QString::fromUtf8(body); }
};

class ServiceClient : public QObject {
    Q_OBJECT
public:
    // Shown unchanged, not through the translation lookup.
    static constexpr char ConnectionFailedMessage[] =
            "Connection to Telvaris server failed.  Check your internet connection.";
    static constexpr char PlainHttpRefusedMessage[] =
            "The password is not sent to a service address without https:// (service.allowHttp=yes in TelvarisExtra.ini allows it).";
    static constexpr std::chrono::milliseconds RequestTimeout{10000};
    static constexpr std::chrono::milliseconds UploadTimeout{30000};
    // A longer reply is cut off and counts as a failed exchange.
    static constexpr qint64 MaxReplyBytes = 32 * 1024 * 1024;

    struct Feedback {
        std::function<void(bool busy)> waitCursor;
        // The connection message, the service's reason for a refusal, or a batch's message.
        std::function<void(const QString& message)> showFailure;
    };

    // `requestUrl`: the address every request posts to; `caFile`: PEM certificates trusted
    // besides the system's (empty for none); `workFolder`: where the upload's work file lives.
    ServiceClient(const QUrl& requestUrl, const QString& caFile, const QString& workFolder,
                  Feedback feedback = {}, QObject* parent = nullptr);
    ~ServiceClient() override;

    // A form post of the non-empty parameters. Nothing on a failed exchange, after the
    // connection message was shown; nothing on a refusal (an HTTP 4xx status), after the
    // service's reason was shown; otherwise the reply, whatever it says. A request that
    // carries a password (slot 3) goes only over https, unless plain http is allowed.
    std::optional<ServiceReply> request(const ServiceSlots& parameters);
    // A multipart post of the non-empty parameters and, when `picture` is given, a field "file"
    // made from the work file "temp" + `fileSuffix`, which is removed in every case.
    std::optional<ServiceReply> upload(const QString& fileSuffix, const QByteArray* picture, const ServiceSlots& parameters);

    // The same, with the reply in the two output texts (emptied first).
    bool ServiceRequest(QString& body, QString& contentType, const ServiceSlots& parameters);
    bool ServiceUpload(const QString& fileSuffix, const QByteArray* picture, QString& body, QString& contentType,
                       const ServiceSlots& parameters);

    // Why the last exchange failed, in English, for the command line; empty after success.
    QString lastError() const { return m_lastError; }
    // The service's reason for the last refusal as it gave it; empty when the last exchange
    // was not refused.
    QString lastRefusal() const { return m_lastRefusal; }

    // Sending the password over plain http, which anyone on the way can read; off unless the
    // user's settings ask for it.
    void setPlainHttpAllowed(bool allowed) { m_plainHttpAllowed = allowed; }

    // Between beginBatch() and its endBatch() (they nest), failures are not shown one by one:
    // the outermost endBatch() shows them as one message, with how many requests failed and
    // the notes added meanwhile. A photo listing or an export is one batch, so the user sees
    // one message however many photos fail.
    void beginBatch();
    void endBatch();
    // A line shown with the batch's message (alone when nothing failed, or at once outside
    // a batch). Already translated.
    void note(const QString& shown);
    QString workFile(const QString& fileSuffix) const;
    void setFeedback(Feedback feedback) { m_feedback = std::move(feedback); }
    // Tests shorten the read time-outs.
    void setTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds upload);

private:
    QNetworkRequest makeRequest(std::chrono::milliseconds timeout) const;
    // Waits for `reply` (owned from here on) and takes its outcome.
    std::optional<ServiceReply> finish(QNetworkReply* reply);
    // `why` in English for lastError(); `shown` for the user, the connection message when empty.
    std::optional<ServiceReply> failed(const QString& why, const QString& shown = QString());
    // The reason a refusing reply gives, as text; empty when it gives none.
    static QString refusalReason(const QByteArray& body, const QString& contentType);
    void show(const QString& message);
    bool sendsPasswordInClear(const ServiceSlots& parameters) const;
    // Whether a request may be sent; when not, the failure has been dealt with.
    bool mayStart(const ServiceSlots& parameters);

    QUrl m_requestUrl;
    QString m_caFile;
    QString m_workFolder;
    Feedback m_feedback;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_requestTimeout = RequestTimeout;
    std::chrono::milliseconds m_uploadTimeout = UploadTimeout;
    QString m_lastError;
    QString m_lastRefusal;
    bool m_plainHttpAllowed = false;
    int m_batchDepth = 0;
    int m_batchFailures = 0;
    QStringList m_batchMessages; // distinct, in order
    QStringList m_batchNotes;
    QSslConfiguration m_tls;
    QString m_caError; // the CA file named cannot be used
    bool m_running = false;
};

} // namespace telvaris
