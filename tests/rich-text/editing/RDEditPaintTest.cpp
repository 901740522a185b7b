// What a key costs the screen: a shown editor with a scroll bar and wrapped
// lines paints once per key, after the key's edit, caret and scrolling are
// done, whatever the key does (a character inside a line, one that wraps the
// line, one typed into an empty line, Backspace, Delete, Enter, an arrow that
// scrolls the view); and what the window then shows equals a paint of the
// whole editor, so that nothing was left out of that one paint.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "RDEditTestSupport.h"
#include "TestSupport.h"

namespace {

const QString LongLine = QStringLiteral("The teacher reads the line once more and the class says it after");

class RDEditPaint : public ::testing::Test {
protected:
    RDEditPaint()
    {
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        Ed = new TTestEditor(&Sheet);
        Ed->setParent(&Window);
        Ed->SetVScrollVisible(true);
        layout->addWidget(Ed);
        Window.resize(420, 300);
        Window.show();
        Window.windowHandle()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        Ed->setFocus(Qt::OtherFocusReason);
        // Forty paragraphs, every third one wrapping, and an empty one.
        std::vector<TEditPara> paras;
        for (int i = 0; i < 40; ++i)
            paras.push_back({{{i == 5 ? QString() : i % 3 == 0 ? LongLine : QStringLiteral("Line %1").arg(i)}}});
        FillEditor(*Ed, paras);
        Ed->ClearUndoHistory();
        Settle();
        Ed->viewport()->installEventFilter(&Paints);
    }
    // Everything pending is delivered, the paints too.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The paints one key makes, once its events are all delivered.
    int PaintsOfKey(Qt::Key key, const QString& text = QString())
    {
        Settle();
        const int before = Paints.Count;
        if (text.isEmpty())
            QTest::keyClick(Ed, key);
        else
            QTest::keyClick(Ed, text.at(0).toLatin1());
        Settle();
        return Paints.Count - before;
    }
    // What the window shows of the editor, and a paint of the whole editor.
    std::pair<QImage, QImage> ShownAndWhole()
    {
        QWidget* view = Ed->viewport();
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(Window.winId()).toImage();
        const QRect area(view->mapTo(&Window, QPoint(0, 0)), view->size());
        return {shown.copy(area).convertToFormat(QImage::Format_RGB32),
                view->grab().toImage().convertToFormat(QImage::Format_RGB32)};
    }

    // The caret stands still: a blink would be a paint of its own.
    TCaretFlashTime NoBlink{0};
    TEditTestSheet Sheet;
    QWidget Window;
    TTestEditor* Ed = nullptr;
    TPaintCounter Paints;
};

TEST_F(RDEditPaint, EveryKeyPaintsOnceAfterItsWork)
{
    struct TCase {
        const char* Name;
        std::function<void(TTestEditor&)> Place;
        std::vector<std::pair<Qt::Key, QString>> Keys;
    };
    const auto at = [](int item, int offset) {
        return [item, offset](TTestEditor& e) { PutCaret(e, item, offset); };
    };
    const auto letters = [](const char* s) {
        std::vector<std::pair<Qt::Key, QString>> keys;
        for (const char* c = s; *c; ++c)
            keys.emplace_back(Qt::Key_unknown, QString(QLatin1Char(*c)));
        return keys;
    };
    const std::vector<TCase> cases = {
        {"characters inside a line", at(1, 3), letters("abc")},
        {"characters that wrap the line", at(3, LongLine.size() + 1), letters(" and again and again")},
        {"characters into an empty line", at(5, 1), letters("xy")},
        {"Backspace", at(1, 5), {{Qt::Key_Backspace, {}}, {Qt::Key_Backspace, {}}}},
        {"Delete", at(1, 2), {{Qt::Key_Delete, {}}, {Qt::Key_Delete, {}}}},
        {"Backspace joining two lines", at(2, 1), {{Qt::Key_Backspace, {}}}},
        {"Enter", at(4, 3), {{Qt::Key_Return, {}}, {Qt::Key_Return, {}}}},
        {"arrows scrolling the view", at(0, 1),
         std::vector<std::pair<Qt::Key, QString>>(18, {Qt::Key_Down, QString()})},
        {"Page Down", at(0, 1), {{Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Place(*Ed);
        Settle();
        const int scrolledBefore = Ed->verticalScrollBar()->value();
        const QByteArray before = RDFText(*Ed);
        for (size_t k = 0; k < c.Keys.size(); ++k)
            EXPECT_EQ(PaintsOfKey(c.Keys[k].first, c.Keys[k].second), 1) << "key " << k;
        // The keys did their work, and the screen shows all of it.
        if (c.Keys.front().first == Qt::Key_Down || c.Keys.front().first == Qt::Key_PageDown)
            EXPECT_GT(Ed->verticalScrollBar()->value(), scrolledBefore);
        else
            EXPECT_NE(RDFText(*Ed), before);
        const auto [shown, whole] = ShownAndWhole();
        EXPECT_TRUE(shown == whole);
    }
}

}  // namespace
