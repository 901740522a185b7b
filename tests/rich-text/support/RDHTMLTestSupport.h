#pragma once

// What the HTML writer tests share: a document whose links lead to the
// targets it is given, a style sheet, and readers of what was written.

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>

#include "AnsiText.h"
#include "RDTestDataBase.h"
#include "core/RDLists.h"
#include "html/RDHTMLWriter.h"
#include "styles/RDStyle.h"

// A main document whose hypertext items link to the targets it is given.
class THtmlwDoc : public TTestRDDataBase {
public:
    explicit THtmlwDoc(TRDStyle* sheet) : TTestRDDataBase(sheet) { ControlFlags = rdcfMainDocument; }
    QStringList Targets;
    void DoWriteHyperlink(int id, TCustomRDData*, int, TRDSaveFormat, QString& target, QString&) override
    {
        if (id >= 0 && id < Targets.size())
            target = Targets[id];
    }
};

// Style 0 plain, 1 bold, 2 a hypertext style, 3 Unicode.
class THtmlwSheet : public TRDStyle {
public:
    THtmlwSheet()
    {
        while (TextStyles().Count() < 4)
            TextStyles().Add();
        TextStyles().TextStyleAt(1)->Style = fsBold;
        TextStyles().TextStyleAt(2)->Jump = true;
        TextStyles().TextStyleAt(3)->Unicode = true;
    }
};

inline QByteArray HtmlwWrite(TCustomRDData& doc, int options, bool css, TRDHTMLSaveParams* given = nullptr, bool* ok = nullptr)
{
    TRDHTMLSaveParams own;
    TRDHTMLSaveParams& params = given ? *given : own;
    params.Options = options;
    TRDMemoryStream stream;
    const bool result = css ? SaveHtmlToStreamEx(&doc, stream, params) : SaveHtmlToStream(&doc, stream, params);
    if (ok)
        *ok = result;
    else
        EXPECT_TRUE(result);
    return stream.ToBytes();
}

inline QByteArray HtmlwAnsi(const char* utf8) { return StringToAnsi(QString::fromUtf8(utf8)); }

// The table's lines, each without its CR LF.
inline QList<QByteArray> HtmlwLines(const QByteArray& html)
{
    QList<QByteArray> lines = html.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

// The first error QXmlStreamReader finds; empty when well-formed.
inline QString HtmlwXmlError(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() + " at line " + QString::number(reader.lineNumber()) : QString();
}

// Every value of attribute name on elements called element, in order.
inline QStringList HtmlwAttrValues(const QByteArray& xml, const QString& element, const QString& name)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element
            && reader.attributes().hasAttribute(name))
            values << reader.attributes().value(name).toString();
    return values;
}

// A picture file name that must stay a value wherever it is written.
inline const QString HtmlwHostileFile = QStringLiteral("im\"g<&'().bmp");
