/*
 * Gives the wave audio components small services that keep no state between calls. Message lookup,
 * memory fills and the file and disk queries answer bad input with an empty text, a skipped write,
 * -1 or false instead of throwing; running out of memory in the block allocator is the exception.
 * The block routines belong together: the allocator stores the size in front of the pointer it
 * hands out, and the size query and the free step back over that header. So a block from here must
 * be released here, never with a plain free.
 */
#include "SndUtils.h"

#include "Graphics.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QThread>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/statvfs.h>

// ---------------------------------------------------------------- messages

QString LoadResStr(int n)
{
    // Callers pass bare numbers, so renumbering a case changes their messages: the recorder takes
    // 160 as its product name until a device answers, 87 for a refused format and 89 for an
    // invalid one.
    switch (n) {
    case 6: return QStringLiteral("Unknown");
    case 60: return QStringLiteral("Change to property while device was open");
    case 61: return QStringLiteral("Invalid DeviceID");
    case 64: return QStringLiteral("Unable to allocate memory for wave header");
    case 70: return QStringLiteral("The actual device can't play this format");
    case 80: return QStringLiteral("Unable to start device");
    case 81: return QStringLiteral("Error filling wave buffer");
    case 86: return QStringLiteral("Specified error number is out of range (unknown error)");
    case 87: return QStringLiteral("The actual device can't record this format");
    case 88: return QStringLiteral("Could not create thread");
    case 89: return QStringLiteral("Invalid wave format");
    case 130: return QStringLiteral("Error reading wave file");
    case 131: return QStringLiteral("Can't write to MemoryWave");
    case 133: return QStringLiteral("Invalid wave file...");
    case 134: return QStringLiteral("Invalid param passed!");
    case 137: return QStringLiteral("Unable to setup file IO buffer");
    case 138: return QStringLiteral("Unable to open wave file");
    case 139: return QStringLiteral("Unable to create wave file");
    case 140: return QStringLiteral("Unable to save wave file");
    case 141: return QStringLiteral("Saving was aborted");
    case 147: return QStringLiteral("Error seeking file position");
    case 160: return QStringLiteral("No wave audio recording device found");
    case 161: return QStringLiteral("No wave audio playing device found");
    case 162: return QStringLiteral("Unable to open device");
    case 163: return QStringLiteral("Unable to close device");
    default: return QString();
    }
}

// ---------------------------------------------------------------- routine table

void SwapLongProc(std::int32_t& a, std::int32_t& b)
{
    const std::int32_t t = a;
    a = b;
    b = t;
}

void SwapSmallProc(std::int16_t& a, std::int16_t& b)
{
    const std::int16_t t = a;
    a = b;
    b = t;
}

void IncLongProc(std::int32_t& value, std::int32_t add)
{
    // Added as unsigned because signed overflow is undefined; the sum wraps instead, so 2147483647
    // plus 1 gives -2147483648.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(add));
}

void FillCharProc(void* dest, std::size_t count, std::uint8_t value)
{
    if (dest && count)
        std::memset(dest, value, count);
}

void FillLongProc(void* dest, std::size_t count, std::uint32_t value)
{
    if (!dest)
        return;
    auto* bytes = static_cast<unsigned char*>(dest);
    const std::size_t words = count / 4;
    // Copied with memcpy because dest may have any alignment. With count 10 the loop writes two
    // words at offsets 0 and 4, and the memset below fills bytes 8 and 9.
    for (std::size_t i = 0; i < words; ++i)
        std::memcpy(bytes + i * 4, &value, 4);
    std::memset(bytes + words * 4, static_cast<int>(value & 0xFF), count % 4);
}

void MoveProc(const void* source, void* dest, std::size_t count)
{
    if (source && dest && count)
        std::memmove(dest, source, count);
}

bool CompareProc(const void* a, const void* b, std::size_t count)
{
    // Tested before the pointers: two empty areas are equal even when one is null, while a null
    // with a count above 0 is unequal, even to another null.
    if (count == 0)
        return true;
    if (!a || !b)
        return false;
    return std::memcmp(a, b, count) == 0;
}

// ---------------------------------------------------------------- platform flags

const bool Win95 = false;
// A const at namespace scope is local to its file by default; the extern declarations in the
// included header make these flags visible to other files.
const bool Win9x = false;
const bool WinNT4Up = true;
const bool Win2KUp = true;

// ---------------------------------------------------------------- memory blocks

namespace {

// Every block carries its size in front of the memory handed out.
constexpr std::size_t BlockHeader = 16;

}  // namespace

void* GlobalAllocMem(std::size_t size)
{
    // calloc supplies the zero fill callers rely on. A size of 0 still yields a valid block, since
    // the header is always allocated.
    auto* raw = static_cast<unsigned char*>(std::calloc(1, size + BlockHeader));
    if (!raw)
        throw std::bad_alloc();
    std::memcpy(raw, &size, sizeof size);
    return raw + BlockHeader;
}

void GlobalReAllocMem(void*& p, std::size_t size)
{
    // Freed before the new block is requested, so the two never exist together. If the allocation
    // throws, p is already nullptr and the old contents are gone.
    GlobalFreeMem(p);
    p = GlobalAllocMem(size);
}

void GlobalFreeMem(void*& p)
{
    if (p) {
        std::free(static_cast<unsigned char*>(p) - BlockHeader);
        // Makes a second call on the same variable harmless; other copies of the pointer still
        // dangle.
        p = nullptr;
    }
}

std::size_t GlobalMemSize(const void* p)
{
    if (!p)
        return 0;
    std::size_t size = 0;
    // Reads the size as requested, header not included. p must be the exact pointer handed out,
    // not one into the block.
    std::memcpy(&size, static_cast<const unsigned char*>(p) - BlockHeader, sizeof size);
    return size;
}

// ---------------------------------------------------------------- files, disks, threads

std::int64_t SndFileSize(const QString& fileName)
{
    if (fileName.isEmpty())
        return -1;
    const QFileInfo info(QFileInfo(fileName).absoluteFilePath());
    // A folder counts as not found. An existing empty file gives 0, so callers must test for a
    // negative result, not for 0.
    if (!info.exists() || !info.isFile())
        return -1;
    return info.size();
}

bool GetDiskFree(const QString& fileName, std::int64_t& freeBytes, std::int64_t& totalBytes)
{
    // Set first so that the early return leaves defined values; a total of 1 also keeps a
    // free/total ratio from dividing by zero.
    freeBytes = 0;
    totalBytes = 1;
    const QString folder = fileName.isEmpty() ? QDir::currentPath() : QFileInfo(fileName).absolutePath();
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return false;
    freeBytes = storage.bytesAvailable();
    totalBytes = storage.bytesTotal();
    if (freeBytes < 0 || totalBytes <= 0) {
        freeBytes = 0;
        totalBytes = 1;
        return false;
    }
    return true;
}

bool HasDiskSpace(const QString& fileName, std::int64_t bytes)
{
    std::int64_t freeBytes = 0;
    std::int64_t totalBytes = 1;
    // A failed query counts as no space, even when bytes is 0.
    return GetDiskFree(fileName, freeBytes, totalBytes) && freeBytes >= bytes;
}

bool HasDiskSpaceIn(const QByteArray& folder, std::int64_t bytes)
{
    struct statvfs fs;
    if (folder.isEmpty() || ::statvfs(folder.constData(), &fs) != 0)
        return false;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. Both are widened before multiplying, and an exact fit is enough.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize) >= bytes;
}

bool SndSetThreadPriority(QThread* thread, TThreadPriority priority)
{
    if (!thread || !thread->isRunning())
        return false;
    QThread::Priority p = QThread::NormalPriority;
    switch (priority) {
    case tpIdle: p = QThread::IdlePriority; break;
    case tpLowest: p = QThread::LowestPriority; break;
    case tpLower: p = QThread::LowPriority; break;
    case tpNormal: p = QThread::NormalPriority; break;
    case tpHigher: p = QThread::HighPriority; break;
    case tpHighest: p = QThread::HighestPriority; break;
    case tpTimeCritical: p = QThread::TimeCriticalPriority; break;
    }
    thread->setPriority(p);
    // True means the request was made; whether it takes effect depends on the system's scheduling
    // policy.
    return true;
}

void DelayMs(std::int32_t milliseconds, bool processMessages)
{
    if (milliseconds <= 0)
        return;
    if (!processMessages || !QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!QCoreApplication::closingDown()) {
        const qint64 left = milliseconds - timer.elapsed();
        if (left <= 0)
            break;
        // Handlers run inside this call, so the caller can be re-entered, and a slow handler can
        // stretch the wait beyond the requested time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(left));
        if (timer.elapsed() >= milliseconds)
            break;
        // processEvents returns as soon as nothing is pending; without this 1 ms sleep the loop
        // would spin at full load.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 1)));
    }
}

// ---------------------------------------------------------------- drawing

void DrawRotatedText(TCanvas& canvas, int x, int y, const QString& text, const QString& fontName, int size,
                     int orientation)
{
    QPainter& painter = canvas.Painter();
    painter.save();
    QFont font = MappedFont(fontName);
    font.setWeight(QFont::Normal);
    // Qt rejects pixel sizes of 0 or less. The metrics below must be taken after this, as they
    // place the text.
    font.setPixelSize(qMax(1, size));
    painter.setFont(font);
    painter.setPen(ToQColor(canvas.Font.Color));
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    if (orientation == 2) {
        // Reading upwards: the text starts width pixels below y and ends at y.
        painter.translate(x - height / 2, y + width);
        // After the turn, local x runs up the screen and local y to the right. With x 100, y 20,
        // width 40, height 12 and ascent 9, the origin is (94, 60), the baseline stands at x 103
        // and the text ends at y 20.
        painter.rotate(-90);
        painter.drawText(0, metrics.ascent(), text);
    } else {
        const int left = orientation == 1 ? x - width : x;
        // drawText expects the baseline, hence the ascent: y 50 with height 12 and ascent 9 gives
        // 53.
        painter.drawText(left, y - height / 2 + metrics.ascent(), text);
    }
    painter.restore();
}
