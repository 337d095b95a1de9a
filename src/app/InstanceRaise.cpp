#include "InstanceRaise.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace telvaris {

namespace {

// Socket names have a short length limit; a hash of the folder's path keeps them unique.
QString socketName(const QString& homeFolder)
{
    const QByteArray path = QDir(homeFolder).absolutePath().toUtf8();
    return QStringLiteral("telvaris-") + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(20));
}

constexpr char RaiseMessage[] = "raise\n";

} // namespace

RaiseRequests::RaiseRequests(const QString& homeFolder, QObject* parent) : QObject(parent)
{
    // Only the user may ask this copy to do anything.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = socketName(homeFolder);
    // The home folder's lock is held, so a socket of that name is a dead copy's leftover.
    QLocalServer::removeServer(name);
    m_server.listen(name);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().startsWith(RaiseMessage))
                    emit raiseRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

bool RequestRaise(const QString& homeFolder, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(homeFolder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(RaiseMessage);
    return socket.waitForBytesWritten(timeoutMs);
}

} // namespace telvaris
