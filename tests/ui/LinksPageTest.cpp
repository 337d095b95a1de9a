// The "Links" page and the register window driven as a user drives them, in the running
// program: link buttons, the register's list, "Join selected to photo", the links of the
// current photo, the search list, the pictures, erasing with the window open, both languages.

#include "Catalogue.h"
#include "ImportPage.h"
#include "LinksPage.h"
#include "PeopleRegister.h"
#include "PhotoViews.h"
#include "ProgramTestSupport.h"
#include "TFormPeople.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

void writePicture(const QString& path, QSize size, QColor color)
{
    // ASSERT_* inside a void helper returns only from the helper. The failure is still recorded
    // against the test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(path));
}

// Each test starts the program on a home holding three yellow 40×30 pictures, imports them, and
// opens the Links page.
class LinksPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        const QString photos = m_home.path() + QStringLiteral("/Photos");
        for (const char* file : {"/a.jpg", "/b.jpg", "/c.jpg"})
            writePicture(photos + QLatin1String(file), QSize(40, 30), Qt::yellow);
        running = startProgram(m_home.path(), "BitBtnEnglish");
        ASSERT_TRUE(running.program);
        // The import's summary is answered as it comes.
        auto* poll = new QTimer(running.program.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
                box->accept();
                poll->deleteLater();
            }
        });
        poll->start(10);
        running.program->importPage().importFolder(photos);
        QApplication::processEvents();
        // All three imported pictures must be in the views before any test runs.
        ASSERT_EQ(running.program->views().ResultCount(), 3);
        ui().PageControl1->setCurrentWidget(ui().TabSheetLinks);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The main window must agree to close.
        if (running.program)
            EXPECT_TRUE(running.program->mainWindow().close());
        // The program is released before the session.
        running.program.reset();
        running.session.reset();
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }

    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    TFormPeople& peopleWindow() { return running.program->peopleWindow(); }
    PeopleRegister& people() { return peopleWindow().people(); }
    template <typename T>
    T* control(QWidget& window, const char* name)
    {
        T* found = window.findChild<T*>(QLatin1String(name));
        // A control that cannot be found is reported as a failure, with its name.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    template <typename T>
    T* control(const char* name) { return control<T>(running.program->mainWindow(), name); }
    void click(const char* button)
    {
        control<QAbstractButton>(button)->click();
        // Events are processed after each click so that grids and lists show its effect before the
        // checks.
        QApplication::processEvents();
    }
    // The texts of a grid's first column.
    QStringList column(QTableView* grid)
    {
        // Pending events are processed before the model is read, so the grid reflects the latest
        // change.
        QApplication::processEvents();
        QStringList texts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts << grid->model()->index(row, 0).data().toString();
        return texts;
    }
    QStringList linksShown() { return column(control<QTableView>("DBGrid3")); }
    QStringList searchItems()
    {
        QStringList texts;
        auto* list = control<QListWidget>("ListBoxSearchPeople");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    void showPhoto(int position)
    {
        // The views' scroll bar value selects the current photo, which the links grid DBGrid3
        // follows.
        running.program->views().scrollBar()->setValue(position);
        QApplication::processEvents();
    }
    QList<PersonRow> entries()
    {
        QList<PersonRow> rows;
        // The people table's rows are copied out in the table's order.
        for (const auto& entry : running.program->catalogue().people().rows())
            rows << entry.row;
        return rows;
    }

    QTemporaryDir m_home;
    RunningProgram running;
};

TEST_F(LinksPageTest, LinkButtonsLinkTheCurrentPhotoOnceAndTheSearchListsTheEntryAtOnce)
{
    click("TabSheetQualityButton2"); // "Good"
    // The second click on the same button must not add a second link.
    click("TabSheetQualityButton2");
    EXPECT_EQ(linksShown(), QStringList{QStringLiteral("Good")});
    // The search list shows the new entry at once, under its type in capitals.
    EXPECT_EQ(searchItems(), QStringList{QStringLiteral("QUALITY - Good")});

    showPhoto(1);
    EXPECT_TRUE(linksShown().isEmpty()) << "the list follows the current photo";
    ui().PageControlLinksOptions->setCurrentWidget(ui().TabSheetPeople);
    click("TabSheetPeopleButton2"); // "Mum"
    click("TabSheetQualityButton2");
    EXPECT_EQ(linksShown(), (QStringList{QStringLiteral("Mum"), QStringLiteral("Good")}));
    // Only two entries exist because "Good" is reused for the second photo, not created again.
    ASSERT_EQ(entries().size(), 2);
    EXPECT_EQ(entries()[1].Tipo, QStringLiteral("People"));
    EXPECT_EQ(searchItems().size(), 2);

    showPhoto(0);
    EXPECT_EQ(linksShown(), QStringList{QStringLiteral("Good")});
    // The navigator deletes at once, without a question.
    control<QTableView>("DBGrid3")->setCurrentIndex(control<QTableView>("DBGrid3")->model()->index(0, 0));
    click("DBNavigator3Delete");
    EXPECT_TRUE(linksShown().isEmpty());
    EXPECT_FALSE(control<QWidget>("DBNavigator3Insert")->isVisible());
}

TEST_F(LinksPageTest, ListDoubleClickAndJoinSelectedLinkTheRegistersEntry)
{
    ui().PageControlLinksOptions->setCurrentWidget(ui().TabSheetLinksList);
    QApplication::processEvents();
    EXPECT_TRUE(control<QLabel>("LabelDoubleClickList")->isVisible());
    people().appendEntry(PersonRow{0, QStringLiteral("Lisbon"), QStringLiteral("Places"), {}, {}});
    people().appendEntry(PersonRow{0, QStringLiteral("Rui"), QStringLiteral("People"), {}, {}});
    auto* list = control<QTableView>("DBGrid1");
    EXPECT_EQ(column(list), (QStringList{QStringLiteral("Lisbon"), QStringLiteral("Rui")}));
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // A single click first selects the row. The double click then links that entry to the current
    // photo.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(linksShown(), QStringList{QStringLiteral("Lisbon")});

    // A name typed in the register window and not yet posted is posted, then linked.
    peopleWindow().show();
    auto* name = control<QLineEdit>(peopleWindow(), "DBEdit1");
    peopleWindow().grid()->setCurrentIndex(peopleWindow().grid()->model()->index(1, 0));
    QApplication::processEvents();
    EXPECT_EQ(name->text(), QStringLiteral("Rui"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral(" Costa"));
    // Typing into DBEdit1 puts the register into editing. BitBtn18 must post that edit before
    // linking, so the link shows the new name.
    EXPECT_TRUE(people().editing());
    click("BitBtn18");
    EXPECT_FALSE(people().editing());
    EXPECT_EQ(linksShown(), (QStringList{QStringLiteral("Lisbon"), QStringLiteral("Rui Costa")}));
    EXPECT_TRUE(searchItems().contains(QStringLiteral("PEOPLE - Rui Costa")));
}

TEST_F(LinksPageTest, TheEntrysPictureShowsInBothWindowsAndErasingEmptiesThemWhileOpen)
{
    peopleWindow().show();
    click("TabSheetQualityButton1"); // "Very Good"
    const QString picture = m_home.filePath(QStringLiteral("face.png"));
    writePicture(picture, QSize(300, 200), Qt::blue);
    peopleWindow().LoadImageFromFile(picture);
    QApplication::processEvents();
    auto* imageWho = control<QLabel>("ImageWho");
    EXPECT_TRUE(imageWho->isVisibleTo(&running.program->mainWindow()));
    ASSERT_FALSE(imageWho->pixmap().isNull());
    const QColor middle = imageWho->pixmap().toImage().pixelColor(imageWho->pixmap().rect().center());
    // The centre pixel is tested loosely for blue rather than for an exact colour.
    EXPECT_TRUE(middle.blue() > 200 && middle.red() < 60 && middle.green() < 60) << middle.name().toStdString();
    EXPECT_FALSE(control<QLabel>(peopleWindow(), "DBImagePeople")->pixmap().isNull());

    {
        // BoxAnswers answers Yes only within these braces. It is gone before the checks below.
        BoxAnswers yes(QMessageBox::Yes); // the erase asks first
        click("Button29");
    }
    // Erasing while the register window is open must clear every grid, the search-page picture and
    // the name field together.
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(linksShown().isEmpty());
    EXPECT_TRUE(column(peopleWindow().grid()).isEmpty());
    EXPECT_TRUE(column(control<QTableView>("DBGrid1")).isEmpty());
    EXPECT_FALSE(imageWho->isVisibleTo(&running.program->mainWindow()));
    EXPECT_TRUE(control<QLineEdit>(peopleWindow(), "DBEdit1")->text().isEmpty());

    // Clicking the quality button again creates a fresh entry, since the earlier one was erased.
    click("TabSheetQualityButton1");
    EXPECT_EQ(linksShown(), QStringList{QStringLiteral("Very Good")});
}

TEST_F(LinksPageTest, CaptionsOfTheCurrentLanguageNameTheEntries)
{
    // Each language adds a quality entry and an event entry under that language's captions. It
    // then moves to the second photo so the next language links a new photo.
    for (const Language language : {Language::English, Language::Portuguese}) {
        running.program->switchLanguage(language == Language::English ? QStringLiteral("English") : QStringLiteral("Portuguese"));
        QApplication::processEvents();
        click("TabSheetQualityButton2");
        click("TabSheetEventButton3");
        peopleWindow().show();
        peopleWindow().resize(840, 560);
        running.program->mainWindow().resize(1000, 700);
        QApplication::processEvents();
        saveScreenshot(running.program->mainWindow(), QStringLiteral("links-page"), language);
        saveScreenshot(peopleWindow(), QStringLiteral("people-window"), language);
        expectTextsFit(peopleWindow());
        showPhoto(1);
    }
    QStringList made;
    for (const PersonRow& row : entries())
        made << row.Tipo + u'/' + row.Name;
    // Entries keep the captions of the language they were made in: English first, then Portuguese.
    EXPECT_EQ(made, (QStringList{QStringLiteral("Quality/Good"), QStringLiteral("Event/Wedding"),
                                 QStringLiteral("Qualidade/Bom"), QStringLiteral("Evento/Casamento")}));
    // The loop ends in Portuguese, so the header, the title and the default type are checked in
    // that language.
    EXPECT_EQ(control<QTableView>("DBGrid3")->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Pessoa, lugar, evento, etc."));
    EXPECT_EQ(peopleWindow().windowTitle(), QStringLiteral("Pessoas, lugares e eventos"));
    EXPECT_EQ(people().newRecordType(), QStringLiteral("Pessoas")) << "the default type follows the language";
}

} // namespace
