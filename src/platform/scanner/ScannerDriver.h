#pragma once
// The scanner calls the acquisition makes, one by one, so that its order of opening and
// closing can be followed and its failures made on purpose. SaneDriver is the real one.
//
// One driver serves one acquisition; its calls never overlap, though the reading calls
// (start, read, cancel) may come from the worker thread that reads a page.

#include <QList>
#include <QString>
#include <QStringList>

namespace telvaris {

struct ScannerDevice {
    QString name; // what open() takes
    QString vendor;
    QString model;
    QString type;
    // The text a device list shows.
    QString label() const;
};

// What the open device lets the user choose; an empty list where it offers no choice.
struct ScannerChoices {
    QStringList modes;
    QList<int> resolutions; // a few steps when the device takes a whole range
    QStringList sources;
    QString mode;
    int resolution = 0;
    QString source;
};

struct ScanSettings {
    QString mode;
    int resolution = 0; // dots per inch; 0 keeps the device's
    QString source;
};

// One frame of a page: all of it, or one colour of a three-pass scanner.
struct ScanFrame {
    enum class Format { Gray, Rgb, Red, Green, Blue };
    Format format = Format::Gray;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0; // -1 when the height is not known before the end
    int depth = 8;
};

struct ScannerResult {
    enum class Code { Good, Cancelled, EndOfFrame, NoDocuments, Failed };
    Code code = Code::Good;
    QString message; // the driver's words for a failure, in English

    explicit operator bool() const { return code == Code::Good; }
    static ScannerResult failed(const QString& message) { return {Code::Failed, message}; }
};

class ScannerDriver {
public:
    virtual ~ScannerDriver() = default;

    virtual ScannerResult init() = 0;
    virtual void exit() = 0;
    virtual ScannerResult devices(QList<ScannerDevice>* found) = 0;
    // An empty name opens the first device.
    virtual ScannerResult open(const QString& name) = 0;
    virtual void close() = 0;
    virtual ScannerChoices choices() = 0;
    // Settings the device does not offer are left as they are.
    virtual ScannerResult apply(const ScanSettings& settings) = 0;
    // The picture's size as the device expects it now.
    virtual ScannerResult parameters(ScanFrame* frame) = 0;
    // Starts a frame and describes it.
    virtual ScannerResult start(ScanFrame* frame) = 0;
    // EndOfFrame once the frame has been read whole.
    virtual ScannerResult read(unsigned char* buffer, int maxLength, int* length) = 0;
    // Ends the current page or batch; a read in progress returns Cancelled.
    virtual void cancel() = 0;
};

} // namespace telvaris
