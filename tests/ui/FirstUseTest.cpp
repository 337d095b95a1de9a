// What a new user meets first: the folder chooser and the picture filter of the import, the
// photo menu offering only what works, the credits, and Qt's own texts in the chosen language.

#include "Catalogue.h"
#include "ImportPage.h"
#include "LanguageSwitch.h"
#include "ProgramTestSupport.h"
#include "TFormPhotoManager.h"
#include "Version.h"
#include "ui_TFormPhotoManager.h"

#include <QCalendarWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Runs `answer` on the next modal window other than the small-screen note.
void answerNextModal(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() != QLatin1String("ScreenSizeMessage")) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start(10);
}

class FirstUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
    }
    void TearDown() override
    {
        ApplyLanguage(QStringLiteral("English"), {});
        appTranslator().setLanguageIsEnglish(true);
    }
    QString home() const { return m_home.path(); }
    QTemporaryDir m_home;
};

// A folder holding only sub-folders is chosen as a folder, and every picture below it comes in.
TEST_F(FirstUseTest, ImportPhotosFromFolderChoosesAFolder)
{
    const QString photos = home() + QStringLiteral("/Photos");
    for (const char* sub : {"/2025", "/2026/December"}) {
        ASSERT_TRUE(QDir().mkpath(photos + QLatin1String(sub)));
        for (const char* name : {"/a.png", "/b.bmp", "/c.tif", "/d.pgm"}) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            const QString path = photos + QLatin1String(sub) + QLatin1String(name);
            ASSERT_TRUE(picture.save(path, QFileInfo(path).suffix() == QLatin1String("tif") ? "TIFF" : nullptr)) << path.toStdString();
        }
    }
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    Ui::TFormPhotoManager& ui = running.program->mainWindow().ui();

    bool folderMode = false;
    answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        folderMode = dialog->fileMode() == QFileDialog::Directory;
        answerNextModal([](QWidget* box) { qobject_cast<QDialog*>(box)->accept(); });
        dialog->selectFile(photos);
        static_cast<QDialog*>(dialog)->accept();
    });
    ui.BitBtnFromFolder->click();
    EXPECT_TRUE(folderMode);
    EXPECT_EQ(running.program->catalogue().photos().count(), 8);

    // The next choice starts where the last one was made.
    QString startsAt;
    answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        startsAt = dialog->directory().absolutePath();
        dialog->reject();
    });
    ui.ActionFileImportFromFolder->trigger();
    EXPECT_EQ(startsAt, photos);
    EXPECT_TRUE(running.program->mainWindow().close());
}

// The picture dialog's first filter shows every file the import takes.
TEST_F(FirstUseTest, PictureFilterAllShowsEveryAcceptedFile)
{
    RunningProgram running = startProgram(home(), "BitBtnEnglish");
    ASSERT_TRUE(running.program);
    QStringList filters;
    answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        filters = dialog->nameFilters();
        dialog->reject();
    });
    running.program->mainWindow().ui().BitBtnImportOneImage->click();
    ASSERT_FALSE(filters.isEmpty());
    const QString all = filters.first();
    EXPECT_TRUE(all.startsWith(QStringLiteral("All ("))) << all.toStdString();
    for (const char* extension : {"bmp", "ico", "gif", "wmf", "emf", "jpeg", "jpg", "png", "pcx", "dcx", "eps", "pps",
                                  "ppt", "exe", "tif", "ppm", "pgm", "pbm"}) {
        const QString lower = QStringLiteral("*.") + QLatin1String(extension);
        EXPECT_TRUE(all.contains(lower + u' ') || all.contains(lower + u')')) << extension;
        EXPECT_TRUE(all.contains(lower.toUpper())) << extension;
    }
    EXPECT_TRUE(running.program->mainWindow().close());
}

// With photos found, only the items that have their work are enabled; a sub-menu opens only
// when one of its items works.
TEST_F(FirstUseTest, PhotoMenuEnablesOnlyWhatWorks)
{
    TFormPhotoManager window;
    window.setResultCountSource([] { return 5; });
    window.ui().PageControl1->setCurrentWidget(window.ui().TabSheetImport);
    QMenu* menu = window.popupMenuPhoto();
    emit menu->aboutToShow();
    QStringList enabled;
    for (QAction* action : menu->findChildren<QAction*>())
        if (action->isEnabled() && !action->isSeparator() && !action->text().isEmpty())
            enabled << action->text();
    EXPECT_EQ(enabled, QStringList{QStringLiteral("Show on the left")});
    for (QMenu* sub : menu->findChildren<QMenu*>())
        EXPECT_FALSE(sub->menuAction()->isEnabled()) << sub->title().toStdString();

    // An item given its work is offered, and its sub-menu with it.
    int copied = 0;
    window.connectPopupItem(QStringLiteral("ToClipboard1"), [&copied] { ++copied; });
    emit menu->aboutToShow();
    auto* copy = menu->findChild<QMenu*>(QStringLiteral("Copy1"));
    EXPECT_TRUE(copy->menuAction()->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("ToFile1"))->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("ToClipboard1"))->trigger();
    EXPECT_EQ(copied, 1);
    // Nothing is offered while the search found nothing.
    window.setResultCountSource([] { return 0; });
    emit menu->aboutToShow();
    for (QAction* action : menu->findChildren<QAction*>())
        if (action != menu->menuAction())
            EXPECT_FALSE(action->isEnabled() && !action->isSeparator()) << action->text().toStdString();
}

// The About sub-tab names the program, its version, its licence and what it is built on, in
// both languages.
TEST_F(FirstUseTest, AboutShowsTheCredits)
{
    TFormPhotoManager window;
    auto* credits = window.ui().TabSheetSetupAbout->findChild<QTextEdit*>(QStringLiteral("RichEditAbout"));
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->isReadOnly());
    for (const char* part : {"Telvaris Photo Manager " TELVARIS_VERSION, "Licence: GNU General Public License, version 2.",
                             "Qt 6", "libjpeg-turbo", "SQLite"})
        EXPECT_TRUE(credits->toPlainText().contains(QLatin1String(part))) << part;
    showLanguage(appTranslator(), Language::Portuguese);
    TranslateComponentTree(&window);
    EXPECT_TRUE(credits->toPlainText().contains(QStringLiteral("Licença: GNU General Public License, versão 2.")))
        << credits->toPlainText().toStdString();
    EXPECT_EQ(credits->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    window.ui().PageControl1->setCurrentWidget(window.ui().TabSheetSetupPrincipal);
    window.ui().PageControlHelp->setCurrentWidget(window.ui().TabSheetSetupAbout);
    window.resize(780, 580);
    window.show();
    QApplication::processEvents();
    const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/about-pt.png")));
}

// Qt's own texts and the locale follow the language switch, both ways, also in windows
// made before the switch.
TEST_F(FirstUseTest, QtsOwnTextsFollowTheLanguage)
{
    QCalendarWidget calendar;
    struct Case {
        const char* language;
        const char* yes;
        const char* cancel;
        const char* december;
    } cases[] = {
        {"Portuguese", "&Sim", "Cancelar", "dezembro"},
        {"English", "&Yes", "Cancel", "December"},
    };
    for (const Case& c : cases) {
        ApplyLanguage(QLatin1String(c.language), {});
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes)) << c.language;
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(QLocale().monthName(12), QString::fromUtf8(c.december)) << c.language;
        EXPECT_EQ(calendar.locale().monthName(12), QString::fromUtf8(c.december)) << c.language;
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const bool portuguese = QLatin1String(c.language) == QLatin1String("Portuguese");
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:") != QLatin1String("Look in:"), portuguese);
    }
}

} // namespace
