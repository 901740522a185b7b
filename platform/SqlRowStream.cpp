/*
 * Reads a query on a background thread and passes its rows to another thread in blocks. The
 * constructor starts Run, which has Read open the database, step through the rows and give each
 * filled block to Hand; the other side collects them with Take when FOnReady tells it to. FLock
 * guards the queue, the spare blocks, the flags and the error, and FWake wakes the reader when
 * there is room, a release or a stop. Blocks circulate between the two sides, so their buffers are
 * used again.
 */
#include "SqlRowStream.h"

#include "SqlRowReader.h"

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>

#include <sqlite3.h>

#include <utility>

namespace {

// SQLite calls the progress callback every this many steps of its program,
// also while it sorts: a stop asked for ends a step within microseconds.
constexpr int StopCheckSteps = 1000;

// A result other than 0 makes SQLite interrupt the running step, which then returns an error to
// Step.
int StopAsked(void* stop)
{
    return static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

// The vectors keep their capacity, which is what makes a returned block worth reusing. FValues is
// not reset; Read sets it again.
void TSqlRowBlock::Clear()
{
    FFirsts.clear();
    FChars.clear();
    FEnds.clear();
}

TSqlRowStream::TSqlRowStream(const QString& file, const QString& sql, const QStringList& bound,
                             std::function<void()> onReady, bool held)
    : FFile(file), FSql(sql), FBound(bound), FOnReady(std::move(onReady)), FHeld(held)
{
    // Started in the body, when all the members Run uses have been initialized.
    FThread = std::thread([this] { Run(); });
}

TSqlRowStream::~TSqlRowStream()
{
    Stop();
}

void TSqlRowStream::Stop()
{
    {
        // Setting the flag under the lock keeps the reader from missing the wake-up between
        // testing its condition and falling asleep.
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // The check lets the destructor follow an earlier Stop. FOnReady must not call Stop, as the
    // reader thread would then join itself.
    if (FThread.joinable())
        FThread.join();
}

void TSqlRowStream::Release()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FHeld = false;
    }
    FWake.notify_all();
}

TSqlRowStream::TTake TSqlRowStream::Take(TSqlRowBlock& block)
{
    bool hadNoRoom = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // FDone counts only once the queue is empty, so blocks read before the end or a failure
        // still come out.
        if (FQueue.empty())
            return FDone ? tkEnded : tkWaiting;
        hadNoRoom = int(FQueue.size()) >= QueueBlocks;
        // The swap puts the caller's old block in the queue's front slot, from where it moves to
        // the spares.
        std::swap(block, FQueue.front());
        FSpare.push_back(std::move(FQueue.front()));
        FQueue.pop_front();
    }
    // The reader waits for room only when the queue is full, so only then is there someone to
    // wake.
    if (hadNoRoom)
        FWake.notify_all();
    return tkBlock;
}

QString TSqlRowStream::Error() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FError;
}

void TSqlRowStream::Fail(const QString& why)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FError.isEmpty())
        FError = why;
}

void TSqlRowStream::Run()
{
    // Qt's connection names are shared by the whole process, so a counter gives each stream its
    // own.
    static std::atomic<int> streams{0};
    const QString connection = QStringLiteral("PiboRowStream%1").arg(++streams);
    try {
        Read(connection);
    } catch (...) {
        // Memory ran out, say: the rows end where they got to.
        Fail(QStringLiteral("Reading the rows failed"));
    }
    // The connection is made, used and dropped on this thread alone.
    QSqlDatabase::removeDatabase(connection);
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Set before the last FOnReady, so that a Take made in answer to it can see the end.
        FDone = true;
    }
    // Whoever stopped the read asks nothing more of it.
    if (!FStop)
        FOnReady();
}

void TSqlRowStream::Read(const QString& connection)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.setDatabaseName(FFile);
    if (FFile.isEmpty() || !db.open()) {
        Fail(QStringLiteral("The database \"%1\" could not be opened for reading: %2")
                 .arg(FFile, db.lastError().text()));
        return;
    }
    sqlite3_progress_handler(SqliteHandleOf(db), StopCheckSteps, StopAsked, &FStop);
    {
        // This scope finalizes the statement before the connection is closed below.
        TSqlRowReader reader;
        bool more = reader.Prepare(db, FSql);
        for (int i = 0; more && i < FBound.size(); ++i)
            more = reader.BindText(i + 1, FBound.at(i));
        // Column 0 is the integer, the rest are texts. With nothing prepared the count is 0 and
        // values is -1, which skips the loop.
        const int values = reader.ColumnCount() - 1;
        more = more && values >= 0;
        TSqlRowBlock block;
        block.FValues = values;
        bool first = true;
        for (int handed = 0; more; ++handed) {
            const std::size_t rows = handed == 0 ? FirstBlockRows : BlockRows;
            while (block.FFirsts.size() < rows) {
                const bool row = reader.Step();
                if (first) {
                    first = false;
                    Hold();
                }
                if (!row || FStop) {
                    more = false;
                    break;
                }
                block.FFirsts.push_back(reader.ColumnInt64(0));
                for (int v = 1; v <= values; ++v) {
                    const QStringView text = reader.ColumnText(v);
                    block.FChars.insert(block.FChars.end(), text.utf16(), text.utf16() + text.size());
                    // With two texts a row, "ab", "" and "c", "de" give the ends 2, 2, 3, 5;
                    // Text(1, 2) then spans 3 to 5, "de".
                    block.FEnds.push_back(std::uint32_t(block.FChars.size()));
                }
            }
            // A last block that is only partly filled is still handed over, also when a step
            // failed; after a stop it is dropped.
            if (FStop || block.FFirsts.empty() || !Hand(block))
                break;
            // Hand may have put a spare block here that still holds rows the taker had read.
            block.Clear();
            block.FValues = values;
        }
        // An interrupted step is no failure: the stop asked for it.
        if (!FStop && !reader.Error().isEmpty())
            Fail(reader.Error());
    }
    db.close();
}

void TSqlRowStream::Hold()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FHeld || FStop)
            return;
        FHolding = true;
    }
    // Called without the lock, since a callback that asks Holding or Take would otherwise block on
    // it. A Release that comes before the wait is not lost, as the condition is tested first.
    FOnReady();
    std::unique_lock<std::mutex> lock(FLock);
    FWake.wait(lock, [this] { return !FHeld || FStop; });
    FHolding = false;
}

bool TSqlRowStream::Holding() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FHolding;
}

bool TSqlRowStream::Hand(TSqlRowBlock& block)
{
    bool wasEmpty = false;
    {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return int(FQueue.size()) < QueueBlocks || FStop; });
        if (FStop)
            return false;
        // Only the change from empty to filled is announced, so the taker has to call Take until
        // it gets tkWaiting or tkEnded.
        wasEmpty = FQueue.empty();
        FQueue.push_back(std::move(block));
        // The next block is written into one the taker has given back.
        block = TSqlRowBlock();
        if (!FSpare.empty()) {
            block = std::move(FSpare.back());
            FSpare.pop_back();
        }
    }
    if (wasEmpty)
        FOnReady();
    return true;
}
