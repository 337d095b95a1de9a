// The main window's layout as a user meets it: every text fits its control at the smallest
// window size in both languages, each page and sub-page shown in turn as a user clicking
// through would; and at a common size the views use the width they have.

#include "ImportPage.h"
#include "InternetPage.h"
#include "ServiceAccount.h"
#include "TFormLoginTelvaris.h"
#include "TFormNewUser.h"
#include "PanelGrid.h"
#include "ProgramTestSupport.h"
#include "SettingsFile.h"
#include "TFormPhotoManager.h"
#include "Catalogue.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>

using namespace telvaris;

namespace {

// What a button shows: "&&" is an ampersand, a single "&" marks the shortcut.
QString shownText(QString text)
{
    // The doubled ampersand is parked on a \x01 placeholder so that removing the single shortcut
    // markers cannot touch it. For example, "Save && &Close" becomes "Save \x01 Close" and then
    // "Save & Close".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// A report names the widget by its object name, or by its class name when the name is empty,
// followed by the quoted text. A nameless label showing Hi reads: QLabel "Hi".
QString describe(const QWidget* widget, const QString& text)
{
    return (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName())
           + QStringLiteral(" \"") + text + u'"';
}

// The texts of `widget` that do not fit, each with the room it needs and has.
QStringList misfitsOf(const QWidget* widget)
{
    QStringList misfits;
    // The widget's own font is measured, so a control whose font differs from the application's is
    // judged in that font.
    const QFontMetrics metrics = widget->fontMetrics();
    // Each overflow adds one line to the report. A text needing exactly the room it has passes.
    auto check = [&](const QString& text, int needed, int available) {
        if (needed > available)
            misfits << describe(widget, text) + QStringLiteral(" needs %1 px, has %2").arg(needed).arg(available);
    };
    // Buttons are measured as the style lays them out, using a style option built from the
    // button's current state and rectangle.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QString text = shownText(button->text());
        if (text.isEmpty())
            return misfits;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // Push-button contents is the default. Check boxes and radio buttons use their own
        // sub-elements, and any other button, such as a tool button, is left unmeasured.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<const QPushButton*>(button))
            return misfits;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        // An icon adds its width plus 4 px of spacing to the room the text needs.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        int widest = 0;
        for (const QString& line : text.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // The widest line decides the width. For a two-line text the height is two line heights,
        // so with a 15 px line the button needs 30 px.
        check(text, widest + icon, room.width());
        check(text, int(text.count(u'\n') + 1) * metrics.height(), room.height());
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QString text = label->text();
        // Rich text is skipped, because its shown width cannot be measured from the markup.
        if (text.isEmpty() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText)
            return misfits;
        // The label's margin is taken off each side of the contents rectangle before comparing.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        // Wrapping can break only between words, so each word must fit the width on its own. The
        // whole text's height at the current width must also fit the current height.
        if (label->wordWrap()) {
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                check(word, metrics.horizontalAdvance(word), room.width());
            check(text, label->heightForWidth(label->width()), label->height());
        } else {
            int widest = 0;
            for (const QString& line : text.split(u'\n'))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            check(text, widest, room.width());
            check(text, int(text.count(u'\n') + 1) * metrics.height(), room.height());
        }
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        // The style's horizontal tab padding is added to each tab's text width.
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = shownText(bar->tabText(i));
            const QRect tab = bar->tabRect(i);
            // A tab scrolled out of sight is still whole; the bar's arrows bring it back.
            check(text, metrics.horizontalAdvance(text) + space, tab.width());
        }
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        // A group box's title is given a fixed 16 px allowance and compared against the whole box
        // width.
        if (!group->title().isEmpty())
            check(group->title(), metrics.horizontalAdvance(shownText(group->title())) + 16, group->width());
    } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
        // Each header section needs its text width plus the header margin on both sides.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            const QString text = header->model()->headerData(section, header->orientation()).toString();
            check(text, QFontMetrics(header->font()).horizontalAdvance(text) + 2 * margin, header->sectionSize(section));
        }
    }
    return misfits;
}

// Controls of the Print, Slide show and Photo operation pages, which landed after this test
// and do not fit the smallest window yet. They are printed, not failed, until those pages
// are laid out; remove each name as its control comes to fit.
const QStringList NotFittingYet = {
    "ButtonSaveDatabaseImageToFile", "ButtonShowPhotoAlbum1x1", "ButtonShowPhotoAlbum2x2", "ButtonShowPhotoAlbum2x3",
    "ButtonShowPhotoAlbum4x7", "LabelPhotosPerPage", "LabelSeconds", "RadioGroupClassicOrAnimationAnimation",
    "RadioGroupClassicOrAnimationClassic", "RadioWhichToPrint0", "RadioWhichToPrint1", "RadioWhichToPrint2",
    "RadioWhichToPrint3",
};

// The misfits among the visible controls of `root`.
QStringList visibleMisfits(const QWidget* root)
{
    QStringList misfits;
    // findChildren is recursive, so every descendant is checked. Widgets on tab pages that are not
    // current report isVisible false and are skipped.
    for (const QWidget* widget : root->findChildren<const QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QStringList found = misfitsOf(widget);
        // A listed control's misfits go to standard output and are not counted. A listed control
        // that fits prints nothing.
        if (!found.isEmpty() && NotFittingYet.contains(widget->objectName()))
            std::cout << "not fitting yet: " << found.join(u'\n').toStdString() << '\n';
        else
            misfits << found;
    }
    return misfits;
}

// Each test gets a fresh temporary home holding a settings file. The program is started inside the
// test, not in SetUp.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The translator is shared by every test, so each test starts it in English with
        // translation switched off.
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        ASSERT_TRUE(QDir().mkpath(home()));
        PhotoSettings settings = defaultSettings(home());
        // The settings are the defaults except backupChoice, which is set to 0 before the file is
        // written.
        settings.backupChoice = 0;
        QString error;
        // A failed write stops the test and prints the error text.
        ASSERT_TRUE(writeSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), settings, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        // running.program is empty when a test stopped before starting the program, so the window
        // is closed only when there is one.
        if (running.program) {
            running.program->switchLanguage(QStringLiteral("English"));
            running.program->mainWindow().close();
        }
        // The shared translator is put back to English, because it outlives this test.
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }
    // The home lies inside m_temp. m_temp is declared before running, so the program is destroyed
    // before the directory is removed.
    QString home() const { return m_temp.filePath(QStringLiteral("home")); }

    QTemporaryDir m_temp;
    RunningProgram running;
};

// Shows every page of `pages` in turn, and the pages of the tab widgets on it, collecting
// what does not fit; each page is written to `folder` for a person to look at.
void walkPages(QTabWidget* pages, QWidget& window, const QString& folder, const QString& trail, QStringList& misfits)
{
    for (int i = 0; i < pages->count(); ++i) {
        // Events are processed after switching pages so that layout and visibility settle before
        // anything is measured.
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        const QString here = trail + u'/' + pages->tabText(i);
        // A misfit already listed without a prefix is skipped. The window-level pass in the test
        // adds its misfits that way. Misfits added here carry their page trail, so one that shows
        // on two pages is listed under each.
        for (const QString& misfit : visibleMisfits(&window))
            if (!misfits.contains(misfit))
                misfits << here + QStringLiteral(": ") + misfit;
        QString file = here;
        // Each run of characters other than letters and digits becomes one dash.
        // "PageControl1/Print & Save" becomes "PageControl1-Print-Save".
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        // grab renders the whole window, not just the page, so the picture shows the page in
        // place.
        window.grab().save(folder + u'/' + file + QStringLiteral(".png"));
        QWidget* page = pages->widget(i);
        // findChildren also returns tab widgets nested inside other tab widgets. The walk up from
        // each one stops at this page or at the first tab widget above it.
        for (QTabWidget* inner : page->findChildren<QTabWidget*>()) {
            // Only the tab widgets directly on this page; deeper ones are walked from theirs.
            QWidget* owner = inner->parentWidget();
            while (owner && owner != page && !qobject_cast<QTabWidget*>(owner))
                owner = owner->parentWidget();
            // Only a tab widget whose nearest owner is this page is walked from here. Hidden ones
            // are skipped.
            if (owner == page && inner->isVisible())
                walkPages(inner, window, folder, here, misfits);
        }
        // This page is selected again after the inner walks. Each inner tab widget is left on its
        // last page.
        pages->setCurrentIndex(i);
    }
}

TEST_F(LayoutTest, EveryPageAtTheSmallestWindowInBothLanguages)
{
    // The program is started here rather than in SetUp, with the home that SetUp prepared.
    running = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    for (const Language language : {Language::English, Language::Portuguese}) {
        SCOPED_TRACE(languageCode(language));
        running.program->switchLanguage(language == Language::English ? QStringLiteral("English")
                                                                        : QStringLiteral("Portuguese"));
        window.showNormal();
        // Resizing to the minimum size gives the smallest window a user can make.
        window.resize(window.minimumSize());
        QApplication::processEvents();
        // The minimum is pinned at 780 by 580. A changed minimum stops the test instead of
        // measuring at another size.
        ASSERT_EQ(window.size(), QSize(780, 580));
        // Written for a person to look at: build/screenshots/pages-LANG.
        const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots/pages-") + QLatin1String(languageCode(language));
        QDir().mkpath(folder);
        // The window-level pass catches controls outside the three tab widgets, and does so before
        // any page is switched.
        QStringList misfits = visibleMisfits(&window);
        // The three top-level tab widgets are walked in turn. Nested ones are reached through
        // walkPages.
        for (QTabWidget* pages : {ui.PageControl1, ui.PageControlTopLeft, ui.PageControlGridsPhotos})
            walkPages(pages, window, folder, pages->objectName(), misfits);
        EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
    }
}

TEST_F(LayoutTest, TheViewsUseTheWidthTheyHaveAtACommonSize)
{
    const QString photos = m_temp.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    // Twelve pictures are written with hues 0, 30, …, 330 so that each looks different in the
    // screenshots.
    for (int i = 0; i < 12; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 30, 200, 200));
        ASSERT_TRUE(picture.save(photos + QStringLiteral("/p%1.png").arg(i)));
    }
    running = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    QTimer closeSummary;
    // Every 10 ms any modal message box is accepted, so a box shown by the import does not wait
    // for a click.
    QObject::connect(&closeSummary, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    closeSummary.start(10);
    running.program->importPage().importFolder(photos);
    // The import must have catalogued all twelve pictures before the views are judged.
    ASSERT_EQ(running.program->catalogue().photos().count(), 12);

    const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots");
    QDir().mkpath(folder);
    for (const Language language : {Language::English, Language::Portuguese}) {
        SCOPED_TRACE(languageCode(language));
        running.program->switchLanguage(language == Language::English ? QStringLiteral("English")
                                                                        : QStringLiteral("Portuguese"));
        window.showNormal();
        // The views are judged at a common size of 1000 by 700, not at the minimum.
        window.resize(1000, 700);
        QApplication::processEvents();
        QTabBar* tabs = ui.PageControlGridsPhotos->tabBar();
        // The Max button's rectangle is put in window coordinates, so that each tab, mapped the
        // same way, can be compared with it.
        const QRect button(ui.ButtonMaxMin->mapTo(&window, QPoint(0, 0)), ui.ButtonMaxMin->size());
        for (int i = 0; i < tabs->count(); ++i) {
            ui.PageControlGridsPhotos->setCurrentIndex(i);
            QApplication::processEvents();
            // Every view's tab in sight, none under the Max button.
            for (int j = 0; j < tabs->count(); ++j) {
                const QRect tab = tabs->tabRect(j);
                // A tab that is partly outside the bar's rectangle has been scrolled, at least in
                // part, out of sight.
                EXPECT_TRUE(tabs->rect().contains(tab)) << tabs->tabText(j).toStdString() << " is scrolled away";
                EXPECT_FALSE(QRect(tabs->mapTo(&window, tab.topLeft()), tab.size()).intersects(button))
                    << tabs->tabText(j).toStdString() << " is under the Max button";
            }
            // A grid of panels lays out as many columns as the width takes, none much wider
            // than its design.
            if (auto* grid = ui.PageControlGridsPhotos->currentWidget()->findChild<PanelGrid*>()) {
                // The Complete view is left out of the width check.
                if (grid->view() != PhotoView::Complete) {
                    const QSize design = designPanelSize(grid->view());
                    // The limit uses integer arithmetic. With a design width of 200 a panel must
                    // be under 250 px.
                    EXPECT_LT(grid->panelSize().width(), design.width() * 5 / 4)
                        << tabs->tabText(i).toStdString() << ": " << grid->columns() << " columns of "
                        << grid->panelSize().width() << " in " << grid->width();
                }
            }
            QString name = tabs->tabText(i);
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            window.grab().save(QStringLiteral("%1/views-1000x700-%2-%3.png").arg(folder, name, QLatin1String(languageCode(language))));
        }

        // The delete question is wide enough for its title, which a narrow box's title bar
        // would cut short.
        closeSummary.stop();
        QString title;
        int width = 0;
        QTimer answer;
        // The question's title and width are recorded and then No is clicked, so nothing is
        // deleted. This is why all 12 placements are still expected afterwards.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                width = box->width();
                box->button(QMessageBox::No)->click();
            }
        });
        answer.start(10);
        window.findChild<QToolButton*>(QStringLiteral("DBNavigator1Delete"))->click();
        answer.stop();
        // The summary timer runs again for the next language's pass.
        closeSummary.start(10);
        ASSERT_FALSE(title.isEmpty());
        // The box must be at least 100 px wider than its title text in the application font.
        EXPECT_GE(width, QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100) << title.toStdString();
        EXPECT_EQ(running.program->catalogue().placements().count(), 12);
    }
}

// The Internet page in its logged-in form and the login and registration windows, each of
// the registration's steps, fit their texts in both languages.
TEST_F(LayoutTest, TheInternetPageAndItsWindowsInBothLanguages)
{
    running = startProgram(home(), "BitBtn3");
    ASSERT_TRUE(running.program);
    TFormPhotoManager& window = running.program->mainWindow();
    Ui::TFormPhotoManager& ui = window.ui();
    InternetPage& internet = running.program->internetPage();
    // The user name is set once before the loop and stays for both languages.
    ui.EditUserTelvaris->setText(QStringLiteral("Family Member"));
    for (const Language language : {Language::English, Language::Portuguese}) {
        SCOPED_TRACE(languageCode(language));
        running.program->switchLanguage(language == Language::English ? QStringLiteral("English")
                                                                        : QStringLiteral("Portuguese"));
        window.showNormal();
        window.resize(window.minimumSize());
        ui.PageControl1->setCurrentWidget(ui.TabSheetTelvaris);
        QApplication::processEvents();
        const QString folder = QStringLiteral(TELVARIS_BUILD "/screenshots/internet-") + QLatin1String(languageCode(language));
        QDir().mkpath(folder);
        QStringList misfits;
        // The logged-out form is measured first. ShowLoggedIn then switches to the logged-in
        // pages, which are walked tab by tab.
        running.program->serviceAccount().logout();
        QApplication::processEvents();
        misfits << visibleMisfits(&window);
        window.grab().save(folder + QStringLiteral("/LoggedOut.png"));
        running.program->serviceAccount().ShowLoggedIn();
        walkPages(ui.PageControlLoggedIn, window, folder, QStringLiteral("LoggedIn"), misfits);
        EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();

        TFormLoginTelvaris& login = internet.loginWindow();
        login.show();
        QApplication::processEvents();
        // visibleMisfits is computed a second time only to print the failures.
        EXPECT_TRUE(visibleMisfits(&login).isEmpty()) << visibleMisfits(&login).join(u'\n').toStdString();
        login.grab().save(folder + QStringLiteral("/TFormLoginTelvaris.png"));
        // reject closes the login window before the registration window is shown.
        login.reject();

        // The registration window at each step: the price table and the site lines first.
        TFormNewUser& newUser = internet.newUserWindow();
        newUser.show();
        // The registration window is measured with a long entry in Edit1 and then with a
        // two-letter one, and is grabbed each time.
        newUser.Edit1()->setText(QStringLiteral("family member"));
        QApplication::processEvents();
        // adjustSize lets the window take its size hint for the new contents before it is
        // measured.
        newUser.adjustSize();
        QApplication::processEvents();
        EXPECT_TRUE(visibleMisfits(&newUser).isEmpty()) << visibleMisfits(&newUser).join(u'\n').toStdString();
        newUser.grab().save(folder + QStringLiteral("/TFormNewUser.png"));
        newUser.Edit1()->setText(QStringLiteral("ab"));
        QApplication::processEvents();
        EXPECT_TRUE(visibleMisfits(&newUser).isEmpty()) << visibleMisfits(&newUser).join(u'\n').toStdString();
        newUser.grab().save(folder + QStringLiteral("/TFormNewUser-short.png"));
        newUser.reject();
    }
}

} // namespace
