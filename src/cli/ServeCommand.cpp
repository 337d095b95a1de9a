// telvaris-cli serve: the local web server without a window, until interrupted.

#include "Catalogue.h"
#include "CatalogueSnapshot.h"
#include "CliCommand.h"
#include "HomeSession.h"
#include "ServerControl.h"
#include "SettingsFile.h"
#include "Translator.h"
#include "WebServer.h"

#include <QFile>

#include <csignal>
#include <pthread.h>

namespace telvaris {

namespace {

// Decodes the English literal as UTF-8 before handing it to TranslateText, so a source text with
// non-ASCII characters keeps them.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Holds only what the command line gave. An empty port or password file makes runServe fall back
// to the settings, while the address starts as the wildcard for every local interface.
struct ServeOptions {
    std::optional<int> port;
    std::optional<QString> passwordFile;
    std::string address = "0.0.0.0";
};

// Parses the options; on a usage error returns nothing and has said why.
std::optional<ServeOptions> parseOptions(const QStringList& arguments, QTextStream& err)
{
    ServeOptions options;
    // Every accepted option takes exactly one value, so the loop consumes name and value pairs. A
    // repeated option overwrites the earlier one, e.g. "--port 80 --port 81" ends with 81.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool known = option == QLatin1String("--port") || option == QLatin1String("--password-file")
                           || option == QLatin1String("--address");
        if (!known) {
            err << tr("Unknown option:") << ' ' << option << '\n';
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            err << tr("The option needs a value:") << ' ' << option << '\n';
            return std::nullopt;
        }
        // The pre-increment consumes the value, so the next round starts at the argument after it.
        const QString value = arguments[++i];
        if (option == QLatin1String("--port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // Zero passes this check. The help text gives it as any free port, which is why the
            // message below prints server.port() rather than this value.
            if (!ok || port < 0 || port > 65535) {
                err << tr("The value does not fit the option:") << ' ' << option << ' ' << value << '\n';
                return std::nullopt;
            }
            options.port = port;
        } else if (option == QLatin1String("--password-file")) {
            options.passwordFile = value;
        } else {
            options.address = value.toStdString();
        }
    }
    return options;
}

// The first line of the file, without its line end.
std::optional<QString> readPassword(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 KiB of the first line. The loop then strips any mix of trailing CR and LF,
    // so "secret\r\n" gives "secret". Leading and trailing blanks are kept, unlike
    // readPasswordFile of the service commands, which trims them.
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

ExitCode runServe(CliContext& context, const QStringList& arguments)
{
    const std::optional<ServeOptions> options = parseOptions(arguments, context.err);
    if (!options)
        return ExitCode::Usage;
    const HomeFolder& home = context.session->home();
    // Defaults built from the home path are passed along with the settings file. Only the values
    // part of the result is kept.
    const PhotoSettings settings = readSettingsFile(home.settingsFile(), defaultSettings(home.path())).values;
    QString password = settings.serverPassword;
    if (options->passwordFile) {
        const std::optional<QString> read = readPassword(*options->passwordFile);
        if (!read) {
            context.err << tr("The password file cannot be read:") << ' ' << *options->passwordFile << '\n';
            return ExitCode::Failed;
        }
        password = *read;
    }
    // An explicit --port, including 0, takes precedence. Otherwise the settings' port text is
    // converted by ServerControl.
    const int port = options->port ? *options->port : ServerControl::portFromText(settings.serverPort);

    Catalogue catalogue(home.dataFolder());
    // The main tables must open before the search data is refreshed and before a snapshot is built
    // from the catalogue. A failure returns before any signal mask is changed.
    if (Status status = catalogue.OpenMainTables(); !status) {
        context.err << tr("The catalogue cannot be opened:") << ' ' << status.message() << '\n';
        return ExitCode::Failed;
    }
    catalogue.RefreshSearchData();

    // The server's threads inherit the blocked signals, so only this thread takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    // This is done before the WebServer is constructed and started, because a thread inherits only
    // the mask in force when it is created. The old mask is kept in previous so that both the
    // failure path and the normal end can restore it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    WebServer::Options serverOptions;
    serverOptions.address = options->address;
    WebServer server(serverOptions);
    server.setPassword(password);
    // The snapshot is built once from the opened catalogue and handed to the server before it
    // starts listening.
    server.publish(makeServerSnapshot(catalogue, translatedServerTexts()));
    if (const Status status = server.start(port); !status) {
        // The mask is restored before returning, so a failed start leaves the caller's signal
        // handling as it was.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        context.err << tr("The web server could not listen on port") << ' ' << port << ": " << status.message() << '\n';
        return ExitCode::Failed;
    }
    // A browser cannot open the wildcard address, so the printed address uses loopback instead.
    // Any other --address is shown as given.
    const QString shown = options->address == "0.0.0.0" ? QStringLiteral("127.0.0.1") : QString::fromStdString(options->address);
    context.out << tr("Serving the catalogue at") << " http://" << shown << ':' << server.port() << "/  ("
                << tr("Ctrl+C stops") << ")\n";
    // The flush makes the address appear before the thread blocks in sigwait, which matters when
    // the output is a pipe or a file.
    context.out.flush();

    int received = 0;
    // Waits until SIGINT or SIGTERM is pending. Both are blocked, so they are taken here instead
    // of ending the process, and the shutdown below still runs.
    sigwait(&stopSignals, &received);
    server.stop();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The tables are closed only after server.stop(). A close failure makes the whole run Failed
    // even though serving went well.
    if (Status status = catalogue.CloseTables(); !status) {
        context.err << tr("The catalogue could not be written:") << ' ' << status.message() << '\n';
        return ExitCode::Failed;
    }
    context.out << tr("The web server stopped.") << '\n';
    return ExitCode::Done;
}

} // namespace

CliCommand serveCommand()
{
    // The help lines describe the three options that parseOptions accepts.
    return {QStringLiteral("serve"), QStringLiteral("serves the catalogue to browsers and phones until interrupted"),
            {QStringLiteral("Serves the catalogue as HTML pages and WML cards on all local addresses until Ctrl+C."),
             QStringLiteral("The port and the password are those of the settings unless the options give others."),
             QString(),
             QStringLiteral("  --port N             the port; 0 takes any free port"),
             QStringLiteral("  --password-file F    the password is the first line of the file F"),
             QStringLiteral("  --address A          listens on the address A only, e.g. 127.0.0.1")},
            true, runServe};
}

} // namespace telvaris
