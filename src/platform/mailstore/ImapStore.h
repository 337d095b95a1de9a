#pragma once
// An IMAP mailbox over TLS with the server's certificate verified. The mailbox is opened
// with EXAMINE (read-only) and bodies are fetched with BODY.PEEK[], so no message gains
// the \Seen flag. A message is known by the mailbox's UIDVALIDITY and its UID; a fetched
// message goes to a private temporary file, never wholly into memory. Blocking calls with
// time limits; one thread.

#include "MailStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSslSocket;

namespace telvaris {

struct ImapAccount {
    QString host;
    int port = 993;
    QString user;
    QString mailbox = QStringLiteral("INBOX");
    QString caFile;      // trusted besides the system's certificate authorities
    int timeoutMs = 30000;
};

// Where the password comes from, and what becomes of it after the server's answer.
class ImapCredentials {
public:
    virtual ~ImapCredentials() = default;
    // Empty: the user cancelled.
    virtual QString password() = 0;
    virtual void accepted() {}
    // True when password() has another one to try at once (the refused one was a stored one).
    virtual bool rejected() { return false; }
};

class ImapStore : public MailStore {
public:
    ImapStore(ImapAccount account, std::shared_ptr<ImapCredentials> credentials);
    ~ImapStore() override;

    Status open() override;
    Status startWalk(const QString& resumeId) override;
    WalkStep next() override;
    Result<StoredMessage> fetch(const QString& messageId) override;

    // The largest message fetched; larger ones are unreadable.
    void setLargestMessage(qint64 bytes) { m_largestMessage = bytes; }

private:
    struct Response;
    Status connectAndLogin();
    Status examine();
    // Offered each literal of an untagged answer with the line before it; true: it read it.
    using LiteralSink = std::function<bool(const QByteArray& line, qint64 length)>;
    Result<Response> command(const QByteArray& text, const LiteralSink& literalSink = {});
    // The two halves of a command: sent, it is answered by the tag it returns.
    QByteArray send(const QByteArray& text);
    Result<Response> answer(const QByteArray& tag, const LiteralSink& literalSink = {});
    // Reads and drops the answer to the fetch asked ahead, if any.
    Status dropFetchAhead();
    Result<QByteArray> readLine();
    Status readExactly(qint64 length, QIODevice* sink);
    Result<std::vector<quint32>> search(const QByteArray& criteria);
    WalkStep fetchUid(quint32 uid);
    void disconnect();
    Status failed(const QString& what);

    ImapAccount m_account;
    std::shared_ptr<ImapCredentials> m_credentials;
    std::unique_ptr<QSslSocket> m_socket;
    int m_tag = 0;
    quint32 m_uidValidity = 0;
    std::vector<quint32> m_walk;
    size_t m_next = 0;
    // The walk's next message, asked for before the one fetched last is read, so that
    // the server sends it meanwhile.
    struct FetchAhead {
        QByteArray tag;
        quint32 uid = 0;
    };
    std::optional<FetchAhead> m_fetchAhead;
    qint64 m_largestMessage = qint64(1) << 30;
};

} // namespace telvaris
