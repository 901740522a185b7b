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
#include "RDEditTestSupport.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "tables/RDTable.h"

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

// One import into an editor's document (after a paragraph of its own), the
// document then formatted.
struct TCorpusImportResult {
    uint8_t Code = 0;
    int Items = 0;  // items of the document after the import
    QString Text;   // the document's text, table cells and all
};

// A document's text: each paragraph on a line of its own, table cells row by
// row, each item's text decoded as the document holds it.
inline void CorpusDocumentText(TCustomRDData* data, QString& out, int depth = 0)
{
    if (!data || depth > 40)
        return;
    TRDStyle* sheet = data->GetRDStyle();
    for (int i = 0; i < data->ItemCount(); ++i) {
        TCustomRDItemInfo* item = data->ItemAt(i);
        if (item->StartsParagraph() || item->HasLineBreakBefore())
            out += u'\n';
        if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
            for (int r = 0; table->Rows && r < table->Rows->Count(); ++r)
                for (int c = 0; c < table->Rows->Items(r)->Count(); ++c)
                    CorpusDocumentText(table->Rows->Items(r)->GetCell(c), out, depth + 1);
            continue;
        }
        if (!sheet || item->StyleNo < 0 || item->StyleNo >= sheet->TextStyles().Count())
            continue;
        const QByteArray text = data->TextOfItem(i);
        out += (item->ItemOptions & rdioUnicode)
                   ? RawToWideString(text)
                   : AnsiToQString(CodePageOfCharset(sheet->TextStyles().Items(item->StyleNo)->Charset), text);
    }
}

inline TCorpusImportResult CorpusImport(const QByteArray& rtf, TRDReaderStyleMode mode, bool skipHidden = true,
                                        const QString& basePath = QString())
{
    TCorpusImportResult r;
    TEditTestSheet sheet;
    TTestEditor editor(&sheet);
    FillEditor(editor, {{{{QStringLiteral("Before"), esPlain}}}});
    TRDRTFReaderProperties props;
    props.TextStyleMode = mode;
    props.ParaStyleMode = mode;
    props.UnicodeMode = rdruOnlyUnicode;
    props.SkipHiddenText = skipHidden;
    props.BasePath = basePath;
    int index = editor.Data().ItemCount();
    TCorpusCountingDevice device(rtf);
    r.Code = props.ReadFromStream(device, &editor.Data(), index);
    editor.FormatDocument();
    r.Items = editor.Data().ItemCount();
    CorpusDocumentText(&editor.Data(), r.Text);
    return r;
}

}  // namespace CorpusSupport
