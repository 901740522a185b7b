#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "RDInterchangeTestControls.h"
#include "RDETypingTestSupport.h"
#include "core/RDUnicode.h"
#include "document/RDTextItems.h"
#include "editing/RDEdit.h"
#include "viewer/RDRTFReadProps.h"

// RTF documents inserted at the caret of an offscreen editor through the
// editor's import settings: where the block goes, the selection it replaces,
// one undo group, refusals, failed reads and files.

namespace {

// The document as a line: "|" starts a paragraph, "/" a line, "+" another
// item of the same line; items show their characters.
QString RtfInsertShape(const TTypingEditor& e)
{
    return TypingShape(e, [&](int i) { return e.Edit->GetItemTextW(i); });
}

bool RtfInsertBytes(TCustomRichDocEdit& editor, const QByteArray& rtf)
{
    QByteArray bytes = rtf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return editor.InsertRTFFromStream(buffer);
}

// Two paragraphs of plain text, "in" then "out"; the same as one RTF document.
const QByteArray rtfInOut = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Mono;}}\\f0\\fs18 in\\par out}";

class RDEInsertRTFTest : public ::testing::Test {
protected:
    TTypingSheet Sheet;
};

// RTF inserted in the middle of a paragraph, at its start, at its end and
// over a selection: the block joins the text around it, the caret ends after
// it, the layout is that of a fresh format, and the insertion is one undo
// group that Undo reverts and Redo repeats byte for byte.
TEST_F(RDEInsertRTFTest, InsertsAtTheCaretAsOneUndoGroup)
{
    struct Case {
        const char* Name;
        int SelStart, SelEnd;  // offsets in "XYZW" (equal: no selection)
        QString Shape;
        int CaretItem, CaretOffset;
    };
    const Case cases[] = {
        {"mid-paragraph", 3, 3, QStringLiteral("XYin|outZW"), 1, 4},
        {"at the start", 1, 1, QStringLiteral("in|outXYZW"), 1, 4},
        {"at the end", 5, 5, QStringLiteral("XYZWin|out"), 1, 4},
        {"over a selection", 2, 4, QStringLiteral("Xin|outW"), 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTypingEditor e(&Sheet);
        e.Para(QStringLiteral("XYZW"));
        e.Format();
        e.Caret(0, c.SelStart);
        if (c.SelEnd != c.SelStart)
            e.Edit->SetSelectionBounds(0, c.SelStart, 0, c.SelEnd);
        const QByteArray before = e.Rdf();
        ASSERT_TRUE(RtfInsertBytes(*e.Edit, rtfInOut));
        EXPECT_EQ(RtfInsertShape(e), c.Shape);
        EXPECT_EQ(e.CaretItem(), c.CaretItem);
        EXPECT_EQ(e.CaretOffset(), c.CaretOffset);
        EXPECT_TRUE(e.Edit->Modified);
        e.ExpectFreshLayout(c.Name);
        ASSERT_EQ(e.Data->UndoList->Count(), 1);
        EXPECT_EQ(e.Data->UndoList->GetCurrentKind(), rdutInsert);
        const QByteArray after = e.Rdf();
        e.Undo();
        EXPECT_EQ(e.Rdf(), before);
        EXPECT_EQ(RtfInsertShape(e), QStringLiteral("XYZW"));
        e.Redo();
        EXPECT_EQ(e.Rdf(), after);
        e.ExpectFreshLayout("redone");
    }
}

// A Chinese document in the GBK code page arrives as the same characters,
// stored as the same GBK bytes in a text style of that code page.
TEST_F(RDEInsertRTFTest, ChineseGbkTextArrivesIntact)
{
    TTypingEditor e(&Sheet);
    e.Para(QStringLiteral("XY"));
    e.Format();
    e.Caret(0, 2);
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 "
                           "\\'c4\\'e3\\'ba\\'c3\\par \\'d6\\'d0\\'ce\\'c4}";
    ASSERT_TRUE(RtfInsertBytes(*e.Edit, rtf));
    const QString shape = RtfInsertShape(e);
    EXPECT_EQ(QString(shape).remove(QLatin1Char('+')), QStringLiteral("X你好|中文Y"));
    bool found = false;
    for (int i = 0; i < e.Count(); ++i) {
        if (!e.Edit->GetItemTextW(i).contains(QStringLiteral("你好")))
            continue;
        found = true;
        const QByteArray raw = e.Data->TextOfItem(i);
        const TFontInfo& style = *Sheet.TextStyles().Items(e.Item(i)->StyleNo);
        if (style.Unicode)
            EXPECT_EQ(RawToWideString(raw), QStringLiteral("你好"));
        else
            EXPECT_TRUE(raw.contains(QByteArray("\xC4\xE3\xBA\xC3"))) << raw.toHex().toStdString();
    }
    EXPECT_TRUE(found) << shape.toStdString();
    e.ExpectFreshLayout("gbk");
}

// Refusals: a read-only editor and an OnChanging handler insert nothing,
// record nothing and answer true; a read-only paragraph refuses the first
// item, so nothing is read in (false, one beep); an empty stream inserts
// nothing and succeeds.
TEST_F(RDEInsertRTFTest, RefusedOrEmptyInsertionsLeaveTheDocument)
{
    enum class Refusal { ReadOnly, ReadOnlyPara, Changing, EmptyStream };
    const struct {
        const char* Name;
        Refusal How;
        bool Result;
        int Beeps;
    } cases[] = {
        {"read-only editor", Refusal::ReadOnly, true, 1},
        {"read-only paragraph", Refusal::ReadOnlyPara, false, 1},
        {"OnChanging says no", Refusal::Changing, true, 1},
        {"empty stream", Refusal::EmptyStream, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTypingEditor e(&Sheet);
        e.Para(QStringLiteral("XYZW"), tsPlain, c.How == Refusal::ReadOnlyPara ? psReadOnly : psPlain);
        e.Format();
        e.Caret(0, 2);
        if (c.How == Refusal::ReadOnly)
            e.Edit->SetReadOnly(true);
        if (c.How == Refusal::Changing)
            e.Edit->OnChanging = [](TCustomRichDocEdit*, bool& canEdit) { canEdit = false; };
        const QByteArray before = e.Rdf();
        TTypingBeeps beeps;
        EXPECT_EQ(RtfInsertBytes(*e.Edit, c.How == Refusal::EmptyStream ? QByteArray() : rtfInOut), c.Result);
        EXPECT_EQ(e.Rdf(), before);
        EXPECT_EQ(TTypingBeeps::Count, c.Beeps);
        if (c.How != Refusal::EmptyStream && c.How != Refusal::ReadOnlyPara) {
            EXPECT_EQ(e.Data->UndoList->Count(), 0);
            EXPECT_FALSE(e.Edit->Modified);
        }
        if (c.How == Refusal::ReadOnlyPara && e.Data->UndoList->Count() > 0) {
            // Whatever was opened records nothing that changes the document.
            e.Undo();
            EXPECT_EQ(e.Rdf(), before);
        }
    }
}

// A read that fails part way keeps what it read, beeps and answers false;
// one Undo takes all of it away again.
TEST_F(RDEInsertRTFTest, AFailedReadIsUndoneInOneStep)
{
    TTypingEditor e(&Sheet);
    e.Para(QStringLiteral("XYZW"));
    e.Format();
    e.Caret(0, 2);
    const QByteArray before = e.Rdf();
    TTypingBeeps beeps;
    // A bad hexadecimal character after two paragraphs.
    EXPECT_FALSE(RtfInsertBytes(*e.Edit, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one\\par two\\par th\\'zzree}"));
    EXPECT_GE(TTypingBeeps::Count, 1);
    EXPECT_NE(e.Edit->RTFReadProperties()->LastResult, 0);
    EXPECT_EQ(RtfInsertShape(e), QStringLiteral("X+one|two+YZW"));
    e.ExpectFreshLayout("failed read");
    ASSERT_EQ(e.Data->UndoList->Count(), 1);
    e.Undo();
    EXPECT_EQ(e.Rdf(), before);
}

// A file: relative links are read against the file's folder, and the base
// path is cleared afterwards; a file that does not open answers false with
// the open error and changes nothing.
TEST_F(RDEInsertRTFTest, FilesReadLinksFromTheirFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("doc.rtf"));
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 see "
                   "{\\field{\\*\\fldinst HYPERLINK \"page.htm\"}{\\fldrslt here}} now}");
    }
    TTypingEditor e(&Sheet);
    e.Para(QStringLiteral("XY"));
    e.Format();
    e.Caret(0, 2);
    QStringList targets;
    e.Edit->OnReadHyperlink = [&](TCustomRichDoc*, const QString& target, const QString&, TRDLoadFormat, int&,
                                  TRDTag&, QByteArray&) { targets << target; };
    ASSERT_TRUE(e.Edit->InsertRTFFromFile(name));
    EXPECT_EQ(QString(RtfInsertShape(e)).remove(QLatin1Char('+')), QStringLiteral("Xsee here nowY"));
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(QDir::cleanPath(targets[0]), QDir::cleanPath(dir.filePath(QStringLiteral("page.htm"))));
    EXPECT_TRUE(e.Edit->RTFReadProperties()->BasePath.isEmpty());
    EXPECT_EQ(e.Data->UndoList->Count(), 1);

    const QByteArray before = e.Rdf();
    EXPECT_FALSE(e.Edit->InsertRTFFromFile(dir.filePath(QStringLiteral("missing.rtf"))));
    EXPECT_EQ(e.Edit->RTFReadProperties()->LastResult, RTFReadFileOpenError);
    EXPECT_EQ(e.Rdf(), before);
    EXPECT_EQ(e.Data->UndoList->Count(), 1);
}

}  // namespace
