#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include "RDInterchangeTestControls.h"
#include "RDETypingTestSupport.h"
#include "core/RDLists.h"
#include "document/RDItemKind.h"
#include "editing/RDEdit.h"
#include "layout/CRDFData.h"
#include "viewer/RDDragDrop.h"

// Pasting from the system clipboard into an offscreen editor, and drops
// into a shown editor through drag events sent where the text is drawn
// (the drag loop of a drag started in the editor stood in for).

// A sheet whose style 0 is a GB18030 style and style 2 a Unicode one.
class ClipSheet : public TTypingSheet {
public:
    ClipSheet()
    {
        TextStyles().Items(tsPlain)->Charset = 134;  // GB2312_CHARSET: code page 936
        TextStyles().Items(tsBold)->Charset = 134;
    }
};

namespace {

// The document as a line: "|" starts a paragraph, "+" another item of it.
QString ClipShape(TCustomRichDocEdit& e)
{
    QString shape;
    for (int i = 0; i < e.GetItemCount(); ++i) {
        const TCustomRDItemInfo* item = e.EditData()->ItemAt(i);
        if (i > 0)
            shape += item->StartsParagraph() ? QStringLiteral("|") : QStringLiteral("+");
        shape += e.GetItemTextW(i);
    }
    return shape;
}

// The document-format block a copy of "doc" (a paragraph of style 0) puts.
QByteArray ClipDocBlock(TRDStyle* sheet)
{
    TTypingEditor source(sheet);
    source.Para(QStringLiteral("doc"));
    source.Format();
    source.Edit->SelectAllItems();
    source.Edit->CopySelection();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    return copied ? copied->data(RDFMimeType()) : QByteArray();
}

void ClipPut(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

const QByteArray ClipRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Mono;}}\\f0\\fs18 rtf}";

} // namespace

class RDEditClipTest : public ::testing::Test {
protected:
    // e holds a paragraph "AB" of a style, formatted, the caret between A and B.
    static void CaretBetweenAAndB(TTypingEditor& e, int style = tsPlain)
    {
        e.Para(QStringLiteral("AB"), style);
        e.Format();
        e.Caret(0, 2);
    }

    ClipSheet Sheet;
};

// What the clipboard offers decides what a paste inserts between "A" and
// "B": the document format before RTF before text; RTF goes through the
// import; text takes the current style's encoding; a document block whose
// count promises more than it holds is refused whole (and one with bytes
// after the counted ones reads only those); a read-only editor takes nothing.
TEST_F(RDEditClipTest, PasteTakesTheBestFormatTheClipboardOffers)
{
    const QByteArray doc = ClipDocBlock(&Sheet);
    ASSERT_GT(doc.size(), 4);
    ASSERT_EQ(qFromLittleEndian<uint32_t>(doc.constData()), uint32_t(doc.size() - 4));
    QByteArray lying = doc;
    qToLittleEndian<uint32_t>(uint32_t(doc.size() + 100), lying.data());
    const QByteArray trailing = doc + QByteArray("\x01\x02garbage after the document", 27);

    struct Case {
        const char* Name;
        QByteArray Rdf;  // empty: none
        bool Rtf, Text;
        int Style;  // the current style
        bool ReadOnly;
        QString Shape;
        int Beeps;
    };
    const Case cases[] = {
        {"document format, RTF and text", doc, true, true, tsPlain, false, QStringLiteral("AdocB"), 0},
        {"RTF and text", {}, true, true, tsPlain, false, QStringLiteral("ArtfB"), 0},
        {"text into a GB18030 style", {}, false, true, tsPlain, false, QStringLiteral("A你好B"), 0},
        {"text into a Unicode style", {}, false, true, tsUnicode, false, QStringLiteral("A+你好+B"), 0},
        {"a count larger than the block", lying, true, true, tsPlain, false, QStringLiteral("AB"), 1},
        {"bytes after the counted ones", trailing, false, false, tsPlain, false, QStringLiteral("AdocB"), 0},
        {"a read-only editor", doc, true, true, tsPlain, true, QStringLiteral("AB"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* data = new QMimeData;
        if (!c.Rdf.isEmpty())
            data->setData(RDFMimeType(), c.Rdf);
        if (c.Rtf)
            data->setData(RTFMimeType(), ClipRtf);
        if (c.Text)
            data->setText(QStringLiteral("你好"));
        ClipPut(data);

        TTypingEditor e(&Sheet);
        CaretBetweenAAndB(e);
        e.Edit->SetCurTextStyleNo(c.Style);
        e.Edit->SetReadOnly(c.ReadOnly);
        Sheet.UseSound = true;
        TTypingBeeps beeps;
        const int groups = e.Data->UndoList->Count();
        e.Edit->Paste();
        Sheet.UseSound = false;
        EXPECT_EQ(ClipShape(*e.Edit), c.Shape);
        EXPECT_EQ(TTypingBeeps::Count, c.Beeps);
        EXPECT_EQ(e.Data->UndoList->Count(), groups + (c.Shape == QLatin1String("AB") ? 0 : 1));
    }
}

// Text pasted into an ANSI style is stored in the style's code page, into a
// Unicode style as UTF-16; the paste is one undo group that Undo reverts.
TEST_F(RDEditClipTest, PastedTextIsStoredInTheStylesEncodingAndUndoneAtOnce)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("你好\r\nthere"));
    ClipPut(data);
    {
        TTypingEditor e(&Sheet);
        CaretBetweenAAndB(e);
        const QByteArray before = e.Rdf();
        e.Edit->Paste();
        EXPECT_EQ(ClipShape(*e.Edit), QStringLiteral("A你好|thereB"));
        EXPECT_EQ(e.Edit->GetItemText(0), QByteArray("A\xC4\xE3\xBA\xC3"));
        EXPECT_FALSE(e.Item(0)->ItemOptions & rdioUnicode);
        e.Undo();
        EXPECT_EQ(e.Rdf(), before);
    }
    {
        TTypingEditor e(&Sheet);
        CaretBetweenAAndB(e, tsUnicode);
        e.Edit->Paste();
        EXPECT_EQ(ClipShape(*e.Edit), QStringLiteral("A你好|thereB"));
        EXPECT_TRUE(e.Item(0)->ItemOptions & rdioUnicode);
        EXPECT_EQ(e.Edit->GetItemText(0), TypingUtf16(QStringLiteral("A你好")));
    }
}

// OnPaste may cancel; CanPaste follows the clipboard, and never in a
// read-only editor for a named format.
TEST_F(RDEditClipTest, PasteEventAndCanPaste)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("x"));
    ClipPut(data);
    TTypingEditor e(&Sheet);
    CaretBetweenAAndB(e);
    int calls = 0;
    e.Edit->OnPaste = [&](TCustomRichDocEdit* sender, bool& doDefault) {
        EXPECT_EQ(sender, e.Edit.get());
        ++calls;
        doDefault = false;
    };
    e.Edit->Paste();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ClipShape(*e.Edit), QStringLiteral("AB"));

    EXPECT_TRUE(e.Edit->CanPaste());
    EXPECT_TRUE(e.Edit->CanPaste(QStringLiteral("text/plain")));
    EXPECT_FALSE(e.Edit->CanPaste(RDFMimeType()));
    e.Edit->SetReadOnly(true);
    EXPECT_FALSE(e.Edit->CanPaste(QString()));
    EXPECT_FALSE(e.Edit->CanPaste(QStringLiteral("text/plain")));
    QGuiApplication::clipboard()->clear();
    e.Edit->SetReadOnly(false);
    EXPECT_FALSE(e.Edit->CanPaste());
}

// The makers' paste: a hidden buffer editor with Unicode styles takes the
// clipboard, selects it all and copies it; the visible editor with GB18030
// styles then pastes that, as GB18030 text.
TEST_F(RDEditClipTest, BufferEditorFiltersThePasteIntoGB18030Items)
{
    TTypingSheet bufferSheet;
    for (int i = 0; i < bufferSheet.TextStyles().Count(); ++i)
        bufferSheet.TextStyles().Items(i)->Unicode = true;
    auto* outside = new QMimeData;
    outside->setText(QStringLiteral("你好 world"));
    outside->setData(QStringLiteral("text/html"), "<b>你好</b> world");
    ClipPut(outside);

    TTypingEditor buffer(&bufferSheet);
    buffer.Edit->ClearDocument();
    buffer.Edit->Paste();
    buffer.Edit->SelectAllItems();
    buffer.Edit->CopySelection();
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(RDFMimeType()));

    TTypingEditor edit(&Sheet);
    CaretBetweenAAndB(edit);
    edit.Edit->Paste();
    EXPECT_EQ(ClipShape(*edit.Edit), QStringLiteral("A你好 worldB"));
    for (int i = 0; i < edit.Count(); ++i)
        EXPECT_FALSE(edit.Item(i)->ItemOptions & rdioUnicode) << "item " << i;
    EXPECT_TRUE(edit.Edit->GetItemText(0).startsWith(QByteArray("A\xC4\xE3\xBA\xC3")));
}

// The folder of the page the clipboard's HTML came from.
TEST_F(RDEditClipTest, SourceURLPathOfTheClipboardsHTML)
{
    const struct {
        QByteArray Html;
        QString Path;
    } cases[] = {
        {"Version:0.9\r\nSourceURL:file:///home/pibo/pages/a.html\r\n<html>", QStringLiteral("/home/pibo/pages/")},
        {"SourceURL:http://example.org/dir/page.html\n", QStringLiteral("http://example.org/dir/")},
        {"<html><body>no source</body></html>", QString()},
    };
    TTypingEditor e(&Sheet);
    for (const auto& c : cases) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/html"), c.Html);
        ClipPut(data);
        EXPECT_EQ(e.Edit->GetSourceURLPath(), c.Path) << c.Html.constData();
    }
}

// ---- drops ----

namespace {

// A shown editor of one paragraph, drag events sent to its viewport at the
// client points of item positions.
class ClipDropEditor {
public:
    explicit ClipDropEditor(TRDStyle* sheet, const QString& text) : E(sheet)
    {
        E.Edit->SetUndoLimit(-1);
        E.Para(text);
        E.Format();
        E.Edit->show();
        E.Format();
    }
    TCustomRichDocEdit& Edit() { return *E.Edit; }
    QWidget* View() { return E.Edit->viewport(); }

    // The client point in the middle height of the line at a caret position.
    QPoint At(int offset)
    {
        E.Caret(0, offset);
        const QPoint p = E.Edit->CaretPos();
        return {p.x() + 1, p.y() + 6};
    }

    // Enter and move at p; answers whether the editor took the drag.
    bool Enter(QMimeData* data, const QPoint& p, Qt::DropActions allowed, Qt::KeyboardModifiers keys = {})
    {
        QDragEnterEvent enter(p, allowed, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(View(), &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(p, allowed, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(View(), &move);
        return move.isAccepted();
    }
    void Leave()
    {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(View(), &leave);
    }
    // The whole drag at p: the action the drop took (IgnoreAction: none).
    Qt::DropAction Drag(QMimeData* data, const QPoint& p, Qt::DropActions allowed, Qt::KeyboardModifiers keys = {})
    {
        QDragEnterEvent enter(p, allowed, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(View(), &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(p, allowed, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(View(), &move);
        QDropEvent drop(QPointF(p), allowed, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(View(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    std::vector<int> Selection()
    {
        int s = -1, so = 0, e = -1, eo = 0;
        E.Edit->GetSelectionBounds(s, so, e, eo, true);
        return {s, so, e, eo};
    }

    TTypingEditor E;
};

// A drag of the editor's own selection started with the mouse: the press on
// the selection asks for the drag, whose loop the stand-in replaces by
// sending the drag events to the target at a point (with the keys given).
class ClipOwnDrag {
public:
    ClipOwnDrag(ClipDropEditor& editor, const QPoint& to, Qt::KeyboardModifiers keys) : FEditor(editor)
    {
        FOld = SetRDDragExec([this, to, keys](QWidget*, QMimeData* data, Qt::DropActions allowed) {
            Allowed = allowed;
            // No point: another program takes the drop as a move.
            const Qt::DropAction action = to.x() < 0 ? Qt::MoveAction : FEditor.Drag(data, to, allowed, keys);
            delete data;
            ++Runs;
            return action;
        });
    }
    ~ClipOwnDrag() { SetRDDragExec(std::move(FOld)); }
    ClipOwnDrag(const ClipOwnDrag&) = delete;
    ClipOwnDrag& operator=(const ClipOwnDrag&) = delete;

    // Presses at from (inside the selection) and lets the drag run.
    void Run(const QPoint& from)
    {
        QTest::mousePress(FEditor.View(), Qt::LeftButton, {}, from);
        QCoreApplication::processEvents();
        QTest::mouseRelease(FEditor.View(), Qt::LeftButton, {}, from);
    }

    int Runs = 0;
    Qt::DropActions Allowed;

private:
    ClipDropEditor& FEditor;
    TRDDragExec FOld;
};

} // namespace

// Text dragged in from elsewhere goes in at the drop point and ends selected;
// the editor takes drops only once its window is there.
TEST_F(RDEditClipTest, DroppedTextIsInsertedAndLeftSelected)
{
    ClipDropEditor e(&Sheet, QStringLiteral("hello world"));
    ASSERT_TRUE(e.View()->acceptDrops());
    ASSERT_NE(e.Edit().DropTarget(), nullptr);
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    const int groups = e.E.Data->UndoList->Count();
    EXPECT_EQ(e.Drag(&data, e.At(6), Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("helloXY world"));
    EXPECT_EQ(e.Selection(), (std::vector<int>{0, 6, 0, 8}));
    EXPECT_EQ(e.E.Data->UndoList->Count(), groups + 1);
    EXPECT_FALSE(e.E.Data->DragDropCaret);
}

// A document-format block whose count promises more than it holds refuses
// the whole drop, also when the data has text besides; one whose count
// leaves bytes after it drops only the counted ones.
TEST_F(RDEditClipTest, DroppedDocumentBlockIsReadByItsCount)
{
    const QByteArray doc = ClipDocBlock(&Sheet);
    ASSERT_GT(doc.size(), 4);
    QByteArray lying = doc;
    qToLittleEndian<uint32_t>(uint32_t(doc.size()), lying.data());
    for (bool honest : {true, false}) {
        SCOPED_TRACE(honest ? "bytes after the counted ones" : "a count larger than the block");
        QMimeData data;
        data.setData(RDFMimeType(), honest ? doc + QByteArray(16, '\x7F') : lying);
        data.setText(QStringLiteral("text"));
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        const int groups = e.E.Data->UndoList->Count();
        EXPECT_EQ(e.Drag(&data, e.At(2), Qt::CopyAction), honest ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(ClipShape(e.Edit()), honest ? QStringLiteral("AdocB") : QStringLiteral("AB"));
        EXPECT_EQ(e.E.Data->UndoList->Count(), groups + (honest ? 1 : 0));
    }
}

// A drag of the editor's own selection: onto the selection it is refused
// (the caret goes there); dropped elsewhere it moves the text as one undo
// group that Undo reverts; with Ctrl it copies.
TEST_F(RDEditClipTest, DraggingTheOwnSelectionMovesOrCopiesIt)
{
    struct Case {
        const char* Name;
        int DropAt;
        Qt::KeyboardModifiers Keys;
        Qt::DropAction Action;
        QString Shape;
    };
    const Case cases[] = {
        {"onto the selection", 3, {}, Qt::IgnoreAction, QStringLiteral("hello world")},
        {"moved after it", 12, {}, Qt::MoveAction, QStringLiteral("worldhello ")},
        {"copied with Ctrl", 12, Qt::ControlModifier, Qt::CopyAction, QStringLiteral("hello worldhello ")},
        {"moved to another program", -1, {}, Qt::MoveAction, QStringLiteral("world")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClipDropEditor e(&Sheet, QStringLiteral("hello world"));
        const QByteArray before = e.E.Rdf();
        const QPoint from = e.At(3);
        const QPoint to = c.DropAt < 0 ? QPoint(-1, -1) : e.At(c.DropAt);
        e.Edit().SetSelectionBounds(0, 1, 0, 7);  // "hello "
        const int groups = e.E.Data->UndoList->Count();
        ClipOwnDrag drag(e, to, c.Keys);
        drag.Run(from);
        ASSERT_EQ(drag.Runs, 1);
        EXPECT_TRUE(drag.Allowed & Qt::MoveAction);
        EXPECT_EQ(ClipShape(e.Edit()), c.Shape);
        if (c.Action == Qt::IgnoreAction) {
            EXPECT_FALSE(e.Edit().HasSelection());
            EXPECT_EQ(e.E.CaretOffset(), 3);
            EXPECT_EQ(e.E.Data->UndoList->Count(), groups);
            continue;
        }
        EXPECT_EQ(e.E.Data->UndoList->Count(), groups + 1);
        if (c.DropAt >= 0) {
            // The dropped text is the selection now.
            const std::vector<int> sel = e.Selection();
            EXPECT_EQ(e.Edit().GetItemTextW(0).mid(sel[1] - 1, sel[3] - sel[1]), QStringLiteral("hello "));
        }
        e.E.Undo();
        EXPECT_EQ(e.E.Rdf(), before);
    }
}

// A text file dropped: inserted and selected when files are accepted, and
// the drag not even taken when they are not.
TEST_F(RDEditClipTest, DroppedTextFileNeedsTheFilesFormat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("a note with a rather long name, ") + QString(120, u'n')
                                      + QStringLiteral(".txt"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from file");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(name)});
    for (bool files : {true, false}) {
        SCOPED_TRACE(files ? "with files" : "without files");
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        if (!files)
            e.Edit().AcceptDragDropFormats &= ~rdddFiles;
        const Qt::DropAction action = e.Drag(&data, e.At(2), Qt::CopyAction);
        EXPECT_EQ(action, files ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(ClipShape(e.Edit()), files ? QStringLiteral("Afrom fileB") : QStringLiteral("AB"));
        if (files) {
            EXPECT_EQ(e.Selection(), (std::vector<int>{0, 2, 0, 11}));
        }
    }
}

// A read-only editor takes no drag, unless control flag bit 9 lets drops
// reach its OnOleDrop handler (which decides; the document stays as it is).
TEST_F(RDEditClipTest, ReadOnlyEditorRefusesDropsUnlessFlagBit9)
{
    QMimeData data;
    data.setText(QStringLiteral("XY"));
    for (bool bit9 : {false, true}) {
        SCOPED_TRACE(bit9 ? "bit 9" : "no bit 9");
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        e.Edit().SetReadOnly(true);
        if (bit9)
            e.Edit().ControlFlags |= 0x0200;
        int drops = 0;
        e.Edit().OnOleDrop = [&](TCustomRichDoc*, const QMimeData& dropped, TRDShiftState, int, int,
                                 Qt::DropActions, Qt::DropAction& effect, bool& doDefault) {
            ++drops;
            EXPECT_EQ(dropped.text(), QStringLiteral("XY"));
            effect = Qt::LinkAction;
            doDefault = false;
        };
        const Qt::DropAction action = e.Drag(&data, e.At(2), Qt::CopyAction | Qt::LinkAction);
        EXPECT_EQ(drops, bit9 ? 1 : 0);
        EXPECT_EQ(action, bit9 ? Qt::LinkAction : Qt::IgnoreAction);
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AB"));
    }
}

// The drop caret stands at the right edge of the last character after it,
// at the left edge of the first before it, inverts every other pixel row
// of two columns there, and is gone after the drag leaves.
TEST_F(RDEditClipTest, DropCaretIsDottedAtTheCharacterEdge)
{
    ClipDropEditor e(&Sheet, QStringLiteral("hello"));
    QMimeData data;
    data.setText(QStringLiteral("x"));
    const QImage plain = e.View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TRDDrawLineInfo& d = *e.E.Data->DrawItems[0];
    for (int offset : {1, 6}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(e.Enter(&data, e.At(offset), Qt::CopyAction));
        const TRDDragDropCaretInfo* caret = e.E.Data->GetDragDropCaret();
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(caret->ItemOffs, offset);
        EXPECT_EQ(caret->X, offset == 1 ? d.Left : d.Left + d.Width);
        EXPECT_EQ(caret->Top, d.Top);
        const QImage shown = e.View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int x0 = caret->X - e.E.Data->GetHOffset(), y0 = caret->Top - e.E.Data->GetVOffset();
        int changed = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) == plain.pixel(x, y))
                    continue;
                ++changed;
                EXPECT_TRUE(x >= x0 && x < x0 + 2 && y >= y0 && y <= y0 + caret->Height && y % 2 == 0)
                    << "pixel " << x << "," << y << " changed";
                EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, ~plain.pixel(x, y) & 0xFFFFFF);
            }
        EXPECT_GT(changed, caret->Height / 2);
        e.Leave();
        EXPECT_FALSE(e.E.Data->DragDropCaret);
        EXPECT_EQ(e.View()->grab().toImage().convertToFormat(QImage::Format_RGB32), plain);
    }
}

// Ctrl+V and Shift+Insert paste in a shown editor with the focus; Ctrl+Z
// takes each paste back at once.
TEST_F(RDEditClipTest, PasteKeysPaste)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("xy"));
    ClipPut(data);
    ClipDropEditor e(&Sheet, QStringLiteral("AB"));
    e.Edit().windowHandle()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.Edit()));
    e.Edit().setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(e.Edit().hasFocus());
    e.E.Caret(0, 2);
    QTest::keyClick(&e.Edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AxyB"));
    QTest::keyClick(&e.Edit(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AxyxyB"));
    QTest::keyClick(&e.Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AxyB"));
}

// Addresses other than files go in as text only when the editor accepts
// them; a dropped picture becomes a picture item.
TEST_F(RDEditClipTest, DroppedAddressesAndPictures)
{
    QMimeData address;
    address.setUrls({QUrl(QStringLiteral("http://example.org/page"))});
    QMimeData picture;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture.setImageData(image);
    for (bool urls : {false, true}) {
        SCOPED_TRACE(urls ? "with addresses" : "without addresses");
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        if (urls)
            e.Edit().AcceptDragDropFormats |= rdddURL;
        EXPECT_EQ(e.Drag(&address, e.At(2), Qt::CopyAction | Qt::LinkAction), urls ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(ClipShape(e.Edit()), urls ? QStringLiteral("Ahttp://example.org/pageB") : QStringLiteral("AB"));
    }
    {
        // OnReadHyperlink makes the link: its style, tag and shown name.
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        e.Edit().AcceptDragDropFormats |= rdddURL;
        e.Edit().OnReadHyperlink = [](TCustomRichDoc*, const QString& target, const QString&, TRDLoadFormat format,
                                      int& styleNo, TRDTag& itemTag, QByteArray& itemName) {
            EXPECT_EQ(target, QStringLiteral("http://example.org/page"));
            EXPECT_EQ(format, TRDLoadFormat::rdlfURL);
            styleNo = tsBold;
            itemTag = TRDTag::FromInt(42);
            itemName = "page";
        };
        EXPECT_EQ(e.Drag(&address, e.At(2), Qt::CopyAction), Qt::CopyAction);
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("A+page+B"));
        ASSERT_EQ(e.Edit().GetItemCount(), 3);
        EXPECT_EQ(e.Edit().GetItemStyle(1), tsBold);
        EXPECT_EQ(e.Edit().GetItem(1)->Tag.Int, 42);
    }
    ClipDropEditor e(&Sheet, QStringLiteral("AB"));
    EXPECT_EQ(e.Drag(&picture, e.At(2), Qt::CopyAction), Qt::CopyAction);
    ASSERT_EQ(e.Edit().GetItemCount(), 3);
    EXPECT_EQ(e.Edit().GetItemStyle(1), PictureStyleNo);
    EXPECT_EQ(e.Edit().GetItem(1)->GetGraphic()->Width(), 8);
    // The picture is the selection: from before it to after it.
    EXPECT_EQ(e.Selection(), (std::vector<int>{0, 2, 1, 1}));
}

// Files alone on the clipboard: the pictures among them go in as one undo
// group, each remembering its file; a text file is skipped.
TEST_F(RDEditClipTest, PastedFilesInsertTheirPicturesAsOneGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString first = dir.filePath(QStringLiteral("one.bmp")), second = dir.filePath(QStringLiteral("two.png"));
    const QString text = dir.filePath(QStringLiteral("three.txt"));
    ASSERT_TRUE(image.save(first, "BMP"));
    ASSERT_TRUE(image.save(second, "PNG"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(text), QUrl::fromLocalFile(second)});
    ClipPut(data);

    TTypingEditor e(&Sheet);
    CaretBetweenAAndB(e);
    const QByteArray before = e.Rdf();
    const int groups = e.Data->UndoList->Count();
    e.Edit->Paste();
    ASSERT_EQ(e.Count(), 4);
    EXPECT_EQ(e.Edit->GetItemStyle(1), PictureStyleNo);
    EXPECT_EQ(e.Edit->GetItemStyle(2), PictureStyleNo);
    QString name;
    EXPECT_TRUE(e.Edit->GetItemExtraStrProperty(1, 3, name));
    EXPECT_EQ(name, first);
    EXPECT_TRUE(e.Edit->GetItemExtraStrProperty(2, 3, name));
    EXPECT_EQ(name, second);
    EXPECT_EQ(e.Data->UndoList->Count(), groups + 1);
    e.Undo();
    EXPECT_EQ(e.Rdf(), before);
}

// The data of a drag renders each format from the selection when asked;
// a held format keeps what the selection was when it was held.
TEST_F(RDEditClipTest, DragDataRendersOnRequestAndHoldsWhatItHeld)
{
    TTypingEditor e(&Sheet);
    e.Para(QStringLiteral("hello world"));
    e.Format();
    e.Edit->SetSelectionBounds(0, 1, 0, 6);
    TRDDragData data(e.Edit.get());
    EXPECT_TRUE(data.hasFormat(RDFMimeType()));
    EXPECT_TRUE(data.hasText());
    EXPECT_FALSE(data.hasImage());
    EXPECT_TRUE(data.HoldFormat(QStringLiteral("text/plain")));
    e.Edit->SetSelectionBounds(0, 7, 0, 12);
    EXPECT_EQ(data.text(), QStringLiteral("hello"));
    // Not held: what is selected now.
    QByteArray rdf;
    ASSERT_TRUE(RDFBlockPayload(data.data(RDFMimeType()), rdf));
    EXPECT_TRUE(rdf.contains("world"));
    EXPECT_FALSE(rdf.contains("hello"));
}

// Files dragged from a file manager carry their addresses as text too: the
// drop is of files, never typed in as their addresses (one or several, as
// addresses or as paths); a file the editor does not insert is refused, and
// OnDropFiles sees the files. Text beside addresses that is more than them
// is still text.
TEST_F(RDEditClipTest, DroppedFilesAreNotTypedInAsTheirAddresses)
{
    const QString clip = QStringLiteral("/home/learner/视频/clip.mp4");
    const QString other = QStringLiteral("/home/learner/two words.avi");
    const QList<QUrl> urls{QUrl::fromLocalFile(clip), QUrl::fromLocalFile(other)};
    const struct {
        const char* Name;
        QString Text;
    } texts[] = {
        {"addresses", urls[0].toString() + QStringLiteral("\r\n") + urls[1].toString() + QStringLiteral("\r\n")},
        {"encoded addresses", QString::fromLatin1(urls[0].toEncoded()) + u'\n' + QString::fromLatin1(urls[1].toEncoded())},
        {"paths", clip + u'\n' + other},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.Name);
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        QMimeData files;
        files.setUrls(urls);
        files.setText(t.Text);
        EXPECT_EQ(e.Drag(&files, e.At(2), Qt::CopyAction), Qt::IgnoreAction);
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AB"));
        QStringList handed;
        e.Edit().OnDropFiles = [&](TCustomRichDocEdit*, const QStringList& list,
                                   TCustomRichDocEdit::TRDDropFileAction& action, bool& doDefault) {
            handed = list;
            action = TCustomRichDocEdit::TRDDropFileAction::rddfNone;
            doDefault = false;
        };
        e.Drag(&files, e.At(2), Qt::CopyAction);
        EXPECT_EQ(handed, (QStringList{clip, other}));
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AB"));
    }
    ClipDropEditor e(&Sheet, QStringLiteral("AB"));
    QMimeData mixed;
    mixed.setUrls({urls[0]});
    mixed.setText(QStringLiteral("see ") + urls[0].toString());
    EXPECT_EQ(e.Drag(&mixed, e.At(2), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(ClipShape(e.Edit()).remove(u'+'), QStringLiteral("Asee ") + urls[0].toString() + QStringLiteral("B"));
}

// The drag events see the drag and may change its effect: none at the
// enter refuses the drag; files handled by OnDropFiles count as dropped
// without being inserted; leaving fires OnOleDragLeave.
TEST_F(RDEditClipTest, DragEventsDecideTheEffect)
{
    QMimeData text;
    text.setText(QStringLiteral("XY"));
    {
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        Qt::DropActions seen;
        e.Edit().OnOleDragEnter = [&](TCustomRichDoc* sender, const QMimeData& data, TRDShiftState, int, int,
                                      Qt::DropActions possible, Qt::DropAction& effect) {
            EXPECT_EQ(sender, &e.Edit());
            EXPECT_EQ(data.text(), QStringLiteral("XY"));
            EXPECT_EQ(effect, Qt::CopyAction);
            seen = possible;
            effect = Qt::IgnoreAction;
        };
        EXPECT_FALSE(e.Enter(&text, e.At(2), Qt::CopyAction | Qt::LinkAction));
        EXPECT_EQ(seen, Qt::CopyAction | Qt::LinkAction);
        EXPECT_FALSE(e.E.Data->DragDropCaret);
    }
    {
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        int overs = 0, leaves = 0;
        QPoint over;
        e.Edit().OnOleDragOver = [&](TCustomRichDoc*, TRDShiftState shift, int x, int y, Qt::DropActions,
                                     Qt::DropAction& effect) {
            ++overs;
            over = QPoint(x, y);
            EXPECT_TRUE(shift.Keys & Qt::ShiftModifier);
            effect = Qt::LinkAction;
        };
        e.Edit().OnOleDragLeave = [&](QObject*) { ++leaves; };
        const QPoint at = e.At(2);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &text, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(e.View(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &text, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(e.View(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::LinkAction);
        EXPECT_GE(overs, 1);
        EXPECT_EQ(over, at);
        e.Leave();
        EXPECT_EQ(leaves, 1);
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AB"));
    }
    {
        ClipDropEditor e(&Sheet, QStringLiteral("AB"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/picture.png"))});
        QStringList handed;
        e.Edit().OnDropFiles = [&](TCustomRichDocEdit*, const QStringList& list,
                                   TCustomRichDocEdit::TRDDropFileAction& action, bool& doDefault) {
            handed = list;
            action = TCustomRichDocEdit::TRDDropFileAction::rddfLink;
            doDefault = false;
        };
        EXPECT_EQ(e.Drag(&files, e.At(2), Qt::CopyAction), Qt::CopyAction);
        EXPECT_EQ(handed, QStringList{QStringLiteral("/nonexistent/picture.png")});
        EXPECT_EQ(ClipShape(e.Edit()), QStringLiteral("AB"));
    }
}
