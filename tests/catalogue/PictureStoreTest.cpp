// The picture store takes a UID as a file name inside its folder and nothing else, whoever
// hands it over: a name that would reach outside, or a different file, is refused by every
// operation.

#include "PictureStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telvaris {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PictureStoreTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    QTemporaryDir root;
    // root/data/images is the store; each refused name has a file where it would lead.
    const QString storeFolder = root.filePath(QStringLiteral("data/images"));
    ASSERT_TRUE(QDir().mkpath(storeFolder + QStringLiteral("/a")));
    const PictureStore store(storeFolder);
    struct Case {
        const char* name;
        QString uid;
        QString target; // an existing file the name would reach
    };
    const Case cases[] = {
        {"outside the data folder", QStringLiteral("../../x"), root.filePath(QStringLiteral("x"))},
        {"beside the store", QStringLiteral("../y"), root.filePath(QStringLiteral("data/y"))},
        {"into a folder of the store", QStringLiteral("a/b"), storeFolder + QStringLiteral("/a/b")},
        {"an absolute path", root.filePath(QStringLiteral("z")), root.filePath(QStringLiteral("z"))},
        {"a NUL cutting the name short", QStringLiteral("c") + QChar(0) + QStringLiteral("d"), storeFolder + QStringLiteral("/c")},
        {"the store's parent", QStringLiteral(".."), QString()},
        {"the store itself", QStringLiteral("."), QString()},
        {"empty", QString(), QString()},
        {"a backslash", QStringLiteral("e\\f"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.target.isEmpty())
            writeFile(c.target, "keep");
        EXPECT_FALSE(PictureStore::isStoreName(c.uid));
        EXPECT_TRUE(store.filePath(c.uid).isEmpty());
        EXPECT_FALSE(store.write(c.uid, "overwritten").isOk());
        EXPECT_TRUE(store.read(c.uid).isEmpty());
        store.remove(c.uid);
        if (!c.target.isEmpty()) {
            EXPECT_EQ(contentOf(c.target), QByteArray("keep"));
        }
    }
    EXPECT_EQ(QDir(storeFolder).entryList(QDir::Files).size(), 1); // "c", put there by the test

    // A UID as the program makes them is a store name like any.
    const QString uid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_TRUE(store.write(uid, "picture").isOk());
    EXPECT_EQ(store.read(uid), QByteArray("picture"));
    store.remove(uid);
    EXPECT_FALSE(QFile::exists(storeFolder + u'/' + uid));
}

} // namespace
} // namespace telvaris
