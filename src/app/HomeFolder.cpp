/*
 * Decides where the home folder is and prepares it. chooseHomeFolder takes the first non-empty
 * source in precedence order; the executable's folder is used only when it is a writable portable
 * installation. A portable installation is recognised by an initialDatabase folder beside the
 * executable, and that test also selects where the shipped files live. prepareHomeFolder creates
 * the fixed folders on each start but seeds the data folder only once.
 */
#include "HomeFolder.h"

#include "CommonRoutines.h"
#include "Translator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace telvaris {

namespace {
// This path is relative to the executable's folder. For example, /usr/bin becomes
// /usr/share/telvaris-photo-manager after cleanPath.
const auto InstalledDataFolder = QStringLiteral("/../share/telvaris-photo-manager");

bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}
} // namespace

// A relative path is made absolute against the current directory, and cleanPath removes a trailing
// slash, so file() never produces "//".
HomeFolder::HomeFolder(const QString& path)
    : m_path(QDir::cleanPath(QDir(path).absolutePath()))
{
}

bool isPortableInstallation(const QString& executableFolder)
{
    return QFileInfo(executableFolder + QStringLiteral("/initialDatabase")).isDir();
}

QString chooseHomeFolder(const HomeFolderSources& sources)
{
    if (!sources.commandLine.isEmpty())
        return sources.commandLine;
    if (!sources.environment.isEmpty())
        return sources.environment;
    // A portable installation in a read-only folder falls through to the per-user location.
    if (isPortableInstallation(sources.executableFolder) && isWritableFolder(sources.executableFolder))
        return sources.executableFolder;
    return sources.perUserDataLocation;
}

QString shippedDataFolder(const QString& executableFolder)
{
    if (isPortableInstallation(executableFolder))
        return executableFolder;
    return QDir::cleanPath(executableFolder + InstalledDataFolder);
}

QString perUserDataLocation()
{
    // Not AppDataLocation: that follows the application name, which differs between
    // the program and the command line.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/telvaris-photo-manager");
}

QString prepareHomeFolder(const HomeFolder& home, const QString& shippedData)
{
    QDir root;
    if (!root.mkpath(home.path()))
        return TranslateText(QStringLiteral("The home folder cannot be created: ")) + home.path();
    if (!isWritableFolder(home.path()))
        return TranslateText(QStringLiteral("The home folder cannot be written: ")) + home.path();

    // Seeding happens only when the data folder is absent, so an existing catalogue is never
    // overwritten.
    if (!QFileInfo::exists(home.dataFolder())) {
        root.mkdir(home.dataFolder());
        // A home folder that is itself a portable installation seeds from its own initialDatabase.
        const QString seed = isPortableInstallation(home.path()) ? home.initialDatabaseFolder()
                                                                 : shippedData + QStringLiteral("/initialDatabase");
        CopyFolderFiles(seed + QStringLiteral("/*.*"), home.dataFolder(), QString(), nullptr);
    }
    // mkdir on an existing folder simply fails, so these calls are harmless on every start.
    // pictureStore lies inside the data folder, which is created above.
    root.mkdir(home.pictureStore());
    root.mkdir(home.backupFolder());
    root.mkdir(home.emailAttachmentsFolder());
    return {};
}

} // namespace telvaris
