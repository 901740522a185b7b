#include "SqlRowReader.h"

#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

// A database file in a temporary folder, open through Qt's SQLite driver,
// with a table of notes and whose they are.
class SqlRowReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
            db.setDatabaseName(Dir.filePath(QStringLiteral("data.db")));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        Exec(QStringLiteral("create table notes (id integer primary key, name text, note text, size integer)"));
    }
    void TearDown() override { QSqlDatabase::removeDatabase(Name); }

    QSqlDatabase Db() const { return QSqlDatabase::database(Name, false); }
    bool Exec(const QString& sql) const
    {
        QSqlQuery query(Db());
        return query.exec(sql);
    }
    void Insert(qint64 id, const QString& name, const QVariant& note, const QVariant& size) const
    {
        QSqlQuery query(Db());
        ASSERT_TRUE(query.prepare(QStringLiteral("insert into notes values (?, ?, ?, ?)")));
        query.addBindValue(id);
        query.addBindValue(name);
        query.addBindValue(note);
        query.addBindValue(size);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    QTemporaryDir Dir;
    const QString Name = QStringLiteral("SqlRowReaderTest");
};

namespace {
const QString Learner = QStringLiteral("张三");

}  // namespace

// The rows of a statement with a bound Chinese value, in order: 64-bit ids at
// both ends of the range, ASCII, Chinese and non-BMP text (also past the
// reused buffer's first size), empty text and NULLs; numbers read as text.
TEST_F(SqlRowReaderTest, ReadsTheRowsOfABoundStatement)
{
    const QString longAscii = QString(1000, u'a') + QStringLiteral("end");
    const QString longChinese = QString(600, u'学') + QStringLiteral("𠀀");
    struct Row {
        qint64 id;
        QString note;  // null: NULL
        std::optional<qint64> size;
    };
    const Row rows[] = {
        {std::numeric_limits<qint64>::min(), QStringLiteral("plain"), 5},
        {-1, QStringLiteral("学习成绩：听力"), -42},
        {7, QStringLiteral("emoji 😀 and 𠀀𪚥 beyond the BMP"), std::nullopt},
        {9007199254740993, QString(), 9007199254740993},
        {9007199254740994, QStringLiteral(""), 0},
        {9007199254740995, longAscii, std::numeric_limits<qint64>::max()},
        {std::numeric_limits<qint64>::max(), longChinese, 1},
    };
    for (const Row& row : rows)
        Insert(row.id, Learner, row.note.isNull() ? QVariant() : QVariant(row.note),
               row.size ? QVariant(*row.size) : QVariant());
    // Another learner's rows, and one whose name only starts the same, stay out.
    Insert(3, QStringLiteral("李四"), QStringLiteral("not selected"), 1);
    Insert(4, Learner + QStringLiteral("丰"), QStringLiteral("not selected"), 1);

    TSqlRowReader reader;
    ASSERT_TRUE(reader.Prepare(Db(), QStringLiteral("select id, note, size from notes where name=? order by id")))
        << reader.Error().toStdString();
    ASSERT_TRUE(reader.BindText(1, Learner)) << reader.Error().toStdString();
    EXPECT_EQ(reader.ColumnCount(), 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(reader.Step()) << reader.Error().toStdString();
        EXPECT_EQ(reader.ColumnInt64(0), row.id);
        EXPECT_EQ(reader.ColumnText(0).toString(), QString::number(row.id));
        const QStringView note = reader.ColumnText(1);
        EXPECT_EQ(note.isNull(), row.note.isNull());
        EXPECT_EQ(note.toString(), row.note);
        EXPECT_EQ(reader.ColumnInt64(2), row.size.value_or(0));
        const QStringView size = reader.ColumnText(2);
        EXPECT_EQ(size.isNull(), !row.size);
        EXPECT_EQ(size.toString(), row.size ? QString::number(*row.size) : QString());
    }
    // The end stays the end: SQLite would run the statement again.
    EXPECT_FALSE(reader.Step());
    EXPECT_FALSE(reader.Step());
    EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();

    // Prepared anew, the reader reads the new statement from its start.
    ASSERT_TRUE(reader.Prepare(Db(), QStringLiteral("select note from notes where id=?")));
    ASSERT_TRUE(reader.BindText(1, QStringLiteral("7")));
    ASSERT_TRUE(reader.Step());
    EXPECT_EQ(reader.ColumnText(0).toString(), rows[2].note);
    EXPECT_FALSE(reader.Step());
}

// A statement being read holds its table: finished, or with the reader gone,
// the statement is finalized and the table can be dropped.
TEST_F(SqlRowReaderTest, FinalizesTheStatement)
{
    Insert(1, Learner, QStringLiteral("a"), 1);
    Insert(2, Learner, QStringLiteral("b"), 2);
    const QString sql = QStringLiteral("select note from notes");
    {
        TSqlRowReader reader;
        ASSERT_TRUE(reader.Prepare(Db(), sql));
        ASSERT_TRUE(reader.Step());
        EXPECT_FALSE(Exec(QStringLiteral("drop table notes")));
        reader.Finish();
        EXPECT_FALSE(reader.Prepared());
        EXPECT_FALSE(reader.Step());
        ASSERT_TRUE(Exec(QStringLiteral("create table other (x)")));
        ASSERT_TRUE(Exec(QStringLiteral("drop table other")));
        ASSERT_TRUE(reader.Prepare(Db(), QStringLiteral("select x from (select 1 as x union all select 2)")));
        ASSERT_TRUE(reader.Step());
    }
    {
        TSqlRowReader reader;
        ASSERT_TRUE(reader.Prepare(Db(), sql));
        ASSERT_TRUE(reader.Step());
        EXPECT_FALSE(Exec(QStringLiteral("drop table notes")));
    }
    EXPECT_TRUE(Exec(QStringLiteral("drop table notes")));
}

// What the reader refuses, and the reason it gives: SQLite's own words and
// the statement, or what is missing.
TEST_F(SqlRowReaderTest, FailuresSayWhy)
{
    const QString closedName = Name + QStringLiteral("-closed");
    {
        const QSqlDatabase closed = QSqlDatabase::cloneDatabase(Name, closedName);
        const struct {
            const char* what;
            QSqlDatabase db;
            QString sql;
            int bindIndex;  // 0: nothing bound
            bool prepares;
            QStringList reason;
        } cases[] = {
            {"bad SQL", Db(), QStringLiteral("select nothing frm notes"), 0, false,
             {QStringLiteral("select nothing frm notes"), QStringLiteral("syntax error")}},
            {"no such table", Db(), QStringLiteral("select id from records"), 0, false,
             {QStringLiteral("no such table: records")}},
            {"no statement", Db(), QStringLiteral("  -- only a comment"), 0, false, {QStringLiteral("No statement")}},
            {"parameter out of range", Db(), QStringLiteral("select id from notes where name=?"), 2, true,
             {QStringLiteral("value 2"), QStringLiteral("out of range")}},
            {"not a connection", QSqlDatabase(), QStringLiteral("select 1"), 0, false,
             {QStringLiteral("Not an open SQLite connection")}},
            {"a closed connection", closed, QStringLiteral("select 1"), 0, false,
             {QStringLiteral("Not an open SQLite connection"), closedName}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TSqlRowReader reader;
            EXPECT_EQ(reader.Prepare(c.db, c.sql), c.prepares);
            EXPECT_EQ(reader.Prepared(), c.prepares);
            if (c.bindIndex > 0) {
                EXPECT_FALSE(reader.BindText(c.bindIndex, Learner));
            }
            for (const QString& part : c.reason)
                EXPECT_TRUE(reader.Error().contains(part)) << reader.Error().toStdString();
            if (!c.prepares) {
                EXPECT_FALSE(reader.Step());
                EXPECT_FALSE(reader.BindText(1, Learner));
                EXPECT_TRUE(reader.Error().contains(QStringLiteral("No statement prepared")));
            }
        }
    }
    QSqlDatabase::removeDatabase(closedName);
}

// A row SQLite cannot make ends the rows with its reason; those read before
// it stay read.
TEST_F(SqlRowReaderTest, AFailingStepEndsTheRowsWithItsReason)
{
    Insert(1, Learner, QStringLiteral("fine"), 5);
    Insert(2, Learner, QStringLiteral("overflows"), std::numeric_limits<qint64>::min());
    TSqlRowReader reader;
    ASSERT_TRUE(reader.Prepare(Db(), QStringLiteral("select note, abs(size) from notes order by id")));
    ASSERT_TRUE(reader.Step());
    EXPECT_EQ(reader.ColumnText(0).toString(), QStringLiteral("fine"));
    EXPECT_EQ(reader.ColumnInt64(1), 5);
    EXPECT_FALSE(reader.Step());
    EXPECT_TRUE(reader.Error().contains(QStringLiteral("integer overflow"))) << reader.Error().toStdString();
    EXPECT_FALSE(reader.Step());
}
