#pragma once
// The progress window's protocol as long operations see it. The progress window
// (TformProgression) implements it; the command line and tests bring their own.
// Called on the thread that runs the operation, which is the user-interface thread
// in the program.

#include <QString>
#include <functional>

namespace telvaris {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    // Shows the display with `caption`. `progressCallback`, when set, is polled for the
    // bar position (0 to 100); the cancel button shows only when `cancelVisible`.
    virtual void show(const QString& caption, std::function<int()> progressCallback,
                      bool cancelVisible) = 0;
    // Moves the bar to the callback's value at once and lets queued events run.
    virtual void refresh() = 0;
    // Closes the display (the bar sweeps to 100).
    virtual void close() = 0;
    // True once the user pressed cancel since the last show().
    virtual bool cancelRequested() const = 0;
};

} // namespace telvaris
