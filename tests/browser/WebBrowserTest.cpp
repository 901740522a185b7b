// The browser host with the real web engine, against pages of a local HTTP
// server: the start page online, the host's answers to the page (its scripts
// run, its message boxes and script errors show nothing, the context menu
// follows the switches), the scroll bars and frame of the switches, pages that
// fail, and links opened in a window of their own.

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "UFrmIni.h"
#include "UFrmModel.h"
#include "UWebLinks.h"
#include "quorWebBrowser.h"

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records the addresses the desktop's browser was asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

// The engine starts its processes on the first page: waits are generous; the
// deadline only guards against a hang. The browsers under test give their
// pages as long (the time-out has a case of its own).
constexpr int HangGuardMs = 90000;

bool WaitUntil(const std::function<bool()>& condition)
{
    return RunEventsUntil(condition, HangGuardMs);
}

// A page takes no input before it first shows its content, and it places a
// click by its own viewport. The engine's widget is made at a small default
// size and the layout gives it its size a moment later; the page learns of
// that only some time after, and on a loaded machine it can show its first
// content at the old size and still have it when the test clicks: a click at
// the widget's centre then falls outside what the page laid out. The pages
// the tests click say "painted" with their viewport's size (through a message
// box of the host) when they first show their content and after every resize.
const char PaintedReport[] = R"(<script>
  function reportPainted() { alert('painted ' + innerWidth + 'x' + innerHeight); }
  new PerformanceObserver(function (list) {
    if (list.getEntriesByName('first-contentful-paint').length) {
      reportPainted();
      addEventListener('resize', reportPainted);
    }
  }).observe({type: 'paint', buffered: true});
</script>)";

// The widget of the engine that takes the mouse.
QWidget* PageInput(const TquorWebBrowserUI& browser)
{
    QWidget* view = browser.EngineView();
    if (!view)
        return nullptr;
    return view->focusProxy() ? view->focusProxy() : view;
}

// What the host received from the engine.
struct TBrowserLog {
    QList<bool> Completed;
    QStringList Messages;  // "kind: text", apart from the paint reports
    QSize Painted;         // the page's viewport at the last paint report

    explicit TBrowserLog(TquorWebBrowserUI& browser)
    {
        browser.OnDocumentComplete = [this](bool ok) { Completed << ok; };
        browser.OnShowMessage = [this](const QString& kind, const QString& text) {
            static const QLatin1String paintedPrefix("painted ");
            if (kind == QLatin1String("alert") && text.startsWith(paintedPrefix)) {
                const QStringList size = text.mid(paintedPrefix.size()).split(u'x');
                Painted = size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
            } else {
                Messages << kind + QStringLiteral(": ") + text;
            }
        };
    }
    bool WaitCompleted(int count) { return WaitUntil([this, count] { return Completed.size() >= count; }); }
    bool WaitMessages(int count) { return WaitUntil([this, count] { return Messages.size() >= count; }); }
    // Until the page has shown its content over the whole widget that takes
    // the mouse: a click on the widget then lands where the page drew.
    bool WaitPainted(const TquorWebBrowserUI& browser)
    {
        return WaitUntil([this, &browser] {
            const QWidget* input = PageInput(browser);
            return input && Painted == input->size();
        });
    }
    // The text of the last message that starts with prefix.
    QString Last(const QString& prefix) const
    {
        for (qsizetype i = Messages.size() - 1; i >= 0; --i)
            if (Messages.at(i).startsWith(prefix))
                return Messages.at(i).mid(prefix.size());
        return QString();
    }
};

// Clicks the page where it is drawn, at its centre.
void ClickPage(const TquorWebBrowserUI& browser, Qt::MouseButton button)
{
    QWidget* input = PageInput(browser);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->isVisible());
    ASSERT_GT(input->width(), 0);
    QTest::mouseClick(input, button, Qt::NoModifier, input->rect().center());
}

// The page's scripts report through message boxes: the text after a script
// of its own changed it, the width of the vertical scroll bar, the answer of
// a confirmation. A script error and a call of a host object that does not
// exist come first and stop nothing.
QByteArray ReportingPage(const char* title)
{
    return QByteArray(R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>as served</title></head>
<body style="margin:0">
<p id="note">written by the server</p>
<div style="width:3000px;height:3000px">tall and wide</div>
<script>
  document.getElementById('note').textContent = 'changed by a script';
  document.title = ')") + title + R"(';
</script>
<script>noSuchFunction();</script>
<script>window.external.ShowHelp('help.htm');</script>
<script>
  window.addEventListener('load', function () {
    alert('note ' + document.getElementById('note').textContent);
    alert('bar ' + (window.innerWidth - document.documentElement.clientWidth));
    var answer = confirm('go on?');
    alert('answer ' + answer);
  });
</script>
)" + PaintedReport + R"(
</body></html>)";
}

// Windows of the program that show, apart from the one under test.
QList<QWidget*> OtherVisibleWindows(const QWidget* own)
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != own && widget->isVisible())
            windows << widget;
    return windows;
}

class WebBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TquorWebBrowserUI::SetEngineModule(QStringLiteral(PIBO_WEBENGINE_MODULE)); }
    void TearDown() override { SetStartPageAddress(QString()); }

    TTestHttpServer Server;
};

TEST_F(WebBrowserTest, OnlineTheStartPageRunsThePagesScriptsAndShowsNoBoxOrMenu)
{
    ASSERT_TRUE(TquorWebBrowserUI::EngineAvailable());
    Server.ServePage(QStringLiteral("/start/"), ReportingPage("start page of the test"));
    SetStartPageAddress(Server.BaseUrl() + QStringLiteral("/start/"));
    TFrmIni page;
    page.quorWebBrowserUI1->NavigateTimeoutMs = HangGuardMs;
    page.resize(820, 566);
    page.show();
    ASSERT_TRUE(WaitUntil([&page] { return page.ShowFinished(); }));
    ASSERT_TRUE(page.BrowserShown());
    TquorWebBrowserUI* browser = page.quorWebBrowserUI1;
    TBrowserLog log(*browser);
    ASSERT_TRUE(log.WaitCompleted(1));
    ASSERT_TRUE(log.WaitMessages(4));
    ASSERT_TRUE(log.WaitPainted(*browser));

    EXPECT_EQ(log.Completed, QList<bool>{true});
    EXPECT_FALSE(browser->Busy());
    EXPECT_EQ(log.Messages, (QStringList{QStringLiteral("alert: note changed by a script"),
                                         QStringLiteral("alert: bar 0"), QStringLiteral("confirm: go on?"),
                                         QStringLiteral("alert: answer false")}));
    EXPECT_EQ(browser->LocationName(), QStringLiteral("start page of the test"));
    EXPECT_EQ(browser->LocationURL(), QUrl(Server.BaseUrl() + QStringLiteral("/start/")));
    EXPECT_TRUE(Server.Requests.contains(QStringLiteral("/start/")));

    // The web page fills the start page, without the header and the bottom
    // panel, without a frame; no message box came up.
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->geometry(), page.rect());
    EXPECT_EQ(browser->EngineView()->geometry(), browser->rect());
    EXPECT_FALSE(page.Image1->isVisible());
    EXPECT_FALSE(page.Panel1->isVisible());
    EXPECT_EQ(browser->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(OtherVisibleWindows(&page).isEmpty());

    // A right click in the page reaches the host, which shows no menu.
    ClickPage(*browser, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([browser] { return browser->ContextMenuRequests() == 1; }));
    EXPECT_FALSE(browser->ContextMenuShown());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(OtherVisibleWindows(&page).isEmpty());
}

TEST_F(WebBrowserTest, TheSwitchesDecideTheMenuTheScrollBarsAndTheFrame)
{
    Server.ServePage(QStringLiteral("/page"), ReportingPage("switches"));
    const QUrl address(Server.BaseUrl() + QStringLiteral("/page"));
    TquorWebBrowserUI browser;
    browser.NavigateTimeoutMs = HangGuardMs;
    TBrowserLog log(browser);
    browser.resize(500, 400);
    browser.show();
    // Defaults: the browser's own menu, normal scroll bars, a frame.
    EXPECT_TRUE(browser.UIProperties().RightPopupMenu());
    EXPECT_TRUE(browser.UIProperties().ScrollBars());
    EXPECT_FALSE(browser.UIProperties().FlatScrollBars());
    EXPECT_NE(browser.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(browser.EngineView(), nullptr);  // made with the first page

    browser.Navigate(address);
    ASSERT_TRUE(log.WaitCompleted(1));
    ASSERT_TRUE(log.WaitMessages(4));
    ASSERT_TRUE(log.WaitPainted(browser));
    EXPECT_EQ(log.Completed, QList<bool>{true});
    const int normalBar = log.Last(QStringLiteral("alert: bar ")).toInt();
    EXPECT_GT(normalBar, 0);

    ClickPage(browser, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&browser] { return browser.ContextMenuRequests() == 1; }));
    EXPECT_TRUE(browser.ContextMenuShown());
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
    QApplication::activePopupWidget()->close();
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // Switched off: the host's method answers with -1; 0 means it did the
    // work and no menu shows, any other answer lets the browser show its own.
    QList<int> modes;
    std::int32_t answer = 0;
    browser.UIProperties().SetRightPopupMenu(false);
    browser.PopupMenuMethod = [&modes, &answer](std::int32_t mode) {
        modes << mode;
        return answer;
    };
    ClickPage(browser, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&browser] { return browser.ContextMenuRequests() == 2; }));
    EXPECT_EQ(modes, QList<int>{-1});
    EXPECT_FALSE(browser.ContextMenuShown());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    answer = 1;
    ClickPage(browser, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&browser] { return browser.ContextMenuRequests() == 3; }));
    EXPECT_EQ(modes, (QList<int>{-1, -1}));
    EXPECT_TRUE(browser.ContextMenuShown());
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QApplication::activePopupWidget()->close();

    // Flat scroll bars are the host's own, narrower than the engine's.
    browser.UIProperties().SetFlatScrollBars(true);
    browser.Navigate(address);
    ASSERT_TRUE(log.WaitCompleted(2));
    ASSERT_TRUE(log.WaitMessages(8));
    EXPECT_EQ(log.Last(QStringLiteral("alert: bar ")).toInt(), 12);

    browser.UIProperties().SetScrollBars(false);
    browser.Navigate(address);
    ASSERT_TRUE(log.WaitCompleted(3));
    ASSERT_TRUE(log.WaitMessages(12));
    EXPECT_EQ(log.Last(QStringLiteral("alert: bar ")).toInt(), 0);
    EXPECT_EQ(log.Completed, (QList<bool>{true, true, true}));

    browser.UIProperties().SetBorder3DStyle(false);
    EXPECT_EQ(browser.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(browser.EngineView()->geometry(), browser.rect());
}

TEST_F(WebBrowserTest, APageThatDoesNotComeLeavesTheBrowserEmpty)
{
    Server.Stall(QStringLiteral("/slow"), QByteArray(1000, 'x'), 10);
    Server.ServePage(QStringLiteral("/good"), QByteArray("<html><head><title>good</title></head><body>ok</body></html>"));
    TquorWebBrowserUI browser;
    TBrowserLog log(browser);
    browser.resize(300, 200);
    browser.show();
    const struct {
        QString Address;
        int TimeoutMs;
    } cases[] = {
        {Server.BaseUrl() + QStringLiteral("/missing"), HangGuardMs},  // 404
        {Server.BaseUrl() + QStringLiteral("/slow"), 500},             // the time-out
        {QStringLiteral("http://127.0.0.1:1/"), HangGuardMs},          // nobody answers
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        browser.NavigateTimeoutMs = c.TimeoutMs;
        browser.Navigate(QUrl(c.Address));
        EXPECT_TRUE(browser.Busy());
        ASSERT_TRUE(log.WaitCompleted(++count));
        EXPECT_FALSE(log.Completed.last());
        EXPECT_FALSE(browser.Busy());
        EXPECT_EQ(browser.LocationName(), QString());
        EXPECT_EQ(browser.LocationURL(), QUrl(c.Address));
    }
    // Whether the engine's request for the slow page reached the server
    // before the time-out depends on how busy the machine is: the time-out
    // ends the navigation either way, so only the 404 is looked for.
    EXPECT_TRUE(Server.Requests.contains(QStringLiteral("/missing")));
    // The browser goes on working.
    browser.NavigateTimeoutMs = HangGuardMs;
    browser.Navigate(QUrl(Server.BaseUrl() + QStringLiteral("/good")));
    ASSERT_TRUE(log.WaitCompleted(++count));
    EXPECT_TRUE(log.Completed.last());
    EXPECT_EQ(browser.LocationName(), QStringLiteral("good"));
    EXPECT_EQ(log.Completed.size(), count);
}

// A link opened in a window of its own goes to the desktop's browser; the
// page itself stays. The window is asked for through the engine's own menu,
// clicked where drawn. A plain click on a target=_blank link would ask for
// it too, but the engine lets a page open a window only within a few seconds
// of the press, counted from when the page's process takes the press until
// that process asks for the window; with JavascriptCanOpenWindows off there
// is no other way for the page. On a machine loaded to its limit the page's
// process can take longer than that between the press and the link's click,
// and the window is then refused without a word: no test can wait for it.
// The menu asks from the host's side, with no such limit, and its request
// comes to the host the same way as the page's.
TEST_F(WebBrowserTest, ALinkOpenedInANewWindowGoesToTheDesktopsBrowser)
{
    const QString other = Server.BaseUrl() + QStringLiteral("/other");
    const QByteArray links = QByteArray(R"(<html><body style="margin:0"><a href=")") + other.toUtf8() +
                             R"(" target="_blank" style="position:absolute;left:0;top:0;width:100%;height:100%">more</a>)" +
                             PaintedReport + "</body></html>";
    Server.ServePage(QStringLiteral("/links"), links);
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "Open");
    TquorWebBrowserUI browser;
    browser.NavigateTimeoutMs = HangGuardMs;
    TBrowserLog log(browser);
    browser.resize(300, 200);
    browser.show();
    browser.Navigate(QUrl(Server.BaseUrl() + QStringLiteral("/links")));
    ASSERT_TRUE(log.WaitCompleted(1));
    ASSERT_TRUE(log.Completed.last());
    ASSERT_TRUE(log.WaitPainted(browser));

    // The right click lands on the link: the engine's menu has its entries
    // for links.
    ClickPage(browser, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&browser] { return browser.ContextMenuRequests() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* newWindow = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().contains(QLatin1String("new window"), Qt::CaseInsensitive))
            newWindow = action;
    if (!newWindow) {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text();
        FAIL() << "the menu has no entry for a new window: " << texts.join(QStringLiteral(" | ")).toStdString();
    }
    ASSERT_TRUE(newWindow->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(newWindow).center());

    const bool opened = WaitUntil([&recorder] { return !recorder.Opened.isEmpty(); });
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(recorder.Opened, QList<QUrl>{QUrl(other)});
    // The page itself stays; no window of the program's own came up.
    EXPECT_EQ(browser.LocationURL(), QUrl(Server.BaseUrl() + QStringLiteral("/links")));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(OtherVisibleWindows(&browser).isEmpty());
}

}  // namespace

#include "WebBrowserTest.moc"
