#pragma once
// Starting the whole program on a temporary home folder inside a test: the splash is
// dismissed as a user would, by its visible button.

#include "HomeSession.h"
#include "TelvarisProgram.h"
#include "TsplashScreenPhotos.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace telvaris {

// Presses `buttonName` on the splash as soon as the splash offers it.
inline void pressSplashButtonWhenOffered(TelvarisProgram& program, const char* buttonName)
{
    auto* poll = new QTimer(&program);
    QObject::connect(poll, &QTimer::timeout, poll, [&program, poll, buttonName] {
        auto* button = program.splash().findChild<QPushButton*>(QLatin1String(buttonName));
        if (button && button->isVisible()) {
            poll->stop();
            poll->deleteLater();
            button->click();
        }
    });
    poll->start(20);
}

struct RunningProgram {
    std::unique_ptr<HomeSession> session;
    std::unique_ptr<TelvarisProgram> program;
};

// Starts the program on `home` and closes its splash with `buttonName` ("BitBtn3" on a later
// start, "BitBtnEnglish" or "BitBtnPortuguese" on the first).
inline RunningProgram startProgram(const QString& home, const char* buttonName)
{
    RunningProgram running;
    HomeSession::Failure failure = HomeSession::Failure::None;
    QString message;
    running.session = HomeSession::open(HomeFolder(home), &failure, &message);
    EXPECT_TRUE(running.session) << message.toStdString();
    if (!running.session)
        return running;
    running.program = std::make_unique<TelvarisProgram>(*running.session);
    running.program->setServerAddress("127.0.0.1");
    // The splash exists once the program has begun its start.
    QTimer::singleShot(0, running.program.get(), [program = running.program.get(), buttonName] {
        pressSplashButtonWhenOffered(*program, buttonName);
    });
    EXPECT_TRUE(running.program->StartUp());
    return running;
}

// Answers every message box while it lives: a question with `answer`, a message with OK.
class BoxAnswers {
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() == QLatin1String("ScreenSizeMessage"))
                return;
            texts << box->text();
            icons << box->icon();
            if (QAbstractButton* button = box->button(answer)) {
                defaults << box->standardButton(box->defaultButton());
                button->click();
            } else {
                box->accept();
            }
        });
        m_poll.start(10);
    }

    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<QMessageBox::StandardButton> defaults; // of the questions
private:
    QTimer m_poll;
};

} // namespace telvaris
