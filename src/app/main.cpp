// Telvaris Photo Manager: the desktop program.

#include "HomeSession.h"
#include "TFormPhotoManager.h"
#include "Translator.h"

#include <QApplication>
#include <QMessageBox>

using namespace telvaris;

namespace {
QString homeArgument(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--home"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    HomeSession::Failure failure = HomeSession::Failure::None;
    QString message;
    auto session = HomeSession::open(HomeSession::chooseHomeAndLanguage(homeArgument(application.arguments())),
                                     &failure, &message);
    if (!session) {
        // A second start of the program ends silently; the first copy stays in front.
        if (failure == HomeSession::Failure::HeldByProgram)
            return 0;
        QMessageBox::critical(nullptr, TranslateText(QStringLiteral("Telvaris Photo Manager")), message);
        return 1;
    }

    TFormPhotoManager mainWindow;
    mainWindow.showMaximized();
    const int exitCode = application.exec();
    session->saveDictionary();
    return exitCode;
}
