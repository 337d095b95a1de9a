// telvaris-cli email: the photos found, sent through the service's mail exchanger.

#include "CliCatalogue.h"
#include "CliCommand.h"
#include "ExtraSettings.h"
#include "HomeSession.h"
#include "PhotoMailing.h"
#include "PictureStore.h"
#include "ServiceSettings.h"
#include "SettingsFile.h"
#include "Translator.h"
#include "WorkFiles.h"

#include <QFile>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

ExitCode runEmail(CliContext& context, const QStringList& given)
{
    QStringList arguments = given;
    QList<MailRecipient> recipients;
    // Each --to is taken in turn until none is left; a --to in last place yields an empty address,
    // which is still added as a recipient.
    while (const auto address = takeOption(arguments, QStringLiteral("--to")))
        recipients.append({*address, {}});
    // Names pair with recipients by order of appearance, not by position: the first --name goes to
    // the first recipient, and so on. Recipients beyond the names given keep an empty name. A
    // --name beyond the count of --to stays in the arguments, where parseSearchOptions reads it as
    // the search's name criterion.
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        if (const auto name = takeOption(arguments, QStringLiteral("--name")))
            recipients[i].name = *name;
    }
    // The e-mail options are all taken out before parsing, so only search options remain; anything
    // else left makes parseSearchOptions report an unknown option.
    const auto subject = takeOption(arguments, QStringLiteral("--subject"));
    const auto text = takeOption(arguments, QStringLiteral("--text"));
    const bool originals = takeFlag(arguments, QStringLiteral("--originals"));
    const auto from = takeOption(arguments, QStringLiteral("--from"));
    const auto domain = takeOption(arguments, QStringLiteral("--domain"));
    const auto dns = takeOption(arguments, QStringLiteral("--dns"));
    const auto smtpPort = takeOption(arguments, QStringLiteral("--smtp-port"));
    SearchOptions search;
    if (const QString error = parseSearchOptions(arguments, search); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    // Checked after the options parse, so a wrong search option is reported first.
    if (recipients.isEmpty()) {
        context.err << tr("No recipients indicated. Mail was not sent.") << '\n';
        return ExitCode::Usage;
    }
    for (const MailRecipient& recipient : recipients) {
        if (!IsAcceptableAddress(recipient.address)) {
            context.err << tr("Not a valid e-mail address:") << ' ' << recipient.address << '\n';
            return ExitCode::Usage;
        }
    }

    const HomeFolder& home = context.session->home();
    const ExtraSettings extra = ExtraSettings::read(home.extraSettingsFile());
    DeliverySettings delivery = DeliverySettingsFrom(extra);
    if (dns)
        delivery.dns.server = *dns;
    if (smtpPort) {
        bool ok = false;
        // The port must be from 1 to 65535; e.g. --smtp-port 0 or --smtp-port 70000 exits with
        // Usage.
        delivery.smtpPort = smtpPort->toInt(&ok);
        if (!ok || delivery.smtpPort <= 0 || delivery.smtpPort > 65535) {
            context.err << tr("The value does not fit the option:") << " --smtp-port " << *smtpPort << '\n';
            return ExitCode::Usage;
        }
    }
    // --from wins over the service user saved in the settings file; with neither, nothing is sent.
    const QString user = from ? *from : readSettingsFile(home.settingsFile(), defaultSettings(home.path())).values.serviceUser;
    if (user.isEmpty()) {
        context.err << tr("No service user name: give --from or log in on the Internet page first.") << '\n';
        return ExitCode::Usage;
    }
    const QString serviceDomain = domain ? *domain : ServiceSettings::from(extra).domain;

    auto catalogue = openCatalogue(context);
    if (!catalogue || !runSearchWith(context, *catalogue, search))
        return ExitCode::Failed;
    QList<qint32> placements;
    const SearchResult& result = catalogue->search().result();
    for (qsizetype i = 0; i < result.count(); ++i)
        placements.append(result.at(i).order);

    const PictureStore store(catalogue->pictureStore());
    const WorkFiles workFiles(home.emailAttachmentsFolder(), store);
    // !originals asks for reduced copies in the work folder; with --originals the photos' own
    // files are attached.
    const AttachmentFiles files = CollectAttachmentFiles(*catalogue, workFiles, placements, !originals);

    OutgoingMail mail;
    mail.senderAddress = ServiceSenderAddress(user, serviceDomain);
    mail.recipients = recipients;
    // The default subject depends on the count: one attachment or none gives "Hope you like it!",
    // two or more give "Here are some photos!".
    mail.subject = subject ? *subject
                           : tr(files.paths.size() > 1 ? "Here are some photos!" : "Hope you like it!");
    mail.body = text ? *text : tr("About Telvaris Photo Manager...");
    for (const QString& path : files.paths)
        mail.attachments.append({path, {}});

    const QString failure = SendThroughService(mail, delivery);
    // Work files made for the attachments go; the originals themselves stay.
    for (const QString& path : files.paths) {
        // Only paths inside the attachments work folder are deleted, whether the send succeeded or
        // not; own files attached with --originals lie outside it and stay.
        if (path.startsWith(home.emailAttachmentsFolder() + QLatin1Char('/')))
            QFile::remove(path);
    }
    if (!failure.isEmpty()) {
        context.err << tr("ERROR: message was not sent.") << ' ' << failure << '\n';
        return ExitCode::Failed;
    }
    // The log is written only after a successful send; failing here still exits with Failed
    // although the message has gone.
    if (!LogSentPhotos(*catalogue, recipients, files.photoNumbers)) {
        context.err << tr("The message was sent, but the e-mail log could not be written.") << '\n';
        return ExitCode::Failed;
    }
    context.out << tr("Success: message was sent.") << ' ' << files.paths.size() << ' ' << tr("photos") << '\n';
    return ExitCode::Done;
}

} // namespace

CliCommand emailCommand()
{
    // needsHome and changesCatalogue are both true, since the e-mail log is written to the
    // catalogue, so an interrupted start is restored before anything is sent.
    return {QStringLiteral("email"), QStringLiteral("sends the photos found by e-mail through the service"),
            {QStringLiteral("email --to ADDRESS [--name NAME] [--to ADDRESS [--name NAME]]... [--subject TEXT]"),
             QStringLiteral("      [--text TEXT] [--originals] [--from USER] [--domain DOMAIN] [--dns ADDRESS:PORT]"),
             QStringLiteral("      [--smtp-port N] [search options]"),
             QStringLiteral("Sends one message with the photos that the search options find (all photos without"),
             QStringLiteral("them) as attachments: their reduced copies, or with --originals their own files. It"),
             QStringLiteral("goes straight to the mail exchanger of the service's mail domain, from the service"),
             QStringLiteral("user's address, and each photo sent is written to the e-mail log for every"),
             QStringLiteral("recipient. The user, domain, DNS server and SMTP port come from the settings unless"),
             QStringLiteral("given. Exits with 0 only when the message was accepted.")},
            true, runEmail, true};
}

} // namespace telvaris
