#include "TelvarisProgram.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "HelpKeyFilter.h"
#include "HomeSession.h"
#include "InstanceRaise.h"
#include "LanguageSwitch.h"
#include "MainWindowSettings.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMessageBox>
#include <QScreen>

namespace telvaris {

TelvarisProgram::TelvarisProgram(HomeSession& session)
    : m_session(session), m_settings(defaultSettings(session.home().path()))
{
}

TelvarisProgram::~TelvarisProgram()
{
    if (m_helpKeyFilter)
        qApp->removeEventFilter(m_helpKeyFilter);
}

bool TelvarisProgram::StartUp()
{
    const HomeFolder& home = m_session.home();
    // The main window's creation opens the tables. The placements cannot be rebuilt from
    // anything else, so the program does not start on a damaged placements file.
    m_catalogue = std::make_unique<Catalogue>(home.dataFolder());
    m_mainWindow = std::make_unique<TFormPhotoManager>();
    if (Status opened = m_catalogue->OpenMainTables(); !opened) {
        QMessageBox::critical(nullptr, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                              TranslateText(QStringLiteral("The catalogue cannot be opened:")) + u' ' + opened.message());
        return false;
    }
    m_mainWindow->setResultCountSource([this] { return int(m_catalogue->search().result().count()); });
    m_mainWindow->setCloseHandler([this] { return closeAccepted(); });
    connect(m_mainWindow.get(), &TFormPhotoManager::languageChosen, this, &TelvarisProgram::switchLanguage);

    // An interrupted start leaves its marker behind; otherwise this start makes one.
    if (!QFileInfo(home.startingUpMarker()).isDir())
        QDir().mkpath(home.startingUpMarker());
    (void)m_catalogue->OpenPhotosSentTable();
    QApplication::setApplicationDisplayName(QString());

    LoadSettings();
    m_startingUp = false;
    m_catalogue->RefreshSearchData();
    m_catalogue->RefreshSearchData();

    m_helpKeyFilter = new HelpKeyFilter([this] { emit m_mainWindow->helpRequested(0); }, this);
    qApp->installEventFilter(m_helpKeyFilter);
    m_raiseRequests = std::make_unique<RaiseRequests>(home.path());
    connect(m_raiseRequests.get(), &RaiseRequests::raiseRequested, this, [this] {
        if (m_mainWindow->isMinimized())
            m_mainWindow->showMaximized();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    });

    showScreenSizeMessage();
    m_mainWindow->showMaximized();
    QDir(home.startingUpMarker()).removeRecursively();
    return true;
}

void TelvarisProgram::LoadSettings()
{
    const HomeFolder& home = m_session.home();
    TFormPhotoManager& window = *m_mainWindow;
    ResetPageControls(&window);
    window.ui().EditDatabaseBackupDirectory->setText(home.backupFolder() + u'/');
    QDir().mkpath(home.backupFolder());

    const SettingsFileRead read = readSettingsFile(home.settingsFile(), defaultSettings(home.path()));
    if (!read.found)
        return; // a first start: the controls keep their defaults
    m_settings = read.values;
    applySettingsToWindow(window, read.values);
    m_catalogue->setPhotosStoredSinceBackup(read.values.photosStoredSinceBackup);
    if (read.values.language == QLatin1String("Portuguese")) {
        window.ui().RadioButtonPortuguese->setChecked(true);
        switchLanguage(read.values.language);
    }
}

bool TelvarisProgram::SaveSettings()
{
    PhotoSettings settings = collectSettingsFromWindow(*m_mainWindow, m_settings);
    settings.language = appTranslator().appliedLanguage();
    settings.photosStoredSinceBackup = m_catalogue->photosStoredSinceBackup();
    QString error;
    if (writeSettingsFile(m_session.home().settingsFile(), settings, &error))
        return true;
    QMessageBox::critical(m_mainWindow.get(), TranslateText(QStringLiteral("Telvaris Photo Manager")), error);
    return false;
}

bool TelvarisProgram::closeAccepted()
{
    m_closingDown = true;
    if (!SaveSettings()) {
        m_closingDown = false;
        return false;
    }
    emptyEmailAttachmentsFolder();
    m_catalogue->index().ClearPlacementSnapshot();
    if (m_helpKeyFilter) {
        qApp->removeEventFilter(m_helpKeyFilter);
        m_helpKeyFilter = nullptr;
    }
    return true;
}

void TelvarisProgram::emptyEmailAttachmentsFolder()
{
    const QString folder = m_session.home().emailAttachmentsFolder();
    DeleteMatchingFiles(folder + QStringLiteral("/*.*"));
    QDirIterator subFolders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (subFolders.hasNext())
        QDir(subFolders.next()).removeRecursively();
}

void TelvarisProgram::showScreenSizeMessage()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->size();
    if (size.width() >= 1024 && size.height() >= 768)
        return;
    auto* box = new QMessageBox(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                                TranslateText(QStringLiteral("Screen resolution = ")) + QString::number(size.width()) + u'x'
                                    + QString::number(size.height()) + u'.'
                                    + TranslateText(QStringLiteral(" Recommended minimum is 1024x768.")),
                                QMessageBox::Ok, m_mainWindow.get());
    box->setObjectName(QStringLiteral("ScreenSizeMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open(); // not in the way of the start: the main window shows behind it
}

void TelvarisProgram::switchLanguage(const QString& language)
{
    ApplyLanguage(language, translatedWindows());
}

QList<QPointer<QWidget>> TelvarisProgram::translatedWindows() const
{
    return {m_mainWindow.get()};
}

} // namespace telvaris
