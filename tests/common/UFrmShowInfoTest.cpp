#include "UFrmShowInfo.h"

#include "ApplicationException.h"
#include "UFrmModel.h"
#include "UPiboComponent.h"

#include "TestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// A text exactly `target` pixels wide in the box's font: Chinese characters
// topped up with up to three narrow ones.
QString TextOfWidth(int target)
{
    const TFont font;
    const QString fillers = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 .,;:!il|ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString base;
    while (TextWidthOf(font, base + QStringLiteral("中")) <= target)
        base += QStringLiteral("中");
    for (; !base.isEmpty(); base.chop(1)) {
        for (const QChar a : fillers)
            for (const QChar b : fillers)
                for (const QChar c : fillers) {
                    for (const QString& text : {base + a, base + a + b, base + a + b + c})
                        if (TextWidthOf(font, text) == target)
                            return text;
                }
    }
    return base;
}

class ShowInfoTest : public ::testing::Test {};

TEST_F(ShowInfoTest, ReturnsAfterOkAndAfterCloseWithResultOne)
{
    for (const char* button : {"psbOk", "psbClose"}) {
        SCOPED_TRACE(button);
        QString shownText;
        WhenModalShown([&](QWidget* modal) {
            auto* form = qobject_cast<TFrmShowInfo*>(modal);
            ASSERT_NE(form, nullptr);
            shownText = form->labInfo->text();
            form->findChild<TPiboSpeedButton*>(QString::fromLatin1(button))->PerformClick();
        });
        ShowInfo(QStringLiteral("保存成功！"));
        EXPECT_EQ(shownText, QStringLiteral("保存成功！"));
        ProcessEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TFrmShowInfo*>(window), nullptr) << "the box outlives ShowInfo";

        TFrmShowInfo form;
        WhenModalShown([button](QWidget* modal) {
            modal->findChild<TPiboSpeedButton*>(QString::fromLatin1(button))->PerformClick();
        });
        EXPECT_EQ(form.ShowModal(), mrOk);
    }
}

TEST_F(ShowInfoTest, WidensForLongTextsAndKeepsButtonsInPlace)
{
    struct Case {
        int textWidth;
        int formWidth;
        int okLeft;
        int closeLeft;
    };
    const Case cases[] = {
        {100, 255, 93, 229},
        {150, 255, 93, 229},
        {153, 258, 90, 258 - 16 - 10},  // (258 - 79) / 2 = 89.5 goes to the even 90
        {250, 355, (355 - 79) / 2, 355 - 16 - 10},
    };
    for (const Case& c : cases) {
        const QString text = TextOfWidth(c.textWidth);
        ASSERT_EQ(TextWidthOf(TFont(), text), c.textWidth) << "no text of that width in this font";
        SCOPED_TRACE(c.textWidth);
        QRect ok, close, info, rightCap, rightBorder;
        int width = 0;
        WhenModalShown([&](QWidget* modal) {
            auto* form = qobject_cast<TFrmShowInfo*>(modal);
            ASSERT_NE(form, nullptr);
            width = form->width();
            ok = form->psbOk->geometry();
            close = form->psbClose->geometry();
            info = form->labInfo->geometry();
            rightCap = form->imaTopRight->geometry();
            rightBorder = form->Shape3->geometry();
            form->psbOk->PerformClick();
        });
        ShowInfo(text);
        EXPECT_EQ(width, c.formWidth);
        EXPECT_EQ(ok, QRect(c.okLeft, 94, 79, 23));
        EXPECT_EQ(close, QRect(c.closeLeft, 5, 16, 16));
        EXPECT_EQ(info, QRect(75, 59, c.textWidth, TextHeightOf(TFont(), text)));
        EXPECT_EQ(rightCap.right() + 1, c.formWidth);
        EXPECT_EQ(rightBorder, QRect(c.formWidth - 1, 0, 1, 135));
    }
}

// The text without any white space: what must survive line breaking.
QString Letters(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption));
    return text;
}

// Whether a band of rows of the box's picture, across rect, holds ink: a
// pixel well darker than the box's pale panel.
bool HasInk(const QImage& picture, const QRect& rect)
{
    const QRect band = rect.intersected(picture.rect());
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 160)
                return true;
    return false;
}

// A message with several lines shows all of them, read from outside: every
// letter of the text is in the label, no label line is wider than the label,
// the label (or the area it scrolls in) lies inside the box above the OK
// button, the box lies inside the screen's free area, and the first and the
// last line are drawn (the last after scrolling to the end, where the lines
// are more than the screen holds).
TEST_F(ShowInfoTest, ShowsEveryLineOfAMessageWithinTheScreen)
{
    QStringList numbered;
    for (int i = 1; i <= 150; ++i)
        numbered << QStringLiteral("第%1行：录音设备的说明").arg(i);
    const QString manyLines = numbered.join(QChar(u'\n'));
    QString longPath = QStringLiteral("无法打开文件 /home/learner/");
    for (int i = 0; i < 120; ++i)
        longPath += QStringLiteral("folder%1/").arg(i);
    const struct {
        const char* name;
        QString text;
        int minLines;
        bool scrolls;
    } cases[] = {
        {"recorder failure", QStringLiteral("WaveInOpen:\nNo wave-in device is present (没有录音设备)"), 2, false},
        {"empty line inside", QStringLiteral("第一行\n第二行要长一些，长一些\n\n第四行"), 4, false},
        {"other line breaks", QStringLiteral("line one\r\nline two\rline three\u2028line four"), 4, false},
        {"one very long line", QString(400, QChar(0x4E2D)), 2, false},
        {"a path without spaces", longPath, 2, false},
        {"more lines than the screen", manyLines, 150, true},
    };
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        QRect view, box, ok;
        int labelWidth = 0;
        QSize labelSize;
        bool scrolls = false;
        QImage first, last;
        QRect firstLine, lastLine;
        WhenModalShown([&](QWidget* modal) {
            auto* form = qobject_cast<TFrmShowInfo*>(modal);
            ASSERT_NE(form, nullptr);
            ProcessEvents();
            lines = form->labInfo->text().split(QChar(u'\n'));
            labelWidth = form->labInfo->width();
            labelSize = form->labInfo->size();
            box = form->frameGeometry();
            ok = form->psbOk->geometry();
            scrolls = form->scrInfo != nullptr;
            QWidget* shown = scrolls ? static_cast<QWidget*>(form->scrInfo) : form->labInfo;
            view = QRect(shown->mapTo(form, QPoint(0, 0)), shown->size());
            const QFontMetrics metrics(form->labInfo->font());
            const auto lineRect = [&](int i) {
                return QRect(form->labInfo->mapTo(form, QPoint(0, i * metrics.lineSpacing())),
                             QSize(labelWidth, metrics.height()))
                    .adjusted(0, 1, 0, -1);
            };
            firstLine = lineRect(0);
            first = form->grab().toImage();
            if (scrolls) {
                QScrollBar* bar = form->scrInfo->verticalScrollBar();
                bar->setValue(bar->maximum());
                ProcessEvents();
            }
            lastLine = lineRect(static_cast<int>(lines.size()) - 1);
            last = form->grab().toImage();
            form->psbOk->PerformClick();
        });
        ShowInfo(c.text);
        EXPECT_EQ(Letters(lines.join(QString())), Letters(c.text));
        EXPECT_GE(lines.size(), c.minLines);
        EXPECT_EQ(scrolls, c.scrolls);
        const TFont font;
        for (const QString& line : lines)
            EXPECT_LE(TextWidthOf(font, line), labelWidth) << line.toStdString();
        const QSize needed = QFontMetrics(font.ToQFont())
                                 .boundingRect(QRect(0, 0, 1 << 20, 1 << 24), Qt::AlignLeft | Qt::AlignTop,
                                               lines.join(QChar(u'\n')))
                                 .size();
        EXPECT_GE(labelSize.height(), needed.height());
        EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(view)) << "the text leaves the box";
        EXPECT_LE(view.bottom(), ok.top()) << "the text runs under the OK button";
        EXPECT_TRUE(room.contains(box)) << "the box leaves the screen";
        EXPECT_TRUE(view.contains(lastLine)) << "the last line is out of sight";
        EXPECT_TRUE(HasInk(first, firstLine));
        EXPECT_TRUE(HasInk(last, lastLine));
    }
}

// Two monitors, the program's window on the second (a smaller one, right of
// the first): a box opens over that window's monitor, centred on it and
// sized by its free area, not the first's. Run on a desktop of two screens
// by the case below.
TEST_F(ShowInfoTest, OpensOnTheMonitorOfItsWindow)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "run on two screens by OpensOnTheMonitorOfItsWindowOnTwoScreens";
    QScreen* second = screens.at(1);
    const QRect room = second->availableGeometry();
    ASSERT_FALSE(room.intersects(screens.at(0)->availableGeometry()));
    TForm window;
    window.setScreen(second);
    window.setGeometry(QRect(room.topLeft() + QPoint(40, 40), QSize(600, 400)));
    window.show();
    window.activateWindow();
    SetMainForm(&window);
    const std::unique_ptr<TForm, void (*)(TForm*)> unset(&window, [](TForm*) { SetMainForm(nullptr); });
    ProcessEvents();
    ASSERT_EQ(window.screen(), second);

    QStringList numbered;
    for (int i = 1; i <= 150; ++i)
        numbered << QStringLiteral("第%1行").arg(i);
    for (const QString& text : {QStringLiteral("确定要删除吗？"), numbered.join(QChar(u'\n'))}) {
        QRect box;
        QWidget* parent = nullptr;
        WhenModalShown([&](QWidget* modal) {
            ProcessEvents();
            box = modal->frameGeometry();
            parent = modal->parentWidget();
            static_cast<TFrmShowInfo*>(modal)->psbOk->PerformClick();
        });
        ShowInfo(text);
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).toStdString());
        EXPECT_EQ(parent, &window);
        EXPECT_TRUE(room.contains(box));
        EXPECT_LE((box.center() - room.center()).manhattanLength(), 2);
    }
}

TEST_F(ShowInfoTest, OpensOnTheMonitorOfItsWindowOnTwoScreens)
{
    if (QGuiApplication::screens().size() > 1)
        GTEST_SKIP() << "already on two screens";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    PutFileBytes(config, R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
        "screens": [{"name": "First", "x": 0, "y": 0, "width": 1920, "height": 1080,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                    {"name": "Second", "x": 1920, "y": 0, "width": 1024, "height": 600,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    const TChildCase run = RunCaseInChild(QStringLiteral("ShowInfoTest.OpensOnTheMonitorOfItsWindow"), env);
    EXPECT_TRUE(run.Passed) << run.Log;
}

// The handler both programs install: a failure on a worker thread is shown
// with the information box, on the GUI thread, once the worker has posted it.
TEST_F(ShowInfoTest, WorkerThreadFailuresAreShownOnTheGuiThread)
{
    TShowInfoExceptionHandler handler;
    QString shownText;
    bool onGuiThread = false;
    WhenModalShown([&](QWidget* modal) {
        auto* form = qobject_cast<TFrmShowInfo*>(modal);
        ASSERT_NE(form, nullptr);
        shownText = form->labInfo->text();
        onGuiThread = QThread::currentThread() == qApp->thread();
        form->psbOk->PerformClick();
    });
    std::thread worker([] { HandleApplicationException(QStringLiteral("WaveOutWrite: failed")); });
    worker.join();  // returned at once: the message waits on the GUI thread
    EXPECT_TRUE(shownText.isEmpty());
    ProcessEvents();
    EXPECT_EQ(shownText, QStringLiteral("WaveOutWrite: failed"));
    EXPECT_TRUE(onGuiThread);
}

// The box is closed from the keyboard as well: Enter (either key), Esc and
// Space on the button that has the focus (OK when the box opens).
TEST_F(ShowInfoTest, EnterEscAndSpaceCloseTheBox)
{
    const struct {
        const char* name;
        Qt::Key key;
    } cases[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}, {"Space", Qt::Key_Space}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool okHadFocus = false;
        bool closed = false;
        WhenModalShown([&](QWidget* modal) {
            auto* form = qobject_cast<TFrmShowInfo*>(modal);
            ASSERT_NE(form, nullptr);
            QApplication::setActiveWindow(form);  // as the window manager does
            okHadFocus = form->psbOk->hasFocus();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
            QTest::keyClick(target, c.key);
            closed = form->ModalResult() != mrNone;
            if (!closed)
                form->psbOk->PerformClick();
        });
        TFrmShowInfo form;
        EXPECT_EQ(form.ShowModal(), mrOk);
        EXPECT_TRUE(okHadFocus);
        EXPECT_TRUE(closed);
    }
}

}  // namespace
