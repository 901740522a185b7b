// Cut and paste over numbered and bulleted items, pressed by a user in a
// shown editor: a selection made with Shift+Down over the end of a list item,
// Ctrl+X, Ctrl+V at the caret the cut left. The paste lands at the caret and
// gives back what was cut, numbers included; the first Ctrl+Z takes the
// paste back, the second the cut, each exactly; undoing everything gives back
// the start byte for byte and redoing everything the pasted document. Nothing
// is reported on the way.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <string>

#include "Pictures.h"
#include "RDUndoReplaySupport.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"

namespace {

// The list style after the sheet's bullets: "1.", "2.", ...
constexpr int CutPasteNumbers = 1;

// The documents, as the editing fuzz target makes them.
enum class TCutPasteDoc {
    TwoEntries,   // 1. entry / 2. entry / End
    WithPicture,  // 1. one / 2. two <pic> more / • dot / 3. three / [r0c0|r0c1] / 4. four / End
};

void CutPasteFill(TReplayEditor& e, TCutPasteDoc doc)
{
    e.Sheet.AddNumbers();
    e.Ed().ClearDocument();
    TRDEditRDData& data = e.Data();
    auto item = [&](int list, const char* text) {
        data.AddItem(QByteArray(), new TRDMarkerItemInfo(&data, list, 0, 1, false));
        data.AddTextConverted(text, 0, -1, TRDTag());
    };
    if (doc == TCutPasteDoc::TwoEntries) {
        item(CutPasteNumbers, "entry");
        item(CutPasteNumbers, "entry");
    } else {
        item(CutPasteNumbers, "one");
        item(CutPasteNumbers, "two");
        auto graphic = std::make_unique<TBitmapGraphic>();
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        graphic->Assign(image);
        auto picture = std::make_unique<TRDGraphicItemInfo>(&data, std::move(graphic), TRDItemVAlign::ivaBaseline);
        picture->ParaNo = -1;
        data.AddItem(QByteArray(), std::move(picture));
        data.AddTextConverted("more", 0, -1, TRDTag());
        item(0, "dot");
        item(CutPasteNumbers, "three");
        auto table = std::make_unique<TRDTableItemInfo>(1, 2, &data);
        for (int c = 0; c < 2; ++c) {
            table->GetCell(0, c)->Clear();
            table->GetCell(0, c)->AddTextConverted(QStringLiteral("r0c%1").arg(c).toLatin1(), 0, 0, TRDTag());
        }
        data.AddItem(QByteArray(), std::move(table));
        item(CutPasteNumbers, "four");
    }
    e.Ed().AddTextInNewParagraph(QStringLiteral("End"), 0, 0);
    e.Ed().FormatDocument();
    e.Key(Qt::Key_End, Qt::ControlModifier);
}

// One item as shown: a number as "<n>.", a bullet as "•", a picture as
// "<pic>", a table as its cells in brackets, an empty text item as "_".
std::string CutPasteItem(TCustomRDData& data, int i);

// The paragraphs of a document, " / " between them.
std::string CutPasteShown(TCustomRDData& data)
{
    std::string text;
    for (int i = 0; i < data.ItemCount(); ++i) {
        if (i > 0 && !data.ItemAt(i)->ContinuesPara())
            text += " / ";
        text += CutPasteItem(data, i);
    }
    return text;
}

std::string CutPasteItem(TCustomRDData& data, int i)
{
    TCustomRDItemInfo* item = data.ItemAt(i);
    if (auto* marker = dynamic_cast<TRDMarkerItemInfo*>(item))
        return marker->ListNo == CutPasteNumbers ? std::to_string(marker->Counter) + ". " : "• ";
    if (auto* table = dynamic_cast<TRDTableItemInfo*>(item)) {
        std::string cells;
        for (int r = 0; r < table->RowCount(); ++r)
            for (int c = 0; c < table->ColCount(); ++c)
                if (TRDTableCellData* cell = table->GetCell(r, c))
                    cells += (cells.empty() ? "" : "|") + CutPasteShown(*cell);
        return "[" + cells + "]";
    }
    if (item->StyleNo >= 0)
        return data.TextOfItem(i).isEmpty() ? "_" : data.TextOfItem(i).toStdString();
    return "<pic>";
}

// The paragraph holding the caret of the innermost editor, "|" at the caret.
std::string CutPasteCaret(TReplayEditor& e)
{
    TRDEditRDData& data = *e.Innermost().EditData();
    const int caretItem = data.GetCaretItemNo();
    const int caretOffset = data.GetCaretOffset();
    if (caretItem < 0)
        return "no caret";
    std::string text;
    for (int i = data.FirstItemOfPara(caretItem); i < data.ItemCount(); ++i) {
        if (i > caretItem && !data.ItemAt(i)->ContinuesPara())
            break;
        std::string shown = CutPasteItem(data, i);
        if (i == caretItem) {
            if (data.ItemAt(i)->StyleNo >= 0)
                shown.insert(data.TextOfItem(i).isEmpty() ? 0 : size_t(caretOffset - 1), "|");
            else
                shown = caretOffset >= 1 ? shown + "|" : "|" + shown;
        }
        text += shown;
    }
    return text;
}

struct TCutPasteCase {
    const char* Name;
    TCutPasteDoc Doc;
    // The caret put where the selection starts, by keys or a click.
    std::function<void(TReplayEditor&)> Place;
    const char* Placed;     // the caret's paragraph then
    const char* Cut;        // the document after Shift+Down and Ctrl+X
    const char* CutCaret;   // the caret's paragraph after the cut
    const char* Pasted;     // the document after Ctrl+V
    const char* PastedCaret;
};

// A click where the editing fuzz target clicks: on the pick-th text line
// piece, a few pixels into it.
void CutPasteClickText(TReplayEditor& e, int pick)
{
    QPoint point;
    ASSERT_TRUE(EditScriptTextPoint(e.Data(), *e.Ed().viewport(), pick, point));
    e.Click(point);
}

const char* const CutPasteStart =
    "1. one / 2. two<pic>more / • dot / 3. three / [r0c0|r0c1] / 4. four / End";

const TCutPasteCase CutPasteCases[] = {
    {"the first of two numbered items, from the start of its text", TCutPasteDoc::TwoEntries,
     [](TReplayEditor& e) { e.Key(Qt::Key_Home, Qt::ControlModifier); }, "1. |entry", "1. entry / End",
     "1. |entry", "1. entry / 2. entry / End", "2. |entry"},
    {"from after the t of two to the bullet's text, the caret clicked", TCutPasteDoc::WithPicture,
     [](TReplayEditor& e) { CutPasteClickText(e, 0x16); }, "2. t|wo<pic>more",
     "1. one / 2. tdot / 3. three / [r0c0|r0c1] / 4. four / End", "2. t|dot", CutPasteStart, "• |dot"},
    {"from after the t of two to the bullet's text, the caret put by keys", TCutPasteDoc::WithPicture,
     [](TReplayEditor& e) {
         e.Key(Qt::Key_Home, Qt::ControlModifier);
         e.Key(Qt::Key_Down);
         e.Key(Qt::Key_Home);
         e.Key(Qt::Key_Right);
     },
     "2. t|wo<pic>more", "1. one / 2. tdot / 3. three / [r0c0|r0c1] / 4. four / End", "2. t|dot", CutPasteStart,
     "• |dot"},
    {"from after the f of the last item to the end, the caret clicked", TCutPasteDoc::WithPicture,
     [](TReplayEditor& e) { CutPasteClickText(e, 0xfa); }, "4. f|our",
     "1. one / 2. two<pic>more / • dot / 3. three / [r0c0|r0c1] / 4. f", "4. f|", CutPasteStart, "End|"},
    {"from after the f of the last item to the end, the caret put by keys", TCutPasteDoc::WithPicture,
     [](TReplayEditor& e) {
         e.Key(Qt::Key_End, Qt::ControlModifier);
         e.Key(Qt::Key_Up);
         e.Key(Qt::Key_Home);
         e.Key(Qt::Key_Right);
     },
     "4. f|our", "1. one / 2. two<pic>more / • dot / 3. three / [r0c0|r0c1] / 4. f", "4. f|", CutPasteStart,
     "End|"},
    // Shift+Down leaves the cell (the caret after the table), the second
    // selects the item after the table.
    {"the item after a table, from a click into a cell", TCutPasteDoc::WithPicture,
     [](TReplayEditor& e) {
         e.Click(e.CellPoint(10, 0, 0));
         ASSERT_NE(e.CellEditor(), nullptr);
         e.Key(Qt::Key_Down, Qt::ShiftModifier);
     },
     "[r0c0|r0c1]|", "1. one / 2. two<pic>more / • dot / 3. three / [r0c0|r0c1] / End", "[r0c0|r0c1]|",
     CutPasteStart, "4. four|"},
};

}  // namespace

TEST(RDUndoListCutPaste, APasteGivesBackTheCutAndUndoGoesBackStepByStep)
{
    for (const TCutPasteCase& c : CutPasteCases) {
        SCOPED_TRACE(c.Name);
        QApplication::clipboard()->clear();
        TReplayEditor e;
        CutPasteFill(e, c.Doc);
        const std::string start = e.Rdf();
        const std::string startShown = CutPasteShown(e.Data());
        TReplayReports reports;

        c.Place(e);
        EXPECT_EQ(CutPasteCaret(e), c.Placed);
        e.Key(Qt::Key_Down, Qt::ShiftModifier);
        e.Key(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(CutPasteShown(e.Data()), c.Cut);
        EXPECT_EQ(CutPasteCaret(e), c.CutCaret);
        const std::string cut = e.Rdf();

        e.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(CutPasteShown(e.Data()), c.Pasted);
        EXPECT_EQ(CutPasteCaret(e), c.PastedCaret);
        const std::string pasted = e.Rdf();
        // Pasted where it was cut from: the start again, byte for byte.
        EXPECT_EQ(pasted, start);

        // Ctrl+Z: the paste goes; again: the cut goes.
        ASSERT_TRUE(e.CanUndo());
        e.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(CutPasteShown(e.Data()), c.Cut) << "the paste undone";
        EXPECT_EQ(e.Rdf(), cut) << "the paste undone";
        ASSERT_TRUE(e.CanUndo());
        e.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(CutPasteShown(e.Data()), startShown) << "the cut undone";
        EXPECT_EQ(e.Rdf(), start) << "the cut undone";
        EXPECT_FALSE(e.CanUndo());

        e.RedoAll();
        EXPECT_EQ(CutPasteShown(e.Data()), c.Pasted) << "everything redone";
        EXPECT_EQ(e.Rdf(), pasted) << "everything redone";
        e.ExpectUndoAllRedoAll(start, pasted);
        EXPECT_EQ(reports.Take(), std::string());
    }
}

namespace {

// RDF as another program may put it on the clipboard: a number of list
// style 1 and nothing after it.
void CutPasteClipboardHoldsANumberAlone()
{
    const QByteArray rdf = "-8 1 3\r\n-9 0 0 0 0 0 7\r\n-11 0 0 0 0 0 1 0 1 0\r\n";
    QByteArray block(4, '\0');
    qToLittleEndian<quint32>(quint32(rdf.size()), block.data());
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-richdoc-rdf"), block + rdf);
    QApplication::clipboard()->setMimeData(mime);
}

}  // namespace

// A number alone pasted: inside a paragraph's text there is no place for it
// and nothing changes (no step to undo either); after or before a table it
// starts a list item of its own, with an empty text item after it that holds
// the caret, and undo and redo take it away and back exactly.
TEST(RDUndoListCutPaste, ANumberAlonePastedLeavesNoNumberWithoutItsItem)
{
    const struct {
        const char* Name;
        std::function<void(TReplayEditor&)> Place;
        const char* Placed;
        const char* Pasted;
        const char* PastedCaret;
    } cases[] = {
        {"inside a word",
         [](TReplayEditor& e) {
             e.Key(Qt::Key_Home, Qt::ControlModifier);
             e.Key(Qt::Key_Down);
             e.Key(Qt::Key_Home);
             e.Key(Qt::Key_Right);
         },
         "2. t|wo<pic>more", CutPasteStart, "2. t|wo<pic>more"},
        {"after a table",
         [](TReplayEditor& e) {
             e.Key(Qt::Key_End, Qt::ControlModifier);
             e.Key(Qt::Key_Up);
             e.Key(Qt::Key_Home);
             e.Key(Qt::Key_Left);
         },
         "[r0c0|r0c1]|", "1. one / 2. two<pic>more / • dot / 3. three / [r0c0|r0c1] / 4. _ / 5. four / End",
         "4. |_"},
        {"before a table",
         [](TReplayEditor& e) {
             e.Key(Qt::Key_Home, Qt::ControlModifier);
             for (int i = 0; i < 3; ++i)
                 e.Key(Qt::Key_Down);
             e.Key(Qt::Key_End);
             e.Key(Qt::Key_Right);
         },
         "|[r0c0|r0c1]", "1. one / 2. two<pic>more / • dot / 3. three / 4. _ / [r0c0|r0c1] / 5. four / End",
         "4. |_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TReplayEditor e;
        CutPasteFill(e, TCutPasteDoc::WithPicture);
        const std::string start = e.Rdf();
        TReplayReports reports;
        c.Place(e);
        EXPECT_EQ(CutPasteCaret(e), c.Placed);
        CutPasteClipboardHoldsANumberAlone();
        e.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(CutPasteShown(e.Data()), c.Pasted);
        EXPECT_EQ(CutPasteCaret(e), c.PastedCaret);
        const std::string pasted = e.Rdf();
        if (pasted == start) {
            EXPECT_FALSE(e.CanUndo());
        } else {
            e.Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(e.Rdf(), start);
            EXPECT_FALSE(e.CanUndo());
            e.RedoAll();
            EXPECT_EQ(e.Rdf(), pasted);
        }
        EXPECT_EQ(reports.Take(), std::string());
    }
}
