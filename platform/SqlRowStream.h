#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Rows of a query as a reader thread hands them over: value 0 of each row as
// a 64-bit integer, the others as text (NULL as empty), all texts of the
// block in one buffer.
class TSqlRowBlock {
public:
    int Rows() const { return int(FFirsts.size()); }
    // Values of a row after its first.
    int Values() const { return FValues; }
    // Value 0 of row r, as SQLite converts it to an integer (NULL is 0).
    qint64 First(int r) const { return FFirsts[std::size_t(r)]; }
    // Value v (from 1) of row r as text: valid while the block is unchanged.
    QStringView Text(int r, int v) const
    {
        const std::size_t at = std::size_t(r) * std::size_t(FValues) + std::size_t(v) - 1;
        const std::uint32_t begin = at == 0 ? 0 : FEnds[at - 1];
        return QStringView(FChars.data() + begin, qsizetype(FEnds[at] - begin));
    }
    void Clear();

private:
    friend class TSqlRowStream;
    int FValues = 0;  // values of a row after its first
    std::vector<qint64> FFirsts;
    std::vector<char16_t> FChars;
    std::vector<std::uint32_t> FEnds;  // where each text ends in FChars, row by row
};

// The rows of one query read on a thread of its own, through a read-only
// connection of its own to a database file (an SQLite connection is never
// shared between threads), handed over in blocks through a queue of a few
// blocks, which the thread waits on while it is full. Its thread and its
// connection start with the stream. Stop, or the destructor, ends the read,
// also within a step SQLite is running (its sort, say), and returns once the
// thread has closed its connection and ended: no read of the stream then
// holds a lock on the file.
class TSqlRowStream {
public:
    // Reads sql, with the texts of bound as its values, from the database
    // file. onReady is called on the reader thread whenever a block is queued
    // where none was waiting, as a held read reaches its hold and once the
    // read has ended: it must only pass the news on (post an event, say). A
    // held stream stops after its statement's first step, before any row is
    // handed over, until Release (tests hold a read there, its statement
    // open as in its sort).
    TSqlRowStream(const QString& file, const QString& sql, const QStringList& bound, std::function<void()> onReady,
                  bool held = false);
    ~TSqlRowStream();
    TSqlRowStream(const TSqlRowStream&) = delete;
    TSqlRowStream& operator=(const TSqlRowStream&) = delete;

    enum TTake { tkBlock, tkWaiting, tkEnded };
    // Moves the next block into block (whose rows the stream takes back for
    // reuse): tkBlock. tkWaiting when no block is ready yet, tkEnded when
    // none will come (every row handed over, the read failed or stopped).
    TTake Take(TSqlRowBlock& block);
    // Lets a held stream read on.
    void Release();
    // True while a held read waits at its hold.
    bool Holding() const;
    // Ends the read and joins the thread; Take then gives the blocks already
    // queued and ends.
    void Stop();
    // Why the read failed, once it has ended; empty when it did not.
    QString Error() const;

    // Rows a block holds: the first few, so the first rows show soon, then
    // up to BlockRows; at most QueueBlocks wait to be taken.
    static constexpr int FirstBlockRows = 64;
    static constexpr int BlockRows = 1024;
    static constexpr int QueueBlocks = 8;

private:
    void Run();
    void Read(const QString& connection);
    // Where a held read waits, its statement open, until released.
    void Hold();
    // Queues block, waiting for room; false when the read is to stop.
    bool Hand(TSqlRowBlock& block);
    void Fail(const QString& why);

    const QString FFile;
    const QString FSql;
    const QStringList FBound;
    const std::function<void()> FOnReady;

    mutable std::mutex FLock;
    // The reader waits on it for room in the queue or its release.
    std::condition_variable FWake;
    std::deque<TSqlRowBlock> FQueue;
    std::vector<TSqlRowBlock> FSpare;
    bool FHeld;
    bool FHolding = false;
    bool FDone = false;  // the reader has handed over all it will
    QString FError;
    // Also read by SQLite's progress callback within a step.
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
