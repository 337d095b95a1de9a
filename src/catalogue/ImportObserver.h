#pragma once
// What an import run shows while it works: the import panel of the main window, or the
// progress line of the command line. Called on the thread that owns the catalogue.

#include <QImage>
#include <QString>

namespace telvaris {

struct ImportCounters {
    int Scanned = 0;
    int Existing = 0;
    int Invalid = 0;
    int Imported() const { return Scanned - Existing - Invalid; }
    bool operator==(const ImportCounters&) const = default;
};

// A file or folder the run passed by, and why, in the user's language.
struct ImportSkip {
    QString path;
    QString reason;
    bool operator==(const ImportSkip&) const = default;
};

class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    // A run begins: the panel replaces the pages.
    virtual void importStarted() {}
    // A counter changed.
    virtual void countersChanged(const ImportCounters&) {}
    // The file being imported, and its reduced picture once it is made (null before).
    virtual void showFile(const QString& /*sourcePath*/, const QImage& /*picture*/) {}
    // The run ended; `summary` is the translated message of its counts.
    virtual void importEnded(const QString& /*summary*/) {}
    // Lets queued window messages run (the stop button, repainting).
    virtual void processEvents() {}
};

} // namespace telvaris
