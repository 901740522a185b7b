#pragma once

// Small pieces the RTF reading tests share.

#include "core/RDUnicode.h"
#include "interchange/RDRTF.h"

#include <QtCore/QBuffer>
#include <QtCore/QString>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>
#include <string>
#include <vector>

// A text run's position as one letter: "C" continues the paragraph, "L"
// starts a line, "P" a paragraph.
inline const char* RTFTestPositionName(TRDRTFPosition p)
{
    switch (p) {
    case rtf_ts_ContinuePara: return "C";
    case rtf_ts_NewLine: return "L";
    case rtf_ts_NewPara: return "P";
    }
    return "?";
}

// A one-colour picture of the given size in a file format ("PNG", "JPEG").
inline QByteArray RTFTestImageBytes(int width, int height, Qt::GlobalColor color = Qt::red,
                                    const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What a reader delivers as text: each run decoded as a handler reads it
// (ANSI runs in the code page of their font, Unicode runs as they are when
// unicode is set), "|" before a run that starts a paragraph; the read's code
// and the document's code page.
struct TRTFTestRuns {
    QString Text;
    uint8_t Code = 0;
    TRDCodePage CodePage = 0;
};

inline TRTFTestRuns RTFTestRuns(const QByteArray& rtf, bool unicode)
{
    TRDRTFReader reader;
    TRTFTestRuns runs;
    reader.OnNewText = [&](TRDRTFReader& r, const QByteArray& text, TRDRTFPosition p) {
        runs.Text += (p == rtf_ts_NewPara ? QStringLiteral("|") : QString()) + AnsiToQString(r.TextCodePage(), text);
    };
    if (unicode)
        reader.OnNewUnicodeText = [&](TRDRTFReader&, const QString& text, TRDRTFPosition p) {
            runs.Text += (p == rtf_ts_NewPara ? QStringLiteral("|") : QString()) + text;
        };
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    runs.Code = reader.Read(buffer);
    runs.CodePage = reader.CodePage;
    return runs;
}

// A reader whose events a test records as short strings; table events are
// "#start", "#end", "#forced", "#row" and "#cell". The test adds its own text
// and other handlers.
struct TRTFTestEventLog {
    TRDRTFReader reader;
    std::vector<std::string> events;
    uint8_t code = 0;

    TRTFTestEventLog()
    {
        reader.OnTable = [this](TRDRTFReader&, TRDRTFTableEventKind kind, bool&) {
            static const char* names[] = {"#start", "#end", "#forced", "#row", "#cell"};
            events.push_back(names[kind]);
        };
    }
    TRTFTestEventLog(const TRTFTestEventLog&) = delete;
    TRTFTestEventLog& operator=(const TRTFTestEventLog&) = delete;

    // Reads the RTF; answers its events, the result code in `code`.
    std::vector<std::string> Read(const QByteArray& rtf)
    {
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        events.clear();
        code = reader.Read(buffer);
        return events;
    }
};
