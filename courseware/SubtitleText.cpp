#include "SubtitleText.h"

#include "AnsiText.h"
#include "UCommonFun.h"
#include "WholeFile.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// The lines of a long text, copied into blocks they share: a line is a
// QString whose characters lie in a block, each followed by the zero its
// end needs. A subtitle of half a million sentences is a million and a half
// short lines; each of its own would cost an allocation, its header and the
// allocator's rounding (some 40 bytes each), and a line kept on its own
// holds no more than its block. A line changed gets characters of its own
// as any shared QString does (when it alone is left in its block it may
// grow in place, over characters no other line has).
class TLineBlocks {
public:
    QString Add(QStringView line)
    {
        if (line.isEmpty())
            return QStringLiteral("");
        const qsizetype need = line.size() + 1;
        if (need > FLeft) {
            if (need > LongLine)
                return line.toString();
            FBlock = QString(BlockChars, Qt::Uninitialized);
            // Taken while the block is its own: written through this pointer
            // from now on, as the lines take pieces of it.
            FFree = reinterpret_cast<char16_t*>(FBlock.data());
            FLeft = BlockChars;
        }
        std::copy(line.utf16(), line.utf16() + line.size(), FFree);
        FFree[line.size()] = u'\0';
        QString::DataPointer piece = FBlock.data_ptr();
        piece.setBegin(FFree);
        piece.size = line.size();
        FFree += need;
        FLeft -= need;
        return QString(std::move(piece));
    }

private:
    // A block of 64 KiB with the string's header, short of the size from
    // which the allocator maps memory of its own.
    static constexpr qsizetype BlockChars = 32 * 1024 - 16;
    // A line longer than this has its own allocation: the end of a block
    // left unused stays small.
    static constexpr qsizetype LongLine = BlockChars / 16;

    QString FBlock;
    char16_t* FFree = nullptr;
    qsizetype FLeft = 0;
};

}  // namespace

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    TLineBlocks blocks;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(blocks.Add(QStringView(text).mid(start, i - start)));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(blocks.Add(QStringView(text).mid(start)));
    return lines;
}

TTextFileOrigin SubtitleFileOrigin(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("plrc"), Qt::CaseInsensitive) == 0
                   || ext.compare(QLatin1String("psrt"), Qt::CaseInsensitive) == 0
               ? TTextFileOrigin::Own
               : TTextFileOrigin::Elsewhere;
}

bool ReadSubtitleLines(const QString& path, QStringList& lines)
{
    lines.clear();
    QString text;
    if (!ReadTextFile(path, text, SubtitleFileOrigin(path)))
        return false;
    lines = SplitTextLines(text);
    return true;
}

bool WriteAnsiLines(const QString& path, const QStringList& lines)
{
    try {
        return WriteWholeFile(path, AnsiTextFileBytes(lines));
    } catch (...) {
        return false;
    }
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype point = path.lastIndexOf(u'.');
    if (point > slash)
        return path.left(point) + ext;
    return path + ext;
}

int FindSubtitleFile(const QString& mediaPath, const QStringList& extensions, QString& path)
{
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        const QString candidate = ChangeFileExt(mediaPath, extensions.at(i));
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            return static_cast<int>(i);
        }
    }
    return -1;
}
