// The courseware makers' use of the editor, end to end: the visible editor
// set up as the audio maker sets up its line editor (ANSI styles of the
// system code page, which is GBK written as GB18030; one line a paragraph,
// no wrap, 10 pixels between lines) beside its hidden buffer editor (the
// same text styles as Unicode styles), both in one shown window, driven as a
// teacher drives them: keys, the input method, the clipboard, a drop and the
// mouse.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "RDEditTestSupport.h"
#include "editing/RDEdit.h"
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

void MakersSetUpEditor(TRichDocEdit& editor, TRDStyle* sheet)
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
        rdeEdit = new TRichDocEdit(&Window);
        rdeEdit->setObjectName(QStringLiteral("rdeEdit"));
        MakersSetUpEditor(*rdeEdit, &EditSheet);
        rdeEdit->SetSelectColor(MakersSelectColor);
        rdeEdit->SetHasSelectColor(true);
        rdeEdit->setGeometry(0, 0, 640, 400);
        rdeBuffer = new TRichDocEdit(&Window);
        rdeBuffer->setObjectName(QStringLiteral("rdeBuffer"));
        MakersSetUpEditor(*rdeBuffer, &BufferSheet);
        rdeBuffer->setGeometry(0, 0, 640, 400);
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
        for (const QByteArray& line : lines)
            rdeEdit->AddTextInNewParagraph(line, 0, 0);
        rdeEdit->FormatDocument();
        rdeEdit->ClearUndoHistory();
    }

    std::vector<QByteArray> Lines(TRichDocEdit& editor)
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
    }

    std::string Caret() { return std::to_string(rdeEdit->GetCaretItemIndex()) + ":" + std::to_string(rdeEdit->GetCaretItemOffset()); }

    TMakersSheet EditSheet;
    TMakersSheet BufferSheet;
    QWidget Window;
    TRichDocEdit* rdeEdit = nullptr;
    TRichDocEdit* rdeBuffer = nullptr;
};

TEST_F(TMakersTest, ClicksPutTheCaretOnTheLineClicked)
{
    FillLines({"one", "two", "three"});
    Click(LineEnd(1));
    EXPECT_EQ(Caret(), "1:4");
    Click(LineStart(2));
    EXPECT_EQ(Caret(), "2:1");
}

}  // namespace
