#pragma once
// The web server part of the "Setup" page: the check box, the port, the password and the
// two browser buttons, and the snapshot of the catalogue the server shows, republished by
// the owner after changes. The work is ServerControl's and WebServer's. User-interface
// thread only.

#include "ServerControl.h"
#include "WebServer.h"

#include <QObject>

namespace telvaris {

class Catalogue;
class TFormPhotoManager;

class ServerSetupPage : public QObject {
    Q_OBJECT
public:
    // `address`: where the server listens; all local addresses unless a test says otherwise.
    ServerSetupPage(TFormPhotoManager& window, Catalogue& catalogue, const std::string& address = "0.0.0.0");

    // After the settings were read: switches the server as they say; an error is swallowed.
    void applyAtStartUp();
    // What visitors see from now on: the catalogue as it is, in the current language.
    void republish();

    WebServer& server() { return m_server; }

private:
    void copyControlsIn();
    void showSetup(const ServerSetupView& view);
    void openInBrowser(const QString& buttonCaption);

    TFormPhotoManager& m_window;
    Catalogue& m_catalogue;
    WebServer m_server;
    ServerControl m_control;
};

} // namespace telvaris
