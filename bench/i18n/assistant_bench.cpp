// Assistant benchmark: the time to show one step over the main window, the controls found
// by their names among all of the window's widgets. Prints the medians against the goal of
// 5 ms per step.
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
    std::printf("%-36s %12s\n", "step shown", "median ms");
    double worst = 0;
    for (const Case& c : cases) {
        const double ms = medianMilliseconds(201, [&] {
            engine.StartWalkthrough(c.walkthrough, c.step);
            QCoreApplication::processEvents(); // the window lays itself out and paints
        });
        worst = std::max(worst, ms);
        std::printf("%-36s %12.3f\n", c.what, ms);
    }
    // Next from one step of the overview to the following one, a page switched each time.
    const double nextMs = medianMilliseconds(201, [&] {
        if (engine.CurrentWalkthrough() != 1 || engine.CurrentStep() >= 17)
            engine.StartWalkthrough(1, 0);
        mentorix.BitBtnForward->click();
        QCoreApplication::processEvents();
    });
    worst = std::max(worst, nextMs);
    std::printf("%-36s %12.3f\n", "Next to the following step", nextMs);
    std::printf("goal 5 ms per step: %s (worst median %.3f ms, ratio %.2f)\n", worst < 5 ? "met" : "missed", worst, worst / 5);
    return 0;
}
