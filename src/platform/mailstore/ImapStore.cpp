/*
 * Reads messages out of one IMAP mailbox over TLS without changing it. The store logs in, opens
 * the mailbox read-only with EXAMINE, lists UIDs with UID SEARCH and fetches each body into a
 * private temporary file. Every command goes through command, which first drains any fetch sent
 * ahead; send then writes a tagged line, and answer reads until the matching tagged reply,
 * collecting untagged lines and passing literals to a sink or reading them inline. startWalk fixes
 * the list of UIDs and next steps through it, sending the next fetch before it returns the current
 * message. The UID validity read by examine ties message and resume identifiers to the mailbox's
 * current numbering.
 */
#include "ImapStore.h"

#include <QBuffer>
#include <algorithm>
#include <utility>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryFile>

namespace telvaris {

namespace {

// Resume identifiers look like imap:validity:uid, as fetchUid writes them and startWalk parses
// them.
const QString ResumePrefix = QStringLiteral("imap:");
// A response line longer than this is not one the walk needs.
constexpr qsizetype LongestLine = 16 * 1024 * 1024;
// Literals other than a message body are small.
constexpr qint64 LargestSmallLiteral = 1024 * 1024;

// Backslashes are doubled before quotes are escaped; the other order would double the backslashes
// added for quotes. Example: a"b becomes "a\"b" with its surrounding quotes.
QByteArray quoted(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\\', "\\\\");
    bytes.replace('"', "\\\"");
    return '"' + bytes + '"';
}

// "{123}" at the end of a line (without its CR LF): the length of the literal that follows.
qint64 literalLength(const QByteArray& line)
{
    if (!line.endsWith('}'))
        return -1;
    // lastIndexOf finds the brace of the last literal on the line. Example: BODY[] {512} gives
    // 512; anything that is not a number between the braces gives -1.
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    bool ok = false;
    const qint64 length = line.mid(open + 1, line.size() - open - 2).toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

// The number after `name ` in a response, e.g. UID 17; 0 when absent.
quint32 numberAfter(const QByteArray& text, const QByteArray& name)
{
    qsizetype at = 0;
    while ((at = text.indexOf(name, at)) >= 0) {
        // A match must start a word and be followed by a space. Searching for UID therefore skips
        // UIDVALIDITY, and the loop goes on to later matches.
        const bool startsWord = at == 0 || text[at - 1] == ' ' || text[at - 1] == '(' || text[at - 1] == '[';
        at += name.size();
        if (startsWord && at < text.size() && text[at] == ' ') {
            qsizetype end = at + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            // With no digits after the space, toUInt of an empty array gives 0.
            return text.mid(at + 1, end - at - 1).toUInt();
        }
    }
    return 0;
}

// INTERNALDATE "12-Dec-2026 10:15:00 +0100".
QDateTime internalDate(const QByteArray& text)
{
    // 14 is the length of INTERNALDATE, its space and the opening quote.
    const qsizetype at = text.indexOf("INTERNALDATE \"");
    if (at < 0)
        return {};
    const qsizetype end = text.indexOf('"', at + 14);
    const QString value = QString::fromLatin1(text.mid(at + 14, end - at - 14)).trimmed();
    const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
    // Without a date, a time and a five-character zone such as +0100, the date is left invalid.
    if (parts.size() != 3 || parts[2].size() != 5)
        return {};
    // Trimming drops the leading space IMAP puts before a one-digit day. The C locale keeps the
    // month names English whatever the user's locale.
    QDateTime date = QLocale::c().toDateTime(parts[0] + u' ' + parts[1], QStringLiteral("d-MMM-yyyy HH:mm:ss"));
    const int sign = parts[2][0] == u'-' ? -1 : 1;
    // Example: +0100 gives 1 * 3600 + 0 = 3600 seconds; -0530 gives -(5 * 3600 + 30 * 60) =
    // -19800.
    const int offset = sign * (parts[2].mid(1, 2).toInt() * 3600 + parts[2].mid(3, 2).toInt() * 60);
    date.setOffsetFromUtc(offset);
    return date;
}

// BODY.PEEK never sets \Seen, and the mailbox is read-only besides.
QByteArray fetchCommand(quint32 uid)
{
    return "UID FETCH " + QByteArray::number(uid) + " (UID INTERNALDATE BODY.PEEK[])";
}

} // namespace

struct ImapStore::Response {
    QByteArray status;          // OK, NO or BAD
    QByteArray text;            // the rest of the tagged line
    QList<QByteArray> untagged; // without "* ", literals replaced by their length
};

ImapStore::ImapStore(ImapAccount account, std::shared_ptr<ImapCredentials> credentials)
    : m_account(std::move(account)), m_credentials(std::move(credentials))
{
}

ImapStore::~ImapStore()
{
    // With a message still coming, logging out would first mean reading it all.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_fetchAhead) {
        // A short timeout, so closing a store over a dead connection does not wait the full
        // account timeout for the LOGOUT reply.
        m_account.timeoutMs = std::min(m_account.timeoutMs, 2000);
        command("LOGOUT");
    }
    disconnect();
}

void ImapStore::disconnect()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    // A pending fetch reply belongs to the dropped connection. A zero validity makes the next open
    // log in and examine again.
    m_fetchAhead.reset();
    m_uidValidity = 0;
}

Status ImapStore::failed(const QString& what)
{
    // The socket's error text is taken before disconnect destroys the socket.
    const QString reason = m_socket ? m_socket->errorString() : QString();
    disconnect();
    return Status::error(Status::Code::IoError, reason.isEmpty() ? what : what + QStringLiteral(": ") + reason);
}

Result<QByteArray> ImapStore::readLine()
{
    if (!m_socket)
        return Status::error(Status::Code::IoError, QStringLiteral("The IMAP connection was lost."));
    QByteArray line;
    for (;;) {
        if (m_socket->canReadLine()) {
            // Reading at most the limit plus two leaves room for CR LF after a line of exactly
            // LongestLine bytes. It also lets the size check below stop an endless line without
            // buffering it all.
            line += m_socket->readLine(LongestLine + 2 - line.size());
            if (line.endsWith('\n')) {
                // A lone LF ends a line as well as CR LF does.
                line.chop(line.endsWith("\r\n") ? 2 : 1);
                return line;
            }
        } else if (m_socket->bytesAvailable() > 0) {
            line += m_socket->read(LongestLine + 2 - line.size());
        }
        if (line.size() > LongestLine)
            return failed(QStringLiteral("The IMAP server sent a line too long"));
        if (!m_socket->canReadLine() && !m_socket->waitForReadyRead(m_account.timeoutMs))
            return failed(QStringLiteral("The IMAP server did not answer"));
    }
}

Status ImapStore::readExactly(qint64 length, QIODevice* sink)
{
    if (!m_socket)
        return Status::error(Status::Code::IoError, QStringLiteral("The IMAP connection was lost."));
    // Stays a default, successful Status unless the sink fails.
    Status unwritten;
    char buffer[64 * 1024];
    while (length > 0) {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(m_account.timeoutMs))
            return failed(QStringLiteral("The IMAP server did not answer"));
        // Never reads past length, so the bytes of the next response stay in the socket.
        const qint64 got = m_socket->read(buffer, std::min<qint64>(length, sizeof buffer));
        if (got < 0)
            return failed(QStringLiteral("The IMAP connection broke"));
        // The rest is still read, so that the next answer starts where it should.
        if (sink && sink->write(buffer, got) != got) {
            unwritten = Status::error(Status::Code::IoError,
                                      QStringLiteral("The message cannot be written: %1").arg(sink->errorString()));
            // After one failed write the sink is dropped: the error is reported once and the rest
            // is read and thrown away.
            sink = nullptr;
        }
        length -= got;
    }
    return unwritten;
}

Result<ImapStore::Response> ImapStore::command(const QByteArray& text, const LiteralSink& literalSink)
{
    // Replies come in the order of their tags, so a fetch sent ahead must be answered before this
    // command's reply can be read.
    if (Status dropped = dropFetchAhead(); !dropped)
        return dropped;
    if (!m_socket)
        return Status::error(Status::Code::InvalidState, QStringLiteral("Not connected to the IMAP server."));
    return answer(send(text), literalSink);
}

QByteArray ImapStore::send(const QByteArray& text)
{
    // Tags T1, T2, ... count up within the store, so answer can tell its own reply from any other.
    const QByteArray tag = 'T' + QByteArray::number(++m_tag);
    m_socket->write(tag + ' ' + text + "\r\n");
    m_socket->flush(); // now, not at the next wait: a fetch asked ahead is answered meanwhile
    return tag;
}

Status ImapStore::dropFetchAhead()
{
    if (!m_fetchAhead)
        return Status::ok();
    const QByteArray tag = m_fetchAhead->tag;
    // Cleared before reading, so a failure while reading does not leave the fetch marked as
    // pending. With no sink, its body is discarded or kept small.
    m_fetchAhead.reset();
    Result<Response> dropped = answer(tag);
    return dropped ? Status::ok() : dropped.status();
}

Result<ImapStore::Response> ImapStore::answer(const QByteArray& tag, const LiteralSink& literalSink)
{
    if (!m_socket)
        return Status::error(Status::Code::InvalidState, QStringLiteral("Not connected to the IMAP server."));
    Response response;
    for (;;) {
        Result<QByteArray> line = readLine();
        if (!line)
            return line.status();
        // Example: T5 ok Completed gives status OK and text Completed; upper-casing lets a
        // lower-case reply match.
        if (line->startsWith(tag + ' ')) {
            const QByteArray rest = line->mid(tag.size() + 1);
            const qsizetype space = rest.indexOf(' ');
            response.status = (space < 0 ? rest : rest.left(space)).toUpper();
            response.text = space < 0 ? QByteArray() : rest.mid(space + 1);
            return response;
        }
        if (line->startsWith("+")) {
            // No command here waits for a continuation: cancel it.
            m_socket->write("*\r\n");
            continue;
        }
        // An untagged answer, perhaps with literals inside.
        QByteArray whole = *line;
        // A literal ends its line, and the rest of the response follows on a new line, which may
        // itself end in another literal. The loop repeats on each fresh line.
        for (qint64 length = literalLength(*line); length >= 0; length = literalLength(*line)) {
            // The sink sees the line that announced the literal. When it returns true, it must
            // have read exactly length bytes itself.
            if (literalSink && literalSink(*line, length)) {
                // The sink took the literal.
            } else if (length <= LargestSmallLiteral) {
                QBuffer small;
                small.open(QIODevice::WriteOnly);
                if (Status read = readExactly(length, &small); !read)
                    return read;
                // simplified folds the line breaks of a small literal into single spaces, so the
                // untagged entry stays one line.
                whole += ' ' + small.data().simplified();
            } else if (Status read = readExactly(length, nullptr); !read) {
                return read;
            }
            line = readLine();
            if (!line)
                return line.status();
            whole += *line;
            if (whole.size() > LongestLine)
                return failed(QStringLiteral("The IMAP server sent an answer too long"));
        }
        if (whole.startsWith("* "))
            response.untagged.append(whole.mid(2));
    }
}

Status ImapStore::connectAndLogin()
{
    disconnect();
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The peer must be verified. The account's CA file adds to the default authorities and does
    // not replace them.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    if (!m_account.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_account.caFile, QSsl::Pem);
        if (extra.isEmpty()) {
            disconnect();
            return Status::error(Status::Code::NotFound,
                                 QStringLiteral("No certificate can be read from %1.").arg(m_account.caFile));
        }
        tls.addCaCertificates(extra);
    }
    m_socket->setSslConfiguration(tls);
    m_socket->setPeerVerifyName(m_account.host);
    m_socket->connectToHostEncrypted(m_account.host, quint16(m_account.port));
    if (!m_socket->waitForEncrypted(m_account.timeoutMs)) {
        QStringList reasons;
        for (const QSslError& error : m_socket->sslHandshakeErrors())
            reasons.append(error.errorString());
        const QString what = QStringLiteral("No secure connection to %1:%2").arg(m_account.host).arg(m_account.port);
        // Handshake errors mean the certificate was refused and are reported as Rejected. An
        // unreachable host goes through failed with the socket's own error.
        if (!reasons.isEmpty()) {
            disconnect();
            return Status::error(Status::Code::Rejected, what + QStringLiteral(": ") + reasons.join(QStringLiteral("; ")));
        }
        return failed(what);
    }
    Result<QByteArray> greeting = readLine();
    if (!greeting)
        return greeting.status();
    // Only an OK greeting goes on to LOGIN; PREAUTH or BYE end here.
    if (!greeting->startsWith("* OK")) {
        disconnect();
        return Status::error(Status::Code::Rejected, QStringLiteral("The IMAP server refused the connection."));
    }
    for (;;) {
        const QString password = m_credentials ? m_credentials->password() : QString();
        if (password.isEmpty()) {
            disconnect();
            return Status::error(Status::Code::Rejected, QStringLiteral("No password was given for %1.").arg(m_account.user));
        }
        // Credentials in quoted strings, unless they hold what a quoted string cannot.
        const QRegularExpression unquotable(QStringLiteral("[\\x00\\r\\n]"));
        // IMAP quoted strings cannot carry NUL, CR or LF, and no literal is sent instead, so such
        // credentials stop here.
        if (m_account.user.contains(unquotable) || password.contains(unquotable)) {
            disconnect();
            return Status::error(Status::Code::Rejected, QStringLiteral("The user name or password holds a line break."));
        }
        Result<Response> login = command("LOGIN " + quoted(m_account.user) + ' ' + quoted(password));
        if (!login)
            return login.status();
        if (login->status == "OK")
            break;
        // The server takes another LOGIN on the same connection.
        if (m_credentials && m_credentials->rejected())
            continue;
        disconnect();
        return Status::error(Status::Code::Rejected, QStringLiteral("The IMAP server refused the user name or password: %1")
                                                         .arg(QString::fromUtf8(login->text)));
    }
    if (m_credentials)
        m_credentials->accepted();
    return Status::ok();
}

Status ImapStore::examine()
{
    // Read-only: no flag of any message changes while it is selected this way.
    Result<Response> selected = command("EXAMINE " + quoted(m_account.mailbox));
    if (!selected)
        return selected.status();
    if (selected->status != "OK")
        return Status::error(Status::Code::NotFound, QStringLiteral("The mailbox %1 cannot be opened: %2")
                                                         .arg(m_account.mailbox, QString::fromUtf8(selected->text)));
    // Reset first: a reply without UIDVALIDITY leaves 0, so the next open logs in and examines
    // again.
    m_uidValidity = 0;
    for (const QByteArray& line : selected->untagged)
        if (const quint32 validity = numberAfter(line, "UIDVALIDITY"))
            m_uidValidity = validity;
    return Status::ok();
}

Status ImapStore::open()
{
    // Already connected with a mailbox examined, so nothing needs doing.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_uidValidity != 0)
        return Status::ok();
    if (Status connected = connectAndLogin(); !connected)
        return connected;
    return examine();
}

Result<std::vector<quint32>> ImapStore::search(const QByteArray& criteria)
{
    Result<Response> found = command("UID SEARCH " + criteria);
    if (!found)
        return found.status();
    if (found->status != "OK")
        return Status::error(Status::Code::Failed, QStringLiteral("The IMAP search failed: %1").arg(QString::fromUtf8(found->text)));
    std::vector<quint32> uids;
    for (const QByteArray& line : found->untagged) {
        if (!line.startsWith("SEARCH"))
            continue;
        // The words after SEARCH; zero and non-numbers are skipped.
        for (const QByteArray& word : line.mid(6).split(' ')) {
            bool ok = false;
            const quint32 uid = word.toUInt(&ok);
            if (ok && uid > 0)
                uids.push_back(uid);
        }
    }
    // Sorted and deduplicated, so the walk goes up by UID with one fetch each, even if the server
    // lists UIDs out of order or twice.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

Status ImapStore::startWalk(const QString& resumeId)
{
    if (Status opened = open(); !opened)
        return opened;
    // Selected again, so that the walk sees what arrived since the store was opened.
    if (Status examined = examine(); !examined)
        return examined;
    m_walk.clear();
    m_next = 0;
    // Example: imap:38:42 gives validity 38 and last UID 42. Any other form gives zeros and a full
    // walk.
    const QStringList parts = resumeId.startsWith(ResumePrefix) ? resumeId.mid(ResumePrefix.size()).split(u':') : QStringList();
    const quint32 validity = parts.size() == 2 ? parts[0].toUInt() : 0;
    const quint32 last = parts.size() == 2 ? parts[1].toUInt() : 0;
    // The walk resumes only when the numbering is unchanged and the last message handled still
    // exists; otherwise every UID is walked.
    if (validity != 0 && validity == m_uidValidity && last != 0) {
        Result<std::vector<quint32>> still = search("UID " + QByteArray::number(last));
        if (!still)
            return still.status();
        if (std::find(still->begin(), still->end(), last) != still->end()) {
            // The quint64 keeps last + 1 from wrapping to 0 when last is the largest UID.
            Result<std::vector<quint32>> after = search("UID " + QByteArray::number(quint64(last) + 1) + ":*");
            if (!after)
                return after.status();
            // "n:*" also names the last message when n is past it.
            for (quint32 uid : *after)
                if (uid > last)
                    m_walk.push_back(uid);
            return Status::ok();
        }
    }
    Result<std::vector<quint32>> all = search("ALL");
    if (!all)
        return all.status();
    m_walk = std::move(*all);
    return Status::ok();
}

WalkStep ImapStore::fetchUid(quint32 uid)
{
    // Each message gets its own temporary file. The file is shared with the returned message
    // through privateCopy, so it lives as long as any holder of that pointer.
    auto copy = std::make_shared<QTemporaryFile>(PrivateWorkPrefix() + QStringLiteral("XXXXXX.eml"));
    if (!copy->open())
        return {WalkStep::Kind::Failed, {}, QStringLiteral("No private copy of the message can be made: %1").arg(copy->errorString())};
    bool tooLarge = false;
    bool gotBody = false;
    Status sinkStatus;
    auto sink = [&](const QByteArray& line, qint64 length) {
        // Only the first BODY[] literal is taken. Other literals fall back to answer's own
        // handling.
        if (gotBody || !line.contains("BODY[]"))
            return false;
        gotBody = true;
        // A body that is too large is still read, with no sink, so the connection stays in step.
        tooLarge = length > m_largestMessage;
        sinkStatus = readExactly(length, tooLarge ? nullptr : copy.get());
        return true;
    };
    // Another fetch asked ahead is dropped by the command.
    Result<Response> fetched = m_fetchAhead && m_fetchAhead->uid == uid
                                   ? answer(std::exchange(m_fetchAhead, std::nullopt)->tag, sink)
                                   : command(fetchCommand(uid), sink);
    // A body cut short says why; the answer after it only says that the connection is gone.
    if (!sinkStatus)
        return {m_socket ? WalkStep::Kind::Unreadable : WalkStep::Kind::Failed, {}, sinkStatus.message()};
    if (!fetched)
        return {WalkStep::Kind::Failed, {}, fetched.status().message()};
    if (fetched->status != "OK")
        return {WalkStep::Kind::Unreadable, {}, QString::fromUtf8(fetched->text)};
    if (!gotBody)
        return {WalkStep::Kind::End, {}, {}}; // expunged meanwhile
    if (tooLarge)
        return {WalkStep::Kind::Unreadable, {}, QStringLiteral("The message is too large.")};
    // Flushed, so the file holds the whole body before its path is handed out.
    if (!copy->flush())
        return {WalkStep::Kind::Failed, {}, copy->errorString()};
    StoredMessage message;
    // messageId is validity.uid, which fetch splits again. resumeId uses the prefixed colon form
    // that startWalk parses.
    message.messageId = QString::number(m_uidValidity) + u'.' + QString::number(uid);
    message.resumeId = ResumePrefix + QString::number(m_uidValidity) + u':' + QString::number(uid);
    // INTERNALDATE is taken only from the untagged line for this uid; lines about other messages
    // are skipped.
    for (const QByteArray& line : fetched->untagged)
        if (numberAfter(line, "UID") == uid)
            message.received = internalDate(line);
    message.path = copy->fileName();
    message.privateCopy = copy;
    return {WalkStep::Kind::Message, message, {}};
}

WalkStep ImapStore::next()
{
    // End steps, for messages gone meanwhile, are skipped and the loop tries the next UID. Every
    // other step is returned.
    while (m_next < m_walk.size()) {
        if (!m_socket)
            return {WalkStep::Kind::Failed, {}, QStringLiteral("The IMAP connection was lost.")};
        WalkStep step = fetchUid(m_walk[m_next++]);
        // Sent after a message succeeds and before it is returned, so the server streams the next
        // body while the caller works. The reply is read by the next fetchUid or drained by any
        // other command.
        if (step.kind == WalkStep::Kind::Message && m_socket && m_next < m_walk.size())
            m_fetchAhead = FetchAhead{send(fetchCommand(m_walk[m_next])), m_walk[m_next]};
        if (step.kind != WalkStep::Kind::End)
            return step;
    }
    return {};
}

Result<StoredMessage> ImapStore::fetch(const QString& messageId)
{
    if (Status opened = open(); !opened)
        return opened;
    const QStringList parts = messageId.split(u'.');
    // Example: 38.42 gives uid 42 and must match the current validity 38. A mailbox renumbered
    // since then makes the message count as gone.
    const quint32 uid = parts.size() == 2 ? parts[1].toUInt() : 0;
    if (uid == 0 || parts[0].toUInt() != m_uidValidity)
        return Status::error(Status::Code::NotFound, QStringLiteral("The message is no longer in the mailbox."));
    // Fetched directly rather than through the walk. A fetch sent ahead for another uid is drained
    // by command first.
    const WalkStep step = fetchUid(uid);
    if (step.kind == WalkStep::Kind::Message)
        return step.message;
    if (step.kind == WalkStep::Kind::End)
        return Status::error(Status::Code::NotFound, QStringLiteral("The message is no longer in the mailbox."));
    return Status::error(Status::Code::IoError, step.error);
}

} // namespace telvaris
