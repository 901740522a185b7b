#pragma once

// The resize handles of a selected picture or control. The editor control
// shows and drives them; the editing document owns them while they are shown.
//
// Eight handles stand around the item's draw item (corners 0 to 3: top-left,
// top-right, bottom-right, bottom-left; then the middles of the top, right,
// bottom and left sides). Points are relative to the draw item's top-left
// corner; the callers pass the scroll offsets (the document point at the
// client's or canvas's (0, 0)). A drag follows one handle with a rectangle
// relative to the same corner; when it ends, Width and Height hold the new
// size of the draw item.

#include <cstdint>

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/Qt>

class TCanvas;
class TCustomRDItemInfo;
class TRDDrawLineInfo;

class TRDItemResizer {
public:
    // The cursors of the handles and of a running drag (the screen's cursor numbers).
    static constexpr int16_t crCross = -3;
    static constexpr int16_t crSizeNESW = -6;
    static constexpr int16_t crSizeNS = -7;
    static constexpr int16_t crSizeNWSE = -8;
    static constexpr int16_t crSizeWE = -9;
    static constexpr int HandleCount = 8;

    // Left, top, right and bottom of the dragged rectangle.
    struct TRDResizeRect {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };

    TRDItemResizer(TRDDrawLineInfo* drawItem, int drawItemIndex, TCustomRDItemInfo* item);
    virtual ~TRDItemResizer() = default;
    // The same item shown by another draw item (after a format).
    void Rebind(TRDDrawLineInfo* drawItem, TCustomRDItemInfo* item, int drawItemIndex);

    // The size the handles show.
    int Width = 0;
    int Height = 0;
    TRDDrawLineInfo* DrawItem = nullptr;
    int DrawItemIndex = -1;
    int ItemIndex = -1;
    bool Dragging = false;
    // The last drag ended by Escape.
    bool Cancelled = false;
    uint8_t Handle = 0;
    // The mouse's distance from the dragged handle's exact point when the drag began.
    int GrabX = 0, GrabY = 0;
    TRDResizeRect DragRect;
    TCustomRDItemInfo* Item = nullptr;
    // Handles outside the item's box (an animated picture); small items have them outside anyway.
    bool HandlesOutside = false;

    // The point of a handle; shifted: where its mark is drawn (3 pixels
    // inside the box, or 3 outside for a small item or HandlesOutside).
    QPoint HandlePoint(int handle, bool shifted) const;
    // Whether the marks stand outside the box.
    bool DrawsOutside() const;
    // The eight handle marks, centred at their shifted points (document
    // point (hOffset, vOffset) at the canvas's (0, 0)).
    void DrawHandles(TCanvas& canvas, int hOffset, int vOffset) const;
    // The first handle whose mark lies within 3 pixels of the client point (x, y) on both axes.
    bool HandleAt(int x, int y, int& handle, int hOffset, int vOffset) const;
    static int16_t GetHandleCursor(int handle);
    // A drag begins when a handle is at the client point.
    bool StartDrag(int x, int y, int hOffset, int vOffset);
    // The dragged handle follows the client point (x, y): Ctrl keeps the
    // rectangle centred on the item, Shift (and always a corner) keeps its proportions.
    void DragTo(Qt::KeyboardModifiers shift, int x, int y, int hOffset, int vOffset);
    // The dotted drag rectangle, inverted (drawn twice it is gone).
    void DrawDragRect(TCanvas& canvas, int hOffset, int vOffset) const;
    // The drag rectangle in the coordinates of (hOffset, vOffset) at (0, 0).
    QRect DragRectAt(int hOffset, int vOffset) const;
    // The area the handle marks cover, in the same coordinates.
    QRect HandlesArea(int hOffset, int vOffset) const;
    void EndDrag();
    void CancelDrag();

private:
    // The item's spacing on each side (pictures and controls), 0 for other items.
    int ItemSpacing() const;
};
