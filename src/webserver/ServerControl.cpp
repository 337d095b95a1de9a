/*
 * Turns the Setup page's copied control values into server starts and stops, and into a
 * ServerSetupView for the window to show.
 */
#include "ServerControl.h"

#include "Translator.h"

namespace telvaris {

int ServerControl::portFromText(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // Any text that toInt rejects, such as "" or "8o", yields 80.
    return ok ? port : 80;
}

void ServerControl::setPassword(const QString& password)
{
    m_server.setPassword(password);
}

ServerSetupView ServerControl::ApplyServerSettings()
{
    ServerSetupView view;
    view.serverControlsVisible = m_enabled;
    view.explanationVisible = !m_enabled;
    if (!m_enabled) {
        m_server.stop();
    } else if (!m_server.isActive()) {
        const int port = portFromText(m_portText);
        if (const Status status = m_server.start(port); !status)
            view.error = TranslateText(QStringLiteral("The web server could not listen on port")) + u' '
                         + QString::number(port) + QStringLiteral(": ") + status.message();
    }
    if (m_server.isActive()) {
        const QString address = QString::fromStdString(m_server.address());
        view.localIpCaption = QStringLiteral("http://")
                              + (address == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : address);
    }
    return view;
}

ServerSetupView ServerControl::EditPortMouseUp()
{
    m_server.stop();
    return ApplyServerSettings();
}

LocalBrowserRequest ServerControl::ButtonLocalHostClick(const QString& buttonCaption)
{
    m_portText = m_portText.trimmed();
    // An empty port becomes "80", which also goes back into EditPort.
    if (m_portText.isEmpty())
        m_portText = QStringLiteral("80");
    return {m_portText, buttonCaption + u':' + m_portText};
}

ServerSetupView ServerControl::applyAtStartUp()
{
    ServerSetupView view = ApplyServerSettings();
    view.error.clear();
    return view;
}

} // namespace telvaris
