#pragma once

// Small pieces the RTF reading tests share.

#include "interchange/RDRTF.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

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
