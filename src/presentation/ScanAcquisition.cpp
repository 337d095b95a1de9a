/*
 * Runs one scanner session as a state machine. Start initialises the driver, lists devices and
 * opens one, moving the state from Closed through ManagerOpen to SourceEnabled; undoStart and
 * CloseAcquisition walk it back. TransferLoop applies the settings and reads pages until the user
 * stops, the receiver refuses a page, an error occurs or the feeder runs out. Each page is read on
 * the single thread of m_reader while the calling thread runs an event loop, so progress reaches
 * the user on the calling thread.
 */
#include "ScanAcquisition.h"

#include "ScannedPage.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>


namespace telvaris {

struct ScanAcquisition::Page {
    ScannedPage scanned;
};

void startWorker(QThreadPool& pool)
{
    // A scanner backend may end its own threads by asynchronous cancellation, which can
    // leave the C library's thread-creation lock taken; threads made before the scanner
    // starts never meet that lock again.
    pool.setMaxThreadCount(1);
    // An expiry of -1 keeps the idle thread alive for good, so the thread made here serves every
    // later read.
    pool.setExpiryTimeout(-1);
    finishes(pool, [] {}).wait(); // not waitForDone(): that ends the pool's threads
}

// The packaged_task is held in a shared_ptr so that the pool's copyable lambda can own it; the
// returned future becomes ready once the work has run.
std::future<void> finishes(QThreadPool& pool, std::function<void()> work)
{
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    std::future<void> done = task->get_future();
    pool.start([task] { (*task)(); });
    return done;
}

ScanAcquisition::ScanAcquisition(ScannerDriver& driver, ScanUser& user, PageReceiver receiver)
    : m_driver(driver), m_user(user), m_receiver(std::move(receiver))
{
}

ScanAcquisition::~ScanAcquisition()
{
    // Does nothing while the state is Transferring, because CloseAcquisition returns early in that
    // state.
    CloseAcquisition();
}

// A case-insensitive substring test: "Automatic Document Feeder" and "ADF Duplex" both count as
// feeders, but "Flatbed" does not.
bool ScanAcquisition::isFeeder(const QString& source)
{
    return source.contains(QLatin1String("feeder"), Qt::CaseInsensitive)
           || source.contains(QLatin1String("ADF"), Qt::CaseInsensitive);
}

ScanAcquisition::StartOutcome ScanAcquisition::Start(const QString& deviceName)
{
    // An open session is left as it is and reported as Enabled.
    if (m_state != State::Closed)
        return StartOutcome::Enabled;
    m_transferDone = false;
    m_pagesAcquired = 0;
    startWorker(m_reader);
    // A failed init leaves the state Closed, so there is nothing to undo.
    if (!m_driver.init())
        return StartOutcome::NoManager;
    m_state = State::ManagerOpen;
    if (!m_driver.devices(&m_devices) || m_devices.isEmpty()) {
        undoStart();
        return StartOutcome::NoDevice;
    }
    // An empty name picks the first device the driver listed.
    m_deviceName = deviceName.isEmpty() ? m_devices.first().name : deviceName;
    if (!m_driver.open(m_deviceName)) {
        undoStart();
        return StartOutcome::OpenRefused;
    }
    m_state = State::SourceOpen;
    // From here the dialog is up, standing for the device's own.
    m_state = State::SourceEnabled;
    return StartOutcome::Enabled;
}

// Releases in the reverse order of Start: it closes the device if one is open, then exits the
// driver if it was initialised. This lets any failed step call it, whatever state it reached.
void ScanAcquisition::undoStart()
{
    if (m_state == State::SourceOpen || m_state == State::SourceEnabled)
        m_driver.close();
    if (m_state != State::Closed)
        m_driver.exit();
    m_state = State::Closed;
    m_devices.clear();
}

bool ScanAcquisition::SelectDevice(const QString& name)
{
    if (m_state != State::SourceEnabled)
        return false;
    if (name == m_deviceName)
        return true;
    m_driver.close();
    // ManagerOpen between close and open means a failed open only exits the driver in undoStart.
    m_state = State::ManagerOpen;
    m_deviceName = name;
    m_feederEmpty = false;
    if (!m_driver.open(name)) {
        undoStart();
        return false;
    }
    m_state = State::SourceEnabled;
    return true;
}

void ScanAcquisition::CloseAcquisition()
{
    if (m_state == State::Closed || m_state == State::Transferring)
        return;
    if (m_state == State::SourceEnabled)
        m_driver.cancel();
    undoStart();
}

ScanAcquisition::Page ScanAcquisition::readPage()
{
    Page page;
    QEventLoop waiting;
    QObject owner; // progress reaches the owning thread through its queue
    // The locals are captured by reference, and read.wait() below keeps them alive until the task
    // ends.
    std::future<void> read = finishes(m_reader, [&] {
        page.scanned = ReadScannedPage(
            m_driver,
            [&](int percent) {
                // The call is posted to `owner`, which lives on this thread, so m_user.progress
                // runs inside waiting.exec() rather than on the reader thread.
                QMetaObject::invokeMethod(&owner, [this, percent] { m_user.progress(percent); }, Qt::QueuedConnection);
            },
            m_cancel);
        QMetaObject::invokeMethod(&owner, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    waiting.exec();
    read.wait();
    // Progress still queued belongs to the page just read.
    QCoreApplication::sendPostedEvents(&owner);
    return page;
}

void ScanAcquisition::TransferLoop()
{
    if (m_state != State::SourceEnabled)
        return;
    // Transferring makes SelectDevice and CloseAcquisition refuse while pages are read.
    m_state = State::Transferring;
    m_feederEmpty = false;
    if (const ScannerResult applied = m_driver.apply(m_settings); !applied) {
        m_user.tell(TranslateText(QStringLiteral("The scanner refused the settings:")) + u' ' + applied.message);
        m_state = State::SourceEnabled;
        return;
    }
    // An empty source setting falls back to the driver's current choice, and that source decides
    // feeder or flatbed behaviour for the whole loop.
    m_source = m_settings.source.isEmpty() ? m_driver.choices().source : m_settings.source;
    PassEnd next = PassEnd::NextPass;
    // A cancel asked for between pages stops the next one.
    m_cancel = false;
    while (next == PassEnd::NextPass) {
        ScanFrame expected;
        Page page;
        // When this call fails, the page is not read and its failure code goes straight to the
        // switch.
        page.scanned.result = m_driver.parameters(&expected);
        if (page.scanned.result)
            page.scanned = readPage().scanned;
        switch (page.scanned.result.code) {
        case ScannerResult::Code::Good: {
            m_transferDone = true;
            ++m_pagesAcquired;
            // A feeder's batch goes on to its next sheet; a flatbed's page ends here.
            if (!isFeeder(m_source))
                m_driver.cancel();
            // The count goes up before the receiver sees the page, so the first page is numbered
            // 1. Without a receiver every page is accepted.
            const QString refused = m_receiver ? m_receiver(page.scanned.picture, m_pagesAcquired) : QString();
            if (!refused.isEmpty()) {
                m_driver.cancel();
                m_user.tell(refused);
                next = PassEnd::LoopEnds;
                break;
            }
            next = m_user.ask(TranslateText(QStringLiteral("Insert new page ?"))) ? PassEnd::NextPass : PassEnd::LoopEnds;
            break;
        }
        case ScannerResult::Code::Cancelled:
            m_transferDone = false;
            next = PendingTransfersStep();
            break;
        default:
            m_transferDone = false;
            m_driver.cancel();
            // Marking the feeder empty stops a later PendingTransfersStep from offering another
            // page.
            if (page.scanned.result.code == ScannerResult::Code::NoDocuments) {
                m_feederEmpty = true;
                m_user.tell(TranslateText(QStringLiteral("The document feeder is empty.")));
            } else {
                m_user.tell(TranslateText(QStringLiteral("The page could not be scanned:")) + u' '
                            + page.scanned.result.message);
            }
            next = PassEnd::LoopEnds;
            break;
        }
    }
    // The state may already be Closed, if PendingTransfersStep ended the session.
    if (m_state == State::Transferring)
        m_state = State::SourceEnabled;
}

ScanAcquisition::PassEnd ScanAcquisition::PendingTransfersStep()
{
    m_cancel = false;
    m_driver.cancel();
    // A flatbed holds no further page; a feeder holds sheets until it reports itself empty.
    const bool pending = isFeeder(m_source) && !m_feederEmpty;
    // SourceEnabled has to be set before CloseAcquisition, which returns without closing while the
    // state is Transferring.
    m_state = State::SourceEnabled;
    if (!pending) {
        CloseAcquisition();
        return PassEnd::LoopEnds;
    }
    if (m_user.ask(TranslateText(QStringLiteral("Do you wish to acquire another image ?")))) {
        m_state = State::Transferring;
        return PassEnd::NextPass;
    }
    m_driver.cancel();
    CloseAcquisition();
    return PassEnd::LoopEnds;
}

} // namespace telvaris
