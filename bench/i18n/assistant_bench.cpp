// Assistant benchmark: the time to show one step over the main window, the controls found
// by their names among all of the window's widgets. Prints the medians of the wall time and
// of the thread's CPU time (the wall time grows with whatever else the machine runs) against
// the goal of 5 ms per step.
//
//   assistant_bench

#include "MedianTime.h"
#include "TFormMentorix.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

using namespace telvaris;
using namespace telvaris::bench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TFormPhotoManager window;
    window.show();
    TFormMentorix mentorix(&window);
    mentorix.setWarn([](const QString&) {});
    mentorix.BuildWalkthroughs(window.ui().TabSheetMentorix);
    Walkthroughs& engine = mentorix.walkthroughs();
    std::printf("%lld widgets in the main window\n", qlonglong(window.findChildren<QWidget*>().size()));
    mentorix.StartWalkthrough(0, 0);
    QCoreApplication::processEvents();

    struct Case {
        const char* what;
        int walkthrough, step;
    };
    const Case cases[] = {
        {"a tab shown in its page control", 1, 1},
        {"a button whose caption blinks", 2, 1},
        {"a step waiting for a tick", 4, 2},
        {"a step with an action button", 0, 2},
    };
    std::printf("%-36s %14s %14s\n", "step shown", "wall median ms", "CPU median ms");
    MedianTimes worst;
    auto report = [&worst](const char* what, MedianTimes times) {
        worst.wallMs = std::max(worst.wallMs, times.wallMs);
        worst.cpuMs = std::max(worst.cpuMs, times.cpuMs);
        std::printf("%-36s %14.3f %14.3f\n", what, times.wallMs, times.cpuMs);
    };
    for (const Case& c : cases) {
        report(c.what, medianWallAndCpuMilliseconds(201, [&] {
                   engine.StartWalkthrough(c.walkthrough, c.step);
                   QCoreApplication::processEvents(); // the window lays itself out and paints
               }));
    }
    // Next from one step of the overview to the following one, a page switched each time.
    report("Next to the following step", medianWallAndCpuMilliseconds(201, [&] {
               if (engine.CurrentWalkthrough() != 1 || engine.CurrentStep() >= 17)
                   engine.StartWalkthrough(1, 0);
               mentorix.BitBtnForward->click();
               QCoreApplication::processEvents();
           }));
    std::printf("goal 5 ms per step, worst median: wall %.3f ms (ratio %.2f, %s), CPU %.3f ms (ratio %.2f, %s)\n",
                worst.wallMs, worst.wallMs / 5, worst.wallMs < 5 ? "met" : "missed", worst.cpuMs, worst.cpuMs / 5,
                worst.cpuMs < 5 ? "met" : "missed");
    return 0;
}
