#pragma once

// The large document of the export benchmarks, built through the API:
// 25,000 paragraphs of mixed Chinese and English text in eight styles (every
// tenth one an item of a numbered list), and a table of 1,800 rows of three
// cells in the middle. The root answers no canvas: the table is not laid out.

#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "RDDocTestSupport.h"
#include "RDMarkerTestSupport.h"
#include "core/RDUnicode.h"
#include "items/RDMarkerItems.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

namespace RDExportBench {

constexpr int Paragraphs = 25000;
constexpr int TableRows = 1800;

// Eight text styles (bold, strike-out, colours, backgrounds, a Chinese font),
// two paragraph styles, one numbered list.
inline std::unique_ptr<TRDStyle> NewSheet()
{
    auto sheet = std::make_unique<TRDStyle>();
    while (sheet->TextStyles().Count() < 8)
        sheet->TextStyles().Add();
    for (int i = 0; i < 8; ++i) {
        TFontInfo* f = sheet->TextStyles().TextStyleAt(i);
        f->Style = i == 1 ? fsBold : i == 2 ? fsStrikeOut : 0;
        f->Color = i == 2 ? clRed : i == 3 ? TColor(0x008000) : clWindowText;
        f->BackColor = i == 4 ? clYellow : i == 5 ? clAqua : clNone;
        f->Jump = false;
        if (i == 6) {
            f->FontName = QStringLiteral("宋体");
            f->Charset = 134;
        }
    }
    while (sheet->ParaStyles().Count() < 2)
        sheet->ParaStyles().Add();
    TRDListInfo* list = sheet->ListStyles().Add();
    list->Levels.resize(1);
    list->Levels[0].ListType = TRDListType::rdlstDecimal;
    list->Levels[0].FormatString = "%0:s.";
    list->Levels[0].LeftIndent = 24;
    return sheet;
}

using TDocument = TWithMarkerList<TTestRDData>;

inline void Fill(TCustomRDData& doc)
{
    const QByteArray chinese = QStringToAnsi(CP_ACP, QStringLiteral("今天天气很好，我们去公园散步。"));
    const QByteArray english = "The quick brown fox jumps over the lazy dog {and} \\ back ";
    for (int p = 0; p < Paragraphs; ++p) {
        if (p == Paragraphs / 2) {
            auto table = std::make_unique<TRDTableItemInfo>(TableRows, 3, &doc);
            for (int r = 0; r < TableRows; ++r)
                for (int c = 0; c < 3; ++c) {
                    TRDTableCellData* cell = table->GetCell(r, c);
                    cell->Clear();
                    cell->AddTextConverted(c == 1 ? chinese : "cell " + QByteArray::number(r), c, 0, TRDTag());
                }
            doc.AddItem(QByteArray(), std::move(table));
        }
        if (p % 10 == 0) {
            doc.AddItem(QByteArray(), TRDMarkerItemInfo::CreateEx(&doc, 0, 0, 1, false).release());
            doc.AddTextConverted(english, p % 8, -1, TRDTag());
        } else {
            doc.AddTextConverted(english, p % 8, p % 2, TRDTag());
        }
        doc.AddTextConverted(chinese, 6, -1, TRDTag());
        doc.AddTextConverted(QByteArray::number(p), (p + 3) % 8, -1, TRDTag());
    }
}

}  // namespace RDExportBench
