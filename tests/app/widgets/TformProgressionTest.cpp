/*
 * Tests TformProgression, the progress window. show sets the title, an optional value callback and
 * the visibility of CANCEL, and it starts the 250 ms timer only when there is a callback. Each
 * tick clamps the callback's value into 0 to 100. close sweeps the bar up to 100 in steps of at
 * most 10, hides the window and resets the title, CANCEL, the cancel flag and the callback.
 * CopyFolderFiles drives the bar itself and honours a cancel.
 */
#include "TformProgression.h"
#include "CommonRoutines.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace telvaris {
namespace {

class ProgressionTest : public testing::Test {
protected:
    // Restores English after each test so a language switch does not leak into later tests.
    void TearDown() override { showLanguage(appTranslator(), Language::English); }

    // Controls are found by object name, so these names must match the ones the window gives its
    // children.
    QProgressBar* bar() { return m_window.findChild<QProgressBar*>("ProgressBar1"); }
    QPushButton* cancelButton() { return m_window.findChild<QPushButton*>("buttonCANCEL"); }
    QTimer* timer() { return m_window.findChild<QTimer*>("Timer1"); }
    // Invoking timeout directly runs one poll without waiting for the 250 ms interval.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }

    // Every position the bar takes from now on.
    std::shared_ptr<std::vector<int>> recordPositions()
    {
        // The shared vector outlives this call because the connection's lambda keeps a copy of the
        // pointer for as long as the bar lives.
        auto positions = std::make_shared<std::vector<int>>();
        QObject::connect(bar(), &QProgressBar::valueChanged, [positions](int value) { positions->push_back(value); });
        return positions;
    }

    // The bar climbs to 100 in steps of at most 10 and stops there.
    static void expectSweep(const std::vector<int>& positions, int from)
    {
        ASSERT_FALSE(positions.empty());
        int previous = from;
        for (const int position : positions) {
            EXPECT_GT(position, previous);
            EXPECT_LE(position - previous, 10);
            previous = position;
        }
        EXPECT_EQ(positions.back(), 100);
    }

    TformProgression m_window;
};

TEST_F(ProgressionTest, StartsAsDesigned)
{
    EXPECT_EQ(m_window.windowTitle(), QString("Please, wait..."));
    EXPECT_EQ(m_window.size(), QSize(604, 116));
    EXPECT_TRUE(m_window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(cancelButton()->text(), QString("CANCEL"));
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 100);
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->interval(), 250);
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(ProgressionTest, TimerPollsTheCallbackOnlyWhenThereIsOne)
{
    int value = 0;
    m_window.show("Sending photos", [&] { return value; }, true);
    EXPECT_EQ(m_window.windowTitle(), QString("Sending photos"));
    EXPECT_TRUE(cancelButton()->isVisible());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(m_window.position(), 0);

    // Values past either end are clamped: 250 shows as 100 and -4 shows as 0.
    for (const auto& [returned, shown] : {std::pair{35, 35}, {80, 80}, {250, 100}, {-4, 0}}) {
        value = returned;
        tick();
        EXPECT_EQ(m_window.position(), shown) << returned;
    }
    m_window.close();

    // Without a callback the timer stays off and CANCEL is hidden.
    m_window.show("Copying", nullptr, false);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(cancelButton()->isVisible());
    EXPECT_EQ(m_window.position(), 0) << "a new operation starts at 0";
    m_window.close();
}

TEST_F(ProgressionTest, CloseSweepsToTheEndAndResetsTheWindow)
{
    int value = 37;
    m_window.show("Sending photos", [&] { return value; }, false);
    // refresh polls the callback at once, without a tick.
    m_window.refresh();
    EXPECT_EQ(m_window.position(), 37);
    // Recording starts after the bar reaches 37, so the sweep is measured from there.
    const auto positions = recordPositions();

    m_window.close();
    expectSweep(*positions, 37);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(m_window.windowTitle(), QString("Please, wait..."));
    EXPECT_TRUE(cancelButton()->isVisibleTo(&m_window)) << "CANCEL is back for the next caller";
    EXPECT_FALSE(m_window.cancelRequested());

    value = 5;
    // After close the callback is dropped, so a tick does not pull the bar back to 5.
    tick();
    EXPECT_EQ(m_window.position(), 100) << "the callback is forgotten";
}

TEST_F(ProgressionTest, CancelAsksTheOperationToStopAndClosesTheWindow)
{
    m_window.show("Uploading", [] { return 42; }, true);
    m_window.refresh();
    QString captionDuringClose;
    bool enabledDuringClose = true;
    // Captures the button's state while the close sweep moves the bar, to show that it reads
    // "Canceling..." and is disabled meanwhile.
    QObject::connect(bar(), &QProgressBar::valueChanged, [&] {
        captionDuringClose = cancelButton()->text();
        enabledDuringClose = cancelButton()->isEnabled();
    });

    cancelButton()->click();
    EXPECT_TRUE(m_window.cancelRequested());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_window.position(), 100);
    EXPECT_EQ(captionDuringClose, QString("Canceling..."));
    EXPECT_FALSE(enabledDuringClose);
    EXPECT_EQ(cancelButton()->text(), QString("CANCEL"));
    EXPECT_TRUE(cancelButton()->isEnabled());

    // The operation then closes the window itself: nothing more happens.
    m_window.close();
    // A close after a cancel keeps the flag set for the operation to read.
    EXPECT_TRUE(m_window.cancelRequested());

    m_window.show("Uploading", [] { return 0; }, true);
    EXPECT_FALSE(m_window.cancelRequested()) << "a new operation starts uncancelled";
    m_window.close();
}

TEST_F(ProgressionTest, FolderCopyShowsItsShareAndCanBeCancelled)
{
    QTemporaryDir source, target;
    // Four files mean each copied file moves the bar by a quarter: 25, 50, 75, 100.
    for (int i = 0; i < 4; ++i) {
        QFile file(source.filePath(QString("photo%1.jpg").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }

    bool cancelShownDuringCopy = true;
    const auto positions = recordPositions();
    QObject::connect(bar(), &QProgressBar::valueChanged,
                     [&] { cancelShownDuringCopy = cancelButton()->isVisible() && m_window.isVisible(); });
    EXPECT_TRUE(CopyFolderFiles(source.path() + "/*.*", target.path(), "Copying the catalogue", &m_window));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 4);
    // The copy sets 100 itself, so closing adds no sweep values.
    EXPECT_EQ(*positions, (std::vector<int>{25, 50, 75, 100})) << "the copy reaches 100 itself: no sweep";
    EXPECT_FALSE(cancelShownDuringCopy);
    EXPECT_FALSE(m_window.isVisible());

    // A cancel pressed while the first file is shown stops the copy there.
    QTemporaryDir secondTarget;
    // Presses CANCEL as soon as the first file's share shows, so the copy stops after one file.
    const auto connection = QObject::connect(bar(), &QProgressBar::valueChanged, [&](int value) {
        if (value == 25)
            cancelButton()->click();
    });
    FolderCopyOutcome outcome;
    // Even when cancelled the copy returns true; the outcome records the cancel and how many files
    // were copied.
    EXPECT_TRUE(CopyFolderFiles(source.path() + "/*.*", secondTarget.path(), "Copying", &m_window, &outcome));
    // Disconnecting keeps later bar changes from clicking CANCEL again.
    QObject::disconnect(connection);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_window.windowTitle(), QString("Please, wait..."));
}

TEST_F(ProgressionTest, TextsAreTranslatedAndFitInEitherLanguage)
{
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        // A fresh window for each language takes its texts from the current translation.
        TformProgression window;
        window.show(TranslateText("Please, wait..."), [] { return 60; }, true);
        window.refresh();
        expectTextsFit(window);
        saveScreenshot(window, "progression", language);
        if (language == Language::Portuguese) {
            EXPECT_EQ(window.windowTitle(), QString("Por favor, aguarde..."));
            EXPECT_EQ(window.findChild<QPushButton*>("buttonCANCEL")->text(), QString("CANCELAR"));
        }
        window.close();
    }
}

} // namespace
} // namespace telvaris
