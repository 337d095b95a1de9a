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
    static constexpr std::chrono::milliseconds RequestTimeout{10000};
    static constexpr std::chrono::milliseconds UploadTimeout{30000};
    // A longer reply is cut off and counts as a failed exchange.
    static constexpr qint64 MaxReplyBytes = 32 * 1024 * 1024;

    struct Feedback {
        std::function<void(bool busy)> waitCursor;
        std::function<void(const QString& message)> showFailure; // the connection message
    };

    // `requestUrl`: the address every request posts to; `caFile`: PEM certificates trusted
    // besides the system's (empty for none); `workFolder`: where the upload's work file lives.
    ServiceClient(const QUrl& requestUrl, const QString& caFile, const QString& workFolder,
                  Feedback feedback = {}, QObject* parent = nullptr);
    ~ServiceClient() override;

    // A form post of the non-empty parameters. Nothing on a failed exchange, after the
    // connection message was shown; otherwise the reply, whatever it says.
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
    QString workFile(const QString& fileSuffix) const;
    void setFeedback(Feedback feedback) { m_feedback = std::move(feedback); }
    // Tests shorten the read time-outs.
    void setTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds upload);

private:
    QNetworkRequest makeRequest(std::chrono::milliseconds timeout) const;
    // Waits for `reply` (owned from here on) and takes its outcome.
    std::optional<ServiceReply> finish(QNetworkReply* reply);
    std::optional<ServiceReply> failed(const QString& why);

    QUrl m_requestUrl;
    QString m_caFile;
    QString m_workFolder;
    Feedback m_feedback;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::chrono::milliseconds m_requestTimeout = RequestTimeout;
    std::chrono::milliseconds m_uploadTimeout = UploadTimeout;
    QString m_lastError;
    QSslConfiguration m_tls;
    QString m_caError; // the CA file named cannot be used
    bool m_running = false;
};

} // namespace telvaris
