#pragma once
// Acquiring pages from a scanner: the scanner is brought up step by step (driver, device
// list, device, its dialog), each step undone in reverse order when a later one fails; then
// pages are read one after another, asking between them whether to go on, until the user
// stops or the device has nothing more. Pages are read on a worker thread while the
// owning thread keeps its windows alive.
//
// Owned by the scanner dialog or the command line; user-interface thread only, except
// requestCancel().

#include "ScannerDriver.h"

#include <QImage>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>

namespace telvaris {

// What the acquisition asks of the person in front of it: the dialog or the command line.
class ScanUser {
public:
    virtual ~ScanUser() = default;
    // A Yes/No question, already translated; true for Yes.
    virtual bool ask(const QString& question) = 0;
    // A failure, already translated.
    virtual void tell(const QString& message) = 0;
    // A page is being read: its percentage so far.
    virtual void progress(int /*percent*/) {}
};

class ScanAcquisition {
public:
    enum class State { Closed, ManagerOpen, SourceOpen, SourceEnabled, Transferring };
    enum class StartOutcome { Enabled, NoManager, NoDevice, OpenRefused };
    // Receives each completed page with its number, 1 for the first of the acquisition;
    // returns the translated reason when the page could not be kept.
    using PageReceiver = std::function<QString(const QImage& page, int number)>;

    ScanAcquisition(ScannerDriver& driver, ScanUser& user, PageReceiver receiver);
    ~ScanAcquisition();
    ScanAcquisition(const ScanAcquisition&) = delete;
    ScanAcquisition& operator=(const ScanAcquisition&) = delete;

    // Brings the scanner up to its dialog: the named device, or the first one found.
    StartOutcome Start(const QString& deviceName = {});
    // Changes the device while the dialog is up; a refused open closes the acquisition.
    bool SelectDevice(const QString& name);
    void ApplySettings(const ScanSettings& settings) { m_settings = settings; }
    // The user asked for a scan: pages are read until the user or the device ends it.
    void TransferLoop();
    // The dialog asked to close: everything opened is closed in reverse order.
    void CloseAcquisition();
    // Ends the page being read; any thread.
    void requestCancel() { m_cancel = true; }

    State state() const { return m_state; }
    bool ScannerActive() const { return m_state == State::SourceEnabled || m_state == State::Transferring; }
    bool TransferDone() const { return m_transferDone; }
    const QList<ScannerDevice>& devices() const { return m_devices; }
    const QString& deviceName() const { return m_deviceName; }
    ScannerChoices choices() { return m_driver.choices(); }
    int pagesAcquired() const { return m_pagesAcquired; }

    static bool isFeeder(const QString& source);

private:
    enum class PassEnd { NextPass, LoopEnds };
    PassEnd PendingTransfersStep();
    // Reads a page on a worker thread while the owner's events keep running.
    struct Page;
    Page readPage();
    void undoStart();

    ScannerDriver& m_driver;
    ScanUser& m_user;
    PageReceiver m_receiver;
    State m_state = State::Closed;
    QList<ScannerDevice> m_devices;
    QString m_deviceName;
    ScanSettings m_settings;
    QString m_source; // the source pages come from in this loop
    bool m_transferDone = false;
    bool m_feederEmpty = false;
    int m_pagesAcquired = 0;
    std::atomic_bool m_cancel = false;
    QThreadPool m_reader; // reads the pages
};

// Makes `pool`'s one thread now and keeps it for the pool's life.
void startWorker(QThreadPool& pool);
// Runs `work` on `pool`; the future is ready once it has returned.
std::future<void> finishes(QThreadPool& pool, std::function<void()> work);

} // namespace telvaris
