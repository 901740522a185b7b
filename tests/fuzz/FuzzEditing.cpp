// The editing entry: a byte script drives the finished rich-text editor as a
// user and a program do (keys, the input method, text styles, tables,
// merges, rows and columns inserted and deleted, cells edited and selected,
// copies and pastes, undo and redo); then, the editors closed, undoing
// everything must give back the start and redoing everything the edited
// document, RDF byte for byte. A difference, or a failure that an event
// handler reports on the way, is a finding: the entry writes what it found
// to the error output and aborts. PIBO_FUZZ_TRACE=1 writes each step out.
//
// Its runs: ASAN_OPTIONS=detect_leaks=0 (the font caches stay to the end)
// and -entropic=0 (the editor's code gives many counters, and the entropic
// schedule would spend most of the time on them), e.g.
//   fuzz-bin/fuzz_rich_text_editing -entropic=0 -max_len=400 -jobs=3 fuzz-corpus/rich_text_editing

#include "FuzzSupport.h"

#include "RDEditScriptSupport.h"

#include "EventGuard.h"

#include "RichDocControls.h"
#include "Pictures.h"
#include "core/RDFStream.h"
#include "editing/RDUndo.h"
#include "items/RDMarkerItems.h"
#include "items/RDPictureItems.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDListStyles.h"
#include "styles/RDStyle.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace PiboFuzz {

namespace {

void EditingSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The bytes of a script, read from the front; 0 once they are used up.
class TScriptBytes {
public:
    TScriptBytes(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FPos >= FSize; }
    int Next() { return FPos < FSize ? FData[FPos++] : 0; }
    int Next(int modulo) { return modulo > 0 ? Next() % modulo : 0; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// A table of a document the user sees: the document's control and the item.
struct TShownTable {
    TCustomRichDocEdit* Editor;
    int ItemNo;
    TRDTableItemInfo* Table;
};

// The finished editor, shown and focused, over a sheet of its own.
class TScriptEditor {
public:
    TScriptEditor()
    {
        Editor = std::make_unique<TRichDocEdit>();
        Editor->SetStyle(&Sheet);
        Editor->SetUndoLimit(-1);
        if (auto* props = dynamic_cast<TRDRTFReaderProperties*>(Editor->RTFReadProperties()))
            props->UnicodeMode = rdruMixed;
        Editor->resize(640, 480);
        Editor->show();
        QApplication::setActiveWindow(Editor.get());
        Editor->setFocus(Qt::OtherFocusReason);
        EditingSettle();
    }
    ~TScriptEditor()
    {
        Guarded([&] { Editor->DestroyInplaceEditor(); });
        EditingSettle();
        Editor.reset();
        EditingSettle();
    }
    TScriptEditor(const TScriptEditor&) = delete;
    TScriptEditor& operator=(const TScriptEditor&) = delete;

    // The start document of kind k. Below 0x80: "Start." alone (k % 3 == 0),
    // or with a 2 x 3 table and "End" after it, one cell holding a nested
    // table (k % 3 == 2). From 0x80 on: numbered and bulleted lists, with
    // pictures and tables between and in their items (StartWithLists).
    void Start(int k)
    {
        TRichDocEdit& e = *Editor;
        e.ClearDocument();
        if (k >= 0x80) {
            StartWithLists(k % 4);
        } else {
            e.AddTextInNewParagraph(QStringLiteral("Start."), 0, 0);
            if (k % 3 != 0) {
                TRDEditRDData& data = *e.EditData();
                auto table = std::make_unique<TRDTableItemInfo>(2, 3, &data);
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 3; ++c) {
                        TRDTableCellData* cell = table->GetCell(r, c);
                        cell->Clear();
                        cell->AddTextConverted(QStringLiteral("r%1c%2").arg(r).arg(c).toLatin1(), 0, 0, TRDTag());
                        if (k % 3 == 2 && r == 1 && c == 1) {
                            auto nested = std::make_unique<TRDTableItemInfo>(2, 2, cell);
                            cell->AddItem(QByteArray(), std::move(nested));
                            cell->AddTextConverted("after", 1, 0, TRDTag());
                        }
                    }
                data.AddItem(QByteArray(), std::move(table));
                e.AddTextInNewParagraph(QStringLiteral("End"), 0, 0);
            }
        }
        e.FormatDocument();
        Key(Qt::Key_End, Qt::ControlModifier);
    }

    // The list documents (list style 1 numbers "1.", "2.", ...; 0 is the
    // sheet's bullets):
    //   0: 1. entry / 2. entry / End (two numbered items, a paragraph)
    //   1: 1. one / 2. two, a picture, more / • dot / 3. three / a 1 x 2
    //      table / 4. four / End
    //   2: 1. before / a 2 x 2 table, a numbered item in cell (0, 0) and a
    //      bulleted one in cell (1, 1) / 3. after / a picture alone / End
    //   3: 1. a picture alone as an item / a 2 x 1 table / 5. restarted /
    //      6. next / • dot / • dot
    void StartWithLists(int variant)
    {
        TRichDocEdit& e = *Editor;
        TRDEditRDData& data = *e.EditData();
        constexpr int bullets = 0;
        const int numbered = Sheet.AddNumbers();
        auto item = [](TCustomRDData& into, int list, const char* text, int startFrom = 1, bool reset = false) {
            into.AddItem(QByteArray(), new TRDMarkerItemInfo(&into, list, 0, startFrom, reset));
            if (text)
                into.AddTextConverted(text, 0, -1, TRDTag());
        };
        auto picture = [](TCustomRDData& into, bool newPara) {
            auto graphic = std::make_unique<TBitmapGraphic>();
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            graphic->Assign(image);
            auto pic = std::make_unique<TRDGraphicItemInfo>(&into, std::move(graphic), TRDItemVAlign::ivaBaseline);
            pic->ParaNo = newPara ? 0 : -1;
            into.AddItem(QByteArray(), std::move(pic));
        };
        auto table = [&](int rows, int cols, bool withLists) {
            auto t = std::make_unique<TRDTableItemInfo>(rows, cols, &data);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    TRDTableCellData* cell = t->GetCell(r, c);
                    cell->Clear();
                    if (withLists && r == 0 && c == 0)
                        item(*cell, numbered, "cell");
                    else if (withLists && r == 1 && c == 1)
                        item(*cell, bullets, "dot");
                    else
                        cell->AddTextConverted(QStringLiteral("r%1c%2").arg(r).arg(c).toLatin1(), 0, 0, TRDTag());
                }
            data.AddItem(QByteArray(), std::move(t));
        };
        switch (variant) {
        case 0:
            item(data, numbered, "entry");
            item(data, numbered, "entry");
            break;
        case 1:
            item(data, numbered, "one");
            item(data, numbered, "two");
            picture(data, false);
            data.AddTextConverted("more", 0, -1, TRDTag());
            item(data, bullets, "dot");
            item(data, numbered, "three");
            table(1, 2, false);
            item(data, numbered, "four");
            break;
        case 2:
            item(data, numbered, "before");
            table(2, 2, true);
            item(data, numbered, "after");
            picture(data, true);
            break;
        default:
            item(data, numbered, nullptr);
            picture(data, false);
            table(2, 1, false);
            item(data, numbered, "restarted", 5, true);
            item(data, numbered, "next");
            item(data, bullets, "dot");
            item(data, bullets, "dot");
            return;
        }
        e.AddTextInNewParagraph(QStringLiteral("End"), 0, 0);
    }

    // The widget a key goes to: the focused one inside the editor, the
    // editor when the focus is elsewhere.
    QWidget* Focused()
    {
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == Editor.get() || Editor->isAncestorOf(focused)))
            return focused;
        return Editor.get();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
    {
        QPointer<QWidget> target = Focused();
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        if (target) {
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
            QApplication::sendEvent(target, &release);
        }
        EditingSettle();
    }
    void Commit(const QString& text)
    {
        QWidget* target = Focused();
        QInputMethodEvent preedit(text, {});
        QApplication::sendEvent(target, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Focused(), &commit);
        EditingSettle();
    }
    // Mouse events at a point of the editor's client area, each to the
    // widget the window system gives it: the deepest under the point for a
    // press; while the button is held, the one that took the mouse, else the
    // one that took the press (the implicit grab).
    void Mouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* view = Editor->viewport();
        const QPoint global = view->mapToGlobal(point);
        QWidget* target = QWidget::mouseGrabber();
        if (type == QEvent::MouseButtonPress || (!target && !FPressed)) {
            target = view->childAt(point);
            if (!target)
                target = view;
        } else if (!target) {
            target = FPressed;
        }
        if (type == QEvent::MouseButtonPress)
            FPressed = target;
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
        if (type == QEvent::MouseButtonRelease)
            FPressed = nullptr;
    }
    void Click(QPoint point)
    {
        Mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        EditingSettle();
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        EditingSettle();
    }

    // The tables the user sees: those of the document and, while cells are
    // edited, those in the cell editors.
    std::vector<TShownTable> Tables()
    {
        std::vector<TShownTable> found;
        for (TCustomRichDocEdit* e = Editor.get(); e; e = e->InnerEditor()) {
            TRDEditRDData* data = e->EditData();
            for (int i = 0; i < data->ItemCount(); ++i)
                if (auto* table = dynamic_cast<TRDTableItemInfo*>(data->ItemAt(i)))
                    found.push_back({e, i, table});
        }
        return found;
    }
    // The centre of the cell standing at (row, col) of a shown table, in the
    // editor's client area; false when it is not shown there.
    bool CellPoint(const TShownTable& t, int row, int col, QPoint& point)
    {
        TRDTableCellData* cell = t.Table->GetCell(row, col);
        int x = 0, y = 0;
        if (!cell || !t.Editor->EditData()->GetItemClientCoords(t.ItemNo, x, y))
            return false;
        const QPoint local(x + cell->Left + cell->Width / 2, y + cell->Top + cell->Height / 2);
        point = Editor->viewport()->mapFromGlobal(t.Editor->viewport()->mapToGlobal(local));
        return Editor->viewport()->rect().contains(point);
    }
    // A point in the document's own text, out of every table.
    bool TextPoint(int pick, QPoint& point)
    {
        return EditScriptTextPoint(*Editor->EditData(), *Editor->viewport(), pick, point);
    }

    // A table command as a program makes it: the table's document laid out
    // again around it.
    template <typename Command>
    void TableCommand(const TShownTable& t, Command&& command)
    {
        TRDEditRDData* data = t.Editor->EditData();
        const int width = data->BeginItemModify(t.ItemNo);
        Guarded([&] { command(*t.Table); });
        if (t.ItemNo < data->ItemCount() && data->ItemAt(t.ItemNo) == t.Table)
            data->EndItemModify(t.ItemNo, width);
        else
            Editor->FormatDocument();
        EditingSettle();
    }

    bool CanUndo() { return Editor->UndoAction() != rdutNone; }
    bool CanRedo() { return Editor->RedoAction() != rdutNone; }
    // Undo (Redo) pressed until nothing is left; false when it never ends.
    bool PressAll(bool redo)
    {
        for (int presses = 0; presses < 20000; ++presses) {
            if (!(redo ? CanRedo() : CanUndo()))
                return true;
            Key(Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        }
        return false;
    }
    QByteArray Rdf()
    {
        Guarded([&] { Editor->DestroyInplaceEditor(); });
        EditingSettle();
        const TRDFOptions old = Editor->RDFOptions;
        Editor->RDFOptions &= ~rdfoSaveBinary;
        TRDMemoryStream stream;
        Editor->EditData()->SaveRDF(stream, 0, nullptr, nullptr, clNone);
        Editor->RDFOptions = old;
        return stream.ToBytes();
    }

    TEditScriptSheet Sheet;
    std::unique_ptr<TRichDocEdit> Editor;

private:
    QPointer<QWidget> FPressed;
};

const char* const ScriptRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha {\\b bold} omega \\u20013?\\u25991?\\par Second para}";
const char* const ScriptTableRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 top\\par\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row"
    "\\trowd\\cellx1000\\cellx2000 c\\cell d\\cell\\row tail\\par}";

// With PIBO_FUZZ_TRACE set, each step is written to the error output as it
// runs (to read a finding as steps).
bool ScriptTraced()
{
    static const bool traced = qEnvironmentVariableIsSet("PIBO_FUZZ_TRACE");
    return traced;
}

[[gnu::format(printf, 1, 2)]] void ScriptTrace(const char* format, ...)
{
    if (!ScriptTraced())
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// One step of the script.
void ScriptStep(TScriptEditor& e, TScriptBytes& in)
{
    static const Qt::Key Keys[] = {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                                   Qt::Key_Right,  Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,
                                   Qt::Key_End,    Qt::Key_Tab};
    static const char Letters[] = "abcdexyz .,";
    static const char* const Commits[] = {"\xe4\xb8\xad", "\xe4\xb8\xad\xe6\x96\x87", "\xef\xbc\x8c", "\xe5\xa4\xa9"};
    static const char* const Texts[] = {" x ", "two\nlines", "\xe4\xb8\xad\xe6\x96\x87 and English\nsecond"};
    switch (in.Next(16)) {
    case 0:
    case 1: {
        const char c = Letters[in.Next(int(sizeof(Letters)) - 1)];
        ScriptTrace("type '%c'", c);
        e.Key(c == ' ' ? Qt::Key_Space : c == '.' ? Qt::Key_Period : c == ',' ? Qt::Key_Comma : Qt::Key(Qt::Key_A + (c - 'a')),
              Qt::NoModifier, QString(QChar(c)));
        break;
    }
    case 2: {
        const int k = in.Next();
        Qt::KeyboardModifiers modifiers;
        if (k & 0x10)
            modifiers |= Qt::ShiftModifier;
        if (k & 0x20)
            modifiers |= Qt::ControlModifier;
        const Qt::Key key = Keys[(k & 0x0F) % (sizeof(Keys) / sizeof(Keys[0]))];
        ScriptTrace("key %s%s%s", (k & 0x20) ? "Ctrl+" : "", (k & 0x10) ? "Shift+" : "",
                    QKeySequence(key).toString().toUtf8().constData());
        // Ctrl+Tab types a tab in a cell; Ctrl+Enter is a page break.
        e.Key(key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        break;
    }
    case 3: {
        const int style = in.Next(6);
        ScriptTrace("ApplyTextStyle(%d)", style);
        e.Editor->ApplyTextStyle(style);
        EditingSettle();
        break;
    }
    case 4: {
        const int para = in.Next(2);
        ScriptTrace("ApplyParaStyle(%d)", para);
        e.Editor->ApplyParaStyle(para);
        EditingSettle();
        break;
    }
    case 5: {
        const int rows = 1 + in.Next(3), cols = 1 + in.Next(3);
        ScriptTrace("insert table %dx%d", rows, cols);
        TCustomRichDocEdit& editor = *e.Editor->InnermostEditor();
        Guarded([&] {
            if (editor.BeginInsertion()) {
                TRDEditRDData* data = editor.EditData();
                QByteArray oldText;
                data->InsertItemAndShow(std::make_unique<TRDTableItemInfo>(rows, cols, data), QByteArray(), oldText,
                                        false, false, true);
                editor.EndInsertion();
            }
        });
        EditingSettle();
        break;
    }
    case 6: {
        const char* text = Commits[in.Next(4)];
        ScriptTrace("commit %s", text);
        e.Commit(QString::fromUtf8(text));
        break;
    }
    case 7: {
        // Cells merged.
        const std::vector<TShownTable> tables = e.Tables();
        const int pick = in.Next(), top = in.Next(), left = in.Next(), width = in.Next(), height = in.Next();
        if (tables.empty())
            break;
        const TShownTable& t = tables[size_t(pick) % tables.size()];
        const int rows = t.Table->RowCount(), cols = t.Table->ColCount();
        if (rows == 0 || cols == 0)
            break;
        ScriptTrace("table %d: MergeCells(%d, %d, %d, %d, %d)", int(size_t(pick) % tables.size()), top % rows,
                    left % cols, 1 + width % cols, 1 + height % rows, (height & 0x80) != 0);
        e.TableCommand(t, [&](TRDTableItemInfo& table) {
            table.MergeCells(top % rows, left % cols, 1 + width % cols, 1 + height % rows, height & 0x80);
        });
        break;
    }
    case 8: {
        // Rows or columns inserted.
        const std::vector<TShownTable> tables = e.Tables();
        const int pick = in.Next(), index = in.Next(), count = 1 + in.Next(3), flags = in.Next();
        if (tables.empty())
            break;
        const TShownTable& t = tables[size_t(pick) % tables.size()];
        const bool columns = flags & 1;
        const int lines = columns ? t.Table->ColCount() : t.Table->RowCount();
        const int copy = (flags & 2) && lines > 0 ? (flags >> 2) % lines : -1;
        ScriptTrace("table %d: Insert%s(%d, %d, %d, %d)", int(size_t(pick) % tables.size()), columns ? "Cols" : "Rows",
                    index % (lines + 1), count, (flags & 0x40) != 0, copy);
        e.TableCommand(t, [&](TRDTableItemInfo& table) {
            if (columns)
                table.InsertCols(index % (lines + 1), count, flags & 0x40, copy);
            else
                table.InsertRows(index % (lines + 1), count, flags & 0x40, copy);
        });
        break;
    }
    case 9: {
        // Rows or columns deleted.
        const std::vector<TShownTable> tables = e.Tables();
        const int pick = in.Next(), first = in.Next(), count = 1 + in.Next(3), flags = in.Next();
        if (tables.empty())
            break;
        const TShownTable& t = tables[size_t(pick) % tables.size()];
        const bool columns = flags & 1;
        const int lines = columns ? t.Table->ColCount() : t.Table->RowCount();
        if (lines == 0)
            break;
        ScriptTrace("table %d: Delete%s(%d, %d, %d)", int(size_t(pick) % tables.size()), columns ? "Cols" : "Rows",
                    first % lines, count, (flags & 2) != 0);
        e.TableCommand(t, [&](TRDTableItemInfo& table) {
            if (columns)
                table.DeleteCols(first % lines, count, flags & 2);
            else
                table.DeleteRows(first % lines, count, flags & 2);
        });
        break;
    }
    case 10: {
        // A click into a cell.
        const std::vector<TShownTable> tables = e.Tables();
        const int pick = in.Next(), row = in.Next(), col = in.Next();
        if (tables.empty())
            break;
        const TShownTable& t = tables[size_t(pick) % tables.size()];
        QPoint point;
        if (t.Table->RowCount() > 0 && t.Table->ColCount() > 0
            && e.CellPoint(t, row % t.Table->RowCount(), col % t.Table->ColCount(), point)) {
            ScriptTrace("table %d: click cell (%d, %d) at (%d, %d)", int(size_t(pick) % tables.size()),
                        row % t.Table->RowCount(), col % t.Table->ColCount(), point.x(), point.y());
            e.Click(point);
        }
        break;
    }
    case 11: {
        // A click into the document's text.
        QPoint point;
        if (e.TextPoint(in.Next(), point)) {
            ScriptTrace("click text at (%d, %d)", point.x(), point.y());
            e.Click(point);
        }
        break;
    }
    case 12: {
        switch (in.Next(6)) {
        case 0: ScriptTrace("Ctrl+C"); e.Key(Qt::Key_C, Qt::ControlModifier); break;
        case 1: ScriptTrace("Ctrl+X"); e.Key(Qt::Key_X, Qt::ControlModifier); break;
        case 2: ScriptTrace("Ctrl+V"); e.Key(Qt::Key_V, Qt::ControlModifier); break;
        case 3: {
            const char* chosen = Texts[in.Next(3)];
            ScriptTrace("paste text [%s]", chosen);
            QString text = QString::fromUtf8(chosen);
            QApplication::clipboard()->setText(text);
            e.Key(Qt::Key_V, Qt::ControlModifier);
            break;
        }
        default: {
            auto* mime = new QMimeData;
            const bool table = in.Next(2);
            ScriptTrace("paste RTF%s", table ? " with a table" : "");
            mime->setData(QStringLiteral("text/rtf"), QByteArray(table ? ScriptTableRtf : ScriptRtf));
            mime->setText(QStringLiteral("Alpha bold omega"));
            QApplication::clipboard()->setMimeData(mime);
            e.Key(Qt::Key_V, Qt::ControlModifier);
            break;
        }
        }
        break;
    }
    case 13: ScriptTrace("Ctrl+Z"); e.Key(Qt::Key_Z, Qt::ControlModifier); break;
    case 14: ScriptTrace("Ctrl+Shift+Z"); e.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
    default: {
        // Cells selected with the mouse, then cleared, styled or merged; or
        // a cell's property set.
        const std::vector<TShownTable> tables = e.Tables();
        const int pick = in.Next(), r1 = in.Next(), c1 = in.Next(), r2 = in.Next(), c2 = in.Next(), what = in.Next();
        if (tables.empty())
            break;
        const TShownTable& t = tables[size_t(pick) % tables.size()];
        const int rows = t.Table->RowCount(), cols = t.Table->ColCount();
        if (rows == 0 || cols == 0)
            break;
        if (what & 0x80) {
            int row = r1 % rows, col = c1 % cols, mainRow = row, mainCol = col;
            if (!t.Table->Rows->GetMainCell(row, col, mainCol, mainRow))
                break;
            ScriptTrace("table %d: cell (%d, %d) property %d", int(size_t(pick) % tables.size()), mainRow, mainCol,
                        what % 3);
            e.TableCommand(t, [&](TRDTableItemInfo& table) {
                switch (what % 3) {
                case 0: table.SetCellBestWidth(20 + r2, mainRow, mainCol); break;
                case 1: table.SetCellVisibleBorders(-1, c2 & 1, c2 & 2, c2 & 4, c2 & 8, mainRow, mainCol); break;
                default: table.SetCellIntProperty(-1, QStringLiteral("Color"), false, false, mainRow, mainCol,
                                                   int(0x00FF00 + c2)); break;
                }
            });
            break;
        }
        QPoint from, to;
        if (!e.CellPoint(t, r1 % rows, c1 % cols, from) || !e.CellPoint(t, r2 % rows, c2 % cols, to))
            break;
        ScriptTrace("table %d: drag cells (%d, %d) to (%d, %d), then %d", int(size_t(pick) % tables.size()), r1 % rows,
                    c1 % cols, r2 % rows, c2 % cols, what % 4);
        e.Drag(from, to);
        switch (what % 4) {
        case 0: e.Key(Qt::Key_Delete); break;
        case 1: e.Editor->ApplyTextStyle(what / 4 % 6); EditingSettle(); break;
        case 2: e.Editor->ApplyParaStyle(what / 4 % 2); EditingSettle(); break;
        default: {
            int top = 0, left = 0, rowCount = 0, colCount = 0;
            if (t.Table->GetNormalizedSelectionBounds(true, top, left, rowCount, colCount))
                e.TableCommand(t, [&](TRDTableItemInfo& table) {
                    table.MergeCells(top, left, colCount, rowCount, true);
                });
            break;
        }
        }
        break;
    }
    }
}

[[noreturn]] void ScriptFinding(const char* what, const QByteArray& expected, const QByteArray& found)
{
    std::fprintf(stderr, "editing script: %s\n--- expected\n%s\n--- found\n%s\n", what, expected.constData(),
                 found.constData());
    std::abort();
}

}  // namespace

void RunEditingScript(const std::uint8_t* data, std::size_t size)
{
    TScriptBytes in(data, size);
    QApplication::clipboard()->clear();
    TScriptEditor e;
    const int kind = in.Next();
    ScriptTrace("start %d", kind >= 0x80 ? 0x80 + kind % 4 : kind % 3);
    e.Start(kind);
    const QByteArray start = e.Rdf();
    // A failure reported by an event handler of the editor (an undo that
    // could not be done, a key that raised) is a finding too.
    const long failures = GuardedEventFailures;
    auto checkReports = [&](const char* when) {
        if (GuardedEventFailures != failures)
            ScriptFinding(when, QByteArray(), e.Rdf());
    };
    for (int step = 0; step < 400 && !in.AtEnd(); ++step) {
        ScriptStep(e, in);
        checkReports("an event handler reported a failure (on the error output above) while editing");
        if (ScriptTraced()) {
            // What the innermost editor holds: style, Unicode, text (hex).
            TRDEditRDData& data = *e.Editor->InnermostEditor()->EditData();
            QByteArray line = "  ";
            for (int i = 0; i < data.ItemCount(); ++i)
                line += QByteArray("[") + QByteArray::number(data.ItemAt(i)->StyleNo)
                        + ((data.ItemAt(i)->ItemOptions & rdioUnicode) ? " u " : " a ") + data.TextOfItem(i).toHex()
                        + (data.ItemAt(i)->ContinuesPara() ? " c] " : "] ");
            ScriptTrace("%s", line.constData());
        }
    }
    if (!e.PressAll(true))
        ScriptFinding("redo never ends", QByteArray(), e.Rdf());
    const QByteArray after = e.Rdf();
    checkReports("an event handler reported a failure while redoing what was left");
    if (!e.PressAll(false))
        ScriptFinding("undo never ends", start, e.Rdf());
    const QByteArray undone = e.Rdf();
    checkReports("an event handler reported a failure while undoing everything");
    if (undone != start)
        ScriptFinding("undoing everything does not give back the start", start, undone);
    if (!e.PressAll(true))
        ScriptFinding("redo never ends", after, e.Rdf());
    const QByteArray redone = e.Rdf();
    checkReports("an event handler reported a failure while redoing everything");
    if (redone != after)
        ScriptFinding("redoing everything does not give back the edited document", after, redone);
}

QList<QByteArray> EditingScriptSeeds()
{
    auto bytes = [](std::initializer_list<int> values) {
        QByteArray seed;
        for (const int v : values)
            seed.append(char(v));
        return seed;
    };
    return {
        // Typing, Enter, a style, a table and typing in a cell, undo and redo.
        bytes({0, 0, 1, 1, 2, 0, 0, 3, 3, 1, 5, 2, 2, 10, 0, 0, 0, 0, 4, 6, 1, 13, 13, 14, 11, 0}),
        // Merges and rows in the start's table, a paste of RTF.
        bytes({1, 7, 0, 1, 1, 1, 0, 13, 7, 0, 1, 0, 2, 0, 14, 8, 0, 3, 2, 0, 12, 4, 0, 13}),
        // A cell edited, a table inserted into it, the selection stretched,
        // a Unicode style, a letter.
        bytes({1, 8, 0, 2, 2, 0, 10, 0, 3, 0, 5, 2, 2, 2, 0x14, 3, 4, 0, 0}),
        // The nested table's cells, pastes of text and tables.
        bytes({2, 10, 1, 1, 1, 12, 3, 1, 12, 4, 1, 15, 0, 0, 0, 1, 1, 0, 13, 13, 14}),
        // Cells selected and cleared, a merge of the selection, a cell property.
        bytes({1, 15, 0, 0, 0, 1, 1, 0, 15, 0, 0, 1, 1, 2, 3, 15, 0, 1, 1, 30, 6, 0x81, 13, 14, 9, 0, 0, 0, 1}),
        // Two numbered items joined by Delete over their boundary, a letter
        // typed at the join; undo and redo.
        bytes({0x80, 2, 0x27, 2, 8, 2, 0x14, 2, 2, 0, 0, 13, 14}),
        // Lists with a picture and a table: Enter in an item, Backspace over
        // a number, a selection over the table deleted, a paste.
        bytes({0x81, 2, 0x27, 2, 6, 2, 8, 2, 0, 0, 1, 2, 7, 2, 1, 2, 6, 2, 0x16, 2, 0x16, 2, 2, 12, 1, 13, 12, 2}),
        // A numbered item in a cell: a click into it, Enter, typing, Tab, the
        // document's text selected to its end and cut.
        bytes({0x82, 10, 0, 0, 0, 2, 8, 2, 0, 0, 2, 2, 9, 11, 0, 2, 0x38, 12, 1, 13, 14}),
        // A restarted number after a table: Delete before the table, Backspace
        // after it, a line break, a centred paragraph, a bold letter.
        bytes({0x83, 2, 0x27, 2, 8, 2, 2, 2, 6, 2, 7, 2, 1, 2, 0x10, 4, 1, 3, 1, 0, 3}),
    };
}

}  // namespace PiboFuzz
