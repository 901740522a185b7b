/*
 * Builds a borderless dialog frame from pictures and nested panels, with small helpers for labels,
 * buttons and colours. The TFrmModel constructor creates the children and then calls ArrangeFrame,
 * which derives their places from the current window size; resizing and showing run it again.
 * TDialogKeys filters the form's events and turns Esc and Enter into button presses, so keyboard
 * and mouse end in the same OnClick handlers.
 */
#include "UFrmModel.h"

#include "UPiboComponent.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPalette>
#include <QtGui/QResizeEvent>
#include <QtGui/QShortcut>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <initializer_list>
#include <utility>

TFrameImage::TFrameImage(QWidget* parent) : TPaintBox(parent) {}

void TFrameImage::LoadPicture(const QString& resourceName)
{
    Picture.LoadFromResourceName(resourceName);
    // Stretch has to be set before this call: otherwise the control takes the picture's size. A
    // stretched control keeps the size its layout gives it.
    if (!Stretch)
        resize(Picture.Width(), Picture.Height());
    update();
}

void TFrameImage::Paint(TCanvas& canvas)
{
    if (Stretch)
        canvas.StretchDraw(rect(), Picture);
    else
        canvas.Draw(0, 0, Picture);
    TPaintBox::Paint(canvas);
}

TFrameShape::TFrameShape(QWidget* parent) : TPaintBox(parent) {}

void TFrameShape::Paint(TCanvas& canvas)
{
    canvas.BrushColor = BrushColor;
    canvas.BrushStyle = BrushClear ? TBrushStyle::Clear : TBrushStyle::Solid;
    canvas.PenColor = PenColor;
    canvas.Rectangle(rect());
    TPaintBox::Paint(canvas);
}

void SetWidgetColor(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    FixSkinColors(palette, QPalette::Window, ToQColor(color));
    widget->setPalette(palette);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // colour set above would not show.
    widget->setAutoFillBackground(true);
}

QLabel* NewLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    // With QLabel's default format, text that looks like markup would be rendered as rich text
    // instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    return label;
}

TPiboSpeedButton* NewTextButton(QWidget* parent, const QString& name, const QString& caption, int x, int y,
                                TNotifyEvent onClick)
{
    auto* button = new TPiboSpeedButton(parent);
    button->setObjectName(name);
    button->SetPiboSpeedButtonType(pbstInfoButton);
    button->SetCaption(caption);
    button->move(x, y);
    button->OnClick = std::move(onClick);
    return button;
}

void SetLabelFont(QLabel* label, const TFont& font)
{
    label->setFont(font.ToQFont());
    // A QFont carries no colour, so the font's colour travels separately, through the palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font.Color));
    label->setPalette(palette);
}

namespace {

bool IsDialogKey(const QKeyEvent* key, std::initializer_list<int> keys)
{
    // Enter on the number pad arrives with KeypadModifier, which is masked out. Other modifiers
    // count, so Ctrl+Enter or Shift+Esc does not match.
    return std::find(keys.begin(), keys.end(), key->key()) != keys.end() &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

TDialogKeys::TDialogKeys(QWidget* form, TPiboSpeedButton* closeButton)
    : QObject(form), FForm(form), FCloseButton(closeButton)
{
    // A shortcut of the window, so that a control that takes every key it
    // gets (a grid, its cell editor) still lets Esc close the dialog; a
    // control with a meaning of its own for Esc keeps it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { PressClose(); });
    form->installEventFilter(this);
}

void TDialogKeys::PressClose()
{
    if (FCloseButton)
        FCloseButton->PerformClick();
}

bool TDialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the form when the control with the focus has not taken them.
    if (watched == FForm && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsDialogKey(key, {Qt::Key_Escape})) {
            // Returning true ends the event here, so the form's own key handling does not see this
            // Esc as well.
            key->accept();
            PressClose();
            return true;
        }
        // With no default button, or a hidden or disabled one, Enter is not consumed and goes on
        // to the form.
        if (IsDialogKey(key, {Qt::Key_Return, Qt::Key_Enter}) && DefaultButton && DefaultButton->isVisible() &&
            DefaultButton->isEnabled()) {
            key->accept();
            DefaultButton->PerformClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TFrmModel::TFrmModel(QWidget* parent) : TForm(parent)
{
    SetBorderless();
    setFont(TFont().ToQFont());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    imaTopL = new TFrameImage(Panel1);
    imaTopL->LoadPicture(QStringLiteral("ModelTopLeft"));
    imaTopC = new TFrameImage(Panel1);
    imaTopC->Stretch = true;
    imaTopC->LoadPicture(QStringLiteral("ModelTopCenter"));
    imaTopR = new TFrameImage(Panel1);
    imaTopR->LoadPicture(QStringLiteral("ModelTopRight"));
    // Only the middle picture gets the drag handler; the two corner pictures have none.
    imaTopC->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        imaTopCMouseDown(button, shift, x, y);
    };

    TFont titleFont;
    titleFont.Bold = true;
    titleFont.Color = clWhite;
    labTitle = NewLabel(Panel1);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    SetLabelFont(labTitle, titleFont);
    // The title text is part of the strip: pressing on it drags the window too.
    labTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needs labTitle, which SetTitle both fills and resizes.
    SetTitle(QStringLiteral("窗口标题"));

    psbClose = new TPiboSpeedButton(Panel1);
    psbClose->setObjectName(QStringLiteral("psbClose"));
    psbClose->SetPiboSpeedButtonType(psbtClose);
    psbClose->OnClick = [this]() { psbCloseClick(); };
    DialogKeys = new TDialogKeys(this, psbClose);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    SetWidgetColor(Panel2, BorderColor);
    Panel6 = new QWidget(Panel2);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    // The content panel has the face colour of the skin, not the border's.
    SetWidgetColor(Panel6, FaceColor);

    ArrangeFrame();
}

QString TFrmModel::Title() const
{
    return labTitle->text();
}

void TFrmModel::SetTitle(const QString& title)
{
    labTitle->setText(title);
    TFont titleFont;
    titleFont.Bold = true;
    // The label is sized by hand, so the font measured here must stay the same bold one the
    // constructor gave it, or the title could be cut off.
    labTitle->setGeometry(8, 8, TextWidthOf(titleFont, title), TextHeightOf(titleFont, title));
    SetCaption(title);
}

void TFrmModel::FormResize()
{
    // Sets only the horizontal place, 25 pixels in from the right edge: a 400 pixel wide form puts
    // the button at 375. ArrangeFrame sets the top.
    psbClose->SetLeft(width() - 25);
}

void TFrmModel::FormActivate()
{
    psbClose->SetLeft(width() - 25);
}

void TFrmModel::psbCloseClick()
{
    close();
}

void TFrmModel::imaTopCMouseDown(TMouseButton button, Qt::KeyboardModifiers, int, int)
{
    if (button == TMouseButton::Left)
        BeginWindowDrag();
}

void TFrmModel::ArrangeFrame()
{
    const int w = width();
    const int h = height();
    Panel1->setGeometry(0, 0, w, TitleHeight);
    imaTopL->move(0, 0);
    imaTopR->move(w - imaTopR->width(), 0);
    // The middle picture fills what the corners leave. With corners 10 and 12 wide in a 300 pixel
    // window it starts at 10 and is 278 wide; a window narrower than both corners gives 0, not a
    // negative width.
    imaTopC->setGeometry(imaTopL->width(), 0, std::max(0, w - imaTopL->width() - imaTopR->width()), TitleHeight);
    psbClose->SetTop(5);
    // The button lies on the strip the pictures cover, so it is kept above them.
    psbClose->raise();

    const int bodyHeight = std::max(0, h - TitleHeight);
    Panel2->setGeometry(0, TitleHeight, w, bodyHeight);
    // Panel6 leaves one pixel of Panel2 visible left, right and below, which is the border. In a
    // 300 by 200 window Panel2 is 300 by 173 and Panel6 298 by 172. The top needs none, as the
    // title strip adjoins it.
    Panel6->setGeometry(1, 0, std::max(0, w - 2), std::max(0, bodyHeight - 1));
}

void TFrmModel::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    ArrangeFrame();
    FormResize();
}

void TFrmModel::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window;
    // centring then would move a dialog the user had already placed.
    if (!event->spontaneous()) {
        ArrangeFrame();
        CenterOnMainForm();
        FormActivate();
    }
}
