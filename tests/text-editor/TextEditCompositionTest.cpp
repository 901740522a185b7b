// The input method's composition at the right edge of the box: the view
// follows the whole composition, wherever the input method puts its cursor,
// in boxes wide and narrow; typed text keeps the caret in view the same way.
#include "TextEdit.h"
#include "TextEditCommandTable.h"
#include "TextEditUtils.h"
#include "TestSupport.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <string>

namespace {

// An editor shown with the focus, columns wide, its caret standing still.
struct TBoxedEditor {
    TCaretFlashTime flash{0};
    TTextEdit e;
    TBoxedEditor(const QStringList& lines, int columns)
    {
        e.resize(420, 160);
        SetText(e, lines);
        e.ClearUndoHistory();
        e.show();
        e.activateWindow();
        e.setFocus();
        EXPECT_TRUE(RunEventsUntil([this] { return e.windowHandle()->isExposed() && e.hasFocus(); }));
        QApplication::processEvents();
        // As wide as the columns asked for.
        e.resize(e.width() - (e.ColumnsInWindow() - columns) * e.CharWidth(), 160);
        QApplication::processEvents();
    }
    // Where the text is drawn.
    QRect TextArea() const
    {
        const QRect client = e.ClientRect();
        return QRect(e.GutterPixels() + 2, 0, client.width() - e.GutterPixels() - 2, client.height());
    }
};

}  // namespace

// At the end of a line wider than the box, a composition typed letter by
// letter lies whole in the box at every step while it fits (its end, the
// column after it, where the caret stands once it is committed, too); one
// wider than the box shows its end. The same whether the input method puts
// its cursor at the composition's end (IBus) or at its start (Fcitx 5), in a
// box of 50 columns and in one of 16, where jumping ahead 24 columns would
// put the composition out of view; cancelled, the view goes back.
TEST(TextEditComposition, ACompositionPastTheRightEdgeShowsWhole)
{
    QObject* inputMethod = StandInInputMethod();
    if (!inputMethod)
        PIBO_SKIP_WITHOUT("the stand-in input method (QT_IM_MODULE=pibo-stand-in)");
    const QString wide = QStringLiteral("Good morning everyone and welcome to our English class where today we are "
                                        "going to talk about our favourite seasons of the year");
    const QString compositions[] = {QStringLiteral("zhongguo"), QStringLiteral("你好世界"),
                                    QStringLiteral("wo xiang qu kan kan zhe ge dian ying ba")};
    for (const int columns : {50, 16}) {
        for (const char* cursorAt : {"end", "start"}) {
            for (const bool pastLineEnds : {true, false}) {
                for (const QString& composition : compositions) {
                    SCOPED_TRACE(std::to_string(columns) + " columns, cursor at the " + cursorAt +
                                 (pastLineEnds ? ", caret past line ends, " : ", caret in the lines, ") +
                                 composition.toStdString());
                    inputMethod->setProperty("cursorAt", QString::fromLatin1(cursorAt));
                    TBoxedEditor c({wide, QStringLiteral("second line")}, columns);
                    TTextEdit& e = c.e;
                    ASSERT_EQ(e.ColumnsInWindow(), columns);
                    e.SetOptions(pastLineEnds ? e.Options() | OptionBit(eoScrollPastEol)
                                              : e.Options() & ~OptionBit(eoScrollPastEol));
                    e.PlaceCaretCollapsed(BufferCoord(int(wide.size()) + 1, 1));
                    QApplication::processEvents();
                    const int leftBefore = e.LeftColumn();
                    const QRect area = c.TextArea();
                    for (qsizetype typed = 1; typed <= composition.size(); ++typed) {
                        const QString shown = composition.left(typed);
                        ComposeThrough(inputMethod, shown);
                        ASSERT_EQ(e.PreeditText(), shown);
                        const QRect rect = e.PreeditRect();
                        // The column after the composition.
                        const int end = rect.right() + 1 + e.CharWidth();
                        EXPECT_LE(end, area.right() + 1) << "typed " << typed << ": " << rect.x() << "+" << rect.width();
                        EXPECT_GE(rect.right(), area.left()) << "typed " << typed;
                        if (CellLength(shown) + 1 <= columns) {
                            EXPECT_GE(rect.left(), area.left()) << "typed " << typed << ": " << rect.x() << "+" << rect.width();
                        }
                    }
                    ComposeThrough(inputMethod, QString());
                    EXPECT_TRUE(e.PreeditText().isEmpty());
                    EXPECT_EQ(e.LeftColumn(), leftBefore);
                    EXPECT_EQ(LinesOf(e), (QStringList{wide, QStringLiteral("second line")}));
                }
            }
        }
    }
    inputMethod->setProperty("cursorAt", QString());
}

// Typed at the end of a line wider than the box, every character keeps the
// caret in the box, in a box of fewer columns than the view jumps ahead
// (24) too.
TEST(TextEditComposition, TypingPastTheRightEdgeKeepsTheCaretInView)
{
    for (const int columns : {50, 16, 8}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        TBoxedEditor c({QString(60, QLatin1Char('w'))}, columns);
        TTextEdit& e = c.e;
        ASSERT_EQ(e.ColumnsInWindow(), columns);
        e.PlaceCaretCollapsed(BufferCoord(61, 1));
        const QRect area = c.TextArea();
        for (int k = 0; k < 40; ++k) {
            QTest::keyClick(&e, Qt::Key_A);
            const TDisplayPos caret = e.BufferToDisplayPos(e.CaretPos());
            EXPECT_GE(caret.Column, e.LeftColumn()) << "key " << k;
            EXPECT_LT(caret.Column, e.LeftColumn() + columns) << "key " << k;
            EXPECT_TRUE(area.contains(e.DisplayPosToPixels(caret))) << "key " << k;
        }
        EXPECT_EQ(e.Lines()[0], QString(60, QLatin1Char('w')) + QString(40, QLatin1Char('a')));
    }
}
