// telvaris-cli register and login: the account requests of the Internet page without a
// window, against the service of the extra settings file or the one the options name.

#include "AccountOperations.h"
#include "CliCommand.h"
#include "ExtraSettings.h"
#include "HomeSession.h"
#include "ServiceCli.h"
#include "ServiceClient.h"
#include "ServiceSettings.h"
#include "Translator.h"

#include <QFile>

#include <optional>

namespace telvaris {

namespace {

// Decodes the English literal as UTF-8 and translates it.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// A message marked as translated goes through TranslateText; any other message is shown exactly as
// it came.
QString shown(const AccountMessage& message)
{
    return message.translated ? TranslateText(message.english) : message.english;
}

struct AccountOptions {
    QString user;
    QString password;
    ServiceSettings service;
};

// Unlike takeAccount in the album commands, this parser rejects any argument that is not one of
// the four account options.
std::optional<AccountOptions> parseOptions(CliContext& context, const QStringList& arguments)
{
    QString user;
    QString passwordFile;
    std::optional<QString> service;
    std::optional<QString> caFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // Points at the string that receives the value of --user or --password-file. A null
        // pointer means the option is one of the two optional ones.
        QString* target = option == QLatin1String("--user")            ? &user
                          : option == QLatin1String("--password-file") ? &passwordFile
                                                                        : nullptr;
        const bool known = target || option == QLatin1String("--service") || option == QLatin1String("--ca-file");
        if (!known) {
            context.err << tr("Unknown option:") << ' ' << option << '\n';
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            context.err << tr("The option needs a value:") << ' ' << option << '\n';
            return std::nullopt;
        }
        const QString value = arguments[++i];
        // A repeated option keeps its last value.
        if (target)
            *target = value;
        else if (option == QLatin1String("--service"))
            service = value;
        else
            caFile = value;
    }
    // A user name made only of blanks counts as missing. The stored name is trimmed too, e.g. "
    // ann " is sent as "ann".
    if (user.trimmed().isEmpty() || passwordFile.isEmpty()) {
        context.err << tr("Give the user name with --user and the password file with --password-file.") << '\n';
        return std::nullopt;
    }
    const std::optional<QString> password = readPasswordFile(passwordFile);
    if (!password) {
        context.err << tr("The password file cannot be read:") << ' ' << passwordFile << '\n';
        return std::nullopt;
    }
    return AccountOptions{user.trimmed(), *password, serviceSettingsFor(context, service, caFile)};
}

// Asks the service; a failed exchange prints the connection message and why.
ServiceAsk askWith(ServiceClient& client, QTextStream& err)
{
    // The lambda captures the client and the error stream by reference, so the returned ServiceAsk
    // must not outlive them. In both callers it is used only while they exist.
    return [&client, &err](const ServiceSlots& parameters) -> std::optional<QString> {
        const std::optional<ServiceReply> reply = client.request(parameters);
        if (!reply) {
            // A failed exchange prints the client's last error in parentheses and gives no reply
            // text.
            err << "(" << client.lastError() << ")\n";
            return std::nullopt;
        }
        return reply->text();
    };
}

ExitCode runLogin(CliContext& context, const QStringList& arguments)
{
    const std::optional<AccountOptions> options = parseOptions(context, arguments);
    if (!options)
        return ExitCode::Usage;
    std::unique_ptr<ServiceClient> client = makeServiceClient(context, options->service);
    // A single request carries both the user name and the password. A missing reply has already
    // been explained by askWith.
    const std::optional<QString> reply = askWith(*client, context.err)(LoginRequest(options->user, options->password));
    if (!reply)
        return ExitCode::Failed;
    // The service answered but refused the login, so its refusal message is printed and the run
    // fails.
    if (LoginRefused(*reply)) {
        context.err << shown(LoginRefusedMessage()) << '\n';
        return ExitCode::Failed;
    }
    context.out << tr("Logged in to Telvaris as") << ' ' << options->user << '\n';
    return ExitCode::Done;
}

ExitCode runRegister(CliContext& context, const QStringList& arguments)
{
    const std::optional<AccountOptions> options = parseOptions(context, arguments);
    if (!options)
        return ExitCode::Usage;
    std::unique_ptr<ServiceClient> client = makeServiceClient(context, options->service);
    const ServiceAsk ask = askWith(*client, context.err);
    // The registration window's three steps: name, password, confirmation.
    NewUserRegistration registration;
    registration.opened();
    // The entries feed the window's steps in order: the user name, the password, then the password
    // again as its confirmation.
    for (const QString& entry : {options->user, options->password, options->password}) {
        const NewUserRegistration::Step before = registration.step();
        QStringList told;
        // The messages of one step are collected so they can go to the output on success and to
        // the error stream otherwise.
        registration.enter(entry, ask, [&told](const AccountMessage& message) { told.append(shown(message)); });
        if (registration.created()) {
            context.out << told.join(u'\n') << '\n';
            return ExitCode::Done;
        }
        if (!told.isEmpty())
            context.err << told.join(u'\n') << '\n';
        // The run stops as Failed when a step did not advance or when any message came without the
        // account being created.
        if (registration.step() == before || !told.isEmpty())
            return ExitCode::Failed;
    }
    // All three entries were accepted, yet no account was created.
    return ExitCode::Failed;
}

} // namespace

std::optional<QString> readPasswordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 KiB of the first line and trims blanks at both ends, e.g. "  pw \r\n" gives
    // "pw".
    return QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
}

std::unique_ptr<ServiceClient> makeServiceClient(CliContext& context, const ServiceSettings& service)
{
    ServiceClient::Feedback feedback;
    // Failure messages from the client go to the error stream. The capture is by reference, so the
    // client must not outlive the context.
    feedback.showFailure = [&err = context.err](const QString& message) { err << message << '\n'; };
    auto client = std::make_unique<ServiceClient>(QUrl(service.requestUrl()), service.caFile,
                                                  context.session->home().path(), feedback);
    // Whether plain http may be used comes from the service settings, whether from the extra
    // settings file or after the --service override.
    client->setPlainHttpAllowed(service.allowHttp);
    return client;
}

ServiceSettings serviceSettingsFor(CliContext& context, const std::optional<QString>& service,
                                   const std::optional<QString>& caFile)
{
    // The extra settings file gives the base. --service and --ca-file replace its values only when
    // they were given.
    ServiceSettings settings = ServiceSettings::from(ExtraSettings::read(context.session->home().extraSettingsFile()));
    if (service) {
        QString base = service->trimmed();
        while (base.endsWith(u'/'))
            base.chop(1);
        settings.baseAddress = base;
    }
    if (caFile)
        settings.caFile = *caFile;
    return settings;
}

std::vector<CliCommand> serviceCommands()
{
    // These help lines are shared by both commands and start with a blank line that separates them
    // from the description.
    const QStringList options = {
        QString(),
        QStringLiteral("  --user U             the user name"),
        QStringLiteral("  --password-file F    the password is the first line of the file F"),
        QStringLiteral("  --service URL        the service's address, e.g. https://192.168.1.5:8443"),
        QStringLiteral("  --ca-file F          trusts the certificates of F besides the system's"),
    };
    return {
        {QStringLiteral("register"), QStringLiteral("registers a new user name on the Telvaris service"),
         QStringList{QStringLiteral("Registers a new user name on the service as the New User window does.")} + options,
         true, runRegister},
        {QStringLiteral("login"), QStringLiteral("checks a user name and password on the Telvaris service"),
         QStringList{QStringLiteral("Logs in to the service as the Internet page does; exit status 0 only when accepted.")}
                 + options,
         true, runLogin},
    };
}

} // namespace telvaris
