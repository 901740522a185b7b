#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>

#include "Pictures.h"
#include "RDEditTestSupport.h"
#include "core/RDError.h"
#include "document/RDItemKind.h"
#include "document/RDTextItems.h"
#include "items/RDPictureItems.h"
#include "styles/RDStyleTemplates.h"

// The editor's public editing operations as the screens call them: the
// caret's item, the current styles, insertion wrappers, undo and redo (with
// an editor open inside another), cutting and clearing, read-only refusals.

namespace {

// The texts of the items, one string each (a non-text item as "#<kind>").
std::vector<QString> ApiTexts(TCustomRichDocEdit& editor)
{
    std::vector<QString> texts;
    for (int i = 0; i < editor.GetItemCount(); ++i) {
        const int style = editor.GetItemStyle(i);
        texts.push_back(style >= 0 ? editor.GetItemTextW(i) : QStringLiteral("#%1").arg(style));
    }
    return texts;
}

// An editor that has another editor open inside it (as over a table cell):
// closing it frees the inner one.
class ApiOuterEditor : public TTestEditor {
public:
    using TTestEditor::TTestEditor;
    TRDScroller* GetInplaceEditor() override { return Inner; }
    void DestroyInplaceEditor() override
    {
        delete Inner;
        Inner = nullptr;
        ++Closed;
    }
    ~ApiOuterEditor() override { delete Inner; }
    TTestEditor* Inner = nullptr;
    int Closed = 0;
};

class RDEditApiTest : public ::testing::Test {
protected:
    RDEditApiTest()
    {
        Sheet.UseSound = true;
        Ed.SetUndoLimit(-1);
    }
    TRDEditRDData& D() { return Ed.Data(); }
    void Fill(std::initializer_list<const char*> lines)
    {
        std::vector<TEditPara> paras;
        for (const char* line : lines)
            paras.push_back(TEditPara{{TEditRun{QString::fromUtf8(line), esPlain}}, epNormal, false});
        FillEditor(Ed, paras);
    }
    void Caret(int item, int offset) { PutCaret(Ed, item, offset); }

    TEditTestSheet Sheet;
    TTestEditor Ed{&Sheet};
};

// What the courseware makers do to fill their editor: clear it, set the
// caret's item text on the line the emptied editor makes on demand, append
// the other lines, format, and clear the history.
TEST_F(RDEditApiTest, MakersFillAnEmptiedEditorLineByLine)
{
    Fill({"old"});
    Ed.ClearDocument();
    EXPECT_EQ(Ed.GetItemCount(), 0);
    EXPECT_EQ(Ed.GetCaretItemText(), QByteArray());
    ASSERT_EQ(Ed.GetItemCount(), 1) << "an empty document answers with one empty item";
    EXPECT_EQ(Ed.GetCaretItemIndex(), 0);
    EXPECT_EQ(Ed.GetCaretItemOffset(), 1);

    Ed.SetCaretItemText(QStringLiteral("Good morning."));
    Ed.AddTextInNewParagraph(QStringLiteral("How are you?"), 0, 0);
    Ed.AddTextInNewParagraph(QStringLiteral(""), 0, 0);
    Ed.FormatDocument();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"Good morning.", "How are you?", ""}));
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    EXPECT_EQ(Ed.GetCaretItemIndex(), 0);
    EXPECT_EQ(Ed.GetCaretItemText(), QByteArray("Good morning."));
    EXPECT_EQ(Ed.UndoAction(), rdutModifyItem);

    Ed.ClearUndoHistory();
    EXPECT_EQ(Ed.UndoAction(), 0);
    EXPECT_EQ(Ed.RedoAction(), 0);
    EXPECT_FALSE(Ed.CanUndo());
    TBeepCounter beeps;
    Ed.Undo();
    EXPECT_EQ(beeps.Count, 1) << "nothing to undo beeps";
    EXPECT_EQ(Ed.GetItemCount(), 3);

    // Caret item, offset and text follow the caret.
    PutCaret(Ed, 1, 5);
    EXPECT_EQ(Ed.GetCaretItemIndex(), 1);
    EXPECT_EQ(Ed.GetCaretItemOffset(), 5);
    EXPECT_EQ(Ed.GetCaretItemTextW(), QStringLiteral("How are you?"));
    EXPECT_EQ(Ed.GetCaretItem(), D().ItemAt(1));
}

// Replacing the caret's item text is one undo group of kind 13: one Undo
// gives the old text back byte for byte, one Redo the new; the caret stays
// inside the item.
TEST_F(RDEditApiTest, SetCaretItemTextIsOneUndoableStep)
{
    Fill({"abc", "defgh"});
    Caret(1, 5);
    const QByteArray before = RDFText(Ed);
    int changes = 0;
    Ed.OnChange = [&](QObject*) { ++changes; };
    Ed.SetCaretItemText(QByteArray("xy"));
    const QByteArray after = RDFText(Ed);
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"abc", "xy"}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Ed.Modified);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    EXPECT_EQ(Ed.GetCaretItemIndex(), 1);
    EXPECT_EQ(Ed.GetCaretItemOffset(), 3) << "the caret is kept inside the shorter text";
    ASSERT_EQ(D().UndoList->Count(), 1);
    EXPECT_EQ(Ed.UndoAction(), rdutModifyItem);

    Ed.Undo();
    EXPECT_EQ(RDFText(Ed), before);
    EXPECT_EQ(Ed.UndoAction(), 0);
    EXPECT_EQ(Ed.RedoAction(), rdutModifyItem);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    Ed.Redo();
    EXPECT_EQ(RDFText(Ed), after);
    EXPECT_EQ(Ed.RedoAction(), 0);
    EXPECT_EQ(changes, 3);
}

// A read-only editor (or an OnChanging that refuses) changes nothing,
// records nothing, keeps the redo list and the unmodified state and fires
// no OnChange; each refusal beeps when the sheet has sound. The insertions
// of documents answer true (nothing was attempted). Group mode is left
// balanced: the next insertion is still one group.
TEST_F(RDEditApiTest, RefusedEditsChangeNothing)
{
    struct Case {
        const char* Name;
        std::function<void(TTestEditor&)> Run;
    };
    const Case cases[] = {
        {"SetCaretItemText", [](TTestEditor& e) { e.SetCaretItemText(QByteArray("zz")); }},
        {"InsertText", [](TTestEditor& e) { e.InsertText(QByteArray("zz")); }},
        {"InsertTextW", [](TTestEditor& e) { e.InsertTextW(QStringLiteral("zz")); }},
        {"InsertTextWithTag", [](TTestEditor& e) { EXPECT_FALSE(e.InsertTextWithTag("zz", TRDTag{})); }},
        {"InsertTab", [](TTestEditor& e) { EXPECT_FALSE(e.InsertTab()); }},
        {"InsertRDFFromStream",
         [](TTestEditor& e) {
             QByteArray rdf = RDFText(e);
             QBuffer buffer(&rdf);
             buffer.open(QIODevice::ReadOnly);
             EXPECT_TRUE(e.InsertRDFFromStream(buffer));
         }},
        {"DeleteSelection", [](TTestEditor& e) { e.DeleteSelection(); }},
        {"Cut", [](TTestEditor& e) { e.Cut(); }},
        {"ApplyTextStyle", [](TTestEditor& e) { e.ApplyTextStyle(esBold); }},
        {"ApplyParaStyle", [](TTestEditor& e) { e.ApplyParaStyle(epHeading); }},
        {"ClearPageBreakAtCaret", [](TTestEditor& e) { e.ClearPageBreakAtCaret(); }},
    };
    for (bool readOnly : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (readOnly ? ", read-only" : ", OnChanging refuses"));
            Fill({"abc", "def"});
            D().ItemAt(1)->SetBreaksPageBefore(true);
            Ed.FormatDocument();
            PutCaret(Ed, 0, 4);
            Ed.InsertText(QByteArray("!"));
            Ed.Undo();
            ASSERT_EQ(Ed.RedoAction(), rdutInsert);
            Ed.Modified = false;
            int changes = 0;
            Ed.OnChange = [&](QObject*) { ++changes; };
            Ed.SetSelectionBounds(0, 2, 1, 2);
            Ed.SetReadOnly(readOnly);
            bool asked = false;
            if (!readOnly)
                Ed.OnChanging = [&](TCustomRichDocEdit* sender, bool& canEdit) {
                    EXPECT_EQ(sender, &Ed);
                    asked = true;
                    canEdit = false;
                };
            const QByteArray before = RDFText(Ed);
            TBeepCounter beeps;
            c.Run(Ed);
            EXPECT_EQ(RDFText(Ed), before);
            EXPECT_EQ(D().UndoList->Count(), 0);
            EXPECT_EQ(Ed.RedoAction(), rdutInsert);
            EXPECT_FALSE(Ed.Modified);
            EXPECT_EQ(changes, 0);
            EXPECT_GE(beeps.Count, 1);
            EXPECT_EQ(asked, !readOnly);
            EXPECT_EQ(D().UndoList->GroupModeDepth, 0);
            Ed.OnChanging = nullptr;
            Ed.OnChange = nullptr;
            Ed.SetReadOnly(false);
            Ed.InsertText(QByteArray("x\r\ny"));
            EXPECT_EQ(D().UndoList->Count(), 1) << "the next insertion is one group";
        }
    }
}

// Undo and Redo of a read-only editor only beep, with the sheet's sound off
// too (the system's beep).
TEST_F(RDEditApiTest, ReadOnlyUndoAndRedoBeepWhateverTheSheetSays)
{
    Fill({"abc"});
    Caret(0, 4);
    Ed.InsertText(QByteArray("d"));
    Ed.SetReadOnly(true);
    Sheet.UseSound = false;
    const QByteArray before = RDFText(Ed);
    TBeepCounter beeps;
    Ed.Undo();
    Ed.Redo();
    EXPECT_EQ(beeps.Count, 2);
    EXPECT_EQ(RDFText(Ed), before);
    EXPECT_EQ(Ed.UndoAction(), rdutInsert) << "the history is kept";
}

// With UndoLimit 0 edits still work, nothing is recorded, and Undo only beeps.
TEST_F(RDEditApiTest, UndoLimitZeroRecordsNothing)
{
    Fill({"abc"});
    Ed.SetUndoLimit(0);
    Caret(0, 4);
    Ed.InsertText(QByteArray("de\r\nf"));
    Ed.SetCaretItemText(QByteArray("g"));
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"abcde", "g"}));
    EXPECT_EQ(Ed.UndoAction(), 0);
    EXPECT_FALSE(Ed.CanUndo());
    TBeepCounter beeps;
    Ed.Undo();
    EXPECT_EQ(beeps.Count, 1);
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"abcde", "g"}));
}

// Every insertion replaces the selection and is one undo group of kind 2,
// also when the text has several lines; one Undo gives the document back
// byte for byte, Redo the inserted one.
TEST_F(RDEditApiTest, InsertionsAreOneUndoGroupReplacingTheSelection)
{
    struct Case {
        const char* Name;
        std::function<void(TTestEditor&)> Run;
        std::vector<QString> Texts;
    };
    const Case cases[] = {
        {"ANSI text", [](TTestEditor& e) { e.InsertText(QByteArray("xy")); }, {"axydef"}},
        {"ANSI lines", [](TTestEditor& e) { e.InsertText(QByteArray("x\r\ny\r\nz")); }, {"ax", "y", "zdef"}},
        {"UTF-16 lines", [](TTestEditor& e) { e.InsertTextW(QStringLiteral("x\ny")); }, {"ax", "ydef"}},
        {"text with a tag",
         [](TTestEditor& e) { EXPECT_TRUE(e.InsertTextWithTag(QByteArray("t\tu"), TRDTag::FromInt(7))); },
         {"a", "tu", "def"}},
        {"tab", [](TTestEditor& e) { EXPECT_TRUE(e.InsertTab()); }, {"a", "#-12", "def"}},
        {"RDF",
         [](TTestEditor& e) {
             TTestEditor source(e.Style());
             source.AddTextInNewParagraph(QStringLiteral("p"), esBold, epNormal);
             source.AddTextInNewParagraph(QStringLiteral("q"), esPlain, epNormal);
             source.FormatDocument();
             QByteArray rdf = RDFText(source);
             QBuffer buffer(&rdf);
             buffer.open(QIODevice::ReadOnly);
             EXPECT_TRUE(e.InsertRDFFromStream(buffer));
         },
         {"a", "p", "qdef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill({"abc", "def"});
        Ed.SetSelectionBounds(0, 2, 1, 1);
        const QByteArray before = RDFText(Ed);
        c.Run(Ed);
        EXPECT_EQ(ApiTexts(Ed), c.Texts);
        EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
        EXPECT_FALSE(Ed.HasSelection());
        ASSERT_EQ(D().UndoList->Count(), 1);
        EXPECT_EQ(Ed.UndoAction(), rdutInsert);
        EXPECT_EQ(D().UndoList->GroupModeDepth, 0);
        EXPECT_EQ(D().State & dsOpenInsertion, 0u);
        const QByteArray after = RDFText(Ed);
        Ed.Undo();
        EXPECT_EQ(RDFText(Ed), before);
        Ed.Redo();
        EXPECT_EQ(RDFText(Ed), after);
    }
}

// A tagged item keeps its tag; tabs become the sheet's number of spaces (none
// with 0); into a Unicode current style the ANSI text is converted.
TEST_F(RDEditApiTest, TextWithTagTakesTheCurrentStyle)
{
    Fill({"ab"});
    Sheet.SpacesInTab = 2;
    Caret(0, 2);
    Ed.SetCurrentTextStyle(esUnicode);
    ASSERT_TRUE(Ed.InsertTextWithTag(QByteArray("\xC4\xE3\t!", 4), TRDTag::FromInt(42)));
    ASSERT_EQ(Ed.GetItemCount(), 3);
    const TCustomRDItemInfo* item = D().ItemAt(1);
    EXPECT_EQ(item->StyleNo, esUnicode);
    EXPECT_TRUE(item->ItemOptions & rdioUnicode);
    EXPECT_EQ(item->Tag.Int, 42);
    EXPECT_EQ(Ed.GetItemTextW(1), QStringLiteral("你  !"));
    EXPECT_EQ(Ed.GetCaretItemIndex(), 1);
}

// SwitchToUnicodeStyle makes the sheet's default Unicode style current only
// when the effective current style is not Unicode and the default is a
// style of the sheet.
TEST_F(RDEditApiTest, SwitchToUnicodeStyle)
{
    struct Case {
        int Current, DefUnicode, Expected;
    };
    const Case cases[] = {
        {esPlain, esUnicode, esUnicode},
        {esBold, -1, esBold},
        {esBold, esTextStyleCount, esBold},
        {esUnicode, esPlain, esUnicode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.Current << ", default " << c.DefUnicode);
        Fill({"a"});
        Sheet.DefUnicodeStyle = c.DefUnicode;
        Ed.SetCurrentTextStyle(c.Current);
        int events = 0;
        Ed.OnCurTextStyleChanged = [&](QObject* sender) {
            EXPECT_EQ(sender, &Ed);
            ++events;
        };
        Ed.SwitchToUnicodeStyle();
        EXPECT_EQ(Ed.GetCurrentTextStyle(), c.Expected);
        EXPECT_EQ(events, c.Expected != c.Current ? 1 : 0);
        Ed.OnCurTextStyleChanged = nullptr;
    }
}

// InsertTextW types UTF-16 text: into the default Unicode style when the
// sheet has one, else encoded in the current style's code page (GB18030
// here); either way one undo group.
TEST_F(RDEditApiTest, InsertTextWSwitchesToTheUnicodeStyleOrEncodes)
{
    for (int defUnicode : {int(esUnicode), -1}) {
        SCOPED_TRACE(defUnicode);
        Fill({"ab"});
        Sheet.DefUnicodeStyle = defUnicode;
        Caret(0, 3);
        Ed.InsertTextW(QStringLiteral("你好"));
        EXPECT_EQ(Ed.UndoAction(), rdutInsert);
        ASSERT_EQ(D().UndoList->Count(), 1);
        if (defUnicode >= 0) {
            ASSERT_EQ(Ed.GetItemCount(), 2);
            EXPECT_EQ(Ed.GetCurrentTextStyle(), esUnicode);
            EXPECT_EQ(Ed.GetItemText(1), QByteArray("\x60\x4F\x7D\x59", 4));
        } else {
            ASSERT_EQ(Ed.GetItemCount(), 1);
            EXPECT_EQ(Ed.GetItemText(0), QByteArray("ab\xC4\xE3\xBA\xC3"));
        }
    }
}

// Pictures and text files go in at the caret; a file that cannot be read
// answers false, a refused edit true.
TEST_F(RDEditApiTest, PicturesAndFiles)
{
    Fill({"ab"});
    Caret(0, 2);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->Assign(image);
    ASSERT_TRUE(Ed.InsertPicture(QStringLiteral("red"), std::move(graphic), TRDItemVAlign::ivaMiddle));
    ASSERT_EQ(Ed.GetItemCount(), 3);
    auto* picture = dynamic_cast<TRDGraphicItemInfo*>(D().ItemAt(1));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->VAlign, TRDItemVAlign::ivaMiddle);
    EXPECT_EQ(picture->GetImageWidth(), 20);
    EXPECT_EQ(D().TextOfItem(1), QByteArray("red"));
    EXPECT_EQ(Ed.UndoAction(), rdutInsert);

    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile f(textFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one\r\ntwo");
    }
    EXPECT_FALSE(Ed.InsertTextFromFile(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(Ed.InsertRDFFromFile(dir.filePath(QStringLiteral("missing.rdf"))));
    EXPECT_EQ(Ed.GetItemCount(), 3);
    PutCaret(Ed, 2, 1);
    EXPECT_TRUE(Ed.InsertTextFromFile(textFile));
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"a", "#-3", "one", "twob"}));
    EXPECT_EQ(Ed.UndoAction(), rdutInsert);
    Ed.Undo();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"a", "#-3", "b"}));

    Ed.SetReadOnly(true);
    TBeepCounter beeps;
    EXPECT_TRUE(Ed.InsertTextFromFile(textFile)) << "refused: nothing inserted";
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"a", "#-3", "b"}));
    EXPECT_EQ(beeps.Count, 1);
}

// The page break before the caret's item is cleared as a group of kind 6.
TEST_F(RDEditApiTest, ClearPageBreakAtCaret)
{
    Fill({"abc", "def"});
    D().ItemAt(1)->SetBreaksPageBefore(true);
    Ed.FormatDocument();
    Caret(1, 2);
    const QByteArray before = RDFText(Ed);
    Ed.ClearPageBreakAtCaret();
    EXPECT_FALSE(D().ItemAt(1)->BreaksPageBefore());
    EXPECT_EQ(Ed.UndoAction(), rdutPageBreak);
    Ed.Undo();
    EXPECT_EQ(RDFText(Ed), before);
}

// An editor open inside another (over a table cell) takes the operations.
// Undo with nothing to undo inside closes the inner editor on a later turn
// of the event loop, then undoes the outer document; an editor that goes
// before then is not reached.
TEST_F(RDEditApiTest, InnerEditorTakesTheOperationsAndIsClosedForUndo)
{
    auto outer = std::make_unique<ApiOuterEditor>(&Sheet);
    outer->SetUndoLimit(-1);
    FillEditor(*outer, {TEditPara{{TEditRun{QStringLiteral("outer"), esPlain}}, epNormal, false}});
    PutCaret(*outer, 0, 6);
    outer->InsertText(QByteArray("!"));
    outer->Inner = new TTestEditor(&Sheet);
    TTestEditor& inner = *outer->Inner;
    inner.SetUndoLimit(-1);
    FillEditor(inner, {TEditPara{{TEditRun{QStringLiteral("cell"), esPlain}}, epNormal, false}});

    EXPECT_EQ(outer->InnermostEditor(), &inner);
    EXPECT_EQ(outer->GetCaretItemText(), QByteArray("cell"));
    EXPECT_EQ(outer->UndoAction(), rdutInsert) << "the inner editor has nothing: the outer answers";
    PutCaret(inner, 0, 5);
    outer->InsertText(QByteArray("s"));
    EXPECT_EQ(ApiTexts(inner), (std::vector<QString>{"cells"}));
    EXPECT_EQ(ApiTexts(*outer), (std::vector<QString>{"outer!"}));
    outer->SetCurrentTextStyle(esBold);
    EXPECT_EQ(inner.CurTextStyleNo(), esBold);
    EXPECT_EQ(outer->GetCurrentTextStyle(), esBold);

    // The inner editor can undo: it does.
    outer->Undo();
    EXPECT_EQ(ApiTexts(inner), (std::vector<QString>{"cell"}));
    EXPECT_EQ(ApiTexts(*outer), (std::vector<QString>{"outer!"}));
    EXPECT_EQ(outer->Closed, 0);

    // Now it cannot: it is closed first, then the outer document undoes.
    inner.ClearUndoHistory();
    outer->Undo();
    EXPECT_EQ(outer->Closed, 0) << "closed on a later turn of the event loop";
    EXPECT_EQ(ApiTexts(*outer), (std::vector<QString>{"outer!"}));
    QCoreApplication::sendPostedEvents(outer.get(), QEvent::MetaCall);
    EXPECT_EQ(outer->Closed, 1);
    EXPECT_EQ(outer->Inner, nullptr);
    EXPECT_EQ(ApiTexts(*outer), (std::vector<QString>{"outer"}));

    // Redo the same way; the editor goes before the queued call runs.
    outer->Inner = new TTestEditor(&Sheet);
    outer->Redo();
    outer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// ClearUndoHistory empties the inner editor's lists too.
TEST_F(RDEditApiTest, ClearUndoHistoryReachesTheInnerEditor)
{
    ApiOuterEditor outer(&Sheet);
    FillEditor(outer, {TEditPara{{TEditRun{QStringLiteral("x"), esPlain}}, epNormal, false}});
    PutCaret(outer, 0, 2);
    outer.InsertText(QByteArray("y"));
    outer.Inner = new TTestEditor(&Sheet);
    FillEditor(*outer.Inner, {TEditPara{{TEditRun{QStringLiteral("c"), esPlain}}, epNormal, false}});
    PutCaret(*outer.Inner, 0, 2);
    outer.Inner->InsertText(QByteArray("d"));
    outer.Inner->Undo();
    ASSERT_EQ(outer.RedoAction(), rdutInsert);
    outer.ClearUndoHistory();
    EXPECT_EQ(outer.UndoAction(), 0);
    EXPECT_EQ(outer.RedoAction(), 0);
    EXPECT_EQ(outer.Inner->EditData()->RedoList->Count(), 0);
}

// Cut puts the selection on the clipboard and deletes it as one group of
// kind 1; Clear deletes without touching the clipboard.
TEST_F(RDEditApiTest, CutAndClear)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    Fill({"abcd"});
    Ed.SetSelectionBounds(0, 2, 0, 4);
    Ed.Clear();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"ad"}));
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    EXPECT_EQ(Ed.UndoAction(), rdutDelete);

    Ed.ClearUndoHistory();
    Ed.SetSelectionBounds(0, 1, 0, 2);
    Ed.Cut();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"d"}));
    EXPECT_EQ(clipboard->text(), QStringLiteral("a"));
    ASSERT_EQ(D().UndoList->Count(), 1);
    EXPECT_EQ(Ed.UndoAction(), rdutDelete);
    Ed.Undo();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"ad"}));

    // Without a selection neither touches anything.
    Ed.Cut();
    Ed.Clear();
    EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"ad"}));
    EXPECT_EQ(clipboard->text(), QStringLiteral("a"));
}

// An editor navigates no focus with Tab: writing anything but none raises.
TEST_F(RDEditApiTest, TabNavigationIsNotSupported)
{
    EXPECT_EQ(Ed.TabNavigation(), TRDTabNavigationType::rdtnNone);
    try {
        Ed.SetTabNavigation(TRDTabNavigationType::rdtnTab);
        ADD_FAILURE() << "no error";
    } catch (const ERichDocError& e) {
        EXPECT_STREQ(e.what(), "Not supported in editor");
    }
    EXPECT_THROW(Ed.SetTabNavigation(TRDTabNavigationType::rdtnCtrlTab), ERichDocError);
    Ed.SetTabNavigation(TRDTabNavigationType::rdtnNone);
    EXPECT_EQ(Ed.TabNavigation(), TRDTabNavigationType::rdtnNone);
}

// ApplyTextStyle leaves the items of a self-protecting style alone.
TEST_F(RDEditApiTest, ApplyTextStyleKeepsStyleProtectedItems)
{
    Sheet.TextStyles().Items(esDeleteProtect)->Protection |= rdprStyleProtect;
    FillEditor(Ed, {TEditPara{{TEditRun{QStringLiteral("aa"), esPlain}, TEditRun{QStringLiteral("bb"), esDeleteProtect},
                                TEditRun{QStringLiteral("cc"), esPlain}},
                               epNormal, false}});
    Ed.SelectAllItems();
    Ed.ApplyTextStyle(esBold);
    std::vector<int> styles;
    for (int i = 0; i < Ed.GetItemCount(); ++i)
        styles.push_back(Ed.GetItemStyle(i));
    EXPECT_EQ(styles, (std::vector<int>{esBold, esDeleteProtect, esBold}));
    EXPECT_EQ(Ed.UndoAction(), rdutStyleNo);
}

// A paragraph template applied to a paragraph makes a new paragraph style
// (not standard) the first time and finds it again the second; a protected
// paragraph style keeps its index.
TEST_F(RDEditApiTest, ParagraphTemplateMakesOrFindsAStyle)
{
    TRDStyleTemplate* centred = Sheet.StyleTemplates().Add();
    centred->ParaStyle().Alignment = TRDAlignment::rdaCenter;
    centred->ValidParaProperties1 = TRDParaInfoProperties1(ParaProp(rdpiAlignment));
    Sheet.ParaStyles().Items(epHeading)->Options |= rdpaoStyleProtect;
    FillEditor(Ed, {TEditPara{{TEditRun{QStringLiteral("a"), esPlain}}, epNormal, false},
                    TEditPara{{TEditRun{QStringLiteral("b"), esPlain}}, epNormal, false},
                    TEditPara{{TEditRun{QStringLiteral("c"), esPlain}}, epHeading, false}});
    const int count = Sheet.ParaStyles().Count();

    Caret(0, 1);
    Ed.ApplyParaStyleTemplate(0);
    const int made = D().ItemAt(0)->ParaNo;
    EXPECT_EQ(made, count);
    ASSERT_EQ(Sheet.ParaStyles().Count(), count + 1);
    EXPECT_EQ(Sheet.ParaStyles().Items(made)->Alignment, TRDAlignment::rdaCenter);
    EXPECT_FALSE(Sheet.ParaStyles().Items(made)->Standard);
    EXPECT_EQ(Ed.UndoAction(), rdutPara);

    Caret(1, 1);
    Ed.ApplyParaStyleTemplate(0);
    EXPECT_EQ(D().ItemAt(1)->ParaNo, made);
    Caret(2, 1);
    Ed.ApplyParaStyleTemplate(0);
    EXPECT_EQ(D().ItemAt(2)->ParaNo, epHeading);
    EXPECT_EQ(Sheet.ParaStyles().Count(), count + 1);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
}

// An extra integer property of an item set as an undoable edit (kind 13);
// setting the value it has records nothing.
TEST_F(RDEditApiTest, ItemIntPropertyUndoable)
{
    Fill({"ab"});
    Caret(0, 2);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto graphic = std::make_unique<TBitmapGraphic>();
    graphic->Assign(image);
    ASSERT_TRUE(Ed.InsertPicture(QString(), std::move(graphic), TRDItemVAlign::ivaBaseline));
    Ed.ClearUndoHistory();
    int spacing = -1;
    ASSERT_TRUE(Ed.GetItemExtraIntProperty(1, 9, spacing));
    Ed.SetItemIntPropertyUndoable(1, 9, spacing, true);
    EXPECT_EQ(Ed.UndoAction(), 0);
    Ed.SetItemIntPropertyUndoable(1, 9, spacing + 4, true);
    int now = -1;
    Ed.GetItemExtraIntProperty(1, 9, now);
    EXPECT_EQ(now, spacing + 4);
    EXPECT_EQ(Ed.UndoAction(), rdutModifyItem);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    Ed.Undo();
    Ed.GetItemExtraIntProperty(1, 9, now);
    EXPECT_EQ(now, spacing);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
}

// AssignEvents copies the editor's handlers from another editor, the
// viewer's from a viewer.
TEST_F(RDEditApiTest, AssignEventsCopiesTheEditorsHandlers)
{
    TTestEditor source(&Sheet);
    int fired = 0;
    source.OnCaretMove = [&](QObject*) { ++fired; };
    source.OnCurTextStyleChanged = [&](QObject*) { ++fired; };
    source.OnStyleConversion = [&](TCustomRichDocEdit*, int, int, bool, int&) { ++fired; };
    source.OnJump = [&](QObject*, int) { ++fired; };
    source.OnPaste = [&](TCustomRichDocEdit*, bool&) { ++fired; };
    source.OnOleDragLeave = [&](QObject*) { ++fired; };
    source.OnItemResize = [&](TCustomRichDocEdit*, TCustomRDFormattedData*, int, int, int) { ++fired; };
    Ed.OnOleDrop = [](TCustomRichDoc*, const QMimeData&, TRDShiftState, int, int, Qt::DropActions, Qt::DropAction&,
                      bool&) {};
    Ed.AssignEvents(source);
    EXPECT_TRUE(Ed.OnPaste);
    EXPECT_TRUE(Ed.OnOleDragLeave);
    EXPECT_TRUE(Ed.OnItemResize);
    EXPECT_FALSE(Ed.OnOleDrop) << "the source's unset handler replaces the old one";
    ASSERT_TRUE(Ed.OnCaretMove);
    ASSERT_TRUE(Ed.OnCurTextStyleChanged);
    ASSERT_TRUE(Ed.OnStyleConversion);
    ASSERT_TRUE(Ed.OnJump);
    Ed.OnCaretMove(&Ed);
    EXPECT_EQ(fired, 1);
}

}  // namespace

namespace {

// The selection made backwards with Shift+Left keeps its direction in the
// bounds the makers read without normalising.
TEST_F(RDEditApiTest, SelectionBoundsKeepTheirDirectionAfterShiftLeft)
{
    Fill({"abcdef"});
    Ed.show();
    Ed.setFocus();
    Caret(0, 5);
    QTest::keyClick(&Ed, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&Ed, Qt::Key_Left, Qt::ShiftModifier);
    int startItem = -1, startOffs = -1, endItem = -1, endOffs = -1;
    Ed.GetSelectionBounds(startItem, startOffs, endItem, endOffs, false);
    EXPECT_EQ(std::vector<int>({startItem, startOffs, endItem, endOffs}), std::vector<int>({0, 5, 0, 3}));
    Ed.GetSelectionBounds(startItem, startOffs, endItem, endOffs, true);
    EXPECT_EQ(std::vector<int>({startItem, startOffs, endItem, endOffs}), std::vector<int>({0, 3, 0, 5}));
    EXPECT_TRUE(Ed.HasSelection());
}

}  // namespace

namespace {

// Focus: the editor that gets it makes an empty document one empty item
// and shows the caret; the one that loses it leaves hypertext mode and hides
// the caret, unless its table is handing the focus to a cell editor it has
// just opened: then hypertext mode, its jumps and the caret stay.
TEST_F(RDEditApiTest, FocusLossEndsHypertextUnlessACellEditorTakesIt)
{
    QWidget window;
    window.resize(500, 400);
    auto* editor = new TTestEditor(&Sheet);
    editor->setParent(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(420, 0, 50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    editor->ClearDocument();
    editor->FormatDocument();
    editor->setFocus();
    ASSERT_TRUE(editor->HasFocusWithin());
    EXPECT_EQ(editor->GetItemCount(), 1) << "the focus gives an empty editor its empty item";

    FillEditor(*editor, {TEditPara{{TEditRun{QStringLiteral("go "), esPlain}, TEditRun{QStringLiteral("link"), esJump}},
                                   epNormal, false}});
    PutCaret(*editor, 0, 2);
    ASSERT_FALSE(editor->CaretRect().isEmpty());
    TRDEditRDData& data = *editor->EditData();
    for (bool focusingCell : {true, false}) {
        SCOPED_TRACE(focusingCell ? "a cell editor takes the focus" : "another control takes the focus");
        editor->setFocus();
        data.EnableJumps(true);
        ASSERT_TRUE(editor->ControlFlags & cfJumpsActive);
        ASSERT_FALSE(data.JumpList.empty());
        if (focusingCell)
            data.State |= dsFocusingCellEditor;
        other->setFocus();
        ASSERT_FALSE(editor->HasFocusWithin());
        EXPECT_EQ(bool(editor->ControlFlags & cfJumpsActive), focusingCell);
        EXPECT_EQ(data.JumpList.empty(), !focusingCell);
        EXPECT_EQ(editor->CaretRect().isEmpty(), !focusingCell);
        data.State &= ~dsFocusingCellEditor;
    }
}

}  // namespace

namespace {

// The editor keeps its vertical bar in place (disabled) while the text fits,
// so the text does not reflow when it grows past the window; a viewer shows
// it only when there is something to scroll.
TEST_F(RDEditApiTest, TheVerticalBarIsKeptWhileTheTextFits)
{
    TTestRichDocEdit editor;
    TTestRichDoc viewer;
    for (TCustomRichDoc* control : {static_cast<TCustomRichDoc*>(&editor), static_cast<TCustomRichDoc*>(&viewer)}) {
        control->SetStyle(&Sheet);
        control->resize(300, 200);
        control->AddTextInNewParagraph(QStringLiteral("short"), esPlain, epNormal);
        control->FormatDocument();
        control->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(control));
    }
    EXPECT_TRUE(editor.verticalScrollBar()->isVisible());
    EXPECT_FALSE(editor.verticalScrollBar()->isEnabled());
    EXPECT_FALSE(viewer.verticalScrollBar()->isVisible());
    const int width = editor.EditData()->DocumentWidth;
    for (int i = 0; i < 30; ++i)
        editor.AddTextInNewParagraph(QStringLiteral("line"), esPlain, epNormal);
    editor.FormatDocument();
    EXPECT_TRUE(editor.verticalScrollBar()->isEnabled());
    EXPECT_EQ(editor.EditData()->DocumentWidth, width) << "no reflow";
}

}  // namespace

namespace {

// Counts the show events of a widget.
class ApiShowCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++Shown[watched];
        return false;
    }
    std::map<QObject*, int> Shown;
};

// RefreshAll shows again every visible control embedded in each editor of
// the chain (so that they paint over the new content), but not the inner
// editor itself, and leaves a hidden control hidden.
TEST_F(RDEditApiTest, RefreshAllShowsEmbeddedControlsAgain)
{
    ApiOuterEditor outer(&Sheet);
    FillEditor(outer, {TEditPara{{TEditRun{QStringLiteral("x"), esPlain}}, epNormal, false}});
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    auto* shown = new QWidget(outer.viewport());
    auto* hidden = new QWidget(outer.viewport());
    outer.Inner = new TTestEditor(&Sheet);
    outer.Inner->setParent(outer.viewport());
    auto* innerChild = new QWidget(outer.Inner->viewport());
    shown->show();
    outer.Inner->show();
    innerChild->show();
    hidden->hide();
    ApiShowCounter counter;
    for (QWidget* w : {shown, hidden, static_cast<QWidget*>(outer.Inner), innerChild})
        w->installEventFilter(&counter);
    outer.RefreshAll();
    EXPECT_EQ(counter.Shown[shown], 1);
    EXPECT_EQ(counter.Shown[innerChild], 1);
    EXPECT_EQ(counter.Shown[outer.Inner], 0);
    EXPECT_EQ(counter.Shown[hidden], 0);
    EXPECT_FALSE(hidden->isVisible());
}

}  // namespace

namespace {

// A text template applied to the selection gives its items a text style made
// from theirs (not standard, found again the second time); an item whose
// style protects itself keeps it.
TEST_F(RDEditApiTest, TextTemplateMakesOrFindsAStyle)
{
    TRDStyleTemplate* red = Sheet.StyleTemplates().Add();
    red->TextStyle().Color = TColor(0x0000FF);
    red->ValidTextProperties = FontProp(rdfiColor);
    Sheet.TextStyles().Items(esDeleteProtect)->Protection |= rdprStyleProtect;
    FillEditor(Ed, {TEditPara{{TEditRun{QStringLiteral("aa"), esPlain}, TEditRun{QStringLiteral("bb"), esDeleteProtect}},
                              epNormal, false},
                    TEditPara{{TEditRun{QStringLiteral("cc"), esPlain}}, epNormal, false}});
    const int count = Sheet.TextStyles().Count();
    Ed.SetSelectionBounds(0, 1, 1, 3);
    Ed.ApplyTextStyleTemplate(0, false);
    const int made = Ed.GetItemStyle(0);
    EXPECT_EQ(made, count);
    ASSERT_EQ(Sheet.TextStyles().Count(), count + 1);
    EXPECT_EQ(Sheet.TextStyles().Items(made)->Color, TColor(0x0000FF));
    EXPECT_FALSE(Sheet.TextStyles().Items(made)->Standard);
    EXPECT_EQ(Ed.GetItemStyle(1), esDeleteProtect);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
    ASSERT_EQ(D().UndoList->Count(), 1);

    PutCaret(Ed, 2, 1);
    Ed.SetSelectionBounds(2, 1, 2, 3);
    Ed.ApplyTextStyleTemplate(0, false);
    EXPECT_EQ(Ed.GetItemStyle(2), made);
    EXPECT_EQ(Sheet.TextStyles().Count(), count + 1);
    Ed.Undo();
    EXPECT_EQ(Ed.GetItemStyle(2), esPlain);
}

}  // namespace

namespace {

// The conversions ask the editor's events for each style (with the caller's
// value); without a handler they do nothing.
TEST_F(RDEditApiTest, StyleConversionsAskTheEvents)
{
    Fill({"ab", "cd"});
    Ed.SetSelectionBounds(0, 1, 0, 3);
    Ed.ApplyStyleConversion(5);
    Ed.ApplyParaStyleConversion(5);
    EXPECT_EQ(D().UndoList->Count(), 0) << "no handlers: nothing";

    std::vector<int> asked;
    Ed.OnStyleConversion = [&](TCustomRichDocEdit* sender, int styleNo, int userData, bool, int& newStyleNo) {
        EXPECT_EQ(sender, &Ed);
        asked.push_back(userData);
        if (styleNo == esPlain)
            newStyleNo = esBold;
    };
    Ed.OnParaStyleConversion = [&](TCustomRichDocEdit* sender, int styleNo, int userData, bool, int& newStyleNo) {
        EXPECT_EQ(sender, &Ed);
        asked.push_back(userData);
        if (styleNo == epNormal)
            newStyleNo = epHeading;
    };
    Ed.ApplyStyleConversion(5);
    EXPECT_EQ(Ed.GetItemStyle(0), esBold);
    EXPECT_EQ(Ed.GetItemStyle(1), esPlain);
    EXPECT_EQ(Ed.UndoAction(), rdutStyleNo);
    Ed.ApplyParaStyleConversion(6);
    EXPECT_EQ(D().ItemAt(0)->ParaNo, epHeading);
    EXPECT_EQ(D().ItemAt(1)->ParaNo, epNormal);
    EXPECT_EQ(Ed.UndoAction(), rdutPara);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 5);
    EXPECT_EQ(asked.back(), 6);
    EXPECT_TRUE(DrawItemsMatchFreshFormat(Ed));
}

}  // namespace

namespace {

// caretAtStart leaves the caret before the inserted text, else after it.
TEST_F(RDEditApiTest, InsertTextPlacesTheCaretBeforeOrAfterTheText)
{
    for (bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        Fill({"ab"});
        Caret(0, 2);
        Ed.InsertText(QByteArray("xyz"), atStart);
        EXPECT_EQ(ApiTexts(Ed), (std::vector<QString>{"axyzb"}));
        EXPECT_EQ(Ed.GetCaretItemOffset(), atStart ? 2 : 5);
    }
}

}  // namespace
