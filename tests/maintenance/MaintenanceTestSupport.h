/*
 * Test doubles and helpers for the maintenance tests. RecordingView stands in for a window: each
 * title, sender switch, message and question goes into a public list, and its progress() hands out
 * a RecordingProgress that records captions and, on each refresh, the position its stored callback
 * returns. HomeWithCatalogue owns a temporary folder, a home folder inside it or at a given path,
 * and a catalogue over that home's data folder that reopen rebuilds from the files. The free
 * functions read and write whole files and take a folder and its images subfolder as a sorted
 * name-to-bytes map, for comparing before and after.
 */
#pragma once
// Test support: a window stand-in that records what the maintenance operations show, and
// a home folder with a small catalogue.

#include "Catalogue.h"
#include "HomeFolder.h"
#include "MaintenanceView.h"
#include "ProgressDisplay.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace telvaris::testing {

class RecordingProgress : public ProgressDisplay {
public:
    // Each show adds its caption and replaces the stored callback.
    void show(const QString& caption, std::function<int()> callback, bool cancelVisible) override
    {
        captions.append(caption);
        m_callback = std::move(callback);
        // Stays true once any show asked for a cancel button, so one check covers a whole run.
        cancelShown = cancelShown || cancelVisible;
        shown = true;
    }
    void refresh() override
    {
        // Without a callback from show, refresh records nothing.
        if (m_callback)
            positions.append(m_callback());
    }
    // Closing clears only shown; captions and positions stay for the test to read.
    void close() override { shown = false; }
    // Never asks for a cancel, so every run goes on to its end.
    bool cancelRequested() const override { return false; }

    QStringList captions;
    QList<int> positions;
    bool shown = false;
    bool cancelShown = false;

private:
    std::function<int()> m_callback;
};

class RecordingView : public MaintenanceView {
public:
    ProgressDisplay* progress() override { return &progressDisplay; }
    // Starts as the program's name, so a test can check that a run sets the title back to it.
    QString title() const override { return currentTitle; }
    void setTitle(const QString& title) override
    {
        currentTitle = title;
        titles.append(title);
    }
    void setSenderEnabled(MaintenanceSender sender, bool enabled) override
    {
        senderCalls.append({sender, enabled});
    }
    void showMessage(const QString& text) override { messages.append(text); }
    bool askYesNo(const QString& text) override
    {
        // Each question is recorded and answered with answer, which is no unless a test sets it.
        questions.append(text);
        return answer;
    }

    RecordingProgress progressDisplay;
    QString currentTitle = QStringLiteral("Telvaris Photo Manager");
    QStringList titles;
    QList<std::pair<MaintenanceSender, bool>> senderCalls;
    QStringList messages;
    QStringList questions;
    bool answer = false;
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so a missing file and an empty file
    // compare as equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The ASSERT returns only from this helper, not from the test; the folder must already exist,
    // and an existing file is overwritten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every plain file under `folder` and its `images`, relative path to bytes.
inline std::map<QString, QByteArray> folderContents(const QString& folder)
{
    std::map<QString, QByteArray> contents;
    // Two passes: the folder itself, then images/, whose files get the "images/" prefix in the
    // map.
    for (const QString& sub : {QString(), QStringLiteral("images/")}) {
        const QDir dir(folder + QLatin1Char('/') + sub);
        // Only plain files, hidden ones included, are read, and other subfolders are ignored; a
        // missing folder gives no entries, so a missing folder and an empty one yield the same
        // map.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            contents[sub + name] = fileBytes(dir.filePath(name));
    }
    return contents;
}

// A home folder with the fixed folders and an open catalogue of a few photos.
class HomeWithCatalogue {
public:
    // The home folder lies in a temporary folder, or at `homePath`.
    explicit HomeWithCatalogue(const QString& homePath = QString())
        : home(homePath.isEmpty() ? temp.filePath(QStringLiteral("home")) : homePath)
    {
        // The picture store and the program's backup folder are created before the catalogue
        // opens.
        QDir().mkpath(home.pictureStore());
        QDir().mkpath(home.backupFolder());
        reopen();
    }

    void reopen()
    {
        // The old catalogue is destroyed before the new one is built, so two catalogues are never
        // open on the same data folder at once.
        catalogue.reset();
        catalogue = std::make_unique<Catalogue>(home.dataFolder());
        EXPECT_TRUE(catalogue->OpenMainTables());
        EXPECT_TRUE(catalogue->OpenPhotosSentTable());
        EXPECT_TRUE(catalogue->OpenPeopleTables());
        catalogue->RefreshSearchData();
    }

    // A photo placed in a folder, with its reduced copy in the picture store.
    qint32 addPhoto(const QString& name)
    {
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.NameOriginal = QStringLiteral("/photos/") + name;
        photo.UID = QStringLiteral("UID-") + name;
        photo.Thumbnail = QStringLiteral("F");
        const auto number = catalogue->photos().append(photo);
        EXPECT_TRUE(number);
        EXPECT_TRUE(catalogue->placements().append({0, name, QStringLiteral("/photos"), qint32(*number)}));
        // The picture's file name is the photo's UID, which keeps each row linked to its picture
        // in the store.
        writeFile(home.pictureStore() + QStringLiteral("/UID-") + name, "jpeg of " + name.toUtf8());
        return qint32(*number);
    }

    QStringList photoNames() const
    {
        QStringList names;
        for (const auto& entry : catalogue->photos().rows())
            names.append(entry.row.NameOriginal);
        return names;
    }

    // Relative to the temporary folder, not to the home folder, even when the home lies elsewhere.
    QString path(const QString& relative) const { return temp.filePath(relative); }

    // Declared before home, so the temporary folder exists when the constructor derives the
    // default home path from it.
    QTemporaryDir temp;
    HomeFolder home;
    std::unique_ptr<Catalogue> catalogue;
};

} // namespace telvaris::testing
