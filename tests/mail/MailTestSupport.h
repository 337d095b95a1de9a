#pragma once
// Received mail written at test time by Python's mailbox and email modules: the same
// messages as a Maildir folder and an mbox file.

#include "Catalogue.h"
#include "Importer.h"
#include "MailImport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace telvaris::testing {

struct MailFixtures {
    QString folder;
    QString maildir;
    QString mbox;
    // Small set only: an mbox whose texts hold lines beginning "From ", and the text attached
    // to its second message as it was before the mbox quoted it.
    QString fromLinesMbox;
    QString fromLinesText;
    QString jpeg;
    QString png;
    // Per message, in the order written: the Maildir unique name and the Message-ID header.
    QStringList uniqueNames;
    QStringList messageIds;
};

inline void writeTestPicture(const QString& path, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::darkGreen);
    painter.end();
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// `many` > 0: that many messages with one JPEG each, instead of the small set.
inline MailFixtures makeMailFixtures(const QString& folder, int many = 0, QSize jpegSize = {800, 600})
{
    MailFixtures fixtures;
    fixtures.folder = folder;
    fixtures.maildir = folder + QStringLiteral("/Maildir");
    fixtures.mbox = folder + QStringLiteral("/inbox.mbox");
    fixtures.fromLinesMbox = folder + QStringLiteral("/from-lines.mbox");
    fixtures.fromLinesText = folder + QStringLiteral("/from-lines.txt");
    fixtures.jpeg = folder + QStringLiteral("/picture.jpg");
    fixtures.png = folder + QStringLiteral("/picture.png");
    EXPECT_TRUE(QDir().mkpath(folder));
    writeTestPicture(fixtures.jpeg, jpegSize, "JPG");
    writeTestPicture(fixtures.png, {300, 200}, "PNG");
    QStringList arguments{QStringLiteral(TELVARIS_MAIL_FIXTURES), folder, fixtures.jpeg, fixtures.png};
    if (many > 0)
        arguments << QStringLiteral("--many") << QString::number(many);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile manifest(folder + QStringLiteral("/manifest.txt"));
    EXPECT_TRUE(manifest.open(QIODevice::ReadOnly));
    for (const QByteArray& line : manifest.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf('\t');
        fixtures.uniqueNames.append(QString::fromUtf8(line.left(tab)));
        fixtures.messageIds.append(QString::fromUtf8(line.mid(tab + 1)));
    }
    return fixtures;
}

// The fixture's message files in the order they were written (to append them elsewhere).
inline QStringList maildirMessageFiles(const MailFixtures& fixtures)
{
    QStringList files;
    for (const QString& unique : fixtures.uniqueNames)
        for (const char* sub : {"new", "cur"}) {
            const QDir folder(fixtures.maildir + u'/' + QLatin1String(sub));
            for (const QString& name : folder.entryList({unique + u'*'}, QDir::Files))
                files.append(folder.filePath(name));
        }
    EXPECT_EQ(files.size(), fixtures.uniqueNames.size());
    return files;
}

// An empty catalogue in a temporary home, with its importer.
struct ScratchCatalogue {
    ScratchCatalogue()
    {
        EXPECT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("data/images"))));
        catalogue = std::make_unique<Catalogue>(home.filePath(QStringLiteral("data")));
        EXPECT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        importer = std::make_unique<Importer>(*catalogue, home.filePath(QStringLiteral("EMAILATTACHMENTS")));
    }
    QTemporaryDir home;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Importer> importer;
};

// What a walk showed: its captions and its messages.
class RecordingView : public MailImportView {
public:
    void showCaption(const QString& caption) override { captions.append(caption); }
    void showMessage(const QString& message) override { messages.append(message); }
    QStringList captions;
    QStringList messages;
};

// Every file name of a Maildir's new and cur folders: reading must leave them as they were.
inline QStringList maildirNames(const QString& maildir)
{
    QStringList names;
    for (const char* sub : {"new", "cur", "tmp"})
        for (const QString& name : QDir(maildir + u'/' + QLatin1String(sub)).entryList(QDir::Files | QDir::System))
            names.append(QLatin1String(sub) + u'/' + name);
    names.sort();
    return names;
}

} // namespace telvaris::testing

// Texts in failure messages as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
