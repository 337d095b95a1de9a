#pragma once
// What a command of telvaris-cli is. Main thread only.

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

namespace telvaris {

class HomeSession;

enum class ExitCode { Done = 0, Failed = 1, Usage = 2 };

struct CliContext {
    QTextStream& out;
    QTextStream& err;
    const HomeSession* session = nullptr; // set for commands that work on the home folder
};

struct CliCommand {
    QString name;
    QString summary;  // one line of the command list, in English
    QStringList help; // the lines of `help NAME`, in English
    bool needsHome = true;
    std::function<ExitCode(CliContext&, const QStringList&)> run;
    // Writes the catalogue: after an interrupted start of the program it first restores
    // the catalogue as that start would; a command that only reads never does.
    bool changesCatalogue = false;
};

// The commands that list and search the catalogue.
std::vector<CliCommand> catalogueCommands();
CliCommand importCommand();
CliCommand importMailCommand();
// backup and restore.
std::vector<CliCommand> backupCommands();
CliCommand serveCommand();
CliCommand emailCommand();
// print: photo sheets as a PDF.
CliCommand printCommand();
CliCommand scanCommand();
// link and people.
std::vector<CliCommand> peopleCommands();
// albums, album join and album remove.
std::vector<CliCommand> albumCommands();
// register and login on the online service.
std::vector<CliCommand> serviceCommands();
// service albums | export | import | remove | page | mail: the service albums and mailboxes.
CliCommand serviceAlbumCommand();

} // namespace telvaris
