#pragma once

// What the scripted editing sessions share (the undo replays, the table undo
// keys and the editing fuzz target): the session's style sheet, and a point
// in the document's own text. No test framework: the fuzz target uses it
// too.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editing/RDERDData.h"
#include "styles/RDListStyles.h"
#include "styles/RDStyle.h"

// Text styles 0 normal, 1 bold, 2 italic, 3 underlined (Arial 11), 4 Unicode
// (the default Unicode style), 5 Unicode bold (宋体 11); paragraph styles 0
// normal, 1 centred; list style 0 bullets, left indent 24.
class TEditScriptSheet : public TRDStyle {
public:
    TEditScriptSheet() { Reset(); }
    // Back to the styles above (a paste may have added some).
    void Reset()
    {
        struct TText {
            const char* Font;
            uint8_t Style;
            bool Unicode;
        };
        const TText texts[] = {{"Arial", 0, false},           {"Arial", fsBold, false}, {"Arial", fsItalic, false},
                               {"Arial", fsUnderline, false}, {"宋体", 0, true},        {"宋体", fsBold, true}};
        ResetTextStyles();
        ResetParaStyles();
        ListStyles().Clear();
        int i = 0;
        for (const TText& t : texts) {
            TFontInfo* f = i < TextStyles().Count() ? TextStyles().Items(i) : TextStyles().Add();
            f->StyleName = QStringLiteral("Script %1").arg(i);
            f->FontName = QString::fromUtf8(t.Font);
            f->Size = 11;
            f->Style = t.Style;
            f->Color = clBlack;
            f->BackColor = clNone;
            f->Jump = false;
            f->Unicode = t.Unicode;
            f->NextStyleNo = -1;
            f->Protection = 0;
            ++i;
        }
        while (TextStyles().Count() > i)
            TextStyles().Delete(TextStyles().Count() - 1);
        while (ParaStyles().Count() < 2)
            ParaStyles().Add();
        while (ParaStyles().Count() > 2)
            ParaStyles().Delete(ParaStyles().Count() - 1);
        for (int p = 0; p < 2; ++p) {
            TParaInfo* para = ParaStyles().Items(p);
            para->StyleName = QStringLiteral("Script paragraph %1").arg(p);
            para->Alignment = p == 1 ? TRDAlignment::rdaCenter : TRDAlignment::rdaLeft;
            para->SpaceBefore = para->SpaceAfter = 0;
            para->Options = 0;
            para->NextParaNo = -1;
            para->DefStyleNo = -1;
        }
        TRDListInfo* list = ListStyles().Add();
        list->StyleName = QStringLiteral("Bullets");
        TRDListLevel level;
        level.ListType = TRDListType::rdlstBullet;
        level.LeftIndent = 24;
        list->Levels = {level};
        DefUnicodeStyle = 4;
        Color = clWhite;
        SpacesInTab = 0;
    }
    // Adds the list style "Numbers" ("1.", "2.", ... at the bullets' indent)
    // after the bullets: its number.
    int AddNumbers()
    {
        TRDListInfo* numbers = ListStyles().Add();
        numbers->StyleName = QStringLiteral("Numbers");
        TRDListLevel level;
        level.ListType = TRDListType::rdlstDecimal;
        level.FormatString = "%0:s.";
        level.LeftIndent = 24;
        numbers->Levels = {level};
        return ListStyles().Count() - 1;
    }
};

// A point of viewport (the client area data is shown in) in the document's
// own text, out of every table: on the first line of a text item, the
// pick-th one (modulo their count); false when there is none in view.
inline bool EditScriptTextPoint(TRDEditRDData& data, const QWidget& viewport, int pick, QPoint& point)
{
    std::vector<int> texts;
    for (int d = 0; d < data.DrawItems.Count(); ++d)
        if (data.ItemAt(data.DrawItems[d]->ItemNo)->StyleNo >= 0)
            texts.push_back(d);
    if (texts.empty())
        return false;
    const TRDDrawLineInfo& d = *data.DrawItems[texts[size_t(pick) % texts.size()]];
    point = QPoint(d.Left + std::min(d.Width, 3) + 1 - data.GetHOffset(), d.Top + d.Height / 2 - data.GetVOffset());
    return viewport.rect().contains(point);
}
