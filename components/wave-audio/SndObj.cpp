/*
 * Implements the base behaviour of the library's objects and controls: nested change notification,
 * frame painting and the design flag. A bevel setter stores a new value and calls Changed, which
 * fires OnChange unless an update block is open; TSndGraphicControl hooks that event to its
 * virtual BevelChanged, which schedules a repaint. Painting runs from the outside inwards, with
 * PaintBevel handing back the rectangle that Paint then fills. Device id names, cursors and a
 * message box are standalone helpers beside this.
 */
#include "SndObj.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

// ---------------------------------------------------------------- device ids, cursors

bool SndDeviceIdFromIdent(const QString& ident, TSndDeviceId& value)
{
    if (ident.compare(QLatin1String("MapperId"), Qt::CaseInsensitive) == 0) {
        value = MapperId;
        return true;
    }
    if (ident.compare(QLatin1String("InvalidId"), Qt::CaseInsensitive) == 0) {
        value = InvalidId;
        return true;
    }
    // An unknown name leaves value as it was, so the caller has to look at the result before using
    // it.
    return false;
}

// Only the two special ids have names. For an ordinary device number the result is false and ident
// is not touched, which leaves the caller to store the number itself.
bool SndDeviceIdToIdent(TSndDeviceId value, QString& ident)
{
    if (value == MapperId) {
        ident = QStringLiteral("MapperId");
        return true;
    }
    if (value == InvalidId) {
        ident = QStringLiteral("InvalidId");
        return true;
    }
    return false;
}

QCursor LoadResCursor(int n)
{
    // The library's cursors, drawn from the standard shapes: 3 over a
    // selection that can be moved, 4 while it moves.
    switch (n) {
    case 3: return QCursor(Qt::OpenHandCursor);
    case 4: return QCursor(Qt::ClosedHandCursor);
    case 9: return QCursor(Qt::PointingHandCursor);
    case 1: case 2: return QCursor(Qt::IBeamCursor);
    default:
        // Cases 1 to 4 and 9 are already handled above, so this gives the cross to the remaining
        // numbers up to 31.
        if (n >= 1 && n <= 31)
            return QCursor(Qt::CrossCursor);
        return QCursor(Qt::ArrowCursor);
    }
}

// ---------------------------------------------------------------- exceptions

ESndError::ESndError(const QString& message, int systemError)
    : std::runtime_error(message.toStdString()), FMessage(message), FSystemError(systemError)
{
}

// ---------------------------------------------------------------- TSndObject

void TSndObject::BeginUpdate()
{
    // The notification comes before the increment because Changing fires only while the count is
    // 0. Inner calls of a nested block just raise the count.
    if (FUpdateCount == 0)
        UpdateNotify(true);
    ++FUpdateCount;
}

void TSndObject::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count cannot become negative and silence later
    // changes.
    if (FUpdateCount <= 0)
        return;
    // The decrement comes first, since Changed is silent until the count is back at 0. Two
    // BeginUpdate calls therefore need two EndUpdate calls before OnChange fires.
    --FUpdateCount;
    if (FUpdateCount == 0)
        UpdateNotify(false);
}

void TSndObject::UpdateNotify(bool changing)
{
    if (changing)
        Changing();
    else
        Changed();
}

void TSndObject::Changing()
{
    if (FUpdateCount == 0 && OnChanging)
        OnChanging(this);
}

void TSndObject::Changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TSndBevel

namespace {

// Writes the field before it calls changed, so a handler already reads the new value. Setting an
// equal value reports nothing, which avoids needless repaints.
template <typename T>
void SetAndNotify(T& field, T value, const std::function<void()>& changed)
{
    if (field == value)
        return;
    field = value;
    changed();
}

}  // namespace

// Each use defines one TSndBevel setter. The lambda calls the virtual Changed, so inside
// BeginUpdate/EndUpdate the value is stored but the event waits for the end of the block.
#define SND_BEVEL_SETTER(Name, Type, Field) \
    void TSndBevel::Set##Name(Type value) { SetAndNotify(Field, value, [this] { Changed(); }); }

SND_BEVEL_SETTER(BevelInner, TBevelCut, FBevelInner)
SND_BEVEL_SETTER(BevelOuter, TBevelCut, FBevelOuter)
SND_BEVEL_SETTER(BevelInnerWidth, int, FBevelInnerWidth)
SND_BEVEL_SETTER(BevelOuterWidth, int, FBevelOuterWidth)
SND_BEVEL_SETTER(BorderStyle, TBorderStyle, FBorderStyle)
SND_BEVEL_SETTER(BorderWidth, int, FBorderWidth)
SND_BEVEL_SETTER(BorderSpace, int, FBorderSpace)

#undef SND_BEVEL_SETTER

void TSndBevel::SetColor(int index, TColor value)
{
    if (index < 0 || index > 5)
        return;
    SetAndNotify(FColors[index], value, [this] { Changed(); });
}

void TSndBevel::Assign(const TSndBevel& source)
{
    if (&source == this)
        return;
    // The block joins the thirteen setters into a single OnChange, which fires at EndUpdate even
    // when no value differed. The event handlers of source are not taken over.
    BeginUpdate();
    SetBevelInner(source.BevelInner());
    SetBevelOuter(source.BevelOuter());
    SetBevelInnerWidth(source.BevelInnerWidth());
    SetBevelOuterWidth(source.BevelOuterWidth());
    SetBorderStyle(source.BorderStyle());
    SetBorderWidth(source.BorderWidth());
    SetBorderSpace(source.BorderSpace());
    SetBorderColor(source.BorderColor());
    SetBorderSpaceColor(source.BorderSpaceColor());
    SetOuterLightColor(source.OuterLightColor());
    SetOuterShadowColor(source.OuterShadowColor());
    SetInnerLightColor(source.InnerLightColor());
    SetInnerShadowColor(source.InnerShadowColor());
    EndUpdate();
}

// A bevel's width counts only when its cut is not bvNone. A new bevel has a lowered outer cut of
// width 1 and nothing else, so its extent is 1.
int TSndBevel::Extent() const
{
    int result = FBorderWidth + FBorderSpace;
    if (FBevelOuter != bvNone)
        result += FBevelOuterWidth;
    if (FBevelInner != bvNone)
        result += FBevelInnerWidth;
    if (FBorderStyle != bsNone)
        result += 1;
    return result;
}

namespace {

// A 3-D frame of width w: c1 on the top and left edges, c2 on the bottom and
// right edges; the rectangle steps inwards by w.
void Frame(QPainter& painter, QRect& rect, TColor c1, int w, TColor c2)
{
    // Each pass draws a ring one pixel wide and shrinks the rectangle by one pixel on each side; a
    // 10 x 10 rectangle with w = 2 is left as 6 x 6. The loop ends early once no area remains, so
    // a width too large for the control does no harm.
    for (int i = 0; i < w && rect.width() > 0 && rect.height() > 0; ++i) {
        const int l = rect.left();
        const int t = rect.top();
        const int r = rect.left() + rect.width() - 1;
        const int b = rect.top() + rect.height() - 1;
        painter.setPen(ToQColor(c1));
        painter.drawLine(l, t, r, t);
        painter.drawLine(l, t, l, b);
        // Drawn second, c2 wins the two corners that both colours share, top right and bottom
        // left.
        painter.setPen(ToQColor(c2));
        painter.drawLine(r, t, r, b);
        painter.drawLine(l, b, r, b);
        rect.adjust(1, 1, -1, -1);
    }
}

}  // namespace

// Works inwards in a fixed order: border line, outer bevel, border, inner bevel, border space.
// Each Frame call shrinks r, so swapping steps would move the rings. Without drawBorder the border
// is left unpainted but still takes up its width. The painter's pen is put back at the end.
QRect TSndBevel::PaintBevel(TCanvas& canvas, const QRect& rect, bool drawBorder)
{
    QPainter& painter = canvas.Painter();
    painter.save();
    QRect r = rect;
    if (FBorderStyle == bsSingle)
        Frame(painter, r, clWindowFrame, 1, clWindowFrame);
    if (FBevelOuter == bvLowered)
        Frame(painter, r, OuterShadowColor(), FBevelOuterWidth, OuterLightColor());
    else if (FBevelOuter == bvRaised)
        Frame(painter, r, OuterLightColor(), FBevelOuterWidth, OuterShadowColor());
    if (drawBorder)
        Frame(painter, r, BorderColor(), FBorderWidth, BorderColor());
    else
        r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    if (FBevelInner == bvLowered)
        Frame(painter, r, InnerShadowColor(), FBevelInnerWidth, InnerLightColor());
    else if (FBevelInner == bvRaised)
        Frame(painter, r, InnerLightColor(), FBevelInnerWidth, InnerShadowColor());
    if (FBorderSpace > 0)
        Frame(painter, r, BorderSpaceColor(), FBorderSpace, BorderSpaceColor());
    painter.restore();
    return r;
}

// ---------------------------------------------------------------- components

TSndComponent::TSndComponent(QObject* owner)
    : QObject(owner)
{
}

void TSndComponent::SetDesignMode(bool value)
{
    if (FDesigning == value)
        return;
    ChangeDesigning(value);
}

void TSndComponent::ChangeDesigning(bool value)
{
    FDesigning = value;
    // Passes the flag down through the children's own ChangeDesigning, not SetDesignMode, so a
    // child that already has the value still forwards it to its own children.
    for (QObject* child : children())
        if (auto* component = dynamic_cast<TSndComponent*>(child))
            component->ChangeDesigning(value);
}

TSndGraphicControl::TSndGraphicControl(QWidget* parent)
    : TPaintBox(parent), FBevel(std::make_unique<TSndBevel>())
{
    // Qt does not clear the background of such a widget, so Paint has to cover the whole rectangle
    // itself; the bevel and the fill of the inner rectangle do this together.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FBevel->OnChange = [this](TSndObject*) { BevelChanged(); };
}

TSndGraphicControl::~TSndGraphicControl()
{
    // Unhooked first, so that no late bevel change can call into a control that is being
    // destroyed.
    FBevel->OnChange = nullptr;
}

void TSndGraphicControl::SetColor(TColor value)
{
    if (FColor == value)
        return;
    FColor = value;
    update();
}

int TSndGraphicControl::BevelExtent() const
{
    return FBevel ? FBevel->Extent() : 0;
}

QRect TSndGraphicControl::InnerRect() const
{
    const int e = BevelExtent();
    return Rect(e, e, width() - e, height() - e);
}

void TSndGraphicControl::SetDesignMode(bool value)
{
    if (FDesigning == value)
        return;
    ChangeDesigning(value);
}

void TSndGraphicControl::ChangeDesigning(bool value)
{
    FDesigning = value;
}

void TSndGraphicControl::Paint(TCanvas& canvas)
{
    const QRect inner = FBevel->PaintBevel(canvas, rect(), true);
    canvas.Painter().fillRect(inner, ToQColor(FColor));
}

void TSndGraphicControl::BevelChanged()
{
    update();
}

void ShowCallbackModeRefusal(const QString& caption)
{
    // The cast fails without an application object or with one that has no widget support, where a
    // message box cannot be shown; the call then does nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::information(DialogOwner(), caption,
                                 QStringLiteral("\"CallBacks\" are called at interrupt time !\n\r"
                                                "This is currently only supported under Windows 95"),
                                 QMessageBox::Ok);
}
