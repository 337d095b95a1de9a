#pragma once
// Reads one page from an open scanner into a picture: every frame of it (three for a
// three-pass scanner), any depth, a height known only at the end. Runs on any thread;
// the driver must not be used elsewhere meanwhile.

#include "ScannerDriver.h"

#include <QImage>

#include <atomic>
#include <functional>

namespace telvaris {

struct ScannedPage {
    ScannerResult result; // Good with the picture, Cancelled, NoDocuments or Failed
    QImage picture;
};

// `progress` gets the percentage read so far; setting `cancel` ends the page as Cancelled.
ScannedPage ReadScannedPage(ScannerDriver& driver, const std::function<void(int)>& progress,
                            const std::atomic_bool& cancel);

} // namespace telvaris
