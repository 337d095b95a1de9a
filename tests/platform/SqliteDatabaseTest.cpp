/*
 * Checks the SqliteDatabase wrapper on a real file in a temporary folder. Each test creates
 * test.db with a table t that has an integer key a and an untyped column b, then drives
 * transactions, bound values and failures through it. Every call reports through a Status or
 * Result value. The tests read these with isOk(), code() and message().
 */
#include "TableTestSupport.h"
#include "table/SqliteDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

class SqliteDatabaseTest : public ::testing::Test {
protected:
    SqliteDatabase create()
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot return from a function that
        // returns a value. Column b has no declared type, so each row keeps the storage class it
        // was bound with.
        Result<SqliteDatabase> db = SqliteDatabase::open(m_dir.filePath(QStringLiteral("test.db")),
                                                         SqliteDatabase::Access::ReadWriteCreate);
        EXPECT_TRUE(db.isOk()) << db.status().message().toStdString();
        EXPECT_TRUE(db->execute(QStringLiteral("CREATE TABLE t(a INTEGER PRIMARY KEY, b)")).isOk());
        return std::move(*db);
    }
    qint64 rowCount(SqliteDatabase& db) { return *db.queryInt64(QStringLiteral("SELECT count(*) FROM t"), -1); }

    QTemporaryDir m_dir;
};

TEST_F(SqliteDatabaseTest, TransactionRollsBackUnlessCommitted)
{
    SqliteDatabase db = create();
    {
        // The guard rolls back when it leaves scope uncommitted, so the insert inside disappears
        // and the count drops from 1 to 0.
        SqliteTransaction transaction(db);
        ASSERT_TRUE(transaction.begin().isOk());
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t(b) VALUES(1)")).isOk());
        EXPECT_EQ(rowCount(db), 1);
    }
    EXPECT_EQ(rowCount(db), 0);
    {
        SqliteTransaction transaction(db);
        ASSERT_TRUE(transaction.begin().isOk());
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t(b) VALUES(2)")).isOk());
        ASSERT_TRUE(transaction.commit().isOk());
    }
    EXPECT_EQ(rowCount(db), 1);
    // A second guard after a failed begin must not roll back someone else's work.
    SqliteTransaction outer(db);
    ASSERT_TRUE(outer.begin().isOk());
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO t(b) VALUES(3)")).isOk());
    {
        SqliteTransaction inner(db);
        EXPECT_FALSE(inner.begin().isOk());
    }
    EXPECT_EQ(rowCount(db), 2);
    EXPECT_TRUE(outer.commit().isOk());
    EXPECT_EQ(rowCount(db), 2);
}

TEST_F(SqliteDatabaseTest, ValuesReadBackAsBound)
{
    SqliteDatabase db = create();
    // Parameters are numbered from 1. The same statement is rebound and executed five times, once
    // per row.
    Result<SqliteStatement> insert = db.prepare(QStringLiteral("INSERT INTO t(a, b) VALUES(?1, ?2)"));
    ASSERT_TRUE(insert.isOk());
    const QString text = QStringLiteral("Fotografia de São João — 写真 🙂");
    const QByteArray bytes("\0\x01\xff\0end", 7);
    insert->bindInt64(1, 1);
    insert->bindText(2, text);
    ASSERT_TRUE(insert->execute().isOk());
    insert->bindInt64(1, 2);
    insert->bindBlob(2, bytes);
    ASSERT_TRUE(insert->execute().isOk());
    insert->bindInt64(1, 3);
    insert->bindBlob(2, QByteArray());
    ASSERT_TRUE(insert->execute().isOk());
    insert->bindInt64(1, 4);
    // The smallest 64-bit value must round-trip without overflow.
    insert->bindInt64(2, std::numeric_limits<qint64>::min());
    ASSERT_TRUE(insert->execute().isOk());
    insert->bindInt64(1, 5);
    insert->bindNull(2);
    ASSERT_TRUE(insert->execute().isOk());

    Result<SqliteStatement> select = db.prepare(QStringLiteral("SELECT b, typeof(b) FROM t ORDER BY a"));
    ASSERT_TRUE(select.isOk());
    ASSERT_EQ(select->step(), SqliteStep::Row);
    EXPECT_EQ(select->text(0), text);
    ASSERT_EQ(select->step(), SqliteStep::Row);
    EXPECT_EQ(select->blob(0), bytes);
    ASSERT_EQ(select->step(), SqliteStep::Row);
    // Column 1 is typeof(b). An empty QByteArray must be stored as a zero-length blob.
    EXPECT_EQ(select->text(1), QStringLiteral("blob")) << "an empty blob is not NULL";
    ASSERT_EQ(select->step(), SqliteStep::Row);
    EXPECT_EQ(select->int64(0), std::numeric_limits<qint64>::min());
    ASSERT_EQ(select->step(), SqliteStep::Row);
    EXPECT_TRUE(select->isNull(0));
    EXPECT_EQ(select->step(), SqliteStep::Done);
}

TEST_F(SqliteDatabaseTest, FailuresComeBackAsValues)
{
    SqliteDatabase db = create();
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.db"));
    ASSERT_TRUE(writeBytes(garbage, QByteArray(4096, 'x')));
    // Opening a file of 4096 x bytes succeeds. The failure shows only at the first query, as
    // NotADatabase.
    Result<SqliteDatabase> garbageDb = SqliteDatabase::open(garbage, SqliteDatabase::Access::ReadOnly);
    ASSERT_TRUE(garbageDb.isOk());
    // A default-constructed database has no connection, so calls on it report InvalidState.
    SqliteDatabase closed;

    struct Case {
        const char* name;
        Status status;
        Status::Code code;
    } cases[] = {
        {"syntax error", db.prepare(QStringLiteral("SELEC nothing")).status(), Status::Code::Failed},
        {"missing table", db.execute(QStringLiteral("INSERT INTO nowhere VALUES(1)")), Status::Code::Failed},
        {"missing file without create",
         SqliteDatabase::open(m_dir.filePath(QStringLiteral("none.db")), SqliteDatabase::Access::ReadWrite).status(),
         Status::Code::IoError},
        {"not a database", garbageDb->queryInt64(QStringLiteral("PRAGMA user_version")).status(), Status::Code::NotADatabase},
        {"closed connection", closed.execute(QStringLiteral("SELECT 1")), Status::Code::InvalidState},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.status.isOk()) << c.name;
        EXPECT_EQ(c.status.code(), c.code) << c.name;
        EXPECT_FALSE(c.status.message().isEmpty()) << c.name;
    }
    // Opening without create must fail without leaving a file behind.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("none.db"))));
}

} // namespace
