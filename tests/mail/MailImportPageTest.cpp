// The e-mail import's button, menu entry, question and Setup controls, on bare pages.

#include "Catalogue.h"
#include "ExtraSettings.h"
#include "Importer.h"
#include "MailImportPage.h"
#include "MailTestSupport.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Answers the next message box with `button`, and records its text.
void answerNextBox(QMessageBox::StandardButton button, QStringList* texts)
{
    // Exercises MailImportPage on bare widgets: a window with two child sheets, a disabled menu
    // action, a real catalogue and importer, and a settings file in a temp directory. The single
    // test chooses the mail source through the Setup controls, then starts walks with the import
    // button or the menu action. Each modal box is answered through answerNextBox, which polls
    // from the event loop for a visible QMessageBox, records its text and clicks the chosen
    // button. The page writes the resume point into lastScanned; the test also sets or clears it
    // to decide whether the question is asked.
    QTimer::singleShot(0, [=] {
        // Runs from the event loop, including the nested loop of a modal box, so it finds the box
        // while the page is waiting on it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                texts->append(box->text());
                box->button(button)->click();
                return;
            }
        }
        // No box is shown yet, so the search is scheduled again. Each call answers exactly one
        // box, however late it appears, and texts must outlive that box.
        answerNextBox(button, texts);
    });
}

TEST(MailImportPage, AsksAboutUnscannedMailAndWalksTheChosenSource)
{
    QTemporaryDir temp;
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")));
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("data/images"))));
    Catalogue catalogue(temp.filePath(QStringLiteral("data")));
    ASSERT_TRUE(catalogue.OpenMainTables());
    catalogue.RefreshSearchData();
    Importer importer(catalogue, temp.filePath(QStringLiteral("EMAILATTACHMENTS")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Telvaris Photo Manager"));
    window.resize(1000, 700);
    auto* importSheet = new QWidget(&window);
    importSheet->setGeometry(0, 0, 490, 660);
    auto* setupSheet = new QWidget(&window);
    setupSheet->setGeometry(500, 0, 490, 660);
    QAction entry(QStringLiteral("From received e-mails"));
    entry.setEnabled(false);
    const QString extra = temp.filePath(QStringLiteral("TelvarisExtra.ini"));
    QString lastScanned;
    MailImportPage page(&window, importSheet, setupSheet, &entry, importer, extra, lastScanned);
    // Building the page enables the menu entry it was handed disabled.
    EXPECT_TRUE(entry.isEnabled());

    // The Setup page's choice goes to the extra settings file.
    page.ComboBoxMailSource->setCurrentIndex(0);
    page.EditMailLocation->setText(fixtures.maildir);
    // setText does not emit editingFinished, so the signal is sent by hand to make the page store
    // the location.
    emit page.EditMailLocation->editingFinished();
    EXPECT_EQ(ExtraSettings::read(extra).value(QStringLiteral("mail.source")), QStringLiteral("maildir"));
    EXPECT_EQ(ExtraSettings::read(extra).value(QStringLiteral("mail.maildir")), fixtures.maildir);
    // With a Maildir source the user field stays disabled.
    EXPECT_FALSE(page.EditMailUser->isEnabled());

    // The first walk asks nothing.
    QStringList asked;
    // lastScanned is empty, so no question is asked and no box needs answering.
    page.BitBtnImportFromEmails->click();
    EXPECT_EQ(importer.counters(), (ImportCounters{4, 0, 0}));
    // The page records the resume point after the fourth fixture message.
    EXPECT_EQ(lastScanned, QStringLiteral("maildir:") + fixtures.uniqueNames[3]);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvaris Photo Manager"));

    // Then the question: Yes reads only what is new, No everything again.
    answerNextBox(QMessageBox::Yes, &asked);
    entry.trigger();
    // Yes, here through the menu entry, reads only new mail, and there is none.
    EXPECT_EQ(importer.counters(), (ImportCounters{0, 0, 0}));
    answerNextBox(QMessageBox::No, &asked);
    page.BitBtnImportFromEmails->click();
    // No reads all four again, finding every one present.
    EXPECT_EQ(importer.counters(), (ImportCounters{4, 4, 0}));
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Read only from unscanned e-mails?")));

    // A source that cannot be opened says so and ends the walk; the program goes on.
    page.ComboBoxMailSource->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's choice
    // would send it.
    emit page.ComboBoxMailSource->activated(1);
    page.EditMailLocation->setText(temp.filePath(QStringLiteral("none.mbox")));
    emit page.EditMailLocation->editingFinished();
    // Cleared so no question is asked, and the only box is the error, answered with Ok.
    lastScanned.clear();
    QStringList shown;
    answerNextBox(QMessageBox::Ok, &shown);
    page.BitBtnImportFromEmails->click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The e-mail source cannot be opened:")));

    Translator& translator = appTranslator();
    // For each language the button text is set again through TranslateText, every text on the
    // import sheet must fit, and a screenshot is saved.
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(translator, language);
        page.BitBtnImportFromEmails->setText(TranslateText(QStringLiteral("Import photos from e-mail attachments")));
        expectTextsFit(*importSheet);
        saveScreenshot(window, QStringLiteral("mail-import-page"), language);
    }
    // The question comes in the language shown.
    page.ComboBoxMailSource->setCurrentIndex(0);
    emit page.ComboBoxMailSource->activated(0);
    page.EditMailLocation->setText(fixtures.maildir);
    emit page.EditMailLocation->editingFinished();
    // Set again so that the walk asks the question.
    lastScanned = QStringLiteral("maildir:") + fixtures.uniqueNames[3];
    asked.clear();
    answerNextBox(QMessageBox::Yes, &asked);
    page.BitBtnImportFromEmails->click();
    EXPECT_EQ(asked, QStringList(TranslateText(QStringLiteral("Read only from unscanned e-mails?"))));
    // The translated question must differ from the English, so the check above cannot pass on an
    // untranslated string.
    EXPECT_NE(asked.value(0), QStringLiteral("Read only from unscanned e-mails?"));
    // Back to English for any later test that uses the shared translator.
    showLanguage(translator, Language::English);
}

} // namespace
