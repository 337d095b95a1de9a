#pragma once
// A second start of the program on the same home folder brings the running copy's window to
// the front instead of opening another: the running copy listens on a local socket named
// after its home folder, and the second start asks it to raise. User-interface thread.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace telvaris {

class RaiseRequests : public QObject {
    Q_OBJECT
public:
    // Listens for the home folder's raise requests; a socket left by a dead copy is replaced.
    explicit RaiseRequests(const QString& homeFolder, QObject* parent = nullptr);
    bool listening() const { return m_server.isListening(); }

signals:
    void raiseRequested();

private:
    QLocalServer m_server;
};

// Asks the copy running on `homeFolder` to raise its window; false when none answered.
bool RequestRaise(const QString& homeFolder, int timeoutMs = 2000);

} // namespace telvaris
