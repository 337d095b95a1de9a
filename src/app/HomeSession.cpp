/*
 * Runs the start-up steps in order. chooseHomeAndLanguage picks the home folder and loads the
 * dictionary and language before any lock is taken, so later failure messages are already
 * translated. open() creates the home path, takes the lock, sorts a refusal into a Failure, and
 * only then prepares the folders. saveDictionary() writes back the dictionary, which the running
 * program may have added to.
 */
#include "HomeSession.h"

#include "SettingsFile.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace telvaris {

namespace {
void loadLanguage(const HomeFolder& home, const QString& shippedData)
{
    Translator& translator = appTranslator();
    const QString ownDictionary = home.dictionaryFile();
    // The home folder's own dictionary takes precedence over the shipped one.
    translator.dictionary().load(QFileInfo::exists(ownDictionary) ? ownDictionary
                                                                  : shippedData + QStringLiteral("/inglPort.tra"));
    translator.setTranslatorAllowed(decideTranslatorAllowed());

    // The whole settings file is read, but only its language line is used here.
    const SettingsFileRead settings = readSettingsFile(home.settingsFile(), defaultSettings(home.path()));
    // The messages of the start speak the user's language at once; the windows, made in
    // English, are still to be walked into it (the applied language stays English).
    if (settings.values.language == QLatin1String("Portuguese"))
        translator.setLanguageIsEnglish(false);
}
} // namespace

// The lock is only constructed here; open() is what acquires it.
HomeSession::HomeSession(const HomeFolder& home)
    : m_home(home)
    , m_lock(home.lockFile())
{
}

HomeFolder HomeSession::chooseHomeAndLanguage(const QString& homeArgument)
{
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const HomeFolder home(chooseHomeFolder({homeArgument, qEnvironmentVariable("TELVARIS_HOME"), executableFolder,
                                            perUserDataLocation()}));
    loadLanguage(home, shippedDataFolder(executableFolder));
    return home;
}

std::unique_ptr<HomeSession> HomeSession::open(const HomeFolder& home, Failure* failure, QString* message)
{
    // The folder must exist before the lock is tried, because the lock file lives inside it.
    if (!QDir().mkpath(home.path())) {
        *failure = Failure::HomeUnusable;
        *message = TranslateText(QStringLiteral("The home folder cannot be created: ")) + home.path();
        return nullptr;
    }
    std::unique_ptr<HomeSession> session(new HomeSession(home));
    // When no holder information can be read, the folder is reported as unusable. A holder whose
    // application is "telvaris-photo-manager" means the desktop program holds the lock; any other
    // holder counts as another copy.
    if (!session->m_lock.tryAcquire()) {
        const auto holder = session->m_lock.holder();
        if (!holder)
            *failure = Failure::HomeUnusable;
        else if (holder->application == QLatin1String("telvaris-photo-manager"))
            *failure = Failure::HeldByProgram;
        else
            *failure = Failure::HeldByAnotherCopy;
        *message = holder ? homeFolderInUseMessage(home.path(), holder)
                          : TranslateText(QStringLiteral("The home folder cannot be written: ")) + home.path();
        return nullptr;
    }
    // Folders are prepared only after the lock is held, so two starts never seed the data folder
    // at the same time.
    const QString shippedData = shippedDataFolder(QCoreApplication::applicationDirPath());
    if (const QString error = prepareHomeFolder(home, shippedData); !error.isEmpty()) {
        *failure = Failure::HomeUnusable;
        *message = error;
        return nullptr;
    }
    *failure = Failure::None;
    return session;
}

void HomeSession::saveDictionary()
{
    appTranslator().dictionary().saveIfChanged(m_home.dictionaryFile());
}

} // namespace telvaris
