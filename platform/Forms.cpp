#include "Forms.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

namespace {
QPointer<TForm>& MainFormRef()
{
    static QPointer<TForm> form;
    return form;
}
}  // namespace

TMouseButton MouseButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return TMouseButton::Right;
    case Qt::MiddleButton:
        return TMouseButton::Middle;
    default:
        return TMouseButton::Left;
    }
}

TForm* MainForm()
{
    return MainFormRef().data();
}

void SetMainForm(TForm* form)
{
    MainFormRef() = form;
}

QWidget* DialogOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active->window();
    return MainForm();
}

QScreen* HomeScreen(const QWidget* widget)
{
    const QWidget* owner = widget && widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
    if (!owner && widget != MainForm() && MainForm() && MainForm()->isVisible())
        owner = MainForm();
    if (owner)
        if (QScreen* screen = owner->screen())
            return screen;
    // A window of its own that has been placed is measured where it is
    // (where the user moved it since, too); one not placed yet opens on the
    // primary screen (the screen Qt gives it is the one under its first
    // position, the desktop's origin, whatever monitor that is).
    if (widget && widget->testAttribute(Qt::WA_Moved))
        if (QScreen* screen = widget->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

QSize WithinAvailableArea(const QWidget* widget, QSize size)
{
    const QScreen* screen = HomeScreen(widget);
    if (!screen)
        return size;
    return size.boundedTo(screen->availableGeometry().size());
}

namespace {
const char WaylandFrameWaitName[] = "QT_WAYLAND_FRAME_CALLBACK_TIMEOUT";
// Whether this process set the wait itself (not the user).
bool& OwnWaylandFrameWait()
{
    static bool own = false;
    return own;
}
}  // namespace

void WaitLongerForWaylandFrames()
{
    if (qEnvironmentVariableIsSet(WaylandFrameWaitName))
        return;
    qputenv(WaylandFrameWaitName, QByteArrayLiteral("60000"));
    OwnWaylandFrameWait() = true;
}

QProcessEnvironment EnvironmentForOtherPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (OwnWaylandFrameWait())
        environment.remove(QString::fromLatin1(WaylandFrameWaitName));
    return environment;
}

QSize WithinMaximisableArea(const QWidget* widget, QSize size)
{
    const QScreen* screen = HomeScreen(widget);
    if (!screen)
        return size;
    const QRect area = screen->availableGeometry();
    size = size.boundedTo(area.size());
    // A platform that does not tell what the desktop's panels take (on
    // Wayland the free area is the whole screen) leaves room for them.
    if (area == screen->geometry())
        size = size.boundedTo(area.size() * 7 / 8);
    return size;
}

QRect OpeningArea(const QWidget* widget)
{
    const QScreen* screen = HomeScreen(widget);
    if (!screen)
        return QRect(0, 0, 1 << 16, 1 << 16);
    QRect area = screen->availableGeometry();
    // A platform that does not tell what the desktop's panels take (on
    // Wayland the free area is the whole screen): room for a panel at the
    // top or the bottom, where desktops keep theirs (weston's and GNOME's
    // 32 pixels, KDE's 44).
    if (area == screen->geometry())
        area.setHeight(area.height() * 7 / 8);
    return area;
}

QSize WithinOpeningArea(const QWidget* widget, QSize size, QSize least)
{
    return size.boundedTo(OpeningArea(widget).size()).expandedTo(WithinAvailableArea(widget, least.boundedTo(size)));
}

namespace {

// While a modal form runs: a window it blocks that becomes active gives the
// activation back to the form. A window system that raises what it activates
// then shows the form over its window again, rather than leaving it hidden
// behind a window that takes no input.
class TModalActivationKeeper : public QObject {
public:
    explicit TModalActivationKeeper(TForm* form) : FForm(form) { qApp->installEventFilter(this); }
    ~TModalActivationKeeper() override { qApp->removeEventFilter(this); }
    TModalActivationKeeper(const TModalActivationKeeper&) = delete;
    TModalActivationKeeper& operator=(const TModalActivationKeeper&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowActivate || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // Popups and tips (a list opened from the form) are no windows it blocks.
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || type == Qt::Popup || type == Qt::ToolTip || !FForm || window == FForm ||
            FForm->isAncestorOf(window) || QApplication::activeModalWidget() != FForm)
            return false;
        // Not inside the activation of the other window: once it is done.
        QPointer<TForm> form = FForm;
        QMetaObject::invokeMethod(
            this,
            [form] {
                if (form && form->isVisible() && QApplication::activeModalWidget() == form) {
                    form->raise();
                    form->activateWindow();
                }
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<TForm> FForm;
};

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

TForm::~TForm()
{
    if (FModalLoop)
        FModalLoop->exit(mrCancel);
}

void TForm::SetBorderless()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
}

void TForm::SetClientSize(int width, int height)
{
    setFixedSize(WithinOpeningArea(this, QSize(width, height), QSize()));
}

void TForm::CenterOnScreen()
{
    const QScreen* screen = HomeScreen(this);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void TForm::CenterOnMainForm()
{
    TForm* main = MainForm();
    if (!main || main == this || !main->isVisible()) {
        CenterOnScreen();
        return;
    }
    const QRect frame = main->geometry();
    move(frame.left() + (frame.width() - width()) / 2, frame.top() + (frame.height() - height()) / 2);
}

void TForm::SetModalResult(int result)
{
    FModalResult = result;
    if (FModalLoop && result != mrNone)
        FModalLoop->exit(result);
}

int TForm::ShowModal()
{
    FModalResult = mrNone;
    // The window the form stands in front of: it gets the keys back after.
    const QPointer<QWidget> before = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    FModalLoop = &loop;
    QPointer<TForm> self(this);
    {
        TModalActivationKeeper keeper(this);
        loop.exec(QEventLoop::DialogExec);
    }
    const int result = self ? FModalResult : int(mrCancel);
    if (self) {
        FModalLoop = nullptr;
        hide();
        setWindowModality(Qt::NonModal);
    }
    // A hidden active window leaves no window active until the window
    // system activates another, which not every one does (the offscreen
    // platform does not): the window that was active before the form is
    // asked to be, and its activation gives the focus back to the control
    // that had it.
    if (before && before.data() != self.data() && before->isVisible() && !QApplication::activeWindow())
        before->activateWindow();
    return result;
}

void TForm::BeginWindowDrag()
{
    if (QWindow* handle = windowHandle())
        handle->startSystemMove();
}

void TForm::closeEvent(QCloseEvent* event)
{
    if (OnClose)
        OnClose();
    if (FModalLoop) {
        event->ignore();
        if (FModalResult == mrNone)
            SetModalResult(mrCancel);
        return;
    }
    QWidget::closeEvent(event);
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void TPaintBox::SetAlignClient(bool value)
{
    FAlignClient = value;
    if (QWidget* owner = parentWidget()) {
        owner->removeEventFilter(this);
        if (value) {
            owner->installEventFilter(this);
            setGeometry(owner->rect());
        }
    }
}

bool TPaintBox::eventFilter(QObject* watched, QEvent* event)
{
    if (FAlignClient && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TPaintBox::Paint(TCanvas& canvas)
{
    if (OnPaint)
        OnPaint(canvas);
}

void TPaintBox::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(button, shift, x, y);
}

void TPaintBox::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(button, shift, x, y);
}

void TPaintBox::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(shift, x, y);
}

void TPaintBox::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave();
}

void TPaintBox::Click()
{
    if (OnClick)
        OnClick();
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TCanvas canvas(painter);
    canvas.Font = Font;
    Paint(canvas);
}

void TPaintBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FLeftDown = true;
    const QPoint p = event->position().toPoint();
    MouseDown(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool click = event->button() == Qt::LeftButton && FLeftDown && rect().contains(p);
    if (event->button() == Qt::LeftButton)
        FLeftDown = false;
    QPointer<TPaintBox> self(this);
    if (click)
        Click();
    if (self)
        MouseUp(MouseButtonOf(event->button()), event->modifiers(), p.x(), p.y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    MouseMove(event->modifiers(), p.x(), p.y());
}

void TPaintBox::leaveEvent(QEvent*)
{
    MouseLeave();
}
