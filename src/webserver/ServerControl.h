#pragma once
// The server part of the "Setup" page without its widgets: which controls show, the
// caption of the local address button, and switching the server as the check box, the
// port edit box and the password say. The window copies its controls in, calls the
// handler and shows the result. Owner thread only.

#include "WebServer.h"

#include <QString>

namespace telvaris {

// What the window shows after a handler ran.
struct ServerSetupView {
    // Label10, EditPort, Label12, ButtonLocalHost, ButtonLocalIP, EditPasswordHttpServer, Label19.
    bool serverControlsVisible = false;
    // RichEditExplainServerFunctions.
    bool explanationVisible = true;
    QString localIpCaption; // ButtonLocalIP while the server is active; empty: keep the caption
    // The error to show in the program's standard error message; empty when none.
    QString error;
};

// What ButtonLocalHostClick asks of the window.
struct LocalBrowserRequest {
    QString portText; // written back into EditPort
    QString address;  // opened in the user's browser
};

class ServerControl {
public:
    explicit ServerControl(WebServer& server) : m_server(server) {}

    // The controls' values, copied in by the window before each handler.
    void setServerEnabled(bool ticked) { m_enabled = ticked; }   // CheckBoxEnableServerFunctions
    void setPortText(const QString& text) { m_portText = text; } // EditPort
    void setPassword(const QString& password);                   // EditPasswordHttpServer
    bool serverEnabled() const { return m_enabled; }
    QString portText() const { return m_portText; }

    // Shows or hides the controls, sets the port (80 when the text is not a whole number),
    // switches the server on or off and updates the local address caption. A server
    // that cannot listen leaves the check box as it is and reports the reason.
    ServerSetupView ApplyServerSettings();
    ServerSetupView CheckBoxEnableServerFunctionsMouseUp() { return ApplyServerSettings(); }
    // Stops the server, then applies the settings, so that a changed port takes effect.
    ServerSetupView EditPortMouseUp();
    // For ButtonLocalHost and ButtonLocalIP: the button's caption, ':' and the port.
    LocalBrowserRequest ButtonLocalHostClick(const QString& buttonCaption);
    // At start-up, after the settings were read: as ApplyServerSettings, without the error.
    ServerSetupView applyAtStartUp();

    // The port a port text stands for: the number, or 80 when the text is not a whole number.
    static int portFromText(const QString& text);

private:
    WebServer& m_server;
    bool m_enabled = false;
    QString m_portText = QStringLiteral("80");
};

} // namespace telvaris
