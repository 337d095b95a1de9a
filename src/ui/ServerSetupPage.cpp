/*
 * Connects the web-server controls of the Setup page to a ServerControl, which decides what to do
 * and returns a ServerSetupView. showSetup then applies that view to the widgets. Before each
 * handler acts, copyControlsIn copies the check box, port and password into the control, so it
 * works from what the widgets show at that moment. The WebServer is built to listen on the given
 * address, and m_control is constructed around it. republish hands the server a fresh snapshot of
 * the catalogue, made with the translated texts. Errors in a view appear in a critical message
 * box.
 */
#include "ServerSetupPage.h"

#include "CatalogueSnapshot.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace telvaris {

namespace {

// Options with every field at its default except the address the server listens on.
WebServer::Options listeningOn(const std::string& address)
{
    WebServer::Options options;
    options.address = address;
    return options;
}

} // namespace

// m_control is constructed from m_server, so m_server must stay declared before m_control. The
// page starts out as a default-constructed ServerSetupView describes it.
ServerSetupPage::ServerSetupPage(TFormPhotoManager& window, Catalogue& catalogue, const std::string& address)
    : QObject(&window), m_window(window), m_catalogue(catalogue), m_server(listeningOn(address)), m_control(m_server)
{
    Ui::TFormPhotoManager& ui = window.ui();
    connect(ui.CheckBoxEnableServerFunctions, &QCheckBox::clicked, this, [this] {
        copyControlsIn();
        showSetup(m_control.CheckBoxEnableServerFunctionsMouseUp());
    });
    connect(ui.EditPort, &QLineEdit::editingFinished, this, [this] {
        // Leaving the port box without changing its text does nothing, so a mere loss of focus
        // does not ask the control again.
        if (m_control.portText() == m_window.ui().EditPort->text())
            return;
        copyControlsIn();
        showSetup(m_control.EditPortMouseUp());
    });
    connect(ui.EditPasswordHttpServer, &QLineEdit::textChanged, this, [this](const QString& password) { m_control.setPassword(password); });
    connect(ui.ButtonLocalHost, &QPushButton::clicked, this, [this] { openInBrowser(m_window.ui().ButtonLocalHost->text()); });
    connect(ui.ButtonLocalIP, &QPushButton::clicked, this, [this] { openInBrowser(m_window.ui().ButtonLocalIP->text()); });
    showSetup({});
}

// Every action starts here, so the control decides from what the widgets show now rather than from
// values it held before.
void ServerSetupPage::copyControlsIn()
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    m_control.setServerEnabled(ui.CheckBoxEnableServerFunctions->isChecked());
    m_control.setPortText(ui.EditPort->text());
    m_control.setPassword(ui.EditPasswordHttpServer->text());
}

void ServerSetupPage::applyAtStartUp()
{
    // Publishing first means a server that the settings switch on already has the catalogue to
    // show.
    republish();
    copyControlsIn();
    showSetup(m_control.applyAtStartUp());
}

void ServerSetupPage::republish()
{
    m_server.publish(makeServerSnapshot(m_catalogue, translatedServerTexts()));
}

// Only non-empty texts reach the widgets. An empty localIpCaption leaves the button's text as it
// was, and an empty error shows no box.
void ServerSetupPage::showSetup(const ServerSetupView& view)
{
    Ui::TFormPhotoManager& ui = m_window.ui();
    for (QWidget* control : {static_cast<QWidget*>(ui.Label10), static_cast<QWidget*>(ui.EditPort),
                             static_cast<QWidget*>(ui.Label12), static_cast<QWidget*>(ui.ButtonLocalHost),
                             static_cast<QWidget*>(ui.ButtonLocalIP), static_cast<QWidget*>(ui.EditPasswordHttpServer),
                             static_cast<QWidget*>(ui.LabelPasswordHttpServer), static_cast<QWidget*>(ui.Label19)})
        control->setVisible(view.serverControlsVisible);
    ui.RichEditExplainServerFunctions->setVisible(view.explanationVisible);
    if (!view.localIpCaption.isEmpty())
        ui.ButtonLocalIP->setText(view.localIpCaption);
    if (!view.error.isEmpty())
        QMessageBox::critical(&m_window, TranslateText(QStringLiteral("Telvaris Photo Manager")), view.error);
}

void ServerSetupPage::openInBrowser(const QString& buttonCaption)
{
    copyControlsIn();
    // The control returns both the address to open and a port text, and that port text is written
    // back into the port box.
    const LocalBrowserRequest request = m_control.ButtonLocalHostClick(buttonCaption);
    m_window.ui().EditPort->setText(request.portText);
    QDesktopServices::openUrl(QUrl(request.address));
}

} // namespace telvaris
