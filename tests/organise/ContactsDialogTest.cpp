// The address book dialog on files written at test time: a large book is read while the
// windows keep running, and broken cards are named and passed by.

#include "ContactsDialog.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Answers the boxes that open while `run` runs: messages are read and closed, the dialog
// gets every contact chosen and accepted.
struct Answers {
    QStringList messages;
    // -1 means the contacts dialog never opened.
    int listed = -1;
};

// Polls the visible top-level windows every 10 ms. It records each message box's text and accepts
// it. For the contacts dialog it records the row count, selects every row and accepts. The timer
// can only fire while ChooseFromFile runs an event loop.
QList<VCardContact> chooseAnswering(const QString& path, Answers& answers)
{
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                answers.messages.append(box->text());
                box->accept();
            } else if (auto* dialog = qobject_cast<ContactsDialog*>(window)) {
                answers.listed = dialog->list()->model()->rowCount();
                dialog->list()->selectAll();
                dialog->accept();
            }
        }
    });
    answering.start(10);
    return ContactsDialog::ChooseFromFile(nullptr, path);
}

// Returns the full path of the written file, for the dialog to read.
QString writeFile(const QTemporaryDir& temp, const char* name, const QByteArray& bytes)
{
    QFile file(temp.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return file.fileName();
}

TEST(ContactsDialog, ALargeBookIsReadWhileTheWindowsKeepRunning)
{
    QTemporaryDir temp;
    QByteArray bytes;
    bytes.reserve(LargestVCardFile);
    int cards = 0;
    // Cards are added until fewer than 4096 bytes remain below LargestVCardFile. Each card carries
    // a NOTE folded onto a second line that starts with blanks.
    for (; bytes.size() < LargestVCardFile - 4096; ++cards)
        bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Silva " + QByteArray::number(cards) + "\r\nEMAIL:ana"
                 + QByteArray::number(cards) + "@example.org\r\nNOTE:folded\r\n  over two lines\r\nEND:VCARD\r\n";
    const QString path = writeFile(temp, "large.vcf", bytes);
    bytes.clear();

    // Queued before the read starts: it runs during the read only when the window thread
    // is not the one reading.
    bool ranWhileReading = false;
    // This counts only if no top-level window is visible when it runs, that is, before the dialog
    // is shown.
    QTimer::singleShot(0, [&] {
        ranWhileReading = true;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                ranWhileReading = false;
    });
    Answers answers;
    const QList<VCardContact> chosen = chooseAnswering(path, answers);
    EXPECT_TRUE(ranWhileReading);
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'\n').toStdString();
    EXPECT_EQ(answers.listed, cards);
    ASSERT_EQ(chosen.size(), cards);
    // The last card, numbered `cards - 1`, comes back last, so order is kept.
    EXPECT_EQ(chosen.last().email, QStringLiteral("ana%1@example.org").arg(cards - 1));
}

TEST(ContactsDialog, BrokenCardsAreNamedByTheirLineAndTheOthersOffered)
{
    QTemporaryDir temp;
    struct Case {
        const char* file;
        QByteArray bytes;
        int listed;
        QStringList messages;
    } cases[] = {
        {"cut.vcf", "BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE:Ana=\nEND:VCARD\nBEGIN:VCARD\nFN:Rui\n", 1,
         {QStringLiteral("Cards of the address book that could not be read were skipped; they begin at lines: 5 (%1)")}},
        {"none.vcf", "BEGIN:VCARD\nFN:Rui\n", -1,
         {QStringLiteral("The address book holds no contact: %1\nCards of the address book that could not be read were "
                         "skipped; they begin at lines: 1 (%1)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = writeFile(temp, c.file, c.bytes);
        Answers answers;
        const QList<VCardContact> chosen = chooseAnswering(path, answers);
        EXPECT_EQ(answers.listed, c.listed);
        // The -1 of a dialog that never opened means no contacts were chosen.
        EXPECT_EQ(chosen.size(), std::max(c.listed, 0));
        ASSERT_EQ(answers.messages.size(), c.messages.size());
        for (qsizetype i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(answers.messages[i], c.messages[i].arg(path));
    }
}

} // namespace
