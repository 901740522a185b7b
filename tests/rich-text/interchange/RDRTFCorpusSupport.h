#pragma once

// What the corpus tests share: the fixture folders, a counting device and one
// read of RTF with every event hooked.

#include <algorithm>
#include <cstring>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "Pictures.h"
#include "core/RDUnicode.h"
#include "interchange/RDRTF.h"

namespace CorpusSupport {

inline QString CorpusHostileDir() { return QStringLiteral(PIBO_RTF_HOSTILE_DIR); }
inline QString CorpusFixtureDir() { return QStringLiteral(PIBO_RTF_FIXTURE_DIR); }

inline QByteArray CorpusReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ".rtf" files of a folder, sorted by name.
inline QStringList CorpusFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
}

// A read-only device over bytes that counts what is read from it.
class TCorpusCountingDevice : public QIODevice {
public:
    explicit TCorpusCountingDevice(QByteArray bytes) : FBytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FBytes.size(); }
    int64_t BytesRead = 0;
    int64_t Reads = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++Reads;
        const qint64 left = FBytes.size() - pos();
        const qint64 n = std::min(maxSize, std::max<qint64>(left, 0));
        if (n > 0)
            memcpy(data, FBytes.constData() + pos(), static_cast<size_t>(n));
        BytesRead += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
};

// One read with every event hooked, each event counted; pictures are taken.
struct TCorpusReadResult {
    uint8_t Code = 0;
    int64_t Events = 0;
    int64_t Progress = 0;
    int Pictures = 0;
    int64_t Reads = 0;
    int64_t BytesRead = 0;
    QString Text;  // every run, a new line before each paragraph or line
};

inline TCorpusReadResult CorpusRead(const QByteArray& rtf, const QString& basePath = QString())
{
    TCorpusReadResult r;
    TRDRTFReader reader;
    reader.BasePath = basePath;
    reader.PixelsPerInch = 96;
    auto text = [&r](const QString& s, TRDRTFPosition p) {
        ++r.Events;
        if (p != rtf_ts_ContinuePara)
            r.Text += u'\n';
        r.Text += s;
    };
    reader.OnNewText = [&](TRDRTFReader& rd, const QByteArray& s, TRDRTFPosition p) {
        text(AnsiToQString(rd.CodePage, s), p);
    };
    reader.OnNewUnicodeText = [&](TRDRTFReader&, const QString& s, TRDRTFPosition p) { text(s, p); };
    reader.OnTable = [&](TRDRTFReader&, TRDRTFTableEventKind, bool& processed) {
        ++r.Events;
        processed = true;
    };
    reader.OnRequiredPageBreak = [&](TRDRTFReader&) { ++r.Events; };
    reader.OnBookmarkStart = [&](TRDRTFReader&, const QByteArray&) { ++r.Events; };
    reader.OnProgress = [&](TRDRTFReader&, TRDRTFProgressStage, uint8_t) { ++r.Progress; };
    reader.OnEndParsing = [&](TRDRTFReader&) { ++r.Events; };
    reader.OnNewPicture = [&](TRDRTFReader&, TRDRTFPicture*, std::unique_ptr<TGraphic>& graphic, TRDRTFPosition,
                              const QString&, bool& inserted) {
        ++r.Events;
        if (graphic) {
            ++r.Pictures;
            graphic.reset();
            inserted = true;
        }
    };
    reader.OnNewObject = [&](TRDRTFReader&, TRDRTFObject&, TRDRTFPosition, bool&) { ++r.Events; };
    // A sequence field shows its number (counted per name, as the document's
    // sequence list does), the way the import shows it.
    QHash<QByteArray, int> seqNumbers;
    reader.OnNewSeq = [&](TRDRTFReader&, TRDRTFPosition p, const QByteArray& name, TRDRTFSeqType, bool reset,
                          int startFrom) {
        ++r.Events;
        int& number = seqNumbers[name];
        number = reset ? startFrom : number + 1;
        text(QString::number(number), p);
    };
    TCorpusCountingDevice device(rtf);
    r.Code = reader.Read(device);
    r.Reads = device.Reads;
    r.BytesRead = device.BytesRead;
    return r;
}

}  // namespace CorpusSupport
