// telvaris-cli scan: pages from a scanner into the catalogue, without a window.

#include "HomeSession.h"
#include "Importer.h"
#include "ImportingCatalogue.h"
#include "SaneDriver.h"
#include "ScanAcquisition.h"
#include "ScanPages.h"
#include "Translator.h"

#include <atomic>
#include <csignal>

namespace telvaris {

namespace {

// Ctrl-C cancels the page being read, as the dialog's Cancel does; a second one ends the program.
std::atomic<ScanAcquisition*> interruptible = nullptr;

// Runs as the SIGINT handler: it only loads the atomic pointer and asks for a cancel, and does
// nothing while no acquisition is registered.
void cancelOnInterrupt(int)
{
    if (ScanAcquisition* acquisition = interruptible.load())
        acquisition->requestCancel();
}

class CancelOnInterrupt {
public:
    explicit CancelOnInterrupt(ScanAcquisition& acquisition)
    {
        // Registered before the handler is installed, so a Ctrl-C right after installation already
        // finds the acquisition.
        interruptible = &acquisition;
        struct sigaction action = {};
        action.sa_handler = cancelOnInterrupt;
        // SA_RESETHAND restores the default action after the first delivery, so a second Ctrl-C
        // ends the program.
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        // The earlier handler is kept in m_previous and put back by the destructor.
        sigaction(SIGINT, &action, &m_previous);
    }
    ~CancelOnInterrupt()
    {
        // The old handler comes back before the pointer is cleared, so this handler never runs
        // after the acquisition is gone.
        sigaction(SIGINT, &m_previous, nullptr);
        interruptible = nullptr;
    }

private:
    struct sigaction m_previous = {};
};

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Answers the acquisition's questions so that `pages` pages are scanned, and says so.
class CommandLineScanUser : public ScanUser {
public:
    // The acquisition is held as a reference to a pointer because the user must exist before the
    // acquisition is built; runScan fills the pointer after construction.
    CommandLineScanUser(QTextStream& err, int pages, const ScanAcquisition*& acquisition)
        : m_err(err), m_pages(pages), m_acquisition(acquisition)
    {
    }
    bool ask(const QString& question) override
    {
        // Only the translated "Insert new page ?" can get a yes, and only while fewer than m_pages
        // pages are acquired: with 3 pages, the answers after pages 1, 2 and 3 are yes, yes and
        // no. Every other question gets no.
        const bool more = question == tr("Insert new page ?") && m_acquisition->pagesAcquired() < m_pages;
        m_err << question << ' ' << (more ? tr("Yes") : tr("No")) << '\n';
        m_err.flush();
        return more;
    }
    void tell(const QString& message) override
    {
        m_err << message << '\n';
        // Any message from the acquisition counts as trouble, and it later makes the command fail.
        m_told = true;
    }
    bool told() const { return m_told; }

private:
    QTextStream& m_err;
    int m_pages;
    const ScanAcquisition*& m_acquisition;
    bool m_told = false;
};

struct ScanOptions {
    QString device;
    int pages = 1;
    ScanSettings settings;
};

bool readOptions(const QStringList& arguments, ScanOptions* options, QTextStream& err)
{
    // Every known option takes the next argument as its value, so the index moves on by two.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool known = option == QLatin1String("--device") || option == QLatin1String("--pages")
                           || option == QLatin1String("--resolution") || option == QLatin1String("--mode")
                           || option == QLatin1String("--source");
        if (!known) {
            err << tr("Unknown option:") << ' ' << option << '\n';
            return false;
        }
        if (i + 1 >= arguments.size()) {
            err << tr("The option needs a value:") << ' ' << option << '\n';
            return false;
        }
        const QString value = arguments[++i];
        // Stays true for the text options, which have no number to check.
        bool number = true;
        if (option == QLatin1String("--device"))
            options->device = value;
        else if (option == QLatin1String("--mode"))
            options->settings.mode = value;
        else if (option == QLatin1String("--source"))
            options->settings.source = value;
        else if (option == QLatin1String("--pages"))
            options->pages = value.toInt(&number);
        else
            options->settings.resolution = value.toInt(&number);
        // "--pages 0", "--pages x" and "--resolution -5" are all refused; text options skip the
        // checks.
        if (!number || (option == QLatin1String("--pages") && options->pages < 1)
            || (option == QLatin1String("--resolution") && options->settings.resolution < 1)) {
            err << tr("The option needs a positive whole number:") << ' ' << option << '\n';
            return false;
        }
    }
    return true;
}

// A setting the device does not offer is a mistake on the command line, said before scanning.
bool offered(const QString& what, const QString& wanted, const QStringList& offers, QTextStream& err)
{
    // An empty wanted value means the option was not given, and the device's own setting is used.
    if (wanted.isEmpty() || offers.contains(wanted))
        return true;
    err << tr("The scanner does not offer this") << ' ' << what << ": " << wanted << " (" << offers.join(QStringLiteral(", ")) << ")\n";
    return false;
}

ExitCode runScan(CliContext& context, const QStringList& arguments)
{
    ScanOptions options;
    // Options are checked before the catalogue is opened, so a typing mistake touches nothing.
    if (!readOptions(arguments, &options, context.err))
        return ExitCode::Usage;

    const HomeFolder& home = context.session->home();
    ImportingCatalogue opened(home);
    if (!opened.open(context.err))
        return ExitCode::Failed;

    SaneDriver driver;
    const ScanAcquisition* shown = nullptr;
    CommandLineScanUser user(context.err, options.pages, shown);
    // The pages are kept under the home folder's scans folder, with the current time given to
    // ScanPages.
    ScanPages pages(ScanPages::scansFolderOf(home.path()), QDateTime::currentDateTime());
    // Called for each page read: an empty string means the page was kept, and the path of the
    // newest kept file is printed.
    ScanAcquisition acquisition(driver, user, [&](const QImage& page, int number) {
        const QString refused = pages.keep(page, number);
        if (refused.isEmpty())
            context.err << tr("Page") << ' ' << number << ": " << pages.keptFiles().last() << '\n';
        return refused;
    });
    // Must be set before Start, since questions from the acquisition go through this pointer.
    shown = &acquisition;

    switch (acquisition.Start(options.device)) {
    case ScanAcquisition::StartOutcome::Enabled:
        break;
    case ScanAcquisition::StartOutcome::NoManager:
    case ScanAcquisition::StartOutcome::NoDevice:
        context.err << tr("No scanner was found.") << '\n';
        return ExitCode::Failed;
    case ScanAcquisition::StartOutcome::OpenRefused:
        context.err << tr("The scanner could not be opened:") << ' ' << options.device << '\n';
        return ExitCode::Failed;
    }
    const ScannerChoices choices = acquisition.choices();
    // Checked only after Start, because the modes and sources offered come from the opened device.
    if (!offered(tr("mode"), options.settings.mode, choices.modes, context.err)
        || !offered(tr("source"), options.settings.source, choices.sources, context.err))
        return ExitCode::Usage;
    acquisition.ApplySettings(options.settings);
    {
        // The Ctrl-C handler is active only for the transfer loop; leaving the block restores the
        // earlier handler.
        CancelOnInterrupt interrupt(acquisition);
        acquisition.TransferLoop();
    }
    // Fewer pages without any message from the acquisition means it stopped early, as after
    // Ctrl-C.
    if (pages.keptFiles().size() < options.pages && !user.told())
        context.err << tr("The scan was cancelled.") << '\n';
    acquisition.CloseAcquisition();

    Importer importer(opened.catalogue(), home.emailAttachmentsFolder());
    // Pages kept before a cancel or an error are still imported, so nothing already scanned is
    // lost from the catalogue.
    pages.importInto(importer);
    if (const ExitCode closed = opened.close(context, importer); closed != ExitCode::Done)
        return closed;
    // The catalogue is saved first; the run then fails if the acquisition reported anything or
    // fewer pages than asked were kept.
    return user.told() || pages.keptFiles().size() < options.pages ? ExitCode::Failed : ExitCode::Done;
}

} // namespace

CliCommand scanCommand()
{
    return {QStringLiteral("scan"), QStringLiteral("scans pages into the catalogue"),
            {QStringLiteral("Scans pages from a scanner and imports each as a photo; the pages are kept as PNG files"),
             QStringLiteral("in the home folder's Scans folder."),
             QString(),
             QStringLiteral("  --device NAME       the scanner, as the system names it; by default the first one found"),
             QStringLiteral("  --pages N           the number of pages, 1 by default"),
             QStringLiteral("  --resolution DPI    dots per inch"),
             QStringLiteral("  --mode MODE         Color or Gray, or another mode the scanner offers"),
             QStringLiteral("  --source SOURCE     Flatbed, a document feeder or another source the scanner offers")},
            true, runScan, true};
}

} // namespace telvaris
