// Control items: the width share of the document, positions, undo, RDF
// records with and without the control's component in both forms, unknown
// and damaged components, the application's text for the control, and the
// control's picture for printing.

#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include "items/RDControlItems.h"
#include "RDDocTestSupport.h"
#include "document/RDFDocIO.h"
#include "core/RDFStream.h"
#include "RDFTestIO.h"
#include "viewer/RDScroll.h"
#include "core/RDGraphUtils.h"
#include "document/RDTextItems.h"
#include "StdControls.h"
#include "OffWindowThread.h"

#include <QtCore/QPointer>

namespace {

// Stands in for the application around a document: it answers the callbacks control items make
// with what a test has set up, and records each control request and action so that the test can
// check their number and order.
class TControlDoc : public TTestRDData {
public:
    using TTestRDData::TTestRDData;
    // Null unless a test sets it, and GetHost then reports no host. Set it before controls are
    // added or read when they are to be given a parent widget.
    QWidget* Parent = nullptr;
    // Controls the application gives by name when a record holds none.
    std::map<QString, QWidget*> Supplied;
    // Holds refused requests as well as answered ones. An empty list after a load shows that the
    // controls came from the record itself.
    std::vector<std::pair<QString, TRDTag>> Asked;
    // The control pointers are kept as plain addresses for comparison. Some of them belong to
    // widgets already freed when a test looks, so they must not be dereferenced.
    std::vector<std::pair<TRDControlAction, void*>> Actions;
    // The start of the text given for a control; the number of the requested format is put after
    // it.
    QByteArray ComponentText;

    // A member, not a local of GetHost, because GetHost returns its address and the caller uses it
    // after the call.
    TRDWidgetHost ParentHost;
    TRDHost* GetHost() override
    {
        // Refreshed on each call, so a Parent assigned after construction takes effect at the next
        // request.
        ParentHost.Control = Parent;
        return Parent ? &ParentHost : nullptr;
    }
    bool DoRDFControlNeeded(const QString& name, const TRDTag& tag, void*& control) override
    {
        // Noted before the lookup, so that a name with no supplied control is recorded too.
        Asked.emplace_back(name, tag);
        auto it = Supplied.find(name);
        control = it == Supplied.end() ? nullptr : it->second;
        return control != nullptr;
    }
    void DoControlAction(TRDControlAction action, int, void*& control) override
    {
        Actions.emplace_back(action, control);
    }
    bool DoSaveComponentToFile(const QString&, const void* control, TRDSaveFormat format, QByteArray& out) override
    {
        // With ComponentText "ctl:" and the format whose value is 2 this gives "ctl:2". A null
        // control gives empty bytes, and the call still reports success.
        out = control ? ComponentText + QByteArray::number(static_cast<int>(format)) : QByteArray();
        return true;
    }
};

// Members are destroyed in reverse order, so Doc goes first, while the window that parents its
// controls and the style sheet it was built on still exist. Keep Doc declared last.
class ControlItemsTest : public ::testing::Test {
protected:
    ControlItemsTest() { Sheet.ParaStyles()[0]->DefStyleNo = -1; }
    TTestStyleSheet Sheet;
    QWidget Window;
    TControlDoc Doc{&Sheet};

    // Adds a control item to the given document, or to Doc when none is given. The document takes
    // the item over; the returned pointer is only borrowed and is valid until the item is deleted.
    TRDControlItemInfo* AddControl(QWidget* control, TCustomRDData* doc = nullptr)
    {
        doc = doc ? doc : &Doc;
        auto item = CreateItemByStyleNo(-5, doc);
        auto* controlItem = dynamic_cast<TRDControlItemInfo*>(item.get());
        EXPECT_NE(controlItem, nullptr);
        // Set before AddItem, since it is on insertion that the control receives the document's
        // parent widget.
        controlItem->Control = control;
        // The control's object name becomes the item's text, which is the name written to records
        // and used to ask the application. An item without a control is called "none".
        doc->AddItem(control ? control->objectName().toLatin1() : QByteArray("none"), item.release());
        return controlItem;
    }

    // The button has no parent and keeps its default size. It is freed through the item it is
    // handed to, so pass it on to AddControl.
    TButton* MakeButton(const QString& name, const QString& caption)
    {
        auto* button = new TButton;
        button->setObjectName(name);
        button->SetCaption(caption);
        return button;
    }
};

TEST_F(ControlItemsTest, PercentWidthTakesItsShareOfTheDocument)
{
    auto* item = AddControl(MakeButton(QStringLiteral("B"), QStringLiteral("x")));
    item->PercentWidth = 50;
    TRDDrawLineInfo drawItem;
    // Start at -1, which neither result may be, so the checks below prove that the call wrote
    // both.
    int extra = -1, descent = -1;
    // Half of 600 is 300 for the draw item. The control gets 298, since one pixel of spacing is
    // kept on each side; the same spacing makes the height 25 + 2 and the descent 1.
    item->OnDocWidthChange(600, &drawItem, false, nullptr, &Doc, nullptr, extra, descent);
    EXPECT_EQ(item->Control->width(), 298);
    EXPECT_EQ(drawItem.Width, 300);
    EXPECT_EQ(drawItem.Height, 25 + 2);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(descent, 1);
    // An item that takes a share can shrink with the document, so its minimum is 20 and not its
    // present 300. With the share switched off at the end of the test, the minimum is its full
    // width, 298 + 2.
    EXPECT_EQ(item->GetMinWidth(nullptr), 20);
    EXPECT_TRUE(item->GetBoolValueEx(6, &Sheet));
    EXPECT_FALSE(item->GetBoolValue(7));  // not resizable while it takes a share

    // While printing only the draw item follows the printed width.
    TRDDrawLineInfo printed;
    // Half of 1000 gives the printed item 500, while the control on the screen must stay at 298 or
    // printing would disturb the window's layout.
    item->OnDocWidthChange(1000, &printed, true, nullptr, &Doc, nullptr, extra, descent);
    EXPECT_EQ(item->Control->width(), 298);
    EXPECT_EQ(printed.Width, 500);

    // Other values leave the control its own width.
    for (int percent : {0, 101, -5}) {
        item->PercentWidth = percent;
        TRDDrawLineInfo other;
        item->OnDocWidthChange(600, &other, false, nullptr, &Doc, nullptr, extra, descent);
        EXPECT_EQ(item->Control->width(), 298) << percent;
        EXPECT_EQ(descent, 1);
        EXPECT_EQ(item->GetBoolValueEx(6, &Sheet), false) << percent;
    }
    item->PercentWidth = 0;
    EXPECT_EQ(item->GetMinWidth(nullptr), 300);
}

TEST_F(ControlItemsTest, PositionUndoAndVisibility)
{
    Doc.Parent = &Window;
    auto* button = MakeButton(QStringLiteral("B"), QStringLiteral("x"));
    auto* item = AddControl(button);
    EXPECT_EQ(button->parentWidget(), &Window);  // given the document's control on insertion
    EXPECT_FALSE(ControlVisible(*button));       // shown by the layout only

    // The spacing of one pixel is added to both coordinates: 40 becomes 41 and 70 becomes 71. With
    // false as the last argument the top is only noted in the control's tag and y stays 0; with
    // true the widget is moved vertically too.
    item->SetPosition(40, 70, false);
    EXPECT_EQ(button->x(), 41);
    EXPECT_EQ(ControlTag(*button), 71);
    EXPECT_EQ(button->y(), 0);
    EXPECT_TRUE(ControlVisible(*button));
    // A top far down the document is held at 10000 for the widget. A small negative one passes
    // with its spacing: -30 becomes -29.
    item->SetPosition(40, 20000, true);
    EXPECT_EQ(button->y(), 10000);
    item->SetPosition(0, -30, true);
    EXPECT_EQ(button->y(), -29);

    // Property 14 is the item's visibility. Clearing it hides the control at once, and a later
    // SetPosition, which otherwise shows the control, must leave it hidden.
    EXPECT_TRUE(item->SetExtraIntProperty(14, 0));
    EXPECT_FALSE(ControlVisible(*button));
    item->SetPosition(0, 0, true);
    EXPECT_FALSE(ControlVisible(*button));
    QImage page(100, 100, QImage::Format_RGB32);
    EXPECT_FALSE(item->PrintToBitmap(page, 0));

    // In the undo list the control must have no parent, or it would stay in the window although
    // its item has left the document. Coming back gives it the document's parent again.
    item->MovingToUndoList(0, &Doc, nullptr);
    EXPECT_EQ(button->parentWidget(), nullptr);
    item->MovingFromUndoList(0, &Doc);
    EXPECT_EQ(button->parentWidget(), &Window);
    // Actions has not been cleared in this test, so a count of two also shows that insertion,
    // placing and hiding reported nothing.
    ASSERT_EQ(Doc.Actions.size(), 2u);
    EXPECT_EQ(Doc.Actions[0], std::make_pair(TRDControlAction::rdcaMoveToUndoList, static_cast<void*>(button)));
    EXPECT_EQ(Doc.Actions[1].first, TRDControlAction::rdcaMoveFromUndoList);

    EXPECT_TRUE(item->OwnsControl(button));
    EXPECT_EQ(Doc.IndexOfControl(button), 0);
    // A parent freed first takes the control with it; the item then holds none.
    auto* window = new QWidget;
    auto* edit = new TEdit;
    auto* second = AddControl(edit);
    // Moves the edit away from the document's window, so that deleting the other window deletes
    // the edit behind the item's back. The item has to notice this and not keep a dangling
    // pointer.
    edit->setParent(window);
    delete window;
    EXPECT_FALSE(second->GetBoolValue(1));
}

TEST_F(ControlItemsTest, FreedItemsReportTheControlsTheyHold)
{
    auto* button = MakeButton(QStringLiteral("B"), QStringLiteral("x"));
    AddControl(button);
    Doc.AddTextRawNoTag("text", 0, 0);
    // A control a parent freed first: the item still reports, with none.
    auto* window = new QWidget;
    auto* edit = new TEdit;
    AddControl(edit);
    edit->setParent(window);
    delete window;
    Doc.Actions.clear();

    // The range covers the button, the text and the emptied control item. The text item reports
    // nothing, hence two actions for three items.
    Doc.DeleteItemRange(0, 3);
    const std::vector<std::pair<TRDControlAction, void*>> expected = {
        {TRDControlAction::rdcaDestroy, static_cast<void*>(button)},
        {TRDControlAction::rdcaDestroy, nullptr},
    };
    // The button is already freed here; only its address is compared.
    EXPECT_EQ(Doc.Actions, expected);
    EXPECT_EQ(Doc.ItemCount(), 0);
}

TEST_F(ControlItemsTest, HiddenItemsWriteVisibleZeroAndPropertiesRoundTrip)
{
    auto* item = AddControl(MakeButton(QStringLiteral("B"), QStringLiteral("x")));
    item->Visible = false;
    item->Resizable = true;
    item->MinHeightOnPage = 30;
    item->Tag = TRDTag::FromInt(12);
    const QByteArray saved = Save(Doc);
    // In the header 12 is the tag and the 1 before it marks a record without the control's
    // component. The 4 matches the lines that follow: the name and the three changed properties.
    EXPECT_EQ(saved, QByteArray("-8 1 3\r\n-5 4 0 0 1 12 0\r\nB\r\nminheightonpage=30\r\nresizable=1\r\nvisible=0\r\n"));

    // Read without bodies: the application is asked by name and tag.
    TControlDoc read(&Sheet);
    auto* supplied = new TEdit;
    read.Supplied[QStringLiteral("B")] = supplied;
    // The record holds only the name, so the loader has to call DoRDFControlNeeded, which finds
    // the edit under "B".
    ASSERT_TRUE(Load(read, saved));
    ASSERT_EQ(read.Asked.size(), 1u);
    EXPECT_EQ(read.Asked[0].first, QStringLiteral("B"));
    EXPECT_EQ(read.Asked[0].second.Int, 12);
    auto* copy = dynamic_cast<TRDControlItemInfo*>(read.ItemAt(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Control.data(), supplied);
    EXPECT_FALSE(copy->Visible);
    EXPECT_TRUE(copy->Resizable);
    EXPECT_EQ(copy->MinHeightOnPage, 30);
    EXPECT_EQ(Save(read), saved);

    // Nothing supplied: an item without a control.
    TControlDoc none(&Sheet);
    // A refusal by the application does not fail the load: the item is kept, with no control in
    // it.
    ASSERT_TRUE(Load(none, saved));
    EXPECT_FALSE(none.ItemAt(0)->GetBoolValue(1));
}

// The control's component travels as a hex line and as a binary block; what
// is read writes the same file again.
TEST_F(ControlItemsTest, BodiesInBothForms)
{
    // 0 writes the component as a hex line, rdfoSaveBinary as a binary block. Everything below
    // must hold for both.
    for (TRDFOptions form : {TRDFOptions(0), TRDFOptions(rdfoSaveBinary)}) {
        TControlDoc doc(&Sheet);
        doc.Parent = &Window;
        doc.RDFOptions = rdfoSaveControlsBody | form;
        doc.AddTextRawNoTag("text", 0, 0);
        auto* button = MakeButton(QStringLiteral("Button1"), QStringLiteral("确定"));
        button->setGeometry(0, 0, 80, 24);
        TFont font;
        font.Bold = true;
        button->SetFont(font);
        // An item that continues the paragraph is written with -1 as its paragraph number, which
        // is the -1 in the header checked below.
        AddControl(button, &doc)->SetContinuesPara(true);
        auto* panel = new TPanel;
        panel->setObjectName(QStringLiteral("Panel1"));
        // The edit has no item of its own: it is saved and read as part of the panel's component.
        auto* child = new TEdit(panel);
        child->setObjectName(QStringLiteral("Edit1"));
        child->SetText(QStringLiteral("中文"));
        child->move(5, 6);
        auto* panelItem = AddControl(panel, &doc);
        panelItem->SetContinuesPara(true);
        panelItem->Resizable = true;

        // As the layout leaves them: placed and shown.
        for (int i = 1; i <= 2; ++i)
            static_cast<TRDControlItemInfo*>(doc.ItemAt(i))->SetPosition(10 * i, 0, true);
        doc.Actions.clear();
        const QByteArray first = Save(doc);
        // Two for each of the two controls, a before and an after around each one's own save, so
        // the button's pair is complete before the panel's begins.
        ASSERT_EQ(doc.Actions.size(), 4u);
        EXPECT_EQ(doc.Actions[0], std::make_pair(TRDControlAction::rdcaBeforeRDFSave, static_cast<void*>(button)));
        EXPECT_EQ(doc.Actions[1], std::make_pair(TRDControlAction::rdcaAfterRDFSave, static_cast<void*>(button)));
        // The two headers differ in one number: 2 announces a binary block, 0 a hex line.
        EXPECT_TRUE(first.contains(form ? QByteArray("-5 3 -1 1 2 0 0\r\nButton1\r\nTButton\r\n")
                                        : QByteArray("-5 3 -1 1 0 0 0\r\nButton1\r\nTButton\r\n")))
            << first.constData();

        TControlDoc read(&Sheet);
        read.Parent = &Window;
        read.RDFOptions = doc.RDFOptions;
        ASSERT_TRUE(Load(read, first)) << form;
        ASSERT_EQ(read.ItemCount(), 3);
        EXPECT_EQ(read.Warnings, 0);
        // With the component in the record the application must not be asked for a control.
        EXPECT_TRUE(read.Asked.empty());
        auto* readButton = dynamic_cast<TButton*>(static_cast<TRDControlItemInfo*>(read.ItemAt(1))->Control.data());
        ASSERT_NE(readButton, nullptr);
        EXPECT_EQ(readButton->Caption(), QStringLiteral("确定"));
        EXPECT_EQ(readButton->size(), QSize(80, 24));
        EXPECT_TRUE(readButton->Font().Bold);
        EXPECT_EQ(readButton->parentWidget(), &Window);
        EXPECT_FALSE(ControlVisible(*readButton));  // until the layout places it
        auto* readPanel = static_cast<TRDControlItemInfo*>(read.ItemAt(2));
        EXPECT_TRUE(readPanel->Resizable);
        auto* readEdit = readPanel->Control->findChild<TEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(readEdit, nullptr);
        EXPECT_EQ(readEdit->Text(), QStringLiteral("中文"));
        EXPECT_EQ(readEdit->pos(), QPoint(5, 6));
        // One action for each item's control; the edit inside the panel is not reported
        // separately.
        ASSERT_EQ(read.Actions.size(), 2u);
        EXPECT_EQ(read.Actions[0].first, TRDControlAction::rdcaAfterRDFLoad);
        EXPECT_EQ(read.Actions[0].second, static_cast<void*>(readButton));

        // Places the read controls as the originals were before their save, so that both files are
        // written from the same state and can be compared byte for byte.
        for (int i = 1; i <= 2; ++i)
            static_cast<TRDControlItemInfo*>(read.ItemAt(i))->SetPosition(10 * i, 0, true);
        EXPECT_EQ(Save(read), first);
    }
}

// One record to read and what must come of it. Warnings is compared exactly, also when the load
// fails; HasControl counts only when Loads is true.
struct TControlRecordCase {
    const char* Name;
    QByteArray Record;
    TRDFOptions Options;
    bool Loads;
    uint8_t Warnings;
    bool HasControl;
};

// GoogleTest finds this by its name and argument type. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const TControlRecordCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Takes the component from the real writer, so the records follow its format if that changes. It
// creates a widget while GoogleTest registers the parameterised tests, so the QApplication has to
// exist before that.
QByteArray ButtonComponent()
{
    TButton button;
    button.setObjectName(QStringLiteral("OK"));
    button.SetCaption(QStringLiteral("OK"));
    TComponentWriter writer;
    WriteControl(writer, button);
    return writer.Data();
}

// The class name is passed apart from the component, so that a record can name a class its
// component does not hold.
QByteArray ControlHexRecord(const QByteArray& className, const QByteArray& component)
{
    return "-8 1 3\r\n-5 3 0 0 0 0 0\r\nOK\r\n" + className + "\r\n" + component.toHex().toUpper() + "\r\n";
}

// The length is passed apart from the component so that it can be false: longer than the data, or
// negative.
QByteArray BinaryRecord(const QByteArray& className, const QByteArray& component, int32_t length)
{
    QByteArray block(4, '\0');
    // Lowest byte first: 4 becomes 04 00 00 00 and -4 becomes FC FF FF FF. The cast to unsigned
    // keeps the shift free of the sign.
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
    return "-8 1 3\r\n-5 3 0 0 2 0 0\r\nOK\r\n" + className + "\r\n" + block + component;
}

// Inherits the fixture for its document and style sheet and adds the record as parameter.
class ControlRecordTest : public ControlItemsTest, public ::testing::WithParamInterface<TControlRecordCase> {};

TEST_P(ControlRecordTest, LoadsOrFailsCleanly)
{
    const TControlRecordCase& c = GetParam();
    Doc.RDFOptions = c.Options;
    EXPECT_EQ(Load(Doc, c.Record), c.Loads);
    EXPECT_EQ(Doc.Warnings, c.Warnings);
    if (c.Loads) {
        ASSERT_EQ(Doc.ItemCount(), 1);
        EXPECT_EQ(Doc.ItemAt(0)->GetBoolValue(1), c.HasControl);
    }
}

// rdfoIgnoreUnknownCtrls turns an unknown class from a failure into an item without a control, and
// the warning stays. It does not excuse damage: the shortened component fails with it set.
// Chopping 3 bytes removes 6 hex digits, so that line is still even and it is the component that
// is incomplete; the "odd hex" case drops a single digit instead. The "junk" block is no component
// at all and still loads, as its class is unknown and its length of 4 is true.
INSTANTIATE_TEST_SUITE_P(
    Records, ControlRecordTest,
    ::testing::Values(
        TControlRecordCase{"hex", ControlHexRecord("TButton", ButtonComponent()), 0, true, 0, true},
        TControlRecordCase{"binary", BinaryRecord("TButton", ButtonComponent(), ButtonComponent().size()), 0, true,
                           0, true},
        TControlRecordCase{"unknown class stops", ControlHexRecord("TMemo", ButtonComponent()), 0, false,
                           rdfwUnknownControls, false},
        TControlRecordCase{"unknown class ignored", ControlHexRecord("TMemo", ButtonComponent()), rdfoIgnoreUnknownCtrls,
                           true, rdfwUnknownControls, false},
        TControlRecordCase{"unknown class in binary ignored",
                           BinaryRecord("TMemo", "junk", 4), rdfoIgnoreUnknownCtrls, true, rdfwUnknownControls, false},
        TControlRecordCase{"component cut short", ControlHexRecord("TButton", ButtonComponent().chopped(3)),
                           rdfoIgnoreUnknownCtrls, false, 0, false},
        TControlRecordCase{"bytes after the component", ControlHexRecord("TButton", ButtonComponent() + "xx"), 0, false,
                           0, false},
        TControlRecordCase{"odd hex", ControlHexRecord("TButton", ButtonComponent()).replace("\r\n5450", "\r\n545"), 0,
                           false, 0, false},
        TControlRecordCase{"block longer than the file",
                           BinaryRecord("TButton", ButtonComponent(), ButtonComponent().size() + 100), 0, false, 0,
                           false},
        TControlRecordCase{"negative block length", BinaryRecord("TButton", ButtonComponent(), -4), 0, false, 0,
                           false}));

TEST_F(ControlItemsTest, ApplicationTextForOutput)
{
    Doc.ComponentText = "ctl:";
    auto* item = AddControl(MakeButton(QStringLiteral("B"), QStringLiteral("x")));
    // The digit shows which format each output asks for: 0 for text, 1 for HTML, 2 for RTF.
    EXPECT_EQ(item->AsText(80, &Doc, false, false, QString(), "B"), QByteArray("ctl:0"));
    EXPECT_EQ(item->SaveToHTML(&Doc, QString()), QByteArray("ctl:1"));
    EXPECT_EQ(item->SaveRTF(&Doc, QString()), QByteArray("ctl:2"));
    auto* empty = AddControl(nullptr);
    EXPECT_TRUE(empty->AsText(80, &Doc, false, false, QString(), "none").isEmpty());
}

TEST_F(ControlItemsTest, FramesOfSelectedAndCurrentItems)
{
    Sheet.SelColor = clRed;
    Sheet.CurrentItemColor = 0xFF0000;
    auto* item = AddControl(MakeButton(QStringLiteral("B"), QStringLiteral("x")));
    item->Control->resize(20, 10);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the canvas and the painter, in that order, before the image is
        // read.
        QPainter painter(&image);
        TCanvas canvas(painter);
        // The item takes 22 x 12 pixels from (5, 5): the control's 20 x 10 and the spacing. Its
        // last pixel is therefore (26, 16), and the current item's frame begins at (4, 4).
        item->Paint(canvas, 5, 5, rdisSelected | rdisControlFocused | rdisCurrent, &Sheet);
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));        // the item's rectangle, spacing included
    EXPECT_EQ(image.pixelColor(5 + 21, 5 + 11), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::blue));       // one pixel outside
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::white));    // the control paints itself
    item->Visible = false;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(painter);
        // The same states as before, so the white pixel can only come from the item being hidden.
        item->Paint(canvas, 5, 5, rdisSelected | rdisControlFocused | rdisCurrent, &Sheet);
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

// The bounding box of the pixels darker than grey.
QRect DarkPixels(const QImage& image, const QRect& area)
{
    // Starts null; uniting a null rectangle with another gives the other. If no pixel is dark
    // enough it stays null, and callers can test it with isEmpty.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(ControlItemsTest, ControlPictures)
{
    TButton button;
    button.resize(120, 40);
    button.SetCaption(QStringLiteral("OK"));
    // The button was never shown, so the picture cannot depend on the control being on the screen.
    const QImage picture = DrawControlToBitmap(button);
    ASSERT_EQ(picture.size(), QSize(120, 40));
    // The caption, centred within a pixel or two, inside the frame.
    const QRect caption = DarkPixels(picture, QRect(4, 4, 112, 32));
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_NEAR(caption.center().x(), 60, 2);
    EXPECT_NEAR(caption.center().y(), 20, 2);
    EXPECT_NE(picture.pixel(0, 20), picture.pixel(60, 20));  // a frame around the face

    // A panel shows its children at their offsets.
    TPanel panel;
    panel.resize(100, 60);
    auto* edit = new TEdit(&panel);
    edit->SetColor(clRed);
    // Covers x 30 to 69 and y 20 to 39, so (50, 30) lies in the edit and (15, 30) on the bare
    // panel.
    edit->setGeometry(30, 20, 40, 20);
    const QImage panelPicture = DrawControlToBitmap(panel);
    EXPECT_EQ(panelPicture.pixelColor(50, 30), QColor(Qt::red));
    EXPECT_NE(panelPicture.pixelColor(15, 30), QColor(Qt::red));

    // Printed: centred in a larger picture, or at the top for split pages.
    auto* item = AddControl(MakeButton(QStringLiteral("B"), QStringLiteral("x")));
    item->Control->resize(20, 10);
    static_cast<TButton*>(item->Control.data())->SetColor(clRed);
    QImage page(30, 30, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The 20 x 10 control is centred in 30 x 30, so it begins at x = 5 and y = 10: pixel (4, 14)
    // is just left of it and (15, 11) just inside its top edge.
    ASSERT_TRUE(item->PrintToBitmap(page, 0));
    EXPECT_EQ(page.pixelColor(4, 14), QColor(Qt::white));
    EXPECT_NE(page.pixelColor(5 + 10, 10 + 1), QColor(Qt::white));
    QImage small(10, 5, QImage::Format_RGB32);
    // A picture smaller than the control is replaced by one of the control's size.
    ASSERT_TRUE(item->PrintToBitmap(small, 0));
    EXPECT_EQ(small.size(), QSize(20, 10));
    // Any height above 0 lets the item be split between pages, which selects the multi-image draw
    // item below; at 0 another kind is created.
    item->MinHeightOnPage = 5;
    QImage part(20, 10, QImage::Format_RGB32);
    part.fill(Qt::white);
    ASSERT_TRUE(item->PrintToBitmap(part, -6));
    auto drawItem = item->CreatePrintDrawItem(&Doc, nullptr);
    ASSERT_NE(dynamic_cast<TRDMultiImagePrintInfo*>(drawItem.get()), nullptr);
    // The control's 20 x 10 and one pixel of spacing on each side.
    EXPECT_EQ(drawItem->Width, 22);
    EXPECT_EQ(drawItem->Height, 12);
    item->MinHeightOnPage = 0;
    EXPECT_EQ(dynamic_cast<TRDMultiImagePrintInfo*>(item->CreatePrintDrawItem(&Doc, nullptr).get()), nullptr);
}

// A long document's text is freed off the window's thread: a control among
// it still goes with the clear, at once and on the window's thread (a widget
// is the window's), told to the application; the document takes new text
// as before.
TEST_F(ControlItemsTest, AControlInALongDocumentGoesWithItsClearOnTheWindowsThread)
{
    Doc.Parent = &Window;
    const auto addText = [&](int count) {
        for (int i = 0; i < count; ++i)
            Doc.AddItem(QByteArray("line ") + QByteArray::number(i), std::make_unique<TRDTextItemInfo>(&Doc));
    };
    // Puts a long list's worth of text before the control and ten lines after it, so the control
    // lies among text that is freed on the other thread.
    addText(static_cast<int>(LongListPieces));
    // A QPointer becomes null when its widget is deleted, which lets the test see the deletion
    // without touching freed memory.
    const QPointer<QWidget> button = MakeButton(QStringLiteral("B"), QStringLiteral("x"));
    AddControl(button);
    addText(10);
    Doc.Actions.clear();

    Doc.Clear();
    EXPECT_EQ(Doc.ItemCount(), 0);
    // Checked before any wait and without running the event loop: the control must be gone when
    // Clear returns.
    EXPECT_TRUE(button.isNull());
    ASSERT_EQ(Doc.Actions.size(), 1u);
    EXPECT_EQ(Doc.Actions[0].first, TRDControlAction::rdcaDestroy);

    // Lets the other thread finish freeing the old text before the document is filled again.
    WaitForOffWindowReleases();
    addText(3);
    ASSERT_EQ(Doc.ItemCount(), 3);
    EXPECT_EQ(Doc.TextOfItem(2), "line 2");
}

}  // namespace
