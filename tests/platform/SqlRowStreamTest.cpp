#include "SqlRowStream.h"

#include "SqlRowReader.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <ostream>

namespace {

const QString StreamLearner = QStringLiteral("O'Brien 小明");

// What a stream's reader thread tells: the news is counted, and the test
// waits for a count it has not seen.
class TStreamNews {
public:
    std::function<void()> Teller()
    {
        return [this] {
            {
                std::lock_guard<std::mutex> lock(FLock);
                ++FCount;
            }
            FChanged.notify_all();
        };
    }
    int Count() const
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FCount;
    }
    // Waits until more news than seen has come.
    void WaitPast(int seen)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [&] { return FCount > seen; });
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    int FCount = 0;
};

struct TStreamedRow {
    qint64 First;
    QStringList Texts;
    bool operator==(const TStreamedRow&) const = default;
};

void PrintTo(const TStreamedRow& row, std::ostream* out)
{
    *out << row.First << ": " << row.Texts.join(QStringLiteral(" | ")).toStdString();
}

// Takes every block of the stream, waiting for news while none is ready;
// sizes gets the rows of each block.
std::vector<TStreamedRow> TakeAll(TSqlRowStream& stream, TStreamNews& news, std::vector<int>* sizes = nullptr)
{
    std::vector<TStreamedRow> rows;
    TSqlRowBlock block;
    for (;;) {
        const int seen = news.Count();
        const TSqlRowStream::TTake taken = stream.Take(block);
        if (taken == TSqlRowStream::tkEnded)
            return rows;
        if (taken == TSqlRowStream::tkWaiting) {
            news.WaitPast(seen);
            continue;
        }
        if (sizes)
            sizes->push_back(block.Rows());
        for (int r = 0; r < block.Rows(); ++r) {
            TStreamedRow row{block.First(r), {}};
            for (int v = 1; v <= block.Values(); ++v)
                row.Texts << block.Text(r, v).toString();
            rows.push_back(row);
        }
    }
}

}  // namespace

// A database file whose name has a space and Chinese in it, open through
// Qt's SQLite driver on the test's thread, with a table of notes; a writer
// whose commit waits for no lock.
class SqlRowStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        File = Dir.filePath(QStringLiteral("学习 记录.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            db.setDatabaseName(File);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        ASSERT_TRUE(Exec(QStringLiteral("create table notes (id integer primary key, name text, note text, size integer)")));
    }
    void TearDown() override { QSqlDatabase::removeDatabase(Name); }

    QSqlDatabase Db() const { return QSqlDatabase::database(Name, false); }
    bool Exec(const QString& sql) const
    {
        QSqlQuery query(Db());
        return query.exec(sql);
    }
    // Rows of the learner and of another, notes of every kind: ASCII,
    // Chinese, beyond the BMP, long, empty and NULL; sizes repeat, so that an
    // order by size leaves ties to SQLite.
    void Fill(int rows) const
    {
        QSqlDatabase db = Db();
        ASSERT_TRUE(db.transaction());
        QSqlQuery query(db);
        ASSERT_TRUE(query.prepare(QStringLiteral("insert into notes (name, note, size) values (?, ?, ?)")));
        for (int i = 0; i < rows; ++i) {
            QVariant note;
            switch (i % 6) {
            case 0: note = QStringLiteral("note %1").arg(i); break;
            case 1: note = QStringLiteral("笔记%1：听力").arg(i); break;
            case 2: note = QStringLiteral("😀 𠀀 %1").arg(i); break;
            case 3: note = QString(300 + i % 700, u'a') + QString::number(i); break;
            case 4: note = QStringLiteral(""); break;
            default: break;  // NULL
            }
            query.addBindValue(i % 3 == 2 ? QStringLiteral("李四") : StreamLearner);
            query.addBindValue(note);
            query.addBindValue(i % 17 == 0 ? QVariant() : QVariant(qint64(i % 97) - 40));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.commit());
    }
    // The rows of sql with the learner bound, read on the test's thread.
    std::vector<TStreamedRow> PlainRows(const QString& sql) const
    {
        std::vector<TStreamedRow> rows;
        TSqlRowReader reader;
        EXPECT_TRUE(reader.Prepare(Db(), sql) && reader.BindText(1, StreamLearner)) << reader.Error().toStdString();
        while (reader.Step()) {
            TStreamedRow row{reader.ColumnInt64(0), {}};
            for (int v = 1; v < reader.ColumnCount(); ++v)
                row.Texts << reader.ColumnText(v).toString();
            rows.push_back(row);
        }
        EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
        return rows;
    }
    // A write of the test's connection that waits for no reader.
    bool WriteNow() const
    {
        return Exec(QStringLiteral("insert into notes (name, note, size) values ('w', 'written', 1)"));
    }

    QTemporaryDir Dir;
    QString File;
    const QString Name = QStringLiteral("SqlRowStreamTest");
};

// Every row in the statement's order, as the same statement read on the
// test's thread gives it: the first block small, the others of up to
// BlockRows, more of them than the queue holds, so the reader also waits for
// room; texts of every kind, and the other learner's rows left out.
TEST_F(SqlRowStreamTest, HandsOverEveryRowInTheStatementsOrder)
{
    const int rows = 4 * TSqlRowStream::QueueBlocks * TSqlRowStream::BlockRows;
    Fill(rows);
    const QString sql = QStringLiteral("select id, note, size, name from notes where name=? order by size desc");
    const std::vector<TStreamedRow> expected = PlainRows(sql);
    ASSERT_GT(int(expected.size()), 2 * TSqlRowStream::QueueBlocks * TSqlRowStream::BlockRows);

    TStreamNews news;
    TSqlRowStream stream(File, sql, {StreamLearner}, news.Teller());
    std::vector<int> sizes;
    const std::vector<TStreamedRow> streamed = TakeAll(stream, news, &sizes);
    EXPECT_TRUE(stream.Error().isEmpty()) << stream.Error().toStdString();
    ASSERT_EQ(streamed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(streamed[i], expected[i]) << "row " << i;
    ASSERT_GT(sizes.size(), std::size_t(TSqlRowStream::QueueBlocks));
    EXPECT_EQ(sizes.front(), TSqlRowStream::FirstBlockRows);
    for (std::size_t b = 1; b + 1 < sizes.size(); ++b)
        EXPECT_EQ(sizes[b], TSqlRowStream::BlockRows) << b;
    TSqlRowBlock after;
    EXPECT_EQ(stream.Take(after), TSqlRowStream::tkEnded);
}

// A read held with its statement open holds the file as a long sort does:
// a commit of another connection is refused. Stopped, the read lets go of
// the file before Stop returns, and the commit goes through at once.
TEST_F(SqlRowStreamTest, AStoppedReadHoldsTheFileNoLonger)
{
    Fill(200);
    TStreamNews news;
    TSqlRowStream stream(File, QStringLiteral("select id, note from notes where name=? order by note"),
                         {StreamLearner}, news.Teller(), true);
    for (int seen = 0; !stream.Holding(); seen = news.Count())
        news.WaitPast(seen);
    // Nothing comes while held.
    TSqlRowBlock block;
    EXPECT_EQ(stream.Take(block), TSqlRowStream::tkWaiting);
    EXPECT_FALSE(WriteNow());
    stream.Stop();
    EXPECT_TRUE(WriteNow()) << Db().lastError().text().toStdString();
    EXPECT_EQ(stream.Take(block), TSqlRowStream::tkEnded);
    EXPECT_TRUE(stream.Error().isEmpty()) << stream.Error().toStdString();
}

// A held read released reads on from its first row; a stream left with its
// queue full is stopped by its destructor, and the file is free after it.
TEST_F(SqlRowStreamTest, AReleasedReadGoesOnAndAFullOneEndsWithTheStream)
{
    Fill(2000);
    const QString sql = QStringLiteral("select id, note from notes where name=? order by id desc");
    TStreamNews news;
    {
        TSqlRowStream stream(File, sql, {StreamLearner}, news.Teller(), true);
        for (int seen = 0; !stream.Holding(); seen = news.Count())
            news.WaitPast(seen);
        stream.Release();
        EXPECT_EQ(TakeAll(stream, news), PlainRows(sql));
    }
    Fill(3 * TSqlRowStream::QueueBlocks * TSqlRowStream::BlockRows);
    {
        // Counted before the reader starts: its first news may come before
        // the stream is made, and then no other until the queue is taken.
        const int seen = news.Count();
        TSqlRowStream stream(File, sql, {StreamLearner}, news.Teller());
        news.WaitPast(seen);
    }
    EXPECT_TRUE(WriteNow()) << Db().lastError().text().toStdString();
}

// A step that would never end on its own (a query without end) ends with a
// stop, which is no failure.
TEST_F(SqlRowStreamTest, AStopEndsAStepSQLiteIsRunning)
{
    TStreamNews news;
    TSqlRowStream stream(File,
                         QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) "
                                        "select max(i), ? from n"),
                         {StreamLearner}, news.Teller());
    TSqlRowBlock block;
    EXPECT_EQ(stream.Take(block), TSqlRowStream::tkWaiting);
    stream.Stop();
    EXPECT_EQ(stream.Take(block), TSqlRowStream::tkEnded);
    EXPECT_TRUE(stream.Error().isEmpty()) << stream.Error().toStdString();
}

// A read that cannot start ends at once with its reason, told as news; a
// missing file is not made.
TEST_F(SqlRowStreamTest, AReadThatCannotStartEndsWithItsReason)
{
    QFile junk(Dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString missing = Dir.filePath(QStringLiteral("无此文件.db"));
    const struct {
        const char* what;
        QString file;
        QString sql;
        QStringList reason;
    } cases[] = {
        {"a missing file", missing, QStringLiteral("select id from notes"), {missing}},
        {"no file named", QString(), QStringLiteral("select id from notes"), {QStringLiteral("could not be opened")}},
        {"not a database", junk.fileName(), QStringLiteral("select id from notes"), {QStringLiteral("not a database")}},
        {"bad SQL", File, QStringLiteral("select id frm notes"), {QStringLiteral("syntax error")}},
        {"a bound value too many", File, QStringLiteral("select id from notes"), {QStringLiteral("out of range")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStreamNews news;
        TSqlRowStream stream(c.file, c.sql, {StreamLearner}, news.Teller());
        EXPECT_TRUE(TakeAll(stream, news).empty());
        EXPECT_EQ(news.Count(), 1);
        for (const QString& part : c.reason)
            EXPECT_TRUE(stream.Error().contains(part)) << stream.Error().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));
}
