// Telvaris Photo Manager: the desktop program.

#include "HomeSession.h"
#include "InstanceRaise.h"
#include "TelvarisProgram.h"
#include "Translator.h"

#include <QApplication>
#include <QMessageBox>

using namespace telvaris;

namespace {
QString homeArgument(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--home"));
    // When "--home" is the last argument, the result is empty and the home folder comes from the
    // other sources.
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);

    HomeSession::Failure failure = HomeSession::Failure::None;
    QString message;
    // The language is loaded before open(), so its failure messages appear in the user's language.
    const HomeFolder home = HomeSession::chooseHomeAndLanguage(homeArgument(application.arguments()));
    auto session = HomeSession::open(home, &failure, &message);
    if (!session) {
        // A second start of the program brings the first copy to the front and ends silently.
        if (failure == HomeSession::Failure::HeldByProgram) {
            // The exit code is 0 whether or not the running copy answered.
            RequestRaise(home.path());
            return 0;
        }
        QMessageBox::critical(nullptr, TranslateText(QStringLiteral("Telvaris Photo Manager")), message);
        return 1;
    }

    // The exit code stays 1 when StartUp() fails.
    int exitCode = 1;
    {
        // The inner scope destroys the program before saveDictionary(), so entries added while it
        // closes are saved too. The session, and the lock it holds, outlive the program.
        TelvarisProgram program(*session);
        if (program.StartUp())
            exitCode = application.exec();
    }
    session->saveDictionary();
    return exitCode;
}
