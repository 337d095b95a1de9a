// telvaris-cli import-mail: the pictures of received e-mails into the catalogue.

#include "CliCommand.h"
#include "ExtraSettings.h"
#include "HomeSession.h"
#include "Importer.h"
#include "ImportingCatalogue.h"
#include "MailImport.h"
#include "MailSettings.h"
#include "Translator.h"

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace telvaris {

namespace {

// Passes the English wording through TranslateText, so each message below is looked up by the
// exact English text written at its call.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Messages go to the error output; the summary stays the last line of the output.
class TerminalView : public MailImportView {
public:
    explicit TerminalView(QTextStream& err) : m_err(err) {}
    // Each message is flushed at once, so it shows before the next slow step of reading mail, not
    // when the stream is flushed later.
    void showMessage(const QString& message) override
    {
        m_err << message << '\n';
        m_err.flush();
    }

private:
    QTextStream& m_err;
};

// One line from the input, not echoed when it is a terminal; its line break is not part of
// the password.
QString askPassword(QTextStream& err, const QString& question)
{
    err << question;
    err.flush();
    // isatty gives 1 for a terminal and 0 otherwise; piped input keeps echo untouched and gets no
    // extra line break.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios before{};
    // Echo is turned off only when the current attributes could be read; ECHO alone is cleared, so
    // the line is still gathered whole and ended by Enter.
    if (terminal && ::tcgetattr(STDIN_FILENO, &before) == 0) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // At end of input, getline leaves the line empty, so the password is an empty string.
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        // The user's Enter was not echoed, so the next output would otherwise continue on the
        // question's line.
        err << '\n';
    }
    // Input with CRLF line ends keeps the carriage return after getline; for example "secret\r"
    // becomes "secret".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The mail source starts from the one saved in the extra settings, and the options below replace
// parts of it. A read error is reported, but the run goes on with what the read returned.
ExitCode runImportMail(CliContext& context, const QStringList& arguments)
{
    const HomeFolder& home = context.session->home();
    QString error;
    MailSourceSettings source = MailSourceSettings::read(ExtraSettings::read(home.extraSettingsFile(), &error));
    if (!error.isEmpty())
        context.err << error << '\n';
    bool fromStart = false;
    QString passwordFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option that needs a value but comes last falls through to the final branch, so
        // "--mbox" alone is reported as an unknown option.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--from-start")) {
            fromStart = true;
        } else if (argument == QLatin1String("--maildir") && hasValue) {
            source.kind = MailSourceSettings::Kind::Maildir;
            // Relative paths are made absolute against the current directory at the moment the
            // option is read.
            source.maildir = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (argument == QLatin1String("--mbox") && hasValue) {
            source.kind = MailSourceSettings::Kind::Mbox;
            source.mbox = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (argument == QLatin1String("--imap") && hasValue) {
            source.kind = MailSourceSettings::Kind::Imap;
            const QString server = arguments[++i];
            // The split is at the last colon, and only when it is past the first character:
            // "host:143" gives host "host" and port 143, while ":143" is taken whole as the host
            // with port 993.
            const qsizetype colon = server.lastIndexOf(u':');
            bool ok = false;
            const int port = colon > 0 ? server.mid(colon + 1).toInt(&ok) : 0;
            // "host:abc", "host:0" and "host:70000" all end as usage errors before anything is
            // opened.
            if (colon > 0 && (!ok || port <= 0 || port > 65535)) {
                context.err << tr("Not a port number:") << ' ' << server.mid(colon + 1) << '\n';
                return ExitCode::Usage;
            }
            source.imapHost = colon > 0 ? server.left(colon) : server;
            // Without a colon, the IMAP port is 993.
            source.imapPort = colon > 0 ? port : 993;
        } else if (argument == QLatin1String("--user") && hasValue) {
            source.imapUser = arguments[++i];
        } else if (argument == QLatin1String("--mailbox") && hasValue) {
            source.imapMailbox = arguments[++i];
        } else if (argument == QLatin1String("--ca-file") && hasValue) {
            source.imapCaFile = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (argument == QLatin1String("--password-file") && hasValue) {
            passwordFile = arguments[++i];
        } else {
            context.err << tr("Unknown option:") << ' ' << argument << '\n';
            return ExitCode::Usage;
        }
    }
    // Without a password file: the secret store's, else asked on the terminal (or read
    // from the input when it is no terminal).
    PasswordPrompt prompt = [&context](const QString& user, const QString& host) {
        return askPassword(context.err, tr("Password of") + u' ' + user + u'@' + host + QStringLiteral(": "));
    };
    SecretStore secrets = SecretStore::Use;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            context.err << tr("The password file cannot be read:") << ' ' << passwordFile << '\n';
            return ExitCode::Failed;
        }
        // One line; its line break is not part of the password.
        QByteArray line = file.readLine(4096);
        // Every trailing CR and LF is removed, so "pw\r\n" gives "pw"; only the first line of the
        // file is used.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QString password = QString::fromUtf8(line);
        // The prompt now returns the file's password for any user and host, and the secret store
        // is set to be ignored.
        prompt = [password](const QString&, const QString&) { return password; };
        secrets = SecretStore::Ignore;
    }

    ImportingCatalogue opened(home);
    if (!opened.open(context.err))
        return ExitCode::Failed;
    // This clears the id that opened holds through the returned reference, so reading starts at
    // the first message, and close() later saves whatever id is held then.
    if (fromStart)
        opened.lastScannedMailId().clear();
    // No observer is passed, so no progress line is drawn; the view below prints the import's
    // messages.
    Importer importer(opened.catalogue(), home.emailAttachmentsFolder());
    const std::unique_ptr<MailStore> store = createMailStore(source, prompt, secrets);
    TerminalView view(context.err);
    MailImport mail(importer, *store, &view);
    mail.ReadMailPictures(opened.lastScannedMailId());
    // close() runs even when reading mail failed, so the tables and the resume point are still
    // written.
    const ExitCode finished = opened.close(context, importer);
    // A mail failure turns an otherwise successful close into Failed; a failed close keeps its own
    // code.
    return mail.failure().isEmpty() ? finished : ExitCode::Failed;
}

} // namespace

CliCommand importMailCommand()
{
    return {QStringLiteral("import-mail"), QStringLiteral("imports the pictures attached to received e-mails"),
            {QStringLiteral("Reads the received e-mails of the mail source chosen on the Setup page, or of the one named,"),
             QStringLiteral("from the message after the one read last, and imports every picture attached to them."),
             QStringLiteral("No message is marked as read. The import summary is the last line of the output."),
             QString(),
             QStringLiteral("  --from-start          reads every message again; pictures already imported count as existing"),
             QStringLiteral("  --maildir DIR         reads the Maildir folder DIR"),
             QStringLiteral("  --mbox FILE           reads the mbox file FILE"),
             QStringLiteral("  --imap HOST[:PORT]    reads the IMAP account on HOST over TLS (port 993 unless given)"),
             QStringLiteral("  --user NAME           the IMAP user"),
             QStringLiteral("  --mailbox NAME        the IMAP mailbox (INBOX unless given)"),
             QStringLiteral("  --ca-file FILE        trusts the certificate authorities in FILE besides the system's"),
             QStringLiteral("  --password-file FILE  the IMAP password, on the first line of FILE; without it the"),
             QStringLiteral("                        desktop's secret store gives it, or it is asked once")},
            true, runImportMail};
}

} // namespace telvaris
