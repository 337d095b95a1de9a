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

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Messages go to the error output; the summary stays the last line of the output.
class TerminalView : public MailImportView {
public:
    explicit TerminalView(QTextStream& err) : m_err(err) {}
    void showMessage(const QString& message) override
    {
        m_err << message << '\n';
        m_err.flush();
    }

private:
    QTextStream& m_err;
};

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
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--from-start")) {
            fromStart = true;
        } else if (argument == QLatin1String("--maildir") && hasValue) {
            source.kind = MailSourceSettings::Kind::Maildir;
            source.maildir = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (argument == QLatin1String("--mbox") && hasValue) {
            source.kind = MailSourceSettings::Kind::Mbox;
            source.mbox = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (argument == QLatin1String("--password-file") && hasValue) {
            passwordFile = arguments[++i];
        } else {
            context.err << tr("Unknown option:") << ' ' << argument << '\n';
            return ExitCode::Usage;
        }
    }
    PasswordPrompt prompt;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            context.err << tr("The password file cannot be read:") << ' ' << passwordFile << '\n';
            return ExitCode::Failed;
        }
        // One line; its line break is not part of the password.
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QString password = QString::fromUtf8(line);
        prompt = [password](const QString&, const QString&) { return password; };
    }

    ImportingCatalogue opened(home);
    if (!opened.open(context.err))
        return ExitCode::Failed;
    if (fromStart)
        opened.lastScannedMailId().clear();
    Importer importer(opened.catalogue(), home.emailAttachmentsFolder());
    const std::unique_ptr<MailStore> store = createMailStore(source, prompt);
    TerminalView view(context.err);
    MailImport mail(importer, *store, &view);
    mail.ReadMailPictures(opened.lastScannedMailId());
    const ExitCode finished = opened.close(context, importer);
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
             QStringLiteral("  --password-file FILE  the IMAP password, on the first line of FILE")},
            true, runImportMail};
}

} // namespace telvaris
