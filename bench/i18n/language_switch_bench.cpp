// Language switch benchmark: the whole program started on a fresh home folder with the
// shipped dictionary, then switched by its Portuguese and English flags over and over. Prints
// the median time of a switch each way (the walk of the ten windows and what the program
// does after it) and of the repaint that follows, against the goal of 100 ms a switch.
//
//   language_switch_bench [runs]

#include "HomeSession.h"
#include "TFormPhotoManager.h"
#include "TelvarisProgram.h"
#include "Translator.h"
#include "TsplashScreenPhotos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace telvaris;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    if (!appTranslator().dictionary().load(QStringLiteral(TELVARIS_SOURCE_DIR "/data/inglPort.tra"))) {
        std::fprintf(stderr, "the dictionary cannot be read\n");
        return 1;
    }
    appTranslator().setTranslatorAllowed(false);

    QTemporaryDir temp;
    HomeSession::Failure failure = HomeSession::Failure::None;
    QString message;
    std::unique_ptr<HomeSession> session = HomeSession::open(HomeFolder(temp.filePath(QStringLiteral("home"))), &failure, &message);
    if (!session) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    TelvarisProgram program(*session);
    program.setServerAddress("127.0.0.1");
    // The first start's splash asks for the language; English, as a user would click.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* english = program.splash().findChild<QPushButton*>(QStringLiteral("BitBtnEnglish")); english && english->isVisible()) {
            poll.stop();
            english->click();
        }
    });
    poll.start(20);
    if (!program.StartUp())
        return 1;
    QCoreApplication::processEvents();

    qlonglong controls = 0;
    for (const QPointer<QWidget>& window : program.languageWindows().inOrder())
        controls += window->findChildren<QObject*>().size() + 1;
    std::printf("%lld windows walked, %lld objects in them\n", qlonglong(program.languageWindows().inOrder().size()), controls);

    TFormPhotoManager& window = program.mainWindow();
    std::vector<double> portuguese, english, repaint;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.Image5Click();
        portuguese.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QCoreApplication::processEvents();
        repaint.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        window.Image6Click();
        english.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double worst = std::max(median(portuguese), median(english));
    std::printf("%-36s %12s\n", "switch", "median ms");
    std::printf("%-36s %12.2f\n", "English to Portuguese", median(portuguese));
    std::printf("%-36s %12.2f\n", "Portuguese to English", median(english));
    std::printf("%-36s %12.2f\n", "repaint after it", median(repaint));
    std::printf("goal 100 ms a switch: %s (worst median %.2f ms, ratio %.2f) over %d runs\n", worst < 100 ? "met" : "missed",
                worst, worst / 100, runs);
    program.mainWindow().close();
    return 0;
}
