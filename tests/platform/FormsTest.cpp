#include "Forms.h"

#include "TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>

TEST(Form, ShowModalReturnsTheModalResult)
{
    TForm form;
    WhenModalShown([&form](QWidget* modal) {
        EXPECT_EQ(modal, &form);
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
}

TEST(Form, ClosingAModalFormGivesCancel)
{
    TForm form;
    bool closed = false;
    form.OnClose = [&closed] { closed = true; };
    WhenModalShown([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(closed);
}

// Once a modal form has gone, however it went, the window that was active
// before it is active again, the focus on the control that had it: also
// where the window system activates no window by itself when the active one
// is hidden (the offscreen platform). The deadlines only guard against a hang.
TEST(Form, TheWindowActiveBeforeAModalFormGetsTheKeysBackOnItsControl)
{
    QWidget window;
    // The first control: where the focus would go if the window had lost
    // track of the control that had it.
    new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(RunEventsUntil([&] { return QApplication::activeWindow() == &window; }, 10000));
    second->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), second);

    const struct {
        const char* How;
        std::function<void(QWidget*)> End;
    } ends[] = {{"answered", [](QWidget* modal) { static_cast<TForm*>(modal)->SetModalResult(mrOk); }},
                {"closed", [](QWidget* modal) { modal->close(); }},
                {"deleted", [](QWidget* modal) { delete modal; }}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.How);
        QPointer<TForm> form = new TForm;
        bool shown = false;
        WhenModalShown([&](QWidget* modal) {
            shown = modal == form;
            end.End(modal);
        });
        form->ShowModal();
        EXPECT_TRUE(shown);
        delete form;
        EXPECT_TRUE(RunEventsUntil([&] { return QApplication::focusWidget() == second; }, 10000))
            << "the focus is on " << (QApplication::focusWidget() ? "another control" : "nothing");
        EXPECT_EQ(QApplication::activeWindow(), &window);
    }
}

namespace {
void Mouse(QWidget* w, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}
}  // namespace

TEST(PaintBox, ClickIsALeftPressAndReleaseOverTheControl)
{
    TPaintBox box;
    box.resize(20, 20);
    QStringList order;
    box.OnClick = [&order] { order << QStringLiteral("click"); };
    box.OnMouseUp = [&order](TMouseButton, Qt::KeyboardModifiers, int, int) { order << QStringLiteral("up"); };

    Mouse(&box, QEvent::MouseButtonPress, QPoint(5, 5));
    Mouse(&box, QEvent::MouseButtonRelease, QPoint(6, 6));
    EXPECT_EQ(order, QStringList({QStringLiteral("click"), QStringLiteral("up")}));

    order.clear();
    Mouse(&box, QEvent::MouseButtonPress, QPoint(5, 5));
    Mouse(&box, QEvent::MouseButtonRelease, QPoint(40, 5));  // released outside
    EXPECT_EQ(order, QStringList({QStringLiteral("up")}));
}

TEST(PaintBox, AlignedToClientFollowsItsParent)
{
    QWidget parent;
    parent.resize(30, 40);
    auto* box = new TPaintBox(&parent);
    box->SetAlignClient(true);
    EXPECT_EQ(box->geometry(), QRect(0, 0, 30, 40));
    parent.show();
    parent.resize(50, 60);
    EXPECT_EQ(box->size(), QSize(50, 60));
}
