#pragma once

// Forms and the paint box: the window classes the program's own forms and
// skinned controls are built on.

#include "Graphics.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <functional>

class QEventLoop;
class QProcessEnvironment;
class QScreen;

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// The frame of a bordered control, and which scroll bars a control shows.
enum TBorderStyle { bsNone, bsSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

enum class TMouseButton { Left, Right, Middle };
// The button of a Qt mouse event; other buttons count as the left one.
TMouseButton MouseButtonOf(Qt::MouseButton button);

using TNotifyEvent = std::function<void()>;
using TMouseEvent = std::function<void(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(Qt::KeyboardModifiers shift, int x, int y)>;

// A top-level form. Layout coordinates are client pixels at 96 dots per inch.
// ShowModal runs the form until ModalResult becomes non-zero or the form is
// closed (closing a modal form gives mrCancel); the window active before it
// then gets the keys back, on the control that had them.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // A form without the system's frame and title bar.
    void SetBorderless();
    // A fixed client size, kept within the opening area (OpeningArea).
    void SetClientSize(int width, int height);
    // Centres on the free area of its home screen (HomeScreen).
    void CenterOnScreen();
    // Centres over the application's main form, or the screen when there is none.
    void CenterOnMainForm();

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);
    // Runs the form as the one window that takes input. A window it blocks
    // that the window system activates (a click on it) hands the activation
    // back to the form, so that the form comes to the front again.
    int ShowModal();
    bool IsModal() const { return FModalLoop != nullptr; }

    // Starts a move of the window with the mouse, as dragging a title bar does.
    void BeginWindowDrag();

    TNotifyEvent OnClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
};

// The application's main form, the one modal forms centre on.
TForm* MainForm();
void SetMainForm(TForm* form);

// The window a dialog or box opened now belongs to: the modal window that
// runs, else the active window, else the main form (null when there is
// none). A window made with it as its parent is the window system's
// transient of it: kept over it and opened over it, on X and Wayland alike.
QWidget* DialogOwner();

// The screen a window opens on and is measured by: that of the window it
// belongs to (its parent's), else that of the main form while it shows,
// else the one it has been placed on, else (a window of its own not placed
// yet) the primary screen.
QScreen* HomeScreen(const QWidget* widget);

// Keeps size within the free area of the widget's home screen: what a
// window asks for at first never passes it.
QSize WithinAvailableArea(const QWidget* widget, QSize size);
// The same for a window's least size, which stays below any size a window
// manager may give the window when it maximises it: where the platform
// does not tell what the desktop's panels take, it leaves an eighth of the
// screen for them.
QSize WithinMaximisableArea(const QWidget* widget, QSize size);
// The area a window opens in, and comes back to after a maximise: the free
// area of its home screen, less room for a panel above or below where the
// platform does not tell what the desktop's panels take (a window larger
// than what the compositor leaves free lies partly off the screen).
QRect OpeningArea(const QWidget* widget);
// Keeps size within the opening area, but where least is more, as large as
// least within the free area (what a layout needs).
QSize WithinOpeningArea(const QWidget* widget, QSize size, QSize least);

// Called before the application object, for the windows it makes: on
// Wayland Qt 6.4 counts a window as hidden while the compositor has not
// shown its last frame within a tenth of a second, and a window it counts
// hidden does not tell the compositor the size it takes on a maximise or
// restore, which weston answers by ending the connection (and so the
// program) when the machine is busy. The window counts hidden only after a
// minute without frames; a value the user sets is kept. Qt reads the
// setting from the environment each time it makes a window, so it stays in
// this process's environment: programs this one starts get theirs from
// EnvironmentForOtherPrograms.
void WaitLongerForWaylandFrames();

// The environment of a program this one starts: this process's, less what
// it set for itself alone (the wait above, unless the user set it).
QProcessEnvironment EnvironmentForOtherPrograms();

// A form made for one modal run, with the window it belongs to
// (DialogOwner) as its parent; freed when it goes out of scope, or with its
// parent if that goes first.
template <class T>
class TOwnedForm {
public:
    TOwnedForm() : FForm(new T(DialogOwner())) {}
    ~TOwnedForm() { delete FForm.data(); }
    TOwnedForm(const TOwnedForm&) = delete;
    TOwnedForm& operator=(const TOwnedForm&) = delete;

    T* get() const { return FForm.data(); }
    T* operator->() const { return FForm.data(); }
    T& operator*() const { return *FForm.data(); }

private:
    QPointer<T> FForm;
};

// A control that paints through its OnPaint event or an override of Paint, and
// reports the mouse. A click is a left press and release over the control.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Keeps the control covering its parent's whole client area.
    void SetAlignClient(bool value);

    TFont Font;

    std::function<void(TCanvas& canvas)> OnPaint;
    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseLeave;

    // Runs the click path as a click of the mouse would.
    void PerformClick() { Click(); }

protected:
    virtual void Paint(TCanvas& canvas);
    virtual void MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseLeave();
    virtual void Click();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FAlignClient = false;
    bool FLeftDown = false;
};
