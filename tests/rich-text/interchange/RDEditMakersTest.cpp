// The courseware makers' use of the editor, end to end: the visible editor
// set up as the audio maker sets up its line editor (ANSI styles of the
// system code page, which is GBK written as GB18030; one line a paragraph,
// no wrap, 10 pixels between lines) beside its hidden buffer editor (the
// same text styles as Unicode styles), both in one shown window, driven as a
// teacher drives them: keys, the input method, the clipboard, a drop and the
// mouse.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "RDInterchangeTestControls.h"
#include "RDEditTestSupport.h"
#include "document/RDItemKind.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyle.h"

namespace {

constexpr TColor MakersTextColor = 4210752;
constexpr TColor MakersBackColor = 16774371;
constexpr TColor MakersSelectColor = 16771526;
constexpr uint8_t MakersAnsiCharset = 0;

// The maker's two sheets: the six default text styles in Arial (style 0 in
// the maker's grey), ANSI for the line editor, Unicode with the ANSI
// character set for the buffer.
class TMakersSheet : public TRDStyle {
public:
    explicit TMakersSheet(bool buffer)
    {
        ResetTextStyles();
        for (int i = 0; i < TextStyles().Count(); ++i) {
            TFontInfo* f = TextStyles().Items(i);
            f->FontName = QStringLiteral("Arial");
            f->Size = 10;
            f->Unicode = buffer;
            if (buffer)
                f->Charset = MakersAnsiCharset;
        }
        TextStyles().Items(0)->Color = MakersTextColor;
        while (ParaStyles().Count() < 2)
            ParaStyles().Add();
        TParaInfo* lines = ParaStyles().Items(0);
        TParaInfo* second = ParaStyles().Items(1);
        if (buffer) {
            lines->StyleName = QStringLiteral("Paragraph Style");
            second->StyleName = QStringLiteral("Centered");
            second->Alignment = TRDAlignment::rdaCenter;
        } else {
            lines->LineSpacing = 10;
            lines->LineSpacingType = TRDLineSpacingType::rdlsSpaceBetween;
            lines->Options = rdpaoNoWrap;
            second->Background.Color = 16641751;
        }
    }
};

void MakersSetUpEditor(TTestRichDocEdit& editor, TRDStyle* sheet)
{
    editor.SetStyle(sheet);
    editor.SetReadOnly(false);
    editor.SetHScrollVisible(false);
    editor.SetBorderStyle(TBorderStyle::bsNone);
    editor.LeftMargin = 3;
    editor.RightMargin = 3;
    editor.SetColor(MakersBackColor);
}

// The text of an ANSI item as the maker stores it (GB18030 bytes).
QByteArray MakersGb(const char* utf8)
{
    return QStringToAnsi(936, QString::fromUtf8(utf8));
}

class TMakersTest : public ::testing::Test {
protected:
    TMakersTest() : EditSheet(false), BufferSheet(true)
    {
        Window.resize(640, 400);
        rdeEdit = new TTestRichDocEdit(&Window);
        rdeEdit->setObjectName(QStringLiteral("rdeEdit"));
        MakersSetUpEditor(*rdeEdit, &EditSheet);
        rdeEdit->SetSelectColor(MakersSelectColor);
        rdeEdit->SetHasSelectColor(true);
        rdeEdit->setGeometry(0, 0, 320, 400);
        rdeBuffer = new TTestRichDocEdit(&Window);
        rdeBuffer->setObjectName(QStringLiteral("rdeBuffer"));
        MakersSetUpEditor(*rdeBuffer, &BufferSheet);
        rdeBuffer->setGeometry(320, 0, 320, 400);
        rdeBuffer->hide();
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Window.activateWindow();
        rdeEdit->setFocus();
        QApplication::processEvents();
    }

    // The lines as the maker fills its editor: the first into the empty
    // first line, the others as new paragraphs; no undo history.
    void FillLines(const std::vector<QByteArray>& lines)
    {
        rdeEdit->ClearDocument();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == 0)
                rdeEdit->SetCaretItemText(lines[i]);
            else
                rdeEdit->AddTextInNewParagraph(lines[i], 0, 0);
        }
        rdeEdit->FormatDocument();
        rdeEdit->setFocus();
        rdeEdit->ClearUndoHistory();
    }

    // The maker's Ctrl+V: the key swallowed; the buffer editor clears,
    // pastes, selects all and copies, so that the line editor pastes the
    // clipboard as the buffer's document.
    void BindMakersPaste()
    {
        rdeEdit->OnKeyDown = [this](QObject*, uint16_t& key, TShiftState shift) {
            if (key != 86 || !(shift & ssCtrl))
                return;
            key = 0;
            ++MakersPastes;
            rdeBuffer->ClearDocument();
            rdeBuffer->Paste();
            rdeBuffer->SelectAllItems();
            rdeBuffer->CopySelection();
            rdeEdit->Paste();
        };
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(rdeEdit->hasFocus());
        QTest::keyClick(rdeEdit, key, modifiers);
        // What the key posted (the paste a shortcut asks for) runs as the
        // event loop would run it.
        QCoreApplication::sendPostedEvents();
    }
    void Type(const char* text)
    {
        QTest::keyClicks(rdeEdit, QString::fromLatin1(text));
        QCoreApplication::sendPostedEvents();
    }
    // A key of a keyboard that types the text (no key code of its own).
    void TypeKeyText(const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(rdeEdit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(rdeEdit, &release);
        QCoreApplication::sendPostedEvents();
    }
    void Commit(const QString& text)
    {
        QInputMethodEvent preedit(text, {});
        QApplication::sendEvent(rdeEdit, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(rdeEdit, &commit);
    }
    void Put(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

    bool AllAnsi(TTestRichDocEdit& editor)
    {
        for (int i = 0; i < editor.GetItemCount(); ++i)
            if (editor.EditData()->ItemAt(i)->ItemOptions & rdioUnicode)
                return false;
        return true;
    }
    bool AllUnicodeText(TTestRichDocEdit& editor)
    {
        for (int i = 0; i < editor.GetItemCount(); ++i) {
            const TCustomRDItemInfo* item = editor.EditData()->ItemAt(i);
            if (item->StyleNo >= 0 && !(item->ItemOptions & rdioUnicode))
                return false;
        }
        return true;
    }

    std::vector<QByteArray> Lines(TTestRichDocEdit& editor)
    {
        std::vector<QByteArray> lines;
        for (int i = 0; i < editor.GetItemCount(); ++i)
            lines.push_back(editor.GetItemText(i));
        return lines;
    }

    // A point on line `line` of rdeEdit: just right of its start, or well
    // right of its end.
    QPoint LineStart(int line) { return LinePoint(rdeEdit->EditData()->FirstDrawItemOfItem(line), false); }
    QPoint LineEnd(int line) { return LinePoint(rdeEdit->EditData()->LastDrawItemOfItem(line), true); }
    QPoint LinePoint(int drawNo, bool end)
    {
        TRDEditRDData& data = *rdeEdit->EditData();
        const TRDDrawLineInfo& d = *data.DrawItems[drawNo];
        return QPoint((end ? d.Left + d.Width + 20 : d.Left + 1) - data.GetHOffset(),
                      d.Top + d.Height / 2 - data.GetVOffset());
    }
    void Click(QPoint p)
    {
        ASSERT_TRUE(rdeEdit->viewport()->isVisible());
        QTest::mouseClick(rdeEdit->viewport(), Qt::LeftButton, {}, p);
        QCoreApplication::sendPostedEvents();
    }

    // With PIBO_MAKERS_SHOTS naming a folder: the window with both editors
    // shown, saved there as makers-<name>.png (for looking at, not compared).
    void Shoot(const char* name)
    {
        const QString folder = qEnvironmentVariable("PIBO_MAKERS_SHOTS");
        if (folder.isEmpty())
            return;
        rdeBuffer->show();
        QApplication::processEvents();
        Window.grab().save(folder + QStringLiteral("/makers-%1.png").arg(QString::fromLatin1(name)));
        rdeBuffer->hide();
    }

    // The caret as "item:offset".
    std::string Caret()
    {
        return std::to_string(rdeEdit->GetCaretItemIndex()) + ":" + std::to_string(rdeEdit->GetCaretItemOffset());
    }

    TMakersSheet EditSheet;
    TMakersSheet BufferSheet;
    QWidget Window;
    TTestRichDocEdit* rdeEdit = nullptr;
    TTestRichDocEdit* rdeBuffer = nullptr;
    int MakersPastes = 0;
};

// English typed, Chinese committed by the input method and typed by keys
// (stored as GB18030 bytes), Left over a Chinese character, Enter splitting
// it off, Backspace joining it again, the line copied for other programs
// as Unicode text, and the undo keys stepping back and forth.
TEST_F(TMakersTest, TypingEnterBackspaceArrowsCopyAndTheUndoKeys)
{
    FillLines({"one", "two", "three"});
    Click(LineEnd(0));
    EXPECT_EQ(Caret(), "0:4");
    Type(" more");
    Commit(QStringLiteral("你好"));
    EXPECT_TRUE(rdeEdit->PreeditText().isEmpty());
    TypeKeyText(QStringLiteral("们"));
    const QByteArray typed = "one more" + MakersGb("你好们");
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{typed, "two", "three"}));
    EXPECT_EQ(Caret(), "0:15");

    Key(Qt::Key_Left);
    EXPECT_EQ(Caret(), "0:13");
    Key(Qt::Key_Return);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one more" + MakersGb("你好"), MakersGb("们"), "two", "three"}));
    EXPECT_EQ(Caret(), "1:1");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{typed, "two", "three"}));
    EXPECT_EQ(Caret(), "0:13");
    EXPECT_TRUE(AllAnsi(*rdeEdit));

    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one more你好们"));
    Key(Qt::Key_Down);
    EXPECT_EQ(rdeEdit->GetCaretItemIndex(), 1);
    EXPECT_FALSE(rdeEdit->HasSelection());

    Key(Qt::Key_Z, Qt::ControlModifier);  // the join
    EXPECT_EQ(rdeEdit->GetItemCount(), 4);
    Key(Qt::Key_Z, Qt::ControlModifier);  // the split
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{typed, "two", "three"}));
    Key(Qt::Key_Z, Qt::ControlModifier);  // the typed character
    Key(Qt::Key_Z, Qt::ControlModifier);  // the committed text, in one step
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one more", "two", "three"}));
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one more" + MakersGb("你好"), "two", "three"}));
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one more", "two", "three"}));
}

// The maker's Ctrl+V of two lines another program copied, as plain text
// beside HTML, and as a word processor's RTF (bold, italic, Chinese in a
// GB2312 font) beside plain text: they pass through the buffer editor as
// Unicode text in style 0 and reach the line editor as GB18030 lines in
// style 0, one item each; one undo step takes them out.
TEST_F(TMakersTest, MakersPasteOfAnotherProgramsLinesGivesGb18030Lines)
{
    const struct {
        const char* Name;
        QString Text;
        QString OtherFormat;
        QByteArray Other;
        QString First;
        QByteArray Second;
    } cases[] = {
        {"text", QStringLiteral("世界 hello\r\nsecond line"), QStringLiteral("text/html"),
         QByteArray("<p>世界 hello</p><p>second line</p>"), QStringLiteral("世界 hello"), "second line"},
        {"rtf", QStringLiteral("Hello world 你好\nsecond"), QStringLiteral("text/rtf"),
         QByteArray("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset134 SimSun;}}"
                    "\\f0\\fs24 {\\b Hello} {\\i world} {\\f1 \\'c4\\'e3\\'ba\\'c3}\\par second\\par}"),
         QStringLiteral("Hello world 你好"), "second"},
    };
    BindMakersPaste();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FillLines({"one", "two", "three"});
        auto* outside = new QMimeData;
        outside->setText(c.Text);
        outside->setData(c.OtherFormat, c.Other);
        Put(outside);
        Click(LineEnd(1));
        MakersPastes = 0;
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(MakersPastes, 1);

        const QByteArray first = "two" + QStringToAnsi(936, c.First);
        EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", first, c.Second, "three"}));
        for (int i = 0; i < rdeEdit->GetItemCount(); ++i)
            EXPECT_EQ(rdeEdit->EditData()->ItemAt(i)->StyleNo, 0) << "item " << i;
        EXPECT_TRUE(AllAnsi(*rdeEdit));
        EXPECT_EQ(Caret(), "2:" + std::to_string(c.Second.size() + 1));
        EXPECT_TRUE(rdeBuffer->isHidden());
        ASSERT_EQ(rdeBuffer->GetItemCount(), 2);
        EXPECT_EQ(rdeBuffer->GetItemTextW(0), c.First);
        EXPECT_TRUE(AllUnicodeText(*rdeBuffer));
        Shoot(c.Name);

        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "two", "three"}));
    }
}

// A line selected with Shift+End from its start (the bounds as the maker
// reads them) and cut with Ctrl+X: the clipboard has it as text, the buffer
// editor pastes it as UTF-16; pasted back with the maker's Ctrl+V after
// another line, it is ANSI text again. Undo takes back the paste, then the
// cut.
TEST_F(TMakersTest, CutLineTravelsThroughTheBufferAndBack)
{
    FillLines({"one", "two words", "three"});
    BindMakersPaste();
    Click(LineStart(1));
    Key(Qt::Key_End, Qt::ShiftModifier);
    int startItem = -1, startOffs = 0, endItem = -1, endOffs = 0;
    rdeEdit->GetSelectionBounds(startItem, startOffs, endItem, endOffs, false);
    EXPECT_EQ((std::vector<int>{startItem, startOffs, endItem, endOffs}), (std::vector<int>{1, 1, 1, 10}));
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "", "three"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two words"));

    Click(LineEnd(2));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(MakersPastes, 1);
    ASSERT_EQ(rdeBuffer->GetItemCount(), 1);
    EXPECT_EQ(rdeBuffer->GetItemTextW(0), QStringLiteral("two words"));
    EXPECT_TRUE(AllUnicodeText(*rdeBuffer));
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "", "threetwo words"}));
    EXPECT_TRUE(AllAnsi(*rdeEdit));
    EXPECT_EQ(Caret(), "2:15");

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "", "three"}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "two words", "three"}));
}

// The maker's cut across lines: selected upwards with Shift (from the end
// of line 2 to line 0's offset 3), Ctrl+X shows OnKeyDown the bounds as
// selected, not normalised, before the editor acts, and OnKeyUp the lines
// already joined; other programs get the cut text with CR LF lines.
TEST_F(TMakersTest, CutAcrossLinesShowsTheBoundsBeforeAndTheJoinAfter)
{
    FillLines({"one", "two", "three"});
    std::vector<int> boundsAtKeyDown;
    std::vector<QByteArray> linesAtKeyDown, linesAtKeyUp;
    rdeEdit->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState shift) {
        if (key != 88 || !(shift & ssCtrl) || !rdeEdit->HasSelection())
            return;
        int startItem = -1, startOffs = 0, endItem = -1, endOffs = 0;
        rdeEdit->GetSelectionBounds(startItem, startOffs, endItem, endOffs, false);
        boundsAtKeyDown = {startItem, startOffs, endItem, endOffs};
        linesAtKeyDown = Lines(*rdeEdit);
    };
    rdeEdit->OnKeyUp = [&](QObject*, uint16_t& key, TShiftState shift) {
        if (key == 88 && (shift & ssCtrl))
            linesAtKeyUp = Lines(*rdeEdit);
    };
    Click(LineEnd(2));
    Key(Qt::Key_Up, Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_X, Qt::ControlModifier);

    EXPECT_EQ(boundsAtKeyDown, (std::vector<int>{2, 6, 0, 3}));
    EXPECT_EQ(linesAtKeyDown, (std::vector<QByteArray>{"one", "two", "three"}));
    EXPECT_EQ(linesAtKeyUp, (std::vector<QByteArray>{"on"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("e\r\ntwo\r\nthree"));
}

// Chinese text dragged from another program and dropped after a line: it is
// inserted there as GB18030, left selected, and one undo step removes it.
TEST_F(TMakersTest, DroppedTextLandsAtTheDropPointSelected)
{
    FillLines({"one", "two", "three"});
    QMimeData data;
    data.setText(QStringLiteral("你好"));
    const QPoint at = LineEnd(1);
    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, allowed, &data, Qt::LeftButton, {});
    QApplication::sendEvent(rdeEdit->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, allowed, &data, Qt::LeftButton, {});
    QApplication::sendEvent(rdeEdit->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), allowed, &data, Qt::LeftButton, {});
    QApplication::sendEvent(rdeEdit->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "two" + MakersGb("你好"), "three"}));
    int startItem = -1, startOffs = 0, endItem = -1, endOffs = 0;
    rdeEdit->GetSelectionBounds(startItem, startOffs, endItem, endOffs, true);
    EXPECT_EQ((std::vector<int>{startItem, startOffs, endItem, endOffs}), (std::vector<int>{1, 4, 1, 8}));
    rdeEdit->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(*rdeEdit), (std::vector<QByteArray>{"one", "two", "three"}));
}

// A picture another program copied comes in with the maker's Ctrl+V; a
// click on it (the caret stands right after it, on the half clicked) shows
// its handles, dragging the lower right corner to twice the
// width doubles both sides (announced once), and one undo step gives the old
// size back.
TEST_F(TMakersTest, PastedPictureIsResizedByItsCorner)
{
    FillLines({"one", "two"});
    BindMakersPaste();
    int resizes = 0;
    rdeEdit->OnItemResize = [&](TCustomRichDocEdit*, TCustomRDFormattedData*, int, int, int) { ++resizes; };
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    auto* outside = new QMimeData;
    outside->setImageData(image);
    Put(outside);
    Click(LineEnd(1));
    Key(Qt::Key_V, Qt::ControlModifier);

    TRDEditRDData& data = *rdeEdit->EditData();
    int picture = -1;
    for (int i = 0; i < data.ItemCount(); ++i)
        if (data.ItemAt(i)->StyleNo == PictureStyleNo)
            picture = i;
    ASSERT_GE(picture, 0) << "no picture pasted";
    auto size = [&] {
        return QSize(data.ItemAt(picture)->GetImageWidth(nullptr), data.ItemAt(picture)->GetImageHeight(nullptr));
    };
    EXPECT_EQ(size(), QSize(100, 50));

    auto box = [&]() -> const TRDDrawLineInfo& { return *data.DrawItems[data.FirstDrawItemOfItem(picture)]; };
    auto client = [&](QPoint doc) { return doc - QPoint(data.GetHOffset(), data.GetVOffset()); };
    Click(client(QPoint(box().Left + box().Width / 2, box().Top + box().Height / 2)));
    ASSERT_NE(data.ItemResizer, nullptr) << "no handles after a click on the picture";
    Shoot("picture");
    const QPoint corner = client(QPoint(box().Left, box().Top) + data.ItemResizer->HandlePoint(2, true));
    QTest::mousePress(rdeEdit->viewport(), Qt::LeftButton, {}, corner);
    for (const QPoint to : {corner + QPoint(50, 25), corner + QPoint(100, 50)}) {
        QMouseEvent e(QEvent::MouseMove, to, rdeEdit->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(rdeEdit->viewport(), &e);
    }
    QTest::mouseRelease(rdeEdit->viewport(), Qt::LeftButton, {}, corner + QPoint(100, 50));
    EXPECT_EQ(size(), QSize(200, 100));
    EXPECT_EQ(resizes, 1);

    rdeEdit->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(size(), QSize(100, 50));
}

}  // namespace
