// The editor's resize handles driven by the mouse where they are drawn, the
// size a drag gives, Escape, undo and OnItemResize; the smart popup button's
// settings, placement and shortcut; the popup point below a misspelled word;
// the handles, the drag rectangle and the drop caret at the scale factors of
// high-density displays.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include "RDEditTestSupport.h"
#include "ScaleSupport.h"
#include "TestSupport.h"
#include "items/RDControlItems.h"
#include "items/RDPictureItems.h"

namespace {

// A bitmap of one colour.
std::unique_ptr<TGraphic> ResizeBitmap(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->LoadFromStream(bytes);
    return graphic;
}

} // namespace

struct TResizeCall {
    TCustomRichDocEdit* Sender = nullptr;
    TCustomRDFormattedData* Data = nullptr;
    int ItemNo = 0, Val1 = 0, Val2 = 0;
};

// A shown editor holding one paragraph: "ab", the item under test, "cd".
class ResizeEditor : public ::testing::Test {
protected:
    ResizeEditor()
    {
        Sheet.UseSound = true;
        Ed.SetUndoLimit(-1);
        Ed.OnItemResize = [this](TCustomRichDocEdit* sender, TCustomRDFormattedData* data, int itemNo, int v1,
                                 int v2) { Calls.push_back({sender, data, itemNo, v1, v2}); };
        Ed.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Ed));
    }
    TRDEditRDData& D() { return Ed.Data(); }

    void FillWith(std::unique_ptr<TCustomRDItemInfo> item)
    {
        Ed.ClearDocument();
        Ed.AddTextInNewParagraph(QStringLiteral("ab"), esPlain, epNormal);
        item->ParaNo = -1;  // continues the paragraph
        D().AddItem(QByteArray(), std::move(item));
        Ed.AddTextToParagraph(QStringLiteral("cd"), esPlain);
        Ed.FormatDocument();
    }
    TRDGraphicItemInfo* FillPicture(int w, int h, int spacing)
    {
        auto picture = std::make_unique<TRDGraphicItemInfo>(&D(), ResizeBitmap(w, h), TRDItemVAlign::ivaBaseline);
        picture->Spacing = spacing;
        TRDGraphicItemInfo* raw = picture.get();
        FillWith(std::move(picture));
        return raw;
    }
    QSize ItemSize() { return QSize(D().ItemAt(1)->GetImageWidth(nullptr), D().ItemAt(1)->GetImageHeight(nullptr)); }
    const TRDDrawLineInfo& Box() { return Ed.D(D().FirstDrawItemOfItem(1)); }
    QPoint Client(QPoint doc) { return doc - QPoint(D().GetHOffset(), D().GetVOffset()); }
    // Where the mark of a handle is drawn (client coordinates).
    QPoint HandleAt(int handle)
    {
        return Client(QPoint(Box().Left, Box().Top) + D().ItemResizer->HandlePoint(handle, true));
    }

    QWidget* View() { return Ed.viewport(); }
    void Press(QPoint p) { QTest::mousePress(View(), Qt::LeftButton, {}, p); }
    void Release(QPoint p) { QTest::mouseRelease(View(), Qt::LeftButton, {}, p); }
    void Move(QPoint p, Qt::KeyboardModifiers keys = {}, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, p, View()->mapToGlobal(p), Qt::NoButton, buttons, keys);
        QApplication::sendEvent(View(), &e);
    }
    // The item selected by a click on it: its handles show.
    void ClickItem()
    {
        const QPoint centre = Client(QPoint(Box().Left + Box().Width / 2, Box().Top + Box().Height / 2));
        QTest::mouseClick(View(), Qt::LeftButton, {}, centre);
        ASSERT_NE(D().ItemResizer, nullptr) << "no handles after a click on the item";
    }
    // A handle dragged by delta (keys held while moving) and released.
    void Drag(int handle, QPoint delta, Qt::KeyboardModifiers keys = {})
    {
        const QPoint from = HandleAt(handle);
        Press(from);
        ASSERT_TRUE(D().ItemResizer && D().ItemResizer->Dragging) << "handle " << handle << " not taken";
        Move(from + delta / 2, keys);
        Move(from + delta, keys);
        Release(from + delta);
    }
    QImage Shot() { return View()->grab().toImage(); }

    TEditTestSheet Sheet;
    TTestEditor Ed{&Sheet, 400, 300};
    std::vector<TResizeCall> Calls;
};

// ---- handles ----

TEST_F(ResizeEditor, ClickingAPictureShowsHandlesWithTheirCursorsAndClickingTextRemovesThem)
{
    FillPicture(100, 50, 0);
    EXPECT_EQ(D().ItemResizer, nullptr);
    ClickItem();
    EXPECT_EQ(D().ItemResizer->ItemIndex, 1);
    // Marks 3 pixels inside the box, each with its sizing cursor under the mouse.
    const struct {
        int handle;
        QPoint point;
        Qt::CursorShape cursor;
    } handles[] = {
        {0, {3, 3}, Qt::SizeFDiagCursor},   {1, {97, 3}, Qt::SizeBDiagCursor}, {2, {97, 47}, Qt::SizeFDiagCursor},
        {3, {3, 47}, Qt::SizeBDiagCursor},  {4, {50, 3}, Qt::SizeVerCursor},   {5, {97, 25}, Qt::SizeHorCursor},
        {6, {50, 47}, Qt::SizeVerCursor},   {7, {3, 25}, Qt::SizeHorCursor},
    };
    for (const auto& h : handles) {
        const QPoint at = Client(QPoint(Box().Left, Box().Top) + h.point);
        EXPECT_EQ(HandleAt(h.handle), at) << "handle " << h.handle;
        Move(at + QPoint(2, -2), {}, Qt::NoButton);  // within 3 pixels
        EXPECT_EQ(View()->cursor().shape(), h.cursor) << "handle " << h.handle;
    }
    // Away from the marks the editor's own cursor again.
    Move(Client(QPoint(Box().Left + 20, Box().Top + 15)), {}, Qt::NoButton);
    EXPECT_NE(View()->cursor().shape(), Qt::SizeFDiagCursor);

    // A click into the text takes the handles away.
    const TRDDrawLineInfo& text = Ed.D(0);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Client(QPoint(text.Left + 5, text.Top + text.Height / 2)));
    EXPECT_EQ(D().ItemResizer, nullptr);
}

TEST_F(ResizeEditor, HandleMarksAreDrawnOverThePictureAndInvertItsInside)
{
    FillPicture(100, 50, 0);
    const QPoint mark = Client(QPoint(Box().Left + 3, Box().Top + 3));  // handle 0
    const QImage before = Shot();
    EXPECT_EQ(before.pixelColor(mark - QPoint(3, 3)), QColor(Qt::red));
    ClickItem();
    const QImage shown = Shot();
    EXPECT_EQ(shown.pixelColor(mark - QPoint(3, 3)), QColor(Qt::black));  // the frame
    EXPECT_EQ(shown.pixelColor(mark + QPoint(2, 2)), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(mark - QPoint(2, 2)), QColor(Qt::cyan));  // inverted ring
    EXPECT_EQ(shown.pixelColor(mark), QColor(Qt::cyan));                  // inverted centre
    EXPECT_EQ(shown.pixelColor(mark + QPoint(3, 3)), QColor(Qt::red));   // the picture beyond
}

TEST_F(ResizeEditor, HandlesStandOutsideSmallItemsOnly)
{
    const struct {
        int w, h;
        int inset;
    } cases[] = {{100, 50, 3}, {10, 50, -3}, {100, 11, -3}, {12, 12, 3}};
    for (const auto& c : cases) {
        FillPicture(c.w, c.h, 0);
        ClickItem();
        EXPECT_EQ(HandleAt(0), Client(QPoint(Box().Left + c.inset, Box().Top + c.inset))) << c.w << "x" << c.h;
        EXPECT_EQ(HandleAt(2), Client(QPoint(Box().Left + c.w - c.inset, Box().Top + c.h - c.inset)))
            << c.w << "x" << c.h;
        // The mouse finds the handle where its mark is.
        Move(HandleAt(2), {}, Qt::NoButton);
        EXPECT_EQ(View()->cursor().shape(), Qt::SizeFDiagCursor) << c.w << "x" << c.h;
    }
}

TEST_F(ResizeEditor, NoHandlesWithTheOptionOrReadOnlyUnlessTheControlFlagAllowsThem)
{
    const struct {
        bool noResizeOption, readOnly, flag512;
        bool handles;
    } cases[] = {
        {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
        {false, true, true, true},   {true, true, true, false},
    };
    for (const auto& c : cases) {
        Ed.EditorOptions = c.noResizeOption ? (rdoCtrlJumps | rdoWantTabs | rdoNoImageResize)
                                            : (rdoCtrlJumps | rdoWantTabs);
        Ed.SetReadOnly(c.readOnly);
        Ed.ControlFlags = c.flag512 ? (Ed.ControlFlags | 512) : (Ed.ControlFlags & ~512);
        FillPicture(100, 50, 0);
        const QPoint centre = Client(QPoint(Box().Left + 50, Box().Top + 25));
        QTest::mouseClick(View(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(D().ItemResizer != nullptr, c.handles)
            << "option " << c.noResizeOption << " read-only " << c.readOnly << " flag " << c.flag512;
    }
}

TEST_F(ResizeEditor, AReadOnlyParagraphShowsNoHandles)
{
    auto picture = std::make_unique<TRDGraphicItemInfo>(&D(), ResizeBitmap(100, 50), TRDItemVAlign::ivaBaseline);
    Ed.ClearDocument();
    Ed.AddTextInNewParagraph(QStringLiteral("ab"), esPlain, epReadOnly);
    picture->ParaNo = -1;
    D().AddItem(QByteArray(), std::move(picture));
    Ed.FormatDocument();
    QTest::mouseClick(View(), Qt::LeftButton, {}, Client(QPoint(Box().Left + 50, Box().Top + 25)));
    EXPECT_EQ(D().ItemResizer, nullptr);
}

// ---- dragging ----

struct TResizeDragCase {
    const char* Name;
    int W, H, Spacing;
    int Handle;
    QPoint Delta;
    Qt::KeyboardModifiers Keys;
    QSize Expected;
};

class ResizeDrag : public ResizeEditor, public ::testing::WithParamInterface<TResizeDragCase> {};

TEST_P(ResizeDrag, TheDraggedHandleGivesTheNewSizeAsOneUndoGroup)
{
    const TResizeDragCase& c = GetParam();
    FillPicture(c.W, c.H, c.Spacing);
    ClickItem();
    const QByteArray before = RDFText(Ed);
    Drag(c.Handle, c.Delta, c.Keys);
    EXPECT_EQ(ItemSize(), c.Expected);
    EXPECT_FALSE(D().ItemResizer && D().ItemResizer->Dragging);
    // Laid out at the new size.
    EXPECT_EQ(Box().Width, c.Expected.width() + 2 * c.Spacing);
    EXPECT_EQ(Box().Height, c.Expected.height() + 2 * c.Spacing);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    // Announced once, with the editor, its document and the item.
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Sender, &Ed);
    EXPECT_EQ(Calls[0].Data, &D());
    EXPECT_EQ(Calls[0].ItemNo, 1);
    EXPECT_EQ(Calls[0].Val1, -1);
    EXPECT_EQ(Calls[0].Val2, -1);
    // One undo step brings the old size back.
    ASSERT_EQ(D().UndoList->Count(), 1);
    EXPECT_EQ(D().UndoList->GetCurrentKind(), rdutModifyItem);
    D().UndoList->Undo(D());
    EXPECT_EQ(ItemSize(), QSize(c.W, c.H));
    EXPECT_EQ(RDFText(Ed), before);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeDrag,
    ::testing::Values(
        // A corner keeps the picture's proportions (its spacing takes no part in them).
        TResizeDragCase{"CornerTo200Wide", 100, 50, 1, 2, {100, 0}, {}, {200, 100}},
        TResizeDragCase{"CornerWithoutSpacing", 100, 50, 0, 2, {100, 0}, {}, {200, 100}},
        // The dragged rectangle includes the spacing: 110 x 60 with spacing 5 is 100 x 50.
        TResizeDragCase{"Spacing5", 50, 25, 5, 2, {50, 0}, {}, {100, 50}},
        TResizeDragCase{"TopLeftCorner", 100, 50, 0, 0, {-60, 0}, {}, {160, 80}},
        // A side handle changes one side; with Shift the other follows.
        TResizeDragCase{"BottomMiddle", 100, 50, 0, 6, {0, 30}, {}, {100, 80}},
        TResizeDragCase{"BottomMiddleShift", 100, 50, 0, 6, {0, 50}, Qt::ShiftModifier, {200, 100}},
        // Past the opposite side: 2 pixels are left.
        TResizeDragCase{"RightMiddlePastLeft", 100, 50, 0, 5, {-115, 0}, {}, {2, 50}},
        // With Ctrl the rectangle stays centred on the item.
        TResizeDragCase{"RightMiddleCtrl", 100, 50, 0, 5, {20, 0}, Qt::ControlModifier, {140, 50}}),
    [](const ::testing::TestParamInfo<TResizeDragCase>& info) { return std::string(info.param.Name); });

TEST_F(ResizeEditor, TheDragRectangleIsAnInvertedOverlayWhileDraggingAndEscapeRecordsNothing)
{
    FillPicture(100, 50, 0);
    ClickItem();
    const QByteArray before = RDFText(Ed);
    const QImage still = Shot();
    // The top edge of a 140 x 70 rectangle, right of the picture and its marks.
    auto changedOnEdge = [&](const QImage& shot) {
        int changed = 0;
        const int y = Client(QPoint(0, Box().Top)).y();
        for (int x = Box().Left + 106; x < Box().Left + 136; ++x) {
            const int cx = Client(QPoint(x, 0)).x();
            if (shot.pixel(cx, y) != still.pixel(cx, y))
                ++changed;
        }
        return changed;
    };
    const QPoint from = HandleAt(2);
    Press(from);
    Move(from + QPoint(40, 0));
    EXPECT_EQ(View()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(D().ItemResizer->DragRect.Right - D().ItemResizer->DragRect.Left, 140);
    EXPECT_EQ(D().ItemResizer->DragRect.Bottom - D().ItemResizer->DragRect.Top, 70);
    const int dotted = changedOnEdge(Shot());
    EXPECT_GT(dotted, 5);
    EXPECT_LT(dotted, 30);  // dotted, not solid
    // Escape: the rectangle goes, the release is consumed, nothing is recorded.
    QTest::keyClick(&Ed, Qt::Key_Escape);
    EXPECT_EQ(changedOnEdge(Shot()), 0);
    EXPECT_NE(View()->cursor().shape(), Qt::CrossCursor);
    Move(from + QPoint(60, 0));
    Release(from + QPoint(60, 0));
    EXPECT_EQ(ItemSize(), QSize(100, 50));
    EXPECT_EQ(RDFText(Ed), before);
    EXPECT_EQ(D().UndoList->Count(), 0);
    EXPECT_TRUE(Calls.empty());
    // The picture stays selected with its handles.
    ASSERT_NE(D().ItemResizer, nullptr);
    EXPECT_EQ(D().SingleSelectedItem(), 1);
}

TEST_F(ResizeEditor, AControlIsResizedThroughItsOwnRecord)
{
    auto* widget = new QWidget(&Ed);
    widget->resize(50, 20);
    auto control = std::make_unique<TRDControlItemInfo>(&D(), widget, TRDItemVAlign::ivaBaseline);
    control->Resizable = true;
    FillWith(std::move(control));
    Ed.SetSelectionBounds(1, 0, 1, 1);
    ASSERT_NE(D().ItemResizer, nullptr);
    EXPECT_TRUE(D().ItemResizer->HandlesOutside);
    EXPECT_EQ(HandleAt(0), Client(QPoint(Box().Left - 3, Box().Top - 3)));
    Drag(2, {50, 0});
    EXPECT_EQ(widget->size(), QSize(100, 40));
    ASSERT_EQ(Calls.size(), 1u);
    ASSERT_EQ(D().UndoList->Count(), 1);
    D().UndoList->Undo(D());
    EXPECT_EQ(widget->size(), QSize(50, 20));
}

// ---- smart popup ----

TEST(ResizeSmartPopupSettings, DefaultsAndAssignLeaveButtonAndOwner)
{
    TRDSmartPopupProperties a;
    EXPECT_EQ(a.ShortCut, TShortCut(24616));
    EXPECT_EQ(a.ShortCut, ShortCut(VK_DOWN, ssCtrl | ssShift));
    EXPECT_EQ(a.ButtonType, TRDSmartPopupType::rdsptDropDown);
    EXPECT_EQ(a.Position, TRDSmartPopupPosition::rdsppBottomRight);
    EXPECT_EQ(a.Color(), clWindow);
    EXPECT_EQ(a.HoverColor(), clInfoBk);
    EXPECT_EQ(a.LineColor(), clHighlight);
    EXPECT_EQ(a.HoverLineColor(), clInfoText);
    EXPECT_TRUE(a.Hint().isEmpty());

    QPushButton button;
    TRDSmartPopupProperties b;
    b.Button = &button;
    b.SmartPopupOwner = reinterpret_cast<TCustomRichDoc*>(&b);  // any marker value
    a.Position = TRDSmartPopupPosition::rdsppTopLeft;
    a.ButtonType = TRDSmartPopupType::rdsptShowDialog;
    a.SetHint(QStringLiteral("更多"));
    a.SetColor(clRed);
    b.Assign(a);
    EXPECT_EQ(b.Position, TRDSmartPopupPosition::rdsppTopLeft);
    EXPECT_EQ(b.ButtonType, TRDSmartPopupType::rdsptShowDialog);
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Button.data(), &button);
    EXPECT_EQ(button.toolTip(), QStringLiteral("更多"));
    EXPECT_EQ(b.SmartPopupOwner, reinterpret_cast<TCustomRichDoc*>(&b));
}

TEST_F(ResizeEditor, TheSmartPopupButtonStandsAtTheCaretItemsCornerInsideTheDocumentArea)
{
    FillPicture(100, 50, 0);
    PutCaret(Ed, 0, 2);  // in "ab"
    EXPECT_EQ(Ed.SmartPopupProperties()->SmartPopupOwner, &Ed);
    auto* button = new QPushButton;
    button->resize(20, 10);
    Ed.SetSmartPopupButton(button);
    ASSERT_EQ(Ed.SmartPopupButton(), button);
    EXPECT_EQ(button->parentWidget(), View());
    EXPECT_EQ(Ed.SmartPopupProperties()->Button.data(), button);
    const TRDDrawLineInfo& ab = Ed.D(0);
    const QPoint corner = Client(QPoint(ab.Left, ab.Top));
    const struct {
        TRDSmartPopupPosition position;
        QPoint at;
    } cases[] = {
        {TRDSmartPopupPosition::rdsppBottomRight, corner + QPoint(ab.Width, ab.Height)},
        {TRDSmartPopupPosition::rdsppTopLeft, corner - QPoint(20, 10)},
        {TRDSmartPopupPosition::rdsppTopRight, corner + QPoint(ab.Width, -10)},
        {TRDSmartPopupPosition::rdsppBottomLeft, corner + QPoint(-20, ab.Height)},
    };
    for (const auto& c : cases) {
        Ed.SmartPopupProperties()->Position = c.position;
        Ed.PlaceSmartPopup();
        EXPECT_EQ(button->pos(), c.at) << int(c.position);
    }
    // At the right edge of the document area the button moves left to meet it.
    Ed.SmartPopupProperties()->Position = TRDSmartPopupPosition::rdsppBottomRight;
    Ed.Resize(Box().Left + Box().Width + 12, 300);
    Ed.FormatDocument();
    PutCaret(Ed, 1, 1);
    ASSERT_EQ(D().GetCaretItemNo(), 1);
    Ed.PlaceSmartPopup();
    const int area = std::max(Ed.DocWidth, Ed.ClientWidth());
    ASSERT_LT(area, Box().Left + Box().Width + 20);
    EXPECT_EQ(button->x() + button->width(), area);
    EXPECT_EQ(button->y(), Client(QPoint(0, Box().Top + Box().Height)).y());
}

TEST_F(ResizeEditor, TheShortcutClicksTheButtonAndAChangeFreesIt)
{
    FillPicture(100, 50, 0);
    PutCaret(Ed, 0, 2);
    int clicks = 0;
    QAbstractButton* clicked = nullptr;
    Ed.OnSmartPopupClick = [&](TCustomRichDoc* sender, QAbstractButton* b) {
        EXPECT_EQ(sender, &Ed);
        clicked = b;
        ++clicks;
    };
    Ed.setFocus();
    // Without a button the shortcut does nothing.
    QTest::keyClick(&Ed, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clicks, 0);
    QPointer<QPushButton> button = new QPushButton;
    button->resize(20, 10);
    Ed.SetSmartPopupButton(button);
    QTest::keyClick(&Ed, Qt::Key_Down, Qt::ControlModifier);  // not the shortcut
    EXPECT_EQ(clicks, 0);
    QTest::keyClick(&Ed, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicked, button.data());
    // Another shortcut in the settings.
    Ed.SmartPopupProperties()->ShortCut = ShortCut(VK_F1 + 8, 0);
    QTest::keyClick(&Ed, Qt::Key_F9);
    EXPECT_EQ(clicks, 2);
    // Every change frees the button.
    ClickItem();
    Drag(2, {10, 0});
    EXPECT_EQ(Ed.SmartPopupButton(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
    QTest::keyClick(&Ed, Qt::Key_F9);
    EXPECT_EQ(clicks, 2);
}

// ---- the popup point ----

TEST_F(ResizeEditor, ThePopupMenuOpensBelowAMisspelledWordAtTheCaret)
{
    Ed.ClearDocument();
    Ed.AddTextInNewParagraph(QStringLiteral("ab wrngword cd"), esPlain, epNormal);
    Ed.FormatDocument();
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    Ed.PopupMenu = &menu;
    const TRDDrawLineInfo& line = Ed.D(0);
    const QPoint onWord = Client(QPoint(line.Left + 12 * 5 + 6, line.Top + 4));  // in "wrngword"
    // A correct word: the menu opens where the button was released.
    QTest::mouseClick(View(), Qt::RightButton, {}, onWord);
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos().y(), View()->mapToGlobal(onWord).y());
    menu.hide();
    // Misspelled: below its draw item, at the same x.
    D().ItemAt(0)->AddMisspelling(4, 8);
    QTest::mouseClick(View(), Qt::RightButton, {}, onWord);
    ASSERT_TRUE(menu.isVisible());
    const QPoint below = View()->mapToGlobal(QPoint(onWord.x(), Client(QPoint(0, line.Top + line.Height)).y()));
    EXPECT_EQ(menu.pos(), below);
    menu.hide();
    Ed.PopupMenu = nullptr;
}

// ---- at the scales of high-density displays ----

// At the scale this program runs at (ResizeEditorScaled runs it at each scale
// of a high-density display): what the editor draws inverted over its
// document and takes off by a repaint of the place leaves what a full
// repaint shows.
class ResizeEditorAtScale : public ResizeEditor {
protected:
    void ExpectAsRepainted(const char* when)
    {
        ProcessEvents();
        EXPECT_TRUE(ShowsWhatARepaintShows(View())) << when;
    }
};

// The handles of a selected picture, and the dotted rectangle of a handle
// dragged a pixel at a time, taken back by Escape and then released.
TEST_F(ResizeEditorAtScale, HandlesAndTheDragRectangleLeaveWhatAFullRepaintShows)
{
    TCaretFlashTime still(0);
    ASSERT_DOUBLE_EQ(Ed.devicePixelRatioF(), ProcessScaleFactor());
    FillPicture(100, 50, 0);
    TPaintSpy paints(View());
    ClickItem();
    ASSERT_TRUE(paints.WaitForPaintOf(QRect(HandleAt(2), QSize(1, 1))));
    ExpectAsRepainted("the handles shown");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "taken back by Escape" : "released");
        const QPoint from = HandleAt(2);
        Press(from);
        ASSERT_TRUE(D().ItemResizer && D().ItemResizer->Dragging);
        QPoint at = from;
        for (int i = 1; i <= 24; ++i) {
            at = from + QPoint(i, i / 2);
            paints.Clear();
            Move(at);
            ASSERT_TRUE(paints.WaitForPaintOf(QRect(at, QSize(1, 1)))) << "step " << i;
        }
        ExpectAsRepainted("while dragging");
        paints.Clear();
        if (escape)
            QTest::keyClick(&Ed, Qt::Key_Escape);
        Release(at);
        ASSERT_TRUE(paints.WaitForPaintOf(QRect(from, QSize(1, 1))));
        ExpectAsRepainted("after the drag");
    }
    EXPECT_EQ(ItemSize(), QSize(124, 62));
}

// The drop caret of text dragged over the lines from another program.
TEST_F(ResizeEditorAtScale, TheDropCaretLeavesWhatAFullRepaintShows)
{
    TCaretFlashTime still(0);
    ASSERT_DOUBLE_EQ(Ed.devicePixelRatioF(), ProcessScaleFactor());
    Ed.ClearDocument();
    for (int i = 0; i < 4; ++i)
        Ed.AddTextInNewParagraph(QStringLiteral("drop it between these words"), esPlain, epNormal);
    Ed.FormatDocument();
    ProcessEvents();
    TPaintSpy paints(View());
    QMimeData text;
    text.setText(QStringLiteral("x"));
    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    const TRDDrawLineInfo& line = Ed.D(1);
    QPoint at = Client(QPoint(line.Left + 2, line.Top + line.Height / 2));
    QDragEnterEvent enter(at, allowed, &text, Qt::LeftButton, {});
    QApplication::sendEvent(View(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    for (int i = 0; i < 40; ++i) {
        at += QPoint(3, i % 2);
        paints.Clear();
        QDragMoveEvent move(at, allowed, &text, Qt::LeftButton, {});
        QApplication::sendEvent(View(), &move);
        const TRDDragDropCaretInfo* caret = D().GetDragDropCaret();
        ASSERT_TRUE(caret && caret->RDData) << "step " << i;
        const QPoint place = Client(QPoint(caret->X, caret->Top));
        ASSERT_TRUE(paints.WaitForPaintOf(QRect(place, QSize(2, caret->Height + 1)))) << "step " << i;
    }
    ExpectAsRepainted("the drop caret shown");
    paints.Clear();
    const TRDDragDropCaretInfo shown = *D().GetDragDropCaret();
    QDragLeaveEvent leave;
    QApplication::sendEvent(View(), &leave);
    ASSERT_TRUE(paints.WaitForPaintOf(QRect(Client(QPoint(shown.X, shown.Top)), QSize(2, shown.Height + 1))));
    ExpectAsRepainted("the drop caret gone");
}

class ResizeEditorScaled : public ::testing::TestWithParam<double> {};

TEST_P(ResizeEditorScaled, InvertedDrawingsLeaveNoTrail)
{
    EXPECT_TRUE(PassesAtScale(GetParam(), QStringLiteral("*AtScale.*")));
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizeEditorScaled, ::testing::ValuesIn(HighDensityScales()), TScaleParamName());
