/*
 * Draws and drives the skinned controls from resource pictures: buttons, a check box, a strip of
 * word tiles and two position bars. The speed button and the word strip are paint boxes
 * themselves; the other controls hold one child paint box whose callbacks lead back into
 * PaintBoxPaint and Click. Input handlers and setters change flags, indexes or widths and ask for
 * a repaint, and painting reads that state. The bars keep a position beside the pixel widths
 * derived from it and paint from the widths. Space and Enter on a button or tile end in the same
 * Click as the mouse.
 */
#include "UPiboComponent.h"

#include "AnsiText.h"
#include "UCommonFun.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <array>
#include <optional>

// ===========================================================================
// Skinned buttons
// ===========================================================================

namespace {

// The resource names of a speed button kind's pictures. The down picture is
// always the normal one.
struct TSpeedButtonPictures {
    // Needed for every kind: it stands in for an empty name below, serves as the down picture, and
    // sets the button's size.
    const char* Normal;
    // Shown while FButtonEnabled is off, although the resource names in this column say "Enabled".
    const char* Disabled;
    // Shown while the mouse is over the button; its resource names end in "Move".
    const char* Hover;
};

// Indexed by TPiboSpeedButtonType. An empty name stands for the normal picture.
constexpr std::array<TSpeedButtonPictures, psbtCheckButton + 1> SpeedButtonPictures = {{
    {"SpeedButtonNormalBG_AddSentence", "SpeedButtonEnabledBG_AddSentence", ""},
    {"SpeedButtonNormalBG_Play", "SpeedButtonEnabledBG_Play", ""},
    {"SpeedButtonNormalBG_Stop", "SpeedButtonEnabledBG_Stop", ""},
    {"SpeedButtonNormalBG_Pause", "SpeedButtonEnabledBG_Pause", ""},
    {"SpeedButtonNormalBG_Start", "SpeedButtonEnabledBG_Start", ""},
    {"SpeedButtonNormalBG_End", "SpeedButtonEnabledBG_End", ""},
    {"SpeedButtonNormalBG_ReStart", "SpeedButtonEnabledBG_ReStart", ""},
    {"SpeedButtonNormalBG_Again", "SpeedButtonEnabledBG_Again", ""},
    {"SpeedButtonNormalBG_China", "SpeedButtonEnabledBG_China", ""},
    {"SpeedButtonNormalBG_English", "SpeedButtonEnabledBG_English", ""},
    {"SpeedButtonNormalBG_Sound", "SpeedButtonEnabledBG_Sound", ""},
    {"FormCloseNormal", "", ""},
    {"FormMaxNormal", "", ""},
    {"FormNormalNormal", "", ""},
    {"FormMinNormal", "", ""},
    {"ShowInfoButtonNormal", "ShowInfoButtonEnabled", "ShowInfoButtonMove"},
    {"LoginButtonNormal", "", "LoginButtonMove"},
    {"RecordNormal", "", "RecordMove"},
    {"NoRecordNormal", "", "NoRecordMove"},
    {"RecordButtonNormal", "RecordButtonEnabled", "RecordButtonMove"},
    {"RecordListenNormal", "RecordListenEnabled", ""},
    {"RecordSpeakNormal", "RecordSpeakEnabled", ""},
    {"RecordTransferNormal", "RecordTransferEnabled", ""},
    {"RecordSentenceNormal", "RecordSentenceEnabled", ""},
    {"StudyRecordDeleteNormal", "", ""},
    {"WorkFileOpenNormal", "", "WorkFileOpenMove"},
    {"WorkPlayNormal", "WorkPlayEnabled", "WorkPlayMove"},
    {"WorkPauseNormal", "WorkPauseEnabled", "WorkPauseMove"},
    {"WorkStopNormal", "WorkStopEnabled", "WorkStopMove"},
    {"WorkQuickNormal", "WorkQuickEnabled", "WorkQuickMove"},
    {"WorkSlowNormal", "WorkSlowEnabled", "WorkSlowMove"},
    {"WorkAddNormal", "", "WorkAddMove"},
    {"WorkEditNormal", "", "WorkEditMove"},
    {"WorkDeleteNormal", "", "WorkDeleteMove"},
    {"WorkUndoNormal", "WorkUndoEnabled", "WorkUndoMove"},
    {"WorkRedoNormal", "WorkRedoEnabled", "WorkRedoMove"},
    {"WorkSaveNormal", "", "WorkSaveMove"},
    {"TransAddNormal", "", "TransAddMove"},
    {"TransLButtonNormal", "TransLButtonEnabled", "TransLButtonMove"},
    {"TansRightNormal", "", "TansRightMove"},
    {"TansWrongNormal", "", "TansWrongMove"},
    {"CheckButtonNormal", "", "CheckButtonMove"},
}};

// Both pointers must be non-null, since the first character is read to tell an empty name. A row
// left out of SpeedButtonPictures would be filled with null pointers, so a new kind needs its row
// in the same place as its enum value, and psbtCheckButton has to stay the last one.
QString PictureName(const char* name, const char* normal)
{
    return QString::fromLatin1(*name ? name : normal);
}

// Kinds whose click still goes through while ButtonEnabled is off.
bool ClicksWhenDisabled(TPiboSpeedButtonType kind)
{
    return kind == psbtChina || kind == psbtEnglish || kind == psbtSound || kind == psbtRecordListen;
}

// The windowed buttons draw on one child paint box that covers them. Widgets
// paint through a back buffer, so the repaints on mouse moves do not flicker.

// The keyboard focus of a skinned control: a dotted frame just inside it,
// in a colour that stands out from the control's pictures.
void DrawFocusFrame(QWidget* control, TCanvas& canvas, Qt::GlobalColor color = Qt::black)
{
    // The control, not the paint box, holds the focus. As the paint box covers the control,
    // coordinates taken from the control's size fit the canvas.
    if (!control->hasFocus())
        return;
    QPainter& painter = canvas.Painter();
    // The painter belongs to the canvas, so the pen and brush set here are put back for whatever
    // is drawn next.
    painter.save();
    QPen pen(color);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence -2 on the far sides. For a control 26 wide the rectangle starts at 1 with a width of
    // 23, so the frame runs from pixel 1 to pixel 24 and leaves one pixel free at both edges.
    painter.drawRect(QRect(0, 0, control->width(), control->height()).adjusted(1, 1, -2, -2));
    painter.restore();
}

// The look of a control that cannot be used: each pixel's grey, washed
// towards white, its transparency kept.
QImage Greyed(const QImage& image)
{
    // The conversion gives a copy with 32 bits to a pixel and colours not multiplied by alpha. The
    // loop depends on both: it reads the scan lines as QRgb and changes the colours without
    // touching the alpha.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            // Two fifths of the way to white, in whole numbers: black becomes 102, a grey of 100
            // becomes 100 + 62 = 162, and white stays 255.
            const int washed = g + (255 - g) * 2 / 5;
            line[x] = qRgba(washed, washed, washed, qAlpha(line[x]));
        }
    }
    return grey;
}

// A caption on a control that cannot be used.
constexpr TColor DisabledCaptionColor = 0xC8C8C8;

// Draws picture's area source at pos, greyed unless control can be used.
void DrawPicture(QWidget* control, TCanvas& canvas, QPoint pos, const QImage& picture, const QRect& source)
{
    // A null image has nothing to copy or draw, so the control keeps its background there. The Qt
    // enabled state decides about the greying; a speed button's own FButtonEnabled has already
    // chosen the picture by then.
    if (picture.isNull())
        return;
    if (control->isEnabled())
        canvas.Painter().drawImage(pos, picture, source);
    else
        canvas.Painter().drawImage(pos, Greyed(picture.copy(source)));
}

// Hands the keyboard focus from control, before it is disabled or hidden, to
// standIn when that can take it, else to control's parent.
void HandFocusOn(QWidget* control, QWidget* standIn)
{
    // The window's focus widget is asked for, not the application's, so the focus is also handed
    // on in a window that is not active at the moment. A focused child counts as well, because
    // disabling or hiding control takes its children with it.
    const QWidget* focus = control->window()->focusWidget();
    if (!focus || (focus != control && !control->isAncestorOf(focus)))
        return;
    if (standIn && standIn != control && standIn->isEnabled() && standIn->isVisibleTo(standIn->window()) &&
        (standIn->focusPolicy() & Qt::TabFocus))
        standIn->setFocus(Qt::OtherFocusReason);
    else if (QWidget* parent = control->parentWidget())
        parent->setFocus(Qt::OtherFocusReason);
}

// A key without a modifier but the keypad's.
bool IsPlainKey(const QKeyEvent* event)
{
    // Qt marks keys from the number pad with KeypadModifier, so the pad's Enter and arrows count
    // as plain. Shift, Ctrl or Alt held down makes the key not plain.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Space or Enter: the keys that press a focused button. Held down, the key
// presses once: its repeats are taken and do nothing (they would otherwise
// reach the window, where Enter presses the default button).
bool IsPressKey(const QKeyEvent* event)
{
    // Key_Return is the main Enter key and Key_Enter the one on the number pad. Auto-repeats also
    // give true here; the callers accept them and then skip the click.
    return (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           IsPlainKey(event);
}

// Where a bar's keys take its position, from min to max: the arrows a step
// down (Left, Down) or up (Right, Up), Page Down and Page Up a page, Home
// and End the ends. Another key gives no target.
std::optional<int> BarKeyTarget(const QKeyEvent* event, int position, int min, int max, int step, int page)
{
    // An empty or reversed range has no place to go, and std::clamp below requires min not to
    // exceed max.
    if (!IsPlainKey(event) || max <= min)
        return std::nullopt;
    // Far out of range, a stored position steps from the nearer end.
    const qint64 from = std::clamp<qint64>(position, min, max);
    // Reckoned in 64 bits, so that a step near the ends of int cannot overflow before the final
    // clamp. With a range of 0 to 100, position 95 and step 10, the target is 105 and comes back
    // as 100.
    qint64 target = from;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: target = from - step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: target = from + step; break;
    case Qt::Key_PageDown: target = from - page; break;
    case Qt::Key_PageUp: target = from + page; break;
    case Qt::Key_Home: target = min; break;
    case Qt::Key_End: target = max; break;
    default: return std::nullopt;
    }
    return static_cast<int>(std::clamp<qint64>(target, min, max));
}

// A step of a bar: the range divided by parts, at least 1.
int BarStep(int min, int max, int parts)
{
    // The subtraction is done in 64 bits, as max - min may not fit an int. A range of 0 to 100 in
    // 20 parts gives 5; a range of 0 to 10 in 20 parts gives 0, raised to 1 so that a key press
    // still moves the bar. parts must not be 0.
    return std::max(1, static_cast<int>((static_cast<qint64>(max) - min) / parts));
}

}  // namespace

// ---------------------------------------------------------------------------
// TPiboSpeedButton
// ---------------------------------------------------------------------------

TPiboSpeedButton::TPiboSpeedButton(QWidget* parent) : TPaintBox(parent)
{
    resize(16, 16);
    Font.Name = QStringLiteral("宋体");
    Font.Size = 9;
    Font.Color = clWhite;
    setCursor(Qt::PointingHandCursor);
    // Keeps the size layouts give it; Tab reaches it, a click leaves the
    // focus where it was.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // The transparent colour is set once here, before a picture is loaded; SetPiboSpeedButtonType
    // later loads into these same four bitmaps.
    for (TBitmap* picture : {&FNormalPicture, &FHoverPicture, &FDownPicture, &FDisabledPicture}) {
        picture->SetTransparentColor(clFuchsia);
        picture->SetTransparent(true);
    }
}

// Loads the four pictures of the kind and takes the button's size from the normal one. The array's
// at() throws std::out_of_range for a value beyond the table.
void TPiboSpeedButton::SetPiboSpeedButtonType(TPiboSpeedButtonType value)
{
    FPiboSpeedButtonType = value;
    FNormalPicture.Clear();
    FDisabledPicture.Clear();
    const TSpeedButtonPictures& names = SpeedButtonPictures.at(static_cast<std::size_t>(value));
    FNormalPicture.LoadFromResourceName(PictureName(names.Normal, names.Normal));
    FDisabledPicture.LoadFromResourceName(PictureName(names.Disabled, names.Normal));
    FHoverPicture.LoadFromResourceName(PictureName(names.Hover, names.Normal));
    FDownPicture.LoadFromResourceName(PictureName(names.Normal, names.Normal));
    resize(FNormalPicture.Width(), FNormalPicture.Height());
    // The resize alone does not tell a layout that sizeHint has changed; this does.
    updateGeometry();
    update();
}

// The normal picture's size, or 16 by 16 without one, widened where the caption needs more room.
// With a 16 by 16 picture and a caption measuring 30 by 12, the caption asks for 34 by 14 and the
// hint is 34 by 16.
QSize TPiboSpeedButton::sizeHint() const
{
    QSize size = FNormalPicture.Empty() ? QSize(16, 16) : QSize(FNormalPicture.Width(), FNormalPicture.Height());
    if (!FCaption.isEmpty())
        size = size.expandedTo(QSize(TextWidthOf(Font, FCaption) + 4, TextHeightOf(Font, FCaption) + 2));
    return size;
}

// The same as the hint, so a layout does not squeeze the button below its picture and caption.
QSize TPiboSpeedButton::minimumSizeHint() const
{
    return sizeHint();
}

// Goes through Click, so the FButtonEnabled test holds for keys too. FPressed is not set, so a key
// press does not show the down picture.
void TPiboSpeedButton::keyPressEvent(QKeyEvent* event)
{
    if (IsPressKey(event)) {
        event->accept();
        if (!event->isAutoRepeat())
            Click();
        return;
    }
    TPaintBox::keyPressEvent(event);
}

// Changes the button's own switch, not Qt's enabled state: the widget goes on receiving mouse and
// keys, and Click decides what gets through.
void TPiboSpeedButton::SetButtonEnabled(bool value)
{
    if (value == FButtonEnabled)
        return;
    FButtonEnabled = value;
    update();
}

void TPiboSpeedButton::SetCaption(const QString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // The caption is part of sizeHint, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

// Names the state whose picture CurrentPicture returns. The two test the same flags in the same
// order and have to be changed together.
QString TPiboSpeedButton::CurrentPictureRole() const
{
    // The disabled look wins over pressed, pressed over hover.
    if (!FButtonEnabled)
        return QStringLiteral("disabled");
    if (FPressed)
        return QStringLiteral("down");
    if (FMouseOver)
        return QStringLiteral("hover");
    return QStringLiteral("normal");
}

const TBitmap& TPiboSpeedButton::CurrentPicture() const
{
    if (!FButtonEnabled)
        return FDisabledPicture;
    if (FPressed)
        return FDownPicture;
    if (FMouseOver)
        return FHoverPicture;
    return FNormalPicture;
}

void TPiboSpeedButton::Paint(TCanvas& canvas)
{
    // A button that cannot be used is drawn greyed, its caption too.
    const TBitmap& picture = CurrentPicture();
    if (!picture.Empty())
        DrawPicture(this, canvas, QPoint(0, 0), picture.DrawImage(), picture.DrawImage().rect());
    // A clear brush lets the picture show through behind the caption's letters.
    canvas.BrushStyle = TBrushStyle::Clear;
    canvas.Font = Font;
    if (!isEnabled())
        canvas.Font.Color = DisabledCaptionColor;
    // Centres the caption both ways: in a button 80 wide, a caption 30 wide starts at 25. The size
    // is measured on the canvas, after the font has been set.
    if (!FCaption.isEmpty())
        canvas.TextOut(RoundHalfEven((width() - canvas.TextWidth(FCaption)) / 2.0),
                       RoundHalfEven((height() - canvas.TextHeight(FCaption)) / 2.0), FCaption);
    DrawFocusFrame(this, canvas);
    TPaintBox::Paint(canvas);
}

// The pressed look belongs to the left button alone; other buttons go straight to the base class.
void TPiboSpeedButton::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == TMouseButton::Left) {
        FPressed = true;
        update();
    }
    TPaintBox::MouseDown(button, shift, x, y);
}

// FPressed is cleared before the base class gets the release, so whatever runs from there finds
// the button up again.
void TPiboSpeedButton::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == TMouseButton::Left && FPressed) {
        FPressed = false;
        update();
    }
    TPaintBox::MouseUp(button, shift, x, y);
}

// Moving the mouse is what starts the hover look; MouseLeave ends it.
void TPiboSpeedButton::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    FMouseOver = true;
    update();
    TPaintBox::MouseMove(shift, x, y);
}

void TPiboSpeedButton::MouseLeave()
{
    TPaintBox::MouseLeave();
    if (FMouseOver) {
        FMouseOver = false;
        update();
    }
}

// The one gate for both mouse and keys. While FButtonEnabled is off the click is dropped, except
// for the kinds in ClicksWhenDisabled, which look disabled but still answer.
void TPiboSpeedButton::Click()
{
    if (FButtonEnabled || ClicksWhenDisabled(FPiboSpeedButtonType))
        TPaintBox::Click();
}

// The focus is moved before the control is disabled. Done afterwards it would come too late: Qt
// moves the focus off a focused widget when it is disabled, to the next one in the tab order.
void SetEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* standIn)
{
    if (!enabled)
        HandFocusOn(control, standIn);
    control->setEnabled(enabled);
}

void SetVisibleKeepingFocus(QWidget* control, bool visible, QWidget* standIn)
{
    if (!visible)
        HandFocusOn(control, standIn);
    control->setVisible(visible);
}

// Shows one of two buttons that share a role and keeps the keyboard focus on the pair. With
// playing true, pause is shown and play is hidden, and a focus on play moves to pause.
void ShowPlayOrPause(QWidget* play, QWidget* pause, bool playing)
{
    QWidget* shown = playing ? pause : play;
    shown->setVisible(true);
    SetVisibleKeepingFocus(playing ? play : pause, false, shown);
}

// ---------------------------------------------------------------------------
// TPiboWinControl
// ---------------------------------------------------------------------------

TPiboWinControl::TPiboWinControl(QWidget* parent, int width, int height)
    : QWidget(parent), FDesignSize(width, height)
{
    resize(width, height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A child of this control, so Qt deletes it with the control and the callbacks' this stays
    // valid as long as the box lives. Click is overridden below by the check box and the progress
    // bar, which thereby change what a click on the box does.
    FPaintBox = new TPaintBox(this);
    FPaintBox->SetAlignClient(true);
    FPaintBox->OnPaint = [this](TCanvas& canvas) { PaintBoxPaint(canvas); };
    FPaintBox->OnClick = [this] { Click(); };
}

// Keeps the stored design size in step with the real one, then has the layout ask again; the fixed
// size policy alone would not make it do so.
void TPiboWinControl::SetWidth(int value)
{
    FDesignSize.setWidth(value);
    resize(value, height());
    updateGeometry();
}

void TPiboWinControl::SetHeight(int value)
{
    FDesignSize.setHeight(value);
    resize(width(), value);
    updateGeometry();
}

void TPiboWinControl::Click()
{
    if (OnClick)
        OnClick();
}

// The focus frame is drawn on the child paint box, so that is the widget to repaint when the focus
// comes or goes.
void TPiboWinControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    FPaintBox->update();
}

void TPiboWinControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    FPaintBox->update();
}

// Presses the control only after SetPressedByKeys. Otherwise Space and Enter go on to QWidget,
// which leaves them for the parent; the two bars rely on this for the keys they do not use.
void TPiboWinControl::keyPressEvent(QKeyEvent* event)
{
    if (FPressedByKeys && IsPressKey(event)) {
        event->accept();
        if (!event->isAutoRepeat())
            Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// For controls whose whole keyboard use is being pressed. Tab focus only: a mouse click does not
// take the focus away from where it was.
void TPiboWinControl::SetPressedByKeys()
{
    setFocusPolicy(Qt::TabFocus);
    FPressedByKeys = true;
}

// ---------------------------------------------------------------------------
// TPiboPageButton
// ---------------------------------------------------------------------------

QStringList PageButtonCaptionLines(const QString& caption)
{
    // Cuts the caption by bytes, two to a line. Where the ANSI form has two bytes to a Chinese
    // character, "AB国" gives the lines "AB" and "国". Single-byte characters therefore have to come
    // in pairs, or the cut falls inside the next character.
    const QByteArray bytes = StringToAnsi(caption);
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size() / 2; ++i)
        lines.append(AnsiToString(bytes.mid(2 * i, 2)));
    return lines;
}

namespace {
// The caption of a page button: its font, where its first line starts below
// the icon, and the pitch of its lines.
TFont PageCaptionFont()
{
    // Measuring and painting both take the font from here, so the heights reckoned for a button
    // fit what is painted in it.
    TFont font;
    font.Size = 9;
    font.Name = QStringLiteral("宋体");
    font.Bold = true;
    return font;
}
// Shared by the painting and by the height sums; a change here moves both.
constexpr int PageIconTop = 5;
constexpr int PageIconHeight = 20;
constexpr int PageCaptionGap = 3;     // between the icon and the first line
constexpr int PageCaptionBottom = 8;  // below the last line: the button's bottom end (5) and a gap
// What a page button holds besides its caption's lines.
constexpr int PageCaptionFrame = PageIconTop + PageIconHeight + PageCaptionGap + PageCaptionBottom;
// The same at the closest (a short screen): the caption a pixel below the
// icon, its last line's ink (a pixel above the line's end at the closest
// pitch) inside the bottom end, clear of its edge. The icon keeps its place.
constexpr int PageCaptionLeastGap = 1;
constexpr int PageCaptionLeastBottom = 4;
// 5 + 20 + 1 + 4 = 30 pixels, against 5 + 20 + 3 + 8 = 36 for the full frame. The margins can thus
// give up 6 pixels on a short screen.
constexpr int PageCaptionLeastFrame = PageIconTop + PageIconHeight + PageCaptionLeastGap + PageCaptionLeastBottom;

// The ink of a caption's characters (with a square ideograph among them, so
// that every caption stands at the same pitch), relative to the baseline.
QRect PageCaptionInk(const QFontMetrics& metrics, const QString& caption)
{
    // The rectangle's top is negative for ink above the baseline; the painting uses this to place
    // the lines.
    return metrics.tightBoundingRect(QStringLiteral("国") + caption);
}

// The pitch of the caption's lines: the ink of its characters and a gap, at
// least the font's size and a gap. Not the font's line spacing: the Chinese
// fonts of a machine differ in ascent and line spacing (Noto CJK's is far
// taller than its characters), much less in the characters themselves.
int PageCaptionPitch(const QString& caption)
{
    const TFont font = PageCaptionFont();
    // Height() is taken as a negative pixel height here, hence the minus sign. With a height of
    // -12 and ink 12 pixels high, this is the larger of 14 and 15, so the lines stand 15 apart.
    return std::max(-font.Height() + 2, PageCaptionInk(QFontMetrics(font.ToQFont()), caption).height() + 3);
}

// The closest the lines may stand: their ink a pixel apart.
int PageCaptionLeastPitch(const QString& caption)
{
    // With ink 12 pixels high this gives 13. It is smaller than the full pitch, which adds 3 to
    // the same ink.
    return PageCaptionInk(QFontMetrics(PageCaptionFont().ToQFont()), caption).height() + 1;
}

int PageCaptionLineCount(const QString& caption)
{
    return static_cast<int>(PageButtonCaptionLines(caption).size());
}
}  // namespace

// The height at full pitch, at least 88. With a pitch of 15, four lines take 36 + 60 = 96, while
// two lines take 66 and get 88.
int PageButtonHeight(const QString& caption)
{
    return std::max(88, PageCaptionFrame + PageCaptionLineCount(caption) * PageCaptionPitch(caption));
}

// The least height PaintBoxPaint can fit the caption into. With the closest pitch 13, four lines
// take 30 + 52 = 82. The minimum keeps the result from exceeding the full height.
int PageButtonLeastHeight(const QString& caption)
{
    return std::min(PageButtonHeight(caption),
                    PageCaptionLeastFrame + PageCaptionLineCount(caption) * PageCaptionLeastPitch(caption));
}

// Starts at 26 by 88, the least full height, before a caption is known. Setting a caption does not
// change the height; PageButtonHeight and PageButtonLeastHeight give the figures for that.
TPiboPageButton::TPiboPageButton(QWidget* parent) : TPiboWinControl(parent, 26, 88)
{
    SetPressedByKeys();
    FUpTop.LoadFromResourceName(QStringLiteral("PageButtonUpTopBG"));
    FUpBottom.LoadFromResourceName(QStringLiteral("PageButtonUpBottomBG"));
    FUpCenter.LoadFromResourceName(QStringLiteral("PageButtonUpCenterBG"));
    FDownTop.LoadFromResourceName(QStringLiteral("PageButtonDownTopBG"));
    FDownBottom.LoadFromResourceName(QStringLiteral("PageButtonDownBottomBG"));
    FDownCenter.LoadFromResourceName(QStringLiteral("PageButtonDownCenterBG"));
}

void TPiboPageButton::SetCaption(const QString& value)
{
    SetPainted(FCaption, value);
}

void TPiboPageButton::SetSelected(bool value)
{
    SetPainted(FSelected, value);
}

void TPiboPageButton::SetPageButtonType(TPageButtonType value)
{
    SetPainted(FPageButtonType, value);
}

void TPiboPageButton::PaintBoxPaint(TCanvas& canvas)
{
    // The real height of the box, which may differ from the caption's full height; the picture's
    // centre part and the line pitch below adapt to it.
    const int boxHeight = FPaintBox->height();
    const TBitmap& top = FSelected ? FDownTop : FUpTop;
    const TBitmap& center = FSelected ? FDownCenter : FUpCenter;
    const TBitmap& bottom = FSelected ? FDownBottom : FUpBottom;
    canvas.Draw(0, 0, top);
    // The top and bottom pieces keep their size and the centre piece is stretched over what lies
    // between them.
    canvas.StretchDraw(Rect(0, top.Height(), 26, boxHeight - bottom.Height()), center);
    canvas.Draw(0, boxHeight - bottom.Height(), bottom);

    // The icon is read at every paint. A paint handler cannot hand an exception
    // on through the event loop, so a missing icon is simply not drawn.
    static const char* const iconNames[] = {"PageButtonKeJian", "PageButtonMedia", "PageButtonRecent"};
    // iconNames is indexed by the button type, so its order has to match the enum's values.
    TBitmap icon;
    try {
        icon.LoadFromResourceName(QString::fromLatin1(iconNames[FPageButtonType]));
    } catch (const EResNotFound&) {
        icon.Clear();
    }
    icon.SetTransparent(true);
    canvas.StretchDraw(Rect(3, PageIconTop, 3 + icon.Width(), PageIconTop + icon.Height()), icon);

    canvas.Font = PageCaptionFont();
    canvas.BrushStyle = TBrushStyle::Clear;
    canvas.Font.Color = FSelected ? TColor(0xC8820D) : clWhite;
    // Each character is centred in its line by its ink, not by the font's
    // line box.
    const QFontMetrics metrics(canvas.Font.ToQFont());
    // At less than its full height the lines stand closer, as far as their
    // ink allows; below that the margins above and below the caption give
    // up their room too, each its share.
    const QRect ink = PageCaptionInk(metrics, FCaption);
    const QStringList lines = PageButtonCaptionLines(FCaption);
    const int lineCount = static_cast<int>(lines.size());
    const int fullPitch = PageCaptionPitch(FCaption);
    // Shares the room among the lines, between the closest and the full pitch. At a box height of
    // 88 with four lines, ink 12 high and a full pitch of 15, (88 - 36) / 4 = 13 is the closest
    // pitch too. Without lines the division is skipped. The inner minimum keeps the lower bound
    // from passing the upper one, as std::clamp requires.
    const int pitch = lines.isEmpty() ? fullPitch
                                      : std::clamp((boxHeight - PageCaptionFrame) / lineCount,
                                                   std::min(PageCaptionLeastPitch(FCaption), fullPitch), fullPitch);
    constexpr int frameGiven = PageCaptionFrame - PageCaptionLeastFrame;
    // What is left of the 6 spare frame pixels after the lines have taken theirs. Continuing with
    // four lines at pitch 13: a height of 88 leaves 88 - 52 - 30 = 6, so the gap keeps its 3
    // pixels; a height of 85 leaves 3, and the gap becomes 1 + 2 * 3 / 6 = 2.
    const int frameKept = std::clamp(boxHeight - lineCount * pitch - PageCaptionLeastFrame, 0, frameGiven);
    const int captionGap = PageCaptionLeastGap + (PageCaptionGap - PageCaptionLeastGap) * frameKept / frameGiven;
    // Puts the ink, not the font's line box, in the middle of the pitch. With pitch 15, ink 12
    // high starting at -10 and an ascent of 11, the shift is 1 + 10 - 11 = 0. A font with an
    // ascent of 14 gets -3, and its ink lands on the same pixels.
    const int shift = (pitch - ink.height()) / 2 - ink.top() - metrics.ascent();
    const int firstLine = PageIconTop + icon.Height() + captionGap;
    for (qsizetype i = 0; i < lines.size(); ++i)
        canvas.TextOut(7, firstLine + static_cast<int>(i) * pitch + shift, lines.at(i));
    // Black on the selected look and white on the other, so that the frame stands out from either
    // set of pictures.
    DrawFocusFrame(this, canvas, FSelected ? Qt::black : Qt::white);
}

// ---------------------------------------------------------------------------
// TPiboMainButton
// ---------------------------------------------------------------------------

TPiboMainButton::TPiboMainButton(QWidget* parent) : TPiboWinControl(parent, 96, 36)
{
    SetPressedByKeys();
    // The paint box lies over the control and receives the mouse in its place, so its events are
    // routed back here. Position and modifier keys are dropped, as the look depends on the button
    // alone.
    FPaintBox->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int, int) {
        PaintBoxMouseDown(button);
    };
    FPaintBox->OnMouseUp = [this](TMouseButton button, Qt::KeyboardModifiers, int, int) {
        PaintBoxMouseUp(button);
    };
    FPaintBox->OnMouseMove = [this](Qt::KeyboardModifiers, int, int) { PaintBoxMouseMove(); };
    FPaintBox->OnMouseLeave = [this] { PaintBoxMouseLeave(); };
}

void TPiboMainButton::SetCaption(const QString& value)
{
    SetPainted(FCaption, value);
}

// kindNames is indexed by the type, so its order has to follow the enum.
void TPiboMainButton::SetMainButtonType(TMainButtonType value)
{
    static const char* const kindNames[] = {"LiuLan", "DanJu", "ZiYou", "KouYu", "FanYi", "ChengJi", "ZhiZuo"};
    FMainButtonType = value;
    // Emptied before loading, so that a load that throws does not leave a picture of the former
    // kind behind; painting skips an empty picture.
    FNormalPicture.Clear();
    FHoverPicture.Clear();
    FDownPicture.Clear();
    const QString kind = QString::fromLatin1(kindNames[value]);
    FNormalPicture.LoadFromResourceName(QStringLiteral("MainButtonLeftBG_") + kind);
    FHoverPicture.LoadFromResourceName(QStringLiteral("MainButtonMoveLeftBG_") + kind);
    FDownPicture.LoadFromResourceName(QStringLiteral("MainButtonDownLeftBG_") + kind);
    FPaintBox->update();
}

// FDown is the lasting state given from outside, while FPressed lasts as long as the mouse button
// is held. Either one shows the down picture.
void TPiboMainButton::SetDown(bool value)
{
    SetPainted(FDown, value);
}

// Has to test the flags in the same order as CurrentPicture: down first, then hover.
QString TPiboMainButton::CurrentPictureRole() const
{
    if (FPressed || FDown)
        return QStringLiteral("down");
    if (FMouseOver)
        return QStringLiteral("hover");
    return QStringLiteral("normal");
}

const TBitmap& TPiboMainButton::CurrentPicture() const
{
    if (FPressed || FDown)
        return FDownPicture;
    if (FMouseOver)
        return FHoverPicture;
    return FNormalPicture;
}

void TPiboMainButton::PaintBoxPaint(TCanvas& canvas)
{
    const TBitmap& picture = CurrentPicture();
    // Takes the 96 by 36 area the control is made for; what a picture has beyond that is cut off.
    if (!picture.Empty())
        canvas.Painter().drawImage(QPoint(0, 0), picture.Image(), QRect(0, 0, 96, 36));
    canvas.Font.Size = 9;
    canvas.Font.Name = QStringLiteral("宋体");
    canvas.Font.Color = clWhite;
    canvas.BrushStyle = TBrushStyle::Clear;
    // Starts at a fixed 38 pixels and is centred in height only: a text 12 pixels high gets its
    // top at (36 - 12) / 2 = 12.
    canvas.TextOut(38, RoundHalfEven((36 - canvas.TextHeight(FCaption)) / 2.0), FCaption);
    DrawFocusFrame(this, canvas, Qt::white);
}

void TPiboMainButton::PaintBoxMouseDown(TMouseButton button)
{
    if (button != TMouseButton::Left)
        return;
    FPressed = true;
    FPaintBox->update();
}

void TPiboMainButton::PaintBoxMouseUp(TMouseButton button)
{
    // A release without a left press before it changes nothing.
    if (button != TMouseButton::Left || !FPressed)
        return;
    FPressed = false;
    FPaintBox->update();
}

void TPiboMainButton::PaintBoxMouseMove()
{
    // The paint box's leave notification ends the hover look.
    FMouseOver = true;
    FPaintBox->update();
}

void TPiboMainButton::PaintBoxMouseLeave()
{
    if (!FMouseOver)
        return;
    FMouseOver = false;
    FPaintBox->update();
}

// ---------------------------------------------------------------------------
// TPiboCheckBox
// ---------------------------------------------------------------------------

TPiboCheckBox::TPiboCheckBox(QWidget* parent) : TPiboWinControl(parent, 13, 13)
{
    // Sets the focus policy directly instead of calling SetPressedByKeys, because the key handling
    // is this class's own.
    setFocusPolicy(Qt::TabFocus);
    FPaintBox->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == TMouseButton::Left)
            FPaintBox->update();
    };
    FCheckedPicture.LoadFromResourceName(QStringLiteral("CheckBoxCheckedBG"));
    FNotCheckedPicture.LoadFromResourceName(QStringLiteral("CheckBoxNotCheckedBG"));
}

void TPiboCheckBox::SetChecked(bool value)
{
    if (value == FChecked)
        return;
    FChecked = value;
    // repaint draws before it returns, where update would wait for the event loop. The new mark is
    // thus on the screen before Click calls the handler, however long that runs. Setting the state
    // from code does not call OnClick.
    FPaintBox->repaint();
}

void TPiboCheckBox::PaintBoxPaint(TCanvas& canvas)
{
    const TBitmap& picture = FChecked ? FCheckedPicture : FNotCheckedPicture;
    DrawPicture(this, canvas, QPoint(0, 0), picture.Image(), QRect(0, 0, 13, 13));
    DrawFocusFrame(this, canvas);
}

void TPiboCheckBox::keyPressEvent(QKeyEvent* event)
{
    if (IsPressKey(event)) {
        event->accept();
        if (!event->isAutoRepeat())
            Click();
        return;
    }
    TPiboWinControl::keyPressEvent(event);
}

// The state is switched first, so the handler reads the new one.
void TPiboCheckBox::Click()
{
    SetChecked(!FChecked);  // draws the new state at once
    if (OnClick)
        OnClick();
}

// ===========================================================================
// Word tiles, seek bar and volume control
// ===========================================================================

namespace {

constexpr int WordGap = 8;  // pixels between two tiles on a line

// The filled and the rest width of a bar for a position: nothing filled at
// 0, the range mapped onto the width above 0, both 0 below. An empty range
// maps nothing: the widths stay as they are.
void MapPosition(int position, int min, int max, int width, int& filled, int& rest)
{
    // Guards the division below. The test can let position 0 pass even in an empty range, because
    // that case divides nothing.
    if (position > 0 && max == min)
        return;
    filled = 0;
    rest = 0;
    if (position == 0) {
        rest = width;
    } else if (position > 0) {
        // With a range of 0 to 100 and a width of 300, position 25 fills 75 pixels and leaves 225.
        // The rest is taken by subtraction, so the two parts add up to the width whatever the
        // rounding does.
        filled = RoundHalfEven(static_cast<double>(position - min) / (max - min) * width);
        rest = width - filled;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TPiboWordOperate
// ---------------------------------------------------------------------------

TPiboWordOperate::TPiboWordOperate(QWidget* parent) : TPaintBox(parent)
{
    resize(200, 16);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt reports moves only while a button is held, and the tile under the mouse
    // could not be highlighted.
    setMouseTracking(true);
}

TFont TPiboWordOperate::MeasureFont() const
{
    // The layout measures with the name and size of Font only.
    TFont font;
    // FMoveFont plays no part in the layout, so highlighting a tile does not move the others.
    font.Name = Font.Name;
    font.Size = Font.Size;
    return font;
}

// An unchanged text returns at once and keeps the tiles with their tags. Otherwise the tiles are
// built anew, and the key index is put right afterwards because it may point past the end.
void TPiboWordOperate::SetText(const QString& value)
{
    if (value == FText)
        return;
    FText = value;
    LayoutWords();
    // AddWord leaves the new word's tag in FPendingTag; the new word is the last tile.
    if (!FWordItems.isEmpty())
        FWordItems.last().Tag = FPendingTag;
    FixKeyIndex();
    update();
}

void TPiboWordOperate::PlaceTiles(const QList<int>& indexes, const TFont& font)
{
    int line = 0;
    int x = 0;
    int previousRight = 0;
    const int width = this->width();
    for (const int i : indexes) {
        TPiboWordItem& item = FWordItems[i];
        const int h = TextHeightOf(font, item.Word);
        const int w = TextWidthOf(font, item.Word);
        // The gap does not count in the wrap test.
        if (x + w > width) {
            // With x back at 0 the tile takes the branch without a gap below and starts at the
            // left edge.
            ++line;
            x = 0;
        }
        if (x > 0) {
            item.Rect.Left = previousRight + WordGap;
            x += w + WordGap;
        } else {
            item.Rect.Left = 0;
            x += w;
        }
        item.Rect.Right = item.Rect.Left + w;
        item.Rect.Top = h * line;
        item.Rect.Bottom = item.Rect.Top + h;
        previousRight = item.Rect.Right;
    }
}

// Throws the old tiles away and builds one for each word of FText, visible and with tag 0. Callers
// that need the former tags have to save them first and write them back.
void TPiboWordOperate::LayoutWords()
{
    FWordItems.clear();
    QStringList words;
    SplitString(FText, QStringLiteral(" "), words);
    const TFont font = MeasureFont();
    const int count = static_cast<int>(words.size());
    // Adds a gap between neighbouring words, one fewer than there are words: three words add 8 * 3
    // - 8 = 16 pixels.
    FTotalWidth = TextWidthOf(font, FText) + WordGap * count - WordGap;
    const int width = this->width();
    if (width <= 0) {
        // Without a width there is nothing to lay out.
        FLineCount = 0;
        return;
    }
    // Division rounded up: a total of 450 in a width of 200 gives 2 and a remainder, so 3.
    FLineCount = FTotalWidth / width + (FTotalWidth % width > 0 ? 1 : 0);
    resize(width, TextHeightOf(font, FText) * FLineCount);
    QList<int> indexes;
    for (int i = 0; i < count; ++i) {
        FWordItems.append(TPiboWordItem{words.at(i), TRect(), true, 0});
        indexes.append(i);
    }
    PlaceTiles(indexes, font);
}

// Lays out the shown tiles again in place. Unlike LayoutWords it keeps the list, so indexes, tags
// and hidden words survive.
void TPiboWordOperate::LayoutVisibleWords()
{
    const TFont font = MeasureFont();
    QStringList words;
    QList<int> indexes;
    for (int i = 0; i < FWordItems.size(); ++i)
        if (FWordItems.at(i).Visible) {
            words.append(FWordItems.at(i).Word);
            // Indexes into the full list, so that PlaceTiles writes to the right tiles though
            // hidden ones are passed over.
            indexes.append(i);
        }
    const QString joined = words.join(QLatin1Char(' '));
    const int count = static_cast<int>(indexes.size());
    FTotalWidth = TextWidthOf(font, joined) + WordGap * count - WordGap;
    const int width = this->width();
    if (width <= 0)
        return;  // the tiles stay as they are
    FLineCount = FTotalWidth / width + (FTotalWidth % width > 0 ? 1 : 0);
    resize(width, TextHeightOf(font, joined) * FLineCount);
    PlaceTiles(indexes, font);
}

void TPiboWordOperate::AddWord(const QString& word, qint32 tag)
{
    FPendingTag = tag;
    // Saved now because SetText builds new tiles with tag 0. The loop afterwards writes them back
    // to the same indexes, which leaves the added last tile with the tag it got from FPendingTag.
    QList<qint32> tags;
    for (const TPiboWordItem& item : FWordItems)
        tags.append(item.Tag);
    SetText(FText + QLatin1Char(' ') + word);
    for (int i = 0; i < tags.size() && i < FWordItems.size(); ++i)
        FWordItems[i].Tag = tags.at(i);
}

// Rebuilds the text without the word and moves the tags along with the words. An index out of
// range does nothing.
void TPiboWordOperate::DeleteWord(int index)
{
    if (index < 0 || index >= FWordItems.size())
        return;
    QStringList words;
    QList<qint32> tags;
    for (int i = 0; i < FWordItems.size(); ++i) {
        tags.append(FWordItems.at(i).Tag);
        if (i != index)
            words.append(FWordItems.at(i).Word);
    }
    SetText(words.join(QLatin1Char(' ')));
    for (int i = 0; i < FWordItems.size(); ++i) {
        // Tiles from the deleted place on take the tag of their old right neighbour. Deleting
        // index 1 from tags 10, 20, 30 leaves 10 and 30.
        const int from = i < index ? i : i + 1;
        if (from < tags.size())
            FWordItems[i].Tag = tags.at(from);
    }
}

void TPiboWordOperate::Shuffle()
{
    const int count = static_cast<int>(FWordItems.size());
    if (count == 0)
        return;
    TIntAry order;
    for (int i = 0; i < count; ++i)
        order.append(i);
    RandomizeIntArray(order);
    // A copy to read from, since the loop overwrites the tiles one after another.
    const TPiboWordItems old = FWordItems;
    QStringList words;
    for (int i = 0; i < count; ++i) {
        FWordItems[i].Word = old.at(order.at(i)).Word;
        FWordItems[i].Rect = old.at(order.at(i)).Rect;
        words.append(FWordItems.at(i).Word);
    }
    // When the order has changed the text, SetText lays the tiles out afresh, and the rectangles
    // copied above count only where the joined text equals the old one.
    SetText(words.join(QLatin1Char(' ')));
}

void TPiboWordOperate::SetWordVisible(int index, bool visible)
{
    if (index < 0 || index >= FWordItems.size())
        return;
    FWordItems[index].Visible = visible;
    // PlaceTiles passes over hidden tiles, so a hidden one keeps this empty rectangle; a shown one
    // gets its place in the next call.
    FWordItems[index].Rect = TRect();
    LayoutVisibleWords();
    FixKeyIndex();
    update();
}

// Gives 0 for an index out of range, which is also the tag a newly laid out tile starts with.
qint32 TPiboWordOperate::GetWordTag(int index) const
{
    if (index < 0 || index >= FWordItems.size())
        return 0;
    return FWordItems.at(index).Tag;
}

void TPiboWordOperate::Paint(TCanvas& canvas)
{
    canvas.BrushStyle = TBrushStyle::Clear;
    // Without the focus there is no keyboard tile, so the highlight and the dotted frame vanish,
    // while FKeyIndex is kept for when the focus returns.
    const int keyTile = hasFocus() ? FKeyIndex : -1;
    for (int i = 0; i < FWordItems.size(); ++i) {
        const TPiboWordItem& item = FWordItems.at(i);
        if (!item.Visible)
            continue;
        // The tile under the mouse and the keyboard's tile look alike; two tiles can therefore be
        // highlighted at once.
        const TFont& from = (FHover && i == FMoveIndex) || i == keyTile ? FMoveFont : Font;
        canvas.Font.Size = from.Size;
        canvas.Font.Name = from.Name;
        canvas.Font.Color = from.Color;
        canvas.TextOut(item.Rect.Left, item.Rect.Top, item.Word);
    }
    if (keyTile >= 0 && keyTile < FWordItems.size()) {
        // The keyboard's tile: a dotted frame in its colour, in the gap
        // around it.
        const TRect& r = FWordItems.at(keyTile).Rect;
        QPainter& painter = canvas.Painter();
        painter.save();
        QPen pen(ToQColor(FMoveFont.Color));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(std::max(0, r.Left - 3), r.Top), QPoint(r.Right + 2, r.Bottom - 1)));
        painter.restore();
    }
    TPaintBox::Paint(canvas);
}

void TPiboWordOperate::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    // Between tiles and over hidden ones the index stays -1. The edges count as inside, and the
    // first match wins.
    FMoveIndex = -1;
    for (int i = 0; i < FWordItems.size(); ++i) {
        const TPiboWordItem& item = FWordItems.at(i);
        if (item.Visible && item.Rect.Left <= x && x <= item.Rect.Right && item.Rect.Top <= y &&
            y <= item.Rect.Bottom) {
            FMoveIndex = i;
            break;
        }
    }
    FHover = true;
    update();
    TPaintBox::MouseMove(shift, x, y);
}

// Ends the highlight through FHover alone; FMoveIndex keeps the last tile the mouse was on.
void TPiboWordOperate::MouseLeave()
{
    if (FHover) {
        FHover = false;
        update();
    }
    TPaintBox::MouseLeave();
}

// The next shown tile after index in the direction of step (1 or -1), or -1 when there is none.
// The tile at index itself is not tested, so -1 with step 1 searches from the first tile and the
// count with step -1 from the last.
int TPiboWordOperate::ShownTileFrom(int index, int step) const
{
    const int count = static_cast<int>(FWordItems.size());
    for (int i = index + step; i >= 0 && i < count; i += step)
        if (FWordItems.at(i).Visible)
            return i;
    return -1;
}

void TPiboWordOperate::FixKeyIndex()
{
    const int count = static_cast<int>(FWordItems.size());
    if (FKeyIndex < 0 || FKeyIndex >= count || !FWordItems.at(FKeyIndex).Visible) {
        // A key index that no longer points to a shown tile moves to the next shown one at or
        // after its place, else to the nearest before it. With index 4 and four tiles left, the
        // search from 4 on finds nothing and the one backwards gives 3 if it is shown. From -1 it
        // finds the first shown tile.
        const int from = std::clamp(FKeyIndex, 0, count);
        int index = ShownTileFrom(from - 1, 1);
        if (index < 0)
            index = ShownTileFrom(from, -1);
        FKeyIndex = index;
    }
    // A control that has the focus keeps it when its last tile goes: the
    // next key or Tab goes on from there.
    setFocusPolicy(FKeyIndex >= 0 ? Qt::TabFocus : Qt::NoFocus);
}

// Scrolls the nearest scroll area around this control so that the keyboard's tile is in view. It
// does nothing without such an area, or when the control is not inside the area's scrolled widget.
void TPiboWordOperate::ShowKeyTile()
{
    if (FKeyIndex < 0 || FKeyIndex >= FWordItems.size())
        return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            if (!area->widget() || !area->widget()->isAncestorOf(this))
                return;
            const TRect& r = FWordItems.at(FKeyIndex).Rect;
            const QPoint centre = mapTo(area->widget(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            // The margins reach from the tile's centre to its edges and a gap beyond: a tile 40 by
            // 16 gives 28 and 16.
            area->ensureVisible(centre.x(), centre.y(), (r.Right - r.Left) / 2 + WordGap,
                                (r.Bottom - r.Top) / 2 + WordGap);
            return;
        }
}

void TPiboWordOperate::keyPressEvent(QKeyEvent* event)
{
    // Without a tile to work from, or with a modifier held, the key is left to the base class.
    if (!IsPlainKey(event) || FKeyIndex < 0) {
        TPaintBox::keyPressEvent(event);
        return;
    }
    int index = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: index = ShownTileFrom(FKeyIndex, -1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: index = ShownTileFrom(FKeyIndex, 1); break;
    case Qt::Key_Home: index = ShownTileFrom(-1, 1); break;
    case Qt::Key_End: index = ShownTileFrom(static_cast<int>(FWordItems.size()), -1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        if (event->isAutoRepeat())
            return;
        // A mouse move sets the same index to the tile under the pointer, so a key press leaves
        // FMoveIndex as a click on this tile would.
        FMoveIndex = FKeyIndex;
        // The click handler may delete this control. The guarded pointer is then null, and no
        // member is touched after that.
        const QPointer<TPiboWordOperate> self(this);
        Click();
        if (!self)
            return;
        // The handler may also have changed the tiles; ShowKeyTile checks the index against the
        // present list.
        ShowKeyTile();
        update();
        return;
    }
    default: TPaintBox::keyPressEvent(event); return;
    }
    // Accepted even at the first or last tile, so that an arrow key with nowhere to go does not
    // reach the parent.
    event->accept();
    if (index >= 0 && index != FKeyIndex) {
        FKeyIndex = index;
        ShowKeyTile();
        update();
    }
}

void TPiboWordOperate::focusInEvent(QFocusEvent* event)
{
    TPaintBox::focusInEvent(event);
    ShowKeyTile();
    update();
}

void TPiboWordOperate::focusOutEvent(QFocusEvent* event)
{
    TPaintBox::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------------------
// TPiboBar
// ---------------------------------------------------------------------------

TPiboBar::TPiboBar(QWidget* parent, int width, int height) : TPiboWinControl(parent, width, height)
{
    setFocusPolicy(Qt::TabFocus);
    FPaintBox->setCursor(Qt::PointingHandCursor);
}

// The position a key asks for, given to the subclass to apply. Nothing comes back for a foreign
// key, which is passed on, nor for a key that would leave the position as it is, which is taken
// all the same so that it does not reach the parent at the end of the bar.
std::optional<int> TPiboBar::KeyTarget(QKeyEvent* event, int steps, int pages)
{
    // steps and pages say into how many parts the range is cut for an arrow key and for a page
    // key.
    const std::optional<int> target =
        BarKeyTarget(event, FPosition, FMin, FMax, BarStep(FMin, FMax, steps), BarStep(FMin, FMax, pages));
    if (!target) {
        TPiboWinControl::keyPressEvent(event);
        return std::nullopt;
    }
    event->accept();
    if (*target == FPosition)
        return std::nullopt;
    return target;
}

// ---------------------------------------------------------------------------
// TPiboProgressBar
// ---------------------------------------------------------------------------

namespace {

constexpr int BarHeight = 17;
constexpr TColor MarkColor = clRed;

}  // namespace

TPiboProgressBar::TPiboProgressBar(QWidget* parent) : TPiboBar(parent, 300, BarHeight)
{
    FBlock.LoadFromResourceName(QStringLiteral("ProgressBlockBG"));
    FCross.LoadFromResourceName(QStringLiteral("ProgressCrossBG"));
    FNotCross.LoadFromResourceName(QStringLiteral("ProgressNotCrossBG"));
    for (TBitmap* picture : {&FBlock, &FCross, &FNotCross})
        picture->SetTransparent(true);
    FPaintBox->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxMouseDown(button, x, y);
    };
    FPaintBox->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int) { PaintBoxMouseMove(x); };
    FPaintBox->OnMouseUp = [this](TMouseButton, Qt::KeyboardModifiers, int, int) { FDragging = false; };
    // CalcThumb needs the width of FBlock and the value of FPlayed, so the pictures are loaded and
    // the position is mapped before it runs.
    MapPosition(FPosition, FMin, FMax, Width(), FPlayed, FRest);
    CalcThumb();
}

// Places the thumb with its right edge at the end of the played part: with 75 played and a thumb
// of 10 it spans 66 to 75. Up to the thumb's own width it stays at the left end instead of sliding
// out of the bar.
void TPiboProgressBar::CalcThumb()
{
    const int thumbWidth = FBlock.Empty() ? 10 : FBlock.Width();
    if (thumbWidth < FPlayed)
        FThumb = Rect(FPlayed - thumbWidth + 1, 0, FPlayed, BarHeight);
    else
        FThumb = Rect(0, 0, thumbWidth, BarHeight);
}

int TPiboProgressBar::PositionOfPixels(int pixels) const
{
    return RoundHalfEven(static_cast<double>(pixels) / Width() * FMax);
}

void TPiboProgressBar::PositionChanged()
{
    if (OnPositionChange)
        OnPositionChange();
}

// Widths and thumb are brought up to date before the change is reported. The report comes for an
// equal value as well, so an OnPositionChange handler that called SetPosition would run without
// end.
void TPiboProgressBar::SetPosition(int value)
{
    FPosition = value;
    MapPosition(FPosition, FMin, FMax, Width(), FPlayed, FRest);
    CalcThumb();
    PositionChanged();
    FPaintBox->update();
}

void TPiboProgressBar::SetMax(int value)
{
    if (!SetPainted(FMax, value))
        return;
    FPosition = 0;
    PositionChanged();
}

void TPiboProgressBar::SetMin(int value)
{
    if (!SetPainted(FMin, value))
        return;
    FPosition = 0;
    PositionChanged();
}

void TPiboProgressBar::SetStartMark(int value)
{
    SetPainted(FStartMark, value);
}

void TPiboProgressBar::SetEndMark(int value)
{
    SetPainted(FEndMark, value);
}

void TPiboProgressBar::SetMarked(bool value)
{
    SetPainted(FMarked, value);
}

void TPiboProgressBar::PaintBoxPaint(TCanvas& canvas)
{
    const int width = Width();
    // The two track pictures meet at the thumb's right edge, and the thumb is drawn last, over the
    // played part.
    if (FPlayed > 0)
        canvas.StretchDraw(Rect(0, 0, FThumb.left() + FThumb.width(), BarHeight), FCross);
    if (FRest > 0)
        canvas.StretchDraw(Rect(FThumb.left() + FThumb.width(), 0, width, BarHeight), FNotCross);
    canvas.StretchDraw(FThumb, FBlock);
    // FMax divides below, so 0 is kept out. A negative mark is not drawn. With FMax 100 and a
    // width of 300, mark 50 becomes a one-pixel line at 150.
    if (FMarked && FMax != 0) {
        canvas.PenColor = MarkColor;
        canvas.BrushColor = MarkColor;
        for (const int mark : {FStartMark, FEndMark})
            if (mark >= 0) {
                const int x = RoundHalfEven(static_cast<double>(mark) / FMax * width);
                canvas.Rectangle(Rect(x, 0, x + 1, height()));
            }
    }
    DrawFocusFrame(this, canvas);
}

void TPiboProgressBar::keyPressEvent(QKeyEvent* event)
{
    const std::optional<int> target = KeyTarget(event, KeySteps, KeyPages);
    if (!target)
        return;
    // As a press on the track: the click (the screens seek in it), then the
    // position change.
    FPosition = *target;
    MapPosition(FPosition, FMin, FMax, Width(), FPlayed, FRest);
    CalcThumb();
    if (OnClick)
        OnClick();
    PositionChanged();
    FPaintBox->update();
}

void TPiboProgressBar::Click()
{
    // The click of the track fires on the press; a release (also the end of
    // a drag) fires nothing.
}

void TPiboProgressBar::PaintBoxMouseDown(TMouseButton button, int x, int y)
{
    if (button != TMouseButton::Left)
        return;
    const int width = Width();
    // A press on the thumb begins a drag and moves nothing yet; a press elsewhere on the track
    // jumps there at once.
    if (PointInRect(x, y, FThumb)) {
        FDragging = true;
        FDragX = x;
        return;
    }
    if (!PointInRect(x, y, Rect(0, 0, width, height())))
        return;
    const int thumbWidth = FBlock.Empty() ? 10 : FBlock.Width();
    // A press near the right end seeks to the end, not past it.
    FPlayed = std::min(width, x + RoundHalfEven(thumbWidth / 2.0));
    FRest = width - FPlayed;
    FPosition = std::min(FMax, PositionOfPixels(FPlayed));
    if (OnClick)
        OnClick();
    PositionChanged();
    // Worked out after the handlers, so the thumb follows FPlayed even if OnClick has set another
    // position.
    CalcThumb();
    FPaintBox->update();
}

void TPiboProgressBar::PaintBoxMouseMove(int x)
{
    if (!FDragging)
        return;
    const int width = Width();
    // Adds the distance since the last move, not since the press: with 105 played, a move from 100
    // to 110 gives 115. This is why FDragX is set to x at the end.
    const int played = FPlayed + x - FDragX;
    // Beyond either end the values are set outright, so that the position reaches exactly 0 or
    // FMax without rounding.
    if (played <= 0) {
        FPlayed = 0;
        FRest = width;
        FPosition = 0;
    } else if (played >= width) {
        FPlayed = width;
        FRest = 0;
        FPosition = FMax;
    } else {
        FPlayed = played;
        FRest = width - played;
        FPosition = PositionOfPixels(played);
    }
    PositionChanged();
    FDragX = x;
    CalcThumb();
    FPaintBox->update();
}

// ---------------------------------------------------------------------------
// TPiboSoundVolume
// ---------------------------------------------------------------------------

namespace {

constexpr int VolumeHeight = 7;
constexpr TColor VolumeBorderColor = 0xF1D1A6;

}  // namespace

TPiboSoundVolume::TPiboSoundVolume(QWidget* parent) : TPiboBar(parent, 50, VolumeHeight)
{
    FCross.LoadFromResourceName(QStringLiteral("SoundVolumeCrossBG"));
    FNotCross.LoadFromResourceName(QStringLiteral("SoundVolumeNotCrossBG"));
    // The press sets fill and position but calls no handler; the paint box's click then leads to
    // Click, where OnClick can read the new position.
    FPaintBox->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int x, int) {
        const int width = Width();
        if (button != TMouseButton::Left || width <= 0)
            return;
        // Kept within the bar, then turned into a position: in a width of 50 with FMax 100, a
        // press at 20 gives 40.
        FFill = std::clamp(x, 0, width);
        FRest = width - FFill;
        FPosition = RoundHalfEven(static_cast<double>(FFill) / width * FMax);
        FPaintBox->update();
    };
    MapPosition(FPosition, FMin, FMax, Width(), FFill, FRest);
}

// Maps the widths from FPosition, so the new value has to be stored first. OnClick is not called,
// unlike after a key press.
void TPiboSoundVolume::SetPosition(int value)
{
    if (SetPainted(FPosition, value))
        MapPosition(FPosition, FMin, FMax, Width(), FFill, FRest);
}

void TPiboSoundVolume::SetMax(int value)
{
    if (SetPainted(FMax, value))
        FPosition = 0;
}

void TPiboSoundVolume::SetMin(int value)
{
    if (SetPainted(FMin, value))
        FPosition = 0;
}

void TPiboSoundVolume::PaintBoxPaint(TCanvas& canvas)
{
    const int width = Width();
    const int height = this->height();
    canvas.PenColor = VolumeBorderColor;
    // An empty bar has no filled picture, so its left border is drawn as a line; the right border
    // is drawn likewise as long as some rest is left.
    if (FFill <= 0) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(0, height - 1);
    } else {
        canvas.StretchDraw(Rect(0, 0, FFill, VolumeHeight), FCross);
    }
    if (FRest > 0) {
        canvas.StretchDraw(Rect(FFill, 0, width, VolumeHeight), FNotCross);
        canvas.MoveTo(width - 1, 0);
        canvas.LineTo(width - 1, height - 1);
    }
    DrawFocusFrame(this, canvas);
}

void TPiboSoundVolume::keyPressEvent(QKeyEvent* event)
{
    const std::optional<int> target = KeyTarget(event, KeySteps, KeyPages);
    if (!target)
        return;
    // Set before Click, so that the handler finds the new position.
    SetPosition(*target);
    // As the click that ends a press on the bar: the screens take the volume.
    Click();
}
