/*
 * Runs one command line of telvaris-cli. It reads an optional leading --home, chooses the home
 * folder and language, finds the command by name in a table built once, and runs it with a
 * CliContext. A command that needs the home folder first gets a HomeSession. Interrupted copies
 * are then finished, and an interrupted program start is checked or recovered, before the command
 * runs. After the command, the session's dictionary is saved whatever the exit code. The usage and
 * help texts list the same table and translate its English summaries and help lines only when they
 * are printed.
 */
#include "Cli.h"

#include "CliCommand.h"

#include "HomeSession.h"
#include "StartupRecovery.h"
#include "Translator.h"
#include "Version.h"

#include <functional>
#include <vector>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Declared ahead because printUsage and runHelp list the table that is defined after them.
const std::vector<CliCommand>& commands();

void printUsage(QTextStream& out)
{
    out << tr("Usage:") << " telvaris-cli [--home DIR] COMMAND [OPTIONS]\n\n" << tr("Commands:") << '\n';
    // Names are padded to 12 columns so the summaries line up; a longer name is not cut and just
    // pushes its summary right.
    for (const CliCommand& command : commands())
        out << "  " << command.name.leftJustified(12) << TranslateText(command.summary) << '\n';
    out << '\n' << tr("Options:") << '\n'
        << "  --home DIR    " << tr("the home folder; by default TELVARIS_HOME, else the program's own folder")
        << '\n';
}

ExitCode runHelp(CliContext& context, const QStringList& arguments)
{
    // Without a name the usage is printed; with one, only the first argument is looked up and any
    // further ones are ignored.
    if (arguments.isEmpty()) {
        printUsage(context.out);
        return ExitCode::Done;
    }
    for (const CliCommand& command : commands()) {
        if (command.name == arguments.first()) {
            context.out << "telvaris-cli " << command.name << "\n\n";
            // Help lines are stored in English and translated one by one as they are printed.
            for (const QString& line : command.help)
                context.out << TranslateText(line) << '\n';
            return ExitCode::Done;
        }
    }
    context.err << tr("Unknown command: ") << arguments.first() << '\n';
    return ExitCode::Usage;
}

ExitCode runVersion(CliContext& context, const QStringList&)
{
    context.out << "telvaris-cli " << TELVARIS_VERSION << '\n';
    // context.session is set here because --version is marked needsHome.
    context.out << tr("Home folder: ") << context.session->home().path() << '\n';
    return ExitCode::Done;
}

const std::vector<CliCommand>& commands()
{
    // The table is built on first use and the same instance serves every later lookup; the order
    // here is the order of the usage list.
    static const std::vector<CliCommand> list = [] {
        std::vector<CliCommand> all = {
        {QStringLiteral("help"), QStringLiteral("shows this text, or what a command does"),
         {QStringLiteral("Shows the commands, or with a command's name what it does.")}, false, runHelp},
        {QStringLiteral("--version"), QStringLiteral("shows the version and the home folder"),
         {QStringLiteral("Shows the version and the home folder, creating its folders when they are missing.")},
         true, runVersion},
        };
        for (CliCommand& command : catalogueCommands())
            all.push_back(std::move(command));
        // importCommand and importMailCommand are marked as changing the catalogue after they are
        // added, so an interrupted start is restored before they run.
        all.push_back(importCommand());
        all.back().changesCatalogue = true;
        all.push_back(importMailCommand());
        all.back().changesCatalogue = true;
        for (CliCommand& command : backupCommands())
            all.push_back(std::move(command));
        all.push_back(serveCommand());
        all.push_back(emailCommand());
        all.push_back(printCommand());
        all.push_back(scanCommand());
        for (CliCommand& command : peopleCommands())
            all.push_back(std::move(command));
        for (CliCommand& command : albumCommands())
            all.push_back(std::move(command));
        for (CliCommand& command : serviceCommands())
            all.push_back(std::move(command));
        all.push_back(serviceAlbumCommand());
        return all;
    }();
    return list;
}

// The program's start was interrupted: the catalogue is checked as the program's next
// start would; a command that changes it restores it first when it fails the check, and
// says so; one that only reads leaves it and says that the restore is due.
bool recoverLeftBehindStart(const CliCommand& command, const HomeFolder& home, QTextStream& err)
{
    const StartupRecoveryReport report =
        command.changesCatalogue ? RecoverLeftBehindStart(home) : CheckLeftBehindStart(home);
    if (const QString message = report.message(); !message.isEmpty())
        err << message << '\n';
    // Only a failed restore stops the command; any other report is printed and the command still
    // runs.
    return report.kind != StartupRecoveryReport::Kind::RestoreFailed;
}

} // namespace

int runCli(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList rest = arguments;
    QString home;
    // --home is recognised only as the very first argument; anywhere else it is left to the
    // command.
    if (rest.size() >= 1 && rest.first() == QLatin1String("--home")) {
        if (rest.size() < 2) {
            // The home and language are still chosen on this error path, so the message below goes
            // through the translator like the others.
            HomeSession::chooseHomeAndLanguage(QString());
            err << tr("The option --home needs a folder.") << '\n';
            return int(ExitCode::Usage);
        }
        home = rest[1];
        rest = rest.mid(2);
    }
    const HomeFolder homeFolder = HomeSession::chooseHomeAndLanguage(home);
    // An empty command line runs help, which prints the usage and exits with Done (0).
    const QString name = rest.isEmpty() ? QStringLiteral("help") : rest.takeFirst();

    CliContext context{out, err};
    for (const CliCommand& command : commands()) {
        if (command.name != name)
            continue;
        std::unique_ptr<HomeSession> session;
        // A command with needsHome false, such as help, runs with a null session.
        if (command.needsHome) {
            HomeSession::Failure failure = HomeSession::Failure::None;
            QString message;
            session = HomeSession::open(homeFolder, &failure, &message);
            if (!session) {
                err << message << '\n';
                return int(ExitCode::Failed);
            }
            context.session = session.get();
            // Copies are finished and the start is recovered before the command runs, so it sees
            // the catalogue as the program's next start would.
            FinishInterruptedCopies(homeFolder);
            if (!recoverLeftBehindStart(command, homeFolder, err))
                return int(ExitCode::Failed);
        }
        const ExitCode code = command.run(context, rest);
        // The dictionary is saved whether the command succeeded or failed.
        if (session)
            session->saveDictionary();
        return int(code);
    }
    err << tr("Unknown command: ") << name << '\n';
    // An unknown name prints the usage to the error stream and exits with Usage (2).
    printUsage(err);
    return int(ExitCode::Usage);
}

} // namespace telvaris
