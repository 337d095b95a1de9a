#pragma once
// The catalogue as a command that imports uses it: opened with the automatic backup's count
// of photos stored since the last backup, and closed with that count written back and the
// run's summary printed. Main thread only.

#include "Catalogue.h"
#include "CliCommand.h"
#include "SettingsFile.h"

namespace telvaris {

class HomeFolder;
class Importer;

class ImportingCatalogue {
public:
    explicit ImportingCatalogue(const HomeFolder& home);

    // False, having said why, when the tables cannot be opened.
    bool open(QTextStream& err);
    Catalogue& catalogue() { return m_catalogue; }
    // Where the e-mail import resumes; written back with the count, or into the extra
    // settings in a home without a settings file.
    QString& lastScannedMailId() { return m_lastScannedMailId; }
    // Writes the tables and the count, prints what the run passed by and its summary.
    ExitCode close(CliContext& context, const Importer& importer);

private:
    const HomeFolder& m_home;
    Catalogue m_catalogue;
    SettingsFileRead m_settings;
    QString m_lastScannedMailId;
    QString m_keptMailId; // as the extra settings held it at open
};

} // namespace telvaris
