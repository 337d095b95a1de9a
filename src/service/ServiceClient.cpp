/*
 * Sends form requests and multipart uploads to one service address through Qt networking, and
 * waits for each one in a local event loop that lets no user input through, so every call blocks
 * its caller until the reply is complete. Each call first passes mayStart, which allows one
 * exchange at a time, needs a readable CA file when one is named, and refuses to send a password
 * over plain http unless that is allowed. finish then caps the reply size, turns a 4xx status into
 * the service's own reason, and hands back the body and content type. Every failure goes through
 * failed, which shows its message at once or, between beginBatch and endBatch, gathers it for one
 * combined message when the outermost batch closes.
 */
#include "ServiceClient.h"

#include "Translator.h"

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

#include <optional>
#include <utility>

namespace telvaris {

namespace {

// Removes the work file when the upload is over, however it ended.
class WorkFileGuard {
public:
    // An empty path means there is nothing to remove; upload passes one when it sends no picture.
    explicit WorkFileGuard(QString path) : m_path(std::move(path)) {}
    ~WorkFileGuard()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    // Not copyable, so no two guards can remove the same file.
    WorkFileGuard(const WorkFileGuard&) = delete;
    WorkFileGuard& operator=(const WorkFileGuard&) = delete;

private:
    QString m_path;
};

// A hostile or chatty service gets no more than this into a message box.
constexpr qsizetype MaxReasonLength = 300;
// A batch keeps at most this many distinct messages; any further failures are only counted.
constexpr qsizetype MaxBatchMessages = 3;

// Drops everything from a '<' up to the next '>'. A '>' outside a tag is kept, and an unclosed '<'
// drops the rest. Example: "a<b>c>d" gives "ac>d".
QString withoutTags(const QString& html)
{
    QString text;
    text.reserve(html.size());
    bool inTag = false;
    for (const QChar c : html) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>' && inTag)
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return text;
}

// Decodes an entity only when its ';' is no more than 10 characters after the '&'. An unknown name
// or an invalid number leaves the '&' as a literal character, and the scan goes on from the next
// character.
QString withEntitiesDecoded(const QString& text)
{
    static const std::pair<QLatin1String, QChar> named[] = {{QLatin1String("amp"), u'&'}, {QLatin1String("lt"), u'<'},
                                                             {QLatin1String("gt"), u'>'}, {QLatin1String("quot"), u'"'},
                                                             {QLatin1String("apos"), u'\''}, {QLatin1String("nbsp"), u' '}};
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const qsizetype end = text[at] == u'&' ? text.indexOf(u';', at) : -1;
        if (end < 0 || end - at > 10) {
            decoded += text[at];
            continue;
        }
        const QString entity = text.mid(at + 1, end - at - 1);
        std::optional<char32_t> character;
        if (entity.startsWith(u'#')) {
            bool ok = false;
            // "#x" in either case means hex, so "&#65;" and "&#x41;" both give "A". Zero, values
            // above 0x10FFFF and the surrogate range are rejected, so fromUcs4 only ever gets a
            // valid code point.
            const uint code = entity.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? entity.mid(2).toUInt(&ok, 16)
                                                                                         : entity.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                character = char32_t(code);
        } else {
            for (const auto& [name, value] : named)
                if (entity == name)
                    character = value.unicode();
        }
        if (!character) {
            decoded += text[at];
            continue;
        }
        decoded += QString::fromUcs4(&*character, 1);
        // The loop's increment then steps past the ';'.
        at = end;
    }
    return decoded;
}

} // namespace

ServiceClient::ServiceClient(const QUrl& requestUrl, const QString& caFile, const QString& workFolder,
                             Feedback feedback, QObject* parent)
    : QObject(parent), m_requestUrl(requestUrl), m_caFile(caFile), m_workFolder(workFolder),
      m_feedback(std::move(feedback)), m_manager(std::make_unique<QNetworkAccessManager>())
{
    // The jar belongs to the manager and keeps session cookies from one request to the next.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager.get()));
    m_manager->setProxy(QNetworkProxy::NoProxy);
    // Redirects are not followed: a 3xx reply reaches finish and is reported there as a status
    // outside 200 to 299.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // An unreadable CA file is remembered in m_caError, and mayStart then refuses every request.
    // Readable certificates are added to the default ones.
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
    // There is one work file per suffix, always named "temp" plus that suffix, so upload removes
    // any old copy before writing.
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
    // The redirect policy is also set on each request, matching the manager's own setting.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void ServiceClient::show(const QString& message)
{
    if (m_feedback.showFailure)
        m_feedback.showFailure(message);
}

std::optional<ServiceReply> ServiceClient::failed(const QString& why, const QString& shown)
{
    // m_lastRefusal is cleared here, so finish sets it only after calling this.
    m_lastError = why;
    m_lastRefusal.clear();
    // An empty `shown` falls back to the general connection message.
    const QString message = shown.isEmpty() ? QString::fromLatin1(ConnectionFailedMessage) : shown;
    if (m_batchDepth == 0) {
        show(message);
    } else {
        ++m_batchFailures;
        // Inside a batch, every failure is counted, but only new messages are kept, up to
        // MaxBatchMessages.
        if (!m_batchMessages.contains(message) && m_batchMessages.size() < MaxBatchMessages)
            m_batchMessages.append(message);
    }
    // Returns nullopt so that callers can return its result directly.
    return std::nullopt;
}

void ServiceClient::beginBatch()
{
    ++m_batchDepth;
}

void ServiceClient::endBatch()
{
    // A call with no open batch is ignored, and only the outermost close reports. Example: begin,
    // begin, end leaves the depth at 1 and shows nothing.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    QStringList lines = std::exchange(m_batchMessages, {});
    // The count line appears only for more than one failure. Example: five failures with one
    // message show that message plus "Requests that failed: 5".
    if (m_batchFailures > 1)
        lines.append(TranslateText(QStringLiteral("Requests that failed:")) + u' ' + QString::number(m_batchFailures));
    lines += std::exchange(m_batchNotes, {});
    m_batchFailures = 0;
    if (!lines.isEmpty())
        show(lines.join(u'\n'));
}

void ServiceClient::note(const QString& shown)
{
    // Inside a batch, notes are held and then shown after the failure lines.
    if (m_batchDepth > 0)
        m_batchNotes.append(shown);
    else
        show(shown);
}

bool ServiceClient::sendsPasswordInClear(const ServiceSlots& parameters) const
{
    // True when the slot this check treats as the password, slot 3, is non-empty, plain http is
    // not allowed, and the address scheme is not "https" in any case.
    return !m_plainHttpAllowed && !parameters[3].isEmpty()
           && m_requestUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

QString ServiceClient::refusalReason(const QByteArray& body, const QString& contentType)
{
    // A non-text content type gives no reason. A missing content type is still read.
    if (!contentType.isEmpty() && !contentType.startsWith(QLatin1String("text/"), Qt::CaseInsensitive))
        return {};
    // Only the first 64 KiB of the body are decoded.
    QString text = QString::fromUtf8(body.left(64 * 1024));
    if (text.contains(u'<')) {
        // Our service's page holds the reason on the line after the one with <BODY, up to
        // the first <BR>; any other page gives the text of its body.
        const qsizetype bodyTag = text.indexOf(QLatin1String("<BODY"), 0, Qt::CaseInsensitive);
        if (bodyTag >= 0)
            text = text.mid(text.indexOf(u'>', bodyTag) + 1);
        // Both markers are applied in turn, so the text ends at whichever of them comes first.
        for (const QLatin1String end : {QLatin1String("<BR"), QLatin1String("</BODY")}) {
            const qsizetype at = text.indexOf(end, 0, Qt::CaseInsensitive);
            if (at >= 0)
                text.truncate(at);
        }
        text = withEntitiesDecoded(withoutTags(text));
    }
    QString reason;
    // Characters that cannot be printed become blanks, which simplified then folds into single
    // spaces.
    for (const QChar c : text)
        reason += c.isPrint() ? c : QChar(u' ');
    reason = reason.simplified();
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength) + QStringLiteral("...");
    return reason;
}

bool ServiceClient::mayStart(const ServiceSlots& parameters)
{
    // The checks run in this order, and only the first one that fails is reported.
    if (m_running)
        failed(QStringLiteral("another request is still running"));
    else if (!m_caError.isEmpty())
        failed(m_caError);
    else if (sendsPasswordInClear(parameters))
        failed(QStringLiteral("the service address does not use https: the password was not sent"),
               TranslateText(QString::fromLatin1(PlainHttpRefusedMessage)));
    else
        return true;
    return false;
}

std::optional<ServiceReply> ServiceClient::request(const ServiceSlots& parameters)
{
    if (!mayStart(parameters))
        return std::nullopt;
    QNetworkRequest request = makeRequest(m_requestTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return finish(m_manager->post(request, encodeServiceForm(parameters)));
}

std::optional<ServiceReply> ServiceClient::upload(const QString& fileSuffix, const QByteArray* picture,
                                                  const ServiceSlots& parameters)
{
    // The running request's work file is not this one's to remove.
    if (m_running)
        return failed(QStringLiteral("another request is still running"));
    // The running check above comes before this line because that exchange may be using the same
    // work path.
    const QString workPath = workFile(fileSuffix);
    // From here on, every return removes the work file, including a refusal by mayStart.
    WorkFileGuard guard(picture ? workPath : QString());
    if (!mayStart(parameters))
        return std::nullopt;

    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // Each non-empty slot from 1 to Count becomes a field named "h" plus its number. Empty slots
    // are not sent.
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
        // The picture is written to disk and opened again for reading, because the part streams
        // its body from that file. The file is a child of the multipart, so it goes away with it.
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
    // Ownership of the multipart passes to the reply, which finish deletes.
    multiPart.release()->setParent(reply);
    return finish(reply);
}

std::optional<ServiceReply> ServiceClient::finish(QNetworkReply* reply)
{
    // The reply is deleted on every return from here.
    std::unique_ptr<QNetworkReply> owned(reply);
    m_running = true;
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(true);
    bool tooLarge = false;
    // Aborting once MaxReplyBytes is passed also ends the wait, because an abort emits finished.
    // tooLarge is captured by reference, which works because the reply cannot outlive this call.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > MaxReplyBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A reply that has already finished, such as an immediate error, needs no loop. The loop
    // leaves out user input, but other events keep running.
    if (!reply->isFinished()) {
        QEventLoop waiting;
        connect(reply, &QNetworkReply::finished, &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(false);
    m_running = false;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This is checked first, because the abort also sets a network error.
    if (tooLarge)
        return failed(QStringLiteral("the reply is larger than %1 bytes").arg(MaxReplyBytes));
    // A refusal is not a broken connection: the user is told what the service said.
    if (status >= 400 && status <= 499) {
        const QString reason =
                refusalReason(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
        const QString shown =
                reason.isEmpty()
                        ? TranslateText(QStringLiteral("The Telvaris service refused the request."))
                                  + QStringLiteral(" (HTTP %1)").arg(status)
                        : TranslateText(QStringLiteral("The Telvaris service refused the request:")) + u' ' + TranslateText(reason);
        failed(QStringLiteral("the service refused the request with HTTP status %1: %2").arg(status).arg(reason), shown);
        // This is set after failed, which clears it.
        m_lastRefusal = reason;
        return std::nullopt;
    }
    // Network errors other than a 4xx refusal give Qt's own description.
    if (reply->error() != QNetworkReply::NoError)
        return failed(reply->errorString());
    // Any 3xx status lands here, since redirects are not followed.
    if (status < 200 || status > 299)
        return failed(QStringLiteral("the service answered with HTTP status %1").arg(status));
    ServiceReply result;
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // A success clears the last error and refusal.
    m_lastError.clear();
    m_lastRefusal.clear();
    return result;
}

bool ServiceClient::ServiceRequest(QString& body, QString& contentType, const ServiceSlots& parameters)
{
    // The outputs are cleared first, so a failure leaves them empty.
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
