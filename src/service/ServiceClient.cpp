#include "ServiceClient.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

namespace telvaris {

namespace {

// Removes the work file when the upload is over, however it ended.
class WorkFileGuard {
public:
    explicit WorkFileGuard(QString path) : m_path(std::move(path)) {}
    ~WorkFileGuard()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    WorkFileGuard(const WorkFileGuard&) = delete;
    WorkFileGuard& operator=(const WorkFileGuard&) = delete;

private:
    QString m_path;
};

} // namespace

ServiceClient::ServiceClient(const QUrl& requestUrl, const QString& caFile, const QString& workFolder,
                             Feedback feedback, QObject* parent)
    : QObject(parent), m_requestUrl(requestUrl), m_caFile(caFile), m_workFolder(workFolder),
      m_feedback(std::move(feedback)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager.get()));
    m_manager->setProxy(QNetworkProxy::NoProxy);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_caFile.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_caFile, QSsl::Pem);
        if (certificates.isEmpty())
            m_caError = QStringLiteral("the CA file holds no certificate that can be read: ") + m_caFile;
        else
            m_tls.addCaCertificates(certificates);
    }
}

ServiceClient::~ServiceClient() = default;

void ServiceClient::setTimeouts(std::chrono::milliseconds request, std::chrono::milliseconds upload)
{
    m_requestTimeout = request;
    m_uploadTimeout = upload;
}

QString ServiceClient::workFile(const QString& fileSuffix) const
{
    return QDir(m_workFolder).filePath(QStringLiteral("temp") + fileSuffix);
}

QNetworkRequest ServiceClient::makeRequest(std::chrono::milliseconds timeout) const
{
    QNetworkRequest request(m_requestUrl);
    request.setSslConfiguration(m_tls);
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Telvaris Photo Manager"));
    // Qt's transfer time-out restarts with every byte that moves: a read time-out.
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

std::optional<ServiceReply> ServiceClient::failed(const QString& why)
{
    m_lastError = why;
    if (m_feedback.showFailure)
        m_feedback.showFailure(QString::fromLatin1(ConnectionFailedMessage));
    return std::nullopt;
}

std::optional<ServiceReply> ServiceClient::request(const ServiceSlots& parameters)
{
    if (m_running)
        return failed(QStringLiteral("another request is still running"));
    if (!m_caError.isEmpty())
        return failed(m_caError);
    QNetworkRequest request = makeRequest(m_requestTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return finish(m_manager->post(request, encodeServiceForm(parameters)));
}

std::optional<ServiceReply> ServiceClient::upload(const QString& fileSuffix, const QByteArray* picture,
                                                  const ServiceSlots& parameters)
{
    if (m_running)
        return failed(QStringLiteral("another request is still running"));
    const QString workPath = workFile(fileSuffix);
    WorkFileGuard guard(picture ? workPath : QString());
    if (!m_caError.isEmpty())
        return failed(m_caError);

    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (int number = 1; number <= ServiceSlots::Count; ++number) {
        if (parameters[number].isEmpty())
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"h%1\"").arg(number));
        part.setBody(parameters[number].toUtf8());
        multiPart->append(part);
    }
    if (picture) {
        QFile::remove(workPath);
        auto* file = new QFile(workPath, multiPart.get());
        if (!file->open(QIODevice::WriteOnly) || file->write(*picture) != picture->size() || !file->flush())
            return failed(QStringLiteral("the work file cannot be written: ") + workPath);
        file->close();
        if (!file->open(QIODevice::ReadOnly))
            return failed(QStringLiteral("the work file cannot be read: ") + workPath);
        QHttpPart part;
        const QString fileName = QStringLiteral("temp") + fileSuffix;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name());
        part.setBodyDevice(file);
        multiPart->append(part);
    }
    QNetworkReply* reply = m_manager->post(makeRequest(m_uploadTimeout), multiPart.get());
    multiPart.release()->setParent(reply);
    return finish(reply);
}

std::optional<ServiceReply> ServiceClient::finish(QNetworkReply* reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    m_running = true;
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(true);
    bool tooLarge = false;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > MaxReplyBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        QEventLoop waiting;
        connect(reply, &QNetworkReply::finished, &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(false);
    m_running = false;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge)
        return failed(QStringLiteral("the reply is larger than %1 bytes").arg(MaxReplyBytes));
    if (reply->error() != QNetworkReply::NoError)
        return failed(reply->errorString());
    if (status < 200 || status > 299)
        return failed(QStringLiteral("the service answered with HTTP status %1").arg(status));
    ServiceReply result;
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    m_lastError.clear();
    return result;
}

bool ServiceClient::ServiceRequest(QString& body, QString& contentType, const ServiceSlots& parameters)
{
    body.clear();
    contentType.clear();
    const std::optional<ServiceReply> reply = request(parameters);
    if (!reply)
        return false;
    body = reply->text();
    contentType = reply->contentType;
    return true;
}

bool ServiceClient::ServiceUpload(const QString& fileSuffix, const QByteArray* picture, QString& body,
                                  QString& contentType, const ServiceSlots& parameters)
{
    body.clear();
    contentType.clear();
    const std::optional<ServiceReply> reply = upload(fileSuffix, picture, parameters);
    if (!reply)
        return false;
    body = reply->text();
    contentType = reply->contentType;
    return true;
}

} // namespace telvaris
