// The audio courseware maker through its real widgets: keys in the line
// editor with the tags kept in step, Chinese stepped over and cut whole and
// carried through the clipboard filter, the tag column beside the lines of
// a scrolled document, stamping with F9 while the lesson plays on the test
// device, audition, subtitle loading, opening audio files (a failed load
// leaving no file, a file of another kind refused, dropped files taken as
// media) and saving packages.

#include "ScreensTestSupport.h"
#include "SmallDisk.h"
#include "SubtitleText.h"
#include "TestSupport.h"
#include "WordMakeTestSupport.h"

#include "AnsiText.h"
#include "Mp3Fixtures.h"
#include "ProgramFolder.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmSelectKeJianDir.h"
#include "UFrmMain.h"
#include "UFrmWordMake.h"
#include "USentenceScreen.h"
#include "UStudyScreen.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"

#include "editing/RDERDData.h"
#include "RichDocControls.h"

#include <QtCore/QStringEncoder>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <random>

namespace {

// The text between a tag's brackets.
QString TagTime(const QString& tag)
{
    return tag.mid(1, tag.size() - 2);
}

// A click at the centre of a widget as drawn.
void ClickDrawn(QWidget* widget)
{
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    // The press goes to what is drawn there: the control or a part of it.
    const QPoint centre = widget->rect().center();
    QWidget* target = widget->childAt(centre);
    if (!target)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, centre));
    QCoreApplication::sendPostedEvents();
}

// A lesson in "temp/" as the main window hands it over: sentences of
// lengths ms each, their ".plrc" with the given English lines (the Chinese
// "第n句").
void WriteMakerLesson(const QString& wav, const std::vector<int>& lengths, const QStringList& english)
{
    WriteToneLesson(wav, lengths);
    QString plrc;
    int start = 0;
    for (int i = 0; i < english.size(); ++i) {
        plrc += MSecToLrcTime(start) + QStringLiteral("\r\n") + english[i] + QStringLiteral("\r\n第%1句\r\n").arg(i + 1);
        start += lengths[size_t(i)];
    }
    QFile file(ChangeFileExt(wav, QStringLiteral(".plrc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(StringToAnsi(plrc));
}

class WordMake : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAudioSystem(&System);
        SetTestHotKeys();
        SystemPara.FilePath.clear();
        AddLibraryRoots(Library);
    }
    void TearDown() override
    {
        Maker.reset();
        ProcessEvents();
        SetAudioSystem(nullptr);
        SystemPara.FilePath.clear();
    }

    void Open(const QStringList& english, std::vector<int> lengths = {})
    {
        if (lengths.empty())
            lengths.assign(size_t(english.size()), 1000);
        Wav = Env.File(QStringLiteral("temp/lesson.wav"));
        WriteMakerLesson(Wav, lengths, english);
        Maker = std::make_unique<TFrmWordMake>();
        Maker->SetMediaFile(Wav);
        Maker->SetLibraryTree(&Library);
        Maker->resize(900, 600);
        Maker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Maker.get()));
        Maker->activateWindow();
        Maker->rdeEdit->setFocus();
        ProcessEvents();
        ASSERT_NE(Maker->Player(), nullptr);
    }

    TRichDocEdit* Edit() const { return Maker->rdeEdit; }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_TRUE(Edit()->hasFocus());
        QTest::keyClick(Edit(), key, modifiers);
        QCoreApplication::sendPostedEvents();
    }
    void Caret(int line, int offset) { Edit()->SetSelectionBounds(line, offset, line, offset); }
    QString CaretText() { return QStringLiteral("%1:%2").arg(Edit()->GetCaretItemIndex()).arg(Edit()->GetCaretItemOffset()); }
    void Commit(const QString& text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Edit(), &commit);
        QCoreApplication::sendPostedEvents();
    }
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < Edit()->GetItemCount(); ++i)
            lines << Edit()->GetItemTextW(i);
        return lines;
    }
    QStringList Tags() const { return StartTagsOf(Maker->TagList()); }
    QStringList Chinese() const { return ChineseOf(Maker->TagList()); }
    // Sets the caret line's tag as the learner does: typed into the box.
    void TypeTag(int line, const QString& tag)
    {
        Caret(line, 1);
        ProcessEvents();
        QLineEdit* box = Maker->ediTimeStamp;
        ASSERT_TRUE(box->isEnabled());
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, tag);
        ASSERT_EQ(Maker->TagList()[line].StartTag, tag);
        Edit()->setFocus();
    }
    // The top of line i in the tag column's pixels, as the editor lays it out.
    int LineTop(int i) const
    {
        int x = 0, y = 0;
        EXPECT_TRUE(Edit()->EditData()->GetItemClientCoords(i, x, y));
        return Maker->pbIndex->mapFromGlobal(Edit()->viewport()->mapToGlobal(QPoint(0, y))).y();
    }
    // A double click on line i where it is drawn.
    void DoubleClickLine(int i)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(Edit()->EditData()->GetItemClientCoords(i, x, y));
        QTest::mouseDClick(Edit()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 6, y + 6));
        ProcessEvents();
    }
    QString SaveThroughChooser(const QString& name, const QString& folderText = QString())
    {
        bool driven = false;
        WhenModalShown([&](QWidget* modal) {
            auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
            if (!form)
                return;
            driven = true;
            QTreeWidgetItem* node = form->tvMain->topLevelItem(0);
            for (int i = 0; node && !folderText.isEmpty() && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == folderText)
                    node = node->child(i);
            form->tvMain->setCurrentItem(node);
            form->ediKeJianName->setText(name);
            ClickDrawn(form->ppsbOk);
        });
        ClickDrawn(Maker->psbSave);
        EXPECT_TRUE(driven);
        return folderText.isEmpty() ? Env.File(QStringLiteral("audio/") + name + QStringLiteral(".pibo"))
                                    : Env.File(QStringLiteral("audio/") + folderText + u'/' + name + QStringLiteral(".pibo"));
    }

    TWindowTestEnvironment Env;
    TTestAudioSystem System{1};
    TDialogRecorder Dialogs;
    QTreeWidget Library;
    QString Wav;
    std::unique_ptr<TFrmWordMake> Maker;
};

const QString Tag0 = QStringLiteral("[00:00.00]");
const QString Tag1 = QStringLiteral("[00:01.00]");
const QString Tag2 = QStringLiteral("[00:02.00]");
const QString Tag3 = QStringLiteral("[00:03.00]");

// The keys that change lines, in the real editor: the tags keep their
// places, the texts and Chinese lines move, and there is one entry a line.
TEST_F(WordMake, LineKeysKeepOneTagPerLine)
{
    Open({"zero", "one", "two", "three"});
    ASSERT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3}));

    // Backspace at the start of "two": joined above, the last line empty.
    Caret(2, 1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Lines(), (QStringList{"zero", "onetwo", "three", ""}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3}));
    EXPECT_EQ(Chinese(), (QStringList{"第1句", "第2句第3句", "第4句", ""}));
    EXPECT_EQ(CaretText(), "1:4");

    // Enter in the middle of line 1: the empty last line makes room.
    Caret(1, 4);
    Key(Qt::Key_Return);
    EXPECT_EQ(Lines(), (QStringList{"zero", "one", "two", "three"}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3}));
    EXPECT_EQ(Chinese(), (QStringList{"第1句", "第2句第3句", "", "第4句"}));
    EXPECT_EQ(CaretText(), "2:1");
    EXPECT_TRUE(Maker->ediChina->toPlainText().isEmpty());

    // Delete at the end of line 0: line 1 joins it, the rest moves up.
    Caret(0, 5);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Lines(), (QStringList{"zeroone", "two", "three", ""}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3}));

    // A cut across lines, selected upwards: the count stays.
    Edit()->SetSelectionBounds(2, 3, 0, 3);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Lines(), (QStringList{"zeree", "", "", ""}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3}));
    EXPECT_EQ(CaretText(), "0:3");

    // Ctrl+V of three lines into the last line: two new untouched entries.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\r\nc"));
    Caret(3, 1);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Lines(), (QStringList{"zeree", "", "", "a", "b", "c"}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3, Tag0, Tag0}));
    // The editor cannot undo lines the tags count.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit()->GetItemCount(), Maker->TagList().Count());

    // Backspace at the start of an untouched line: it goes with its entry.
    Caret(5, 1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Lines(), (QStringList{"zeree", "", "", "a", "bc"}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3, Tag0}));
    // Line 0 cannot be joined to anything; Tab types nothing (it goes on to
    // the next control, and Shift+Tab comes back).
    Caret(0, 1);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Tab);
    EXPECT_FALSE(Edit()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(Edit()->hasFocus());
    EXPECT_EQ(Lines().size(), 5);
    EXPECT_EQ(Lines()[0], QStringLiteral("zeree"));

    // Enter over a selection of several lines, and Enter held down (its
    // key-up only at the end): still one entry a line, the tags in place.
    Edit()->SetSelectionBounds(3, 1, 4, 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(Lines(), (QStringList{"zeree", "", "", "", "c", ""}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3, Tag0, Tag0}));
    Caret(4, 1);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(Edit(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Edit(), &release);
    EXPECT_EQ(Lines(), (QStringList{"zeree", "", "", "", "", "", "c"}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, Tag1, Tag2, Tag3, Tag0, Tag0, Tag0}));
}

// The keyboard's way out of the line editor: lines hold no tabs, so Tab
// goes on to the Chinese line and from there to the buttons after it, and
// Shift+Tab comes back; the lines, the Chinese and the caret stay as they
// were. With Ctrl, Tab moves nothing.
TEST_F(WordMake, TabGoesOnFromTheLinesAndTheChineseLine)
{
    Open({"zero", "one"});
    Caret(1, 2);
    ProcessEvents();
    const QStringList lines = Lines();
    const QStringList chinese = Chinese();
    const QString shown = Maker->ediChina->toPlainText();
    ASSERT_EQ(shown, QStringLiteral("第2句"));

    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(Edit()->hasFocus());
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Maker->ediChina);
    QTest::keyClick(Maker->ediChina, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), Maker->ediChina);
    EXPECT_NE(qobject_cast<TPiboSpeedButton*>(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(Maker->ediChina->toPlainText(), shown);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Maker->ediChina);
    QTest::keyClick(Maker->ediChina, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(Edit()->hasFocus());
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(Chinese(), chinese);
    EXPECT_EQ(CaretText(), "1:2");
}

// Chinese in the line editor: committed by the input method (GB18030 bytes
// in the line), stepped over and deleted whole by the arrows, Backspace and
// Delete; cut and pasted back through the buffer editor it stays Chinese.
TEST_F(WordMake, ChineseIsOneUnitAndSurvivesTheClipboardFilter)
{
    Open({"ab", "xy"});
    Caret(0, 2);
    Commit(QStringLiteral("你好"));
    ASSERT_EQ(Lines()[0], QStringLiteral("a你好b"));
    ASSERT_EQ(Edit()->GetItemText(0), QByteArray("a") + StringToAnsi(QStringLiteral("你好")) + "b");
    EXPECT_EQ(CaretText(), "0:6");
    Key(Qt::Key_Left);
    EXPECT_EQ(CaretText(), "0:4");
    Key(Qt::Key_Left);
    EXPECT_EQ(CaretText(), "0:2");
    Key(Qt::Key_Right);
    EXPECT_EQ(CaretText(), "0:4");
    Key(Qt::Key_Delete);
    EXPECT_EQ(Lines()[0], QStringLiteral("a你b"));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Lines()[0], QStringLiteral("ab"));
    EXPECT_EQ(CaretText(), "0:2");

    // Cut from one line and pasted into the other with the maker's Ctrl+V.
    Caret(1, 2);
    Commit(QStringLiteral("中文"));
    Edit()->SetSelectionBounds(1, 2, 1, 6);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Lines(), (QStringList{"ab", "xy"}));
    Caret(0, 3);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Lines(), (QStringList{"ab中文", "xy"}));
    EXPECT_EQ(Edit()->GetItemText(0), QByteArray("ab") + StringToAnsi(QStringLiteral("中文")));

    // Rich text from another program: one plain line a paragraph.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<p>Hello <b>bold</b> 世界</p><p>second</p>"));
    data->setText(QStringLiteral("Hello bold 世界\nsecond"));
    QGuiApplication::clipboard()->setMimeData(data);
    Caret(1, 3);
    Key(Qt::Key_V, Qt::ControlModifier);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), Maker->TagList().Count());
    EXPECT_EQ(lines.size(), 3);
    for (int i = 0; i < Edit()->GetItemCount(); ++i) {
        const TCustomRDItemInfo* item = Edit()->EditData()->ItemAt(i);
        EXPECT_EQ(item->StyleNo, 0) << i;
        EXPECT_TRUE(Edit()->EditData()->StartsNewLine(i)) << i;
    }
    EXPECT_TRUE(lines.join(u'|').contains(QStringLiteral("世界"))) << lines.join(u'|').toStdString();
}

// Rich text from a word processor: LibreOffice writes Chinese as "\u" runs
// with "?" in their place for readers without Unicode, and a table's cells
// one after another. Ctrl+V on the maker's line editor, with the clipboard
// holding that RTF and its plain text, brings the Chinese as Chinese and
// each cell's text as a line of its own, one tag a line.
TEST_F(WordMake, WordProcessorRtfPastesChineseAndTableCells)
{
    Open({"ab", "xy"});
    QFile file(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/office-docx-lesson.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), file.readAll());
    data->setText(QStringLiteral("Lesson One: The Seasons 第一课：季节\nSpring is warm and windy. 春天很暖和，常常刮风。"));
    QGuiApplication::clipboard()->setMimeData(data);
    Caret(1, 3);
    Key(Qt::Key_V, Qt::ControlModifier);

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), Maker->TagList().Count());
    const QString all = lines.join(u'|');
    EXPECT_FALSE(all.contains(u'?')) << all.toStdString();
    for (const QString& chinese : {QStringLiteral("第一课：季节"), QStringLiteral("春天很暖和，常常刮风。"),
                                   QStringLiteral("夏天很热，我们在河里游泳。"), QStringLiteral("课文的最后一行。")})
        EXPECT_TRUE(all.contains(chinese)) << chinese.toStdString() << " in " << all.toStdString();
    const QStringList cells = {"English", "中文", "Part of speech", "spring", "春天", "noun", "hot", "热", "adjective"};
    const qsizetype first = lines.indexOf(cells.first());
    ASSERT_GE(first, 0) << all.toStdString();
    EXPECT_EQ(lines.mid(first, cells.size()), cells) << all.toStdString();
    for (int i = 0; i < Edit()->GetItemCount(); ++i) {
        const TCustomRDItemInfo* item = Edit()->EditData()->ItemAt(i);
        EXPECT_EQ(item->StyleNo, 0) << i;
        EXPECT_TRUE(Edit()->EditData()->StartsNewLine(i)) << i;
    }
    EXPECT_EQ(lines.first(), QStringLiteral("ab"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("xyLesson One"))) << lines[1].toStdString();
}

// The tag column: each tag at the height of its line as the editor lays it
// out, in a scrolled document too; a click on a tag takes the caret there.
// Keys typed into a line paint the editor once each and leave the tag column
// alone; a key that changes the line repaints the column once too, with the
// caret line's band and tag box moved; nothing is left unpainted.
TEST_F(WordMake, EachKeyPaintsTheEditorOnceAndTheTagsOnlyForAnotherLine)
{
    const TNoCaretBlink noBlink;
    QStringList english;
    for (int i = 0; i < 40; ++i)
        english << QStringLiteral("Line %1 of the lesson").arg(i);
    Open(english, std::vector<int>(40, 100));
    Caret(3, 6);
    ProcessEvents();
    ProcessEvents();
    TMakerPaints editor(Edit()->viewport());
    TMakerPaints tags(Maker->pbIndex);
    for (const TMakerKeyStep& step : MakerKeySteps) {
        const int editorBefore = editor.Count;
        const int tagsBefore = tags.Count;
        Key(step.Key);
        ProcessEvents();
        EXPECT_EQ(editor.Count - editorBefore, 1) << step.Key;
        EXPECT_EQ(tags.Count - tagsBefore, step.TagPaints) << step.Key;
    }
    EXPECT_EQ(Lines().value(3), QStringLiteral("Line ab3 of the lessond"));
    EXPECT_TRUE(Lines().value(4).contains(u'c'));
    EXPECT_EQ(Tags().size(), 40);
    EXPECT_TRUE(ShowsAsPainted(Edit()->viewport()));
    EXPECT_TRUE(ShowsAsPainted(Maker->panTime));
    EXPECT_EQ(Maker->ediTimeStamp->text(), Maker->TagList()[3].StartTag);
}

TEST_F(WordMake, TagsStandBesideTheirLinesInAScrolledDocument)
{
    QStringList english;
    std::vector<int> lengths;
    for (int i = 0; i < 60; ++i) {
        english << QStringLiteral("Line %1").arg(i);
        lengths.push_back(100);
    }
    Open(english, lengths);
    Caret(45, 2);
    Key(Qt::Key_Home);
    ProcessEvents();
    ASSERT_GT(Edit()->verticalScrollBar()->value(), 0);
    Maker->pbIndex->repaint();
    // The caret's rectangle is where the column puts the caret line; the
    // other lines keep the same distance to their tops.
    const int caretTop = Maker->pbIndex->mapFromGlobal(Edit()->viewport()->mapToGlobal(Edit()->CaretPos())).y();
    const int shift = caretTop - LineTop(45);
    EXPECT_LE(std::abs(shift), 3);
    EXPECT_EQ(Maker->ediTimeStamp->y(), caretTop + 3);
    EXPECT_EQ(Maker->ediTimeStamp->text(), Maker->TagList()[45].StartTag);
    ASSERT_GT(Maker->StampItems().size(), 5u);
    const int pitch = LineTop(46) - LineTop(45);
    EXPECT_GT(pitch, 10);
    for (const TFrmWordMake::TStampItem& item : Maker->StampItems()) {
        EXPECT_EQ(item.Rect.top() + 4, LineTop(item.Line) + shift) << item.Line;
        EXPECT_EQ(item.Rect.height(), pitch) << item.Line;
    }
    // The tags of the lines above the caret are there, scrolled with them.
    const auto above = std::find_if(Maker->StampItems().begin(), Maker->StampItems().end(),
                                    [](const TFrmWordMake::TStampItem& s) { return s.Line == 40; });
    ASSERT_NE(above, Maker->StampItems().end());
    QTest::mouseClick(Maker->pbIndex, Qt::LeftButton, Qt::NoModifier, above->Rect.center());
    EXPECT_EQ(CaretText(), "40:1");
    // Scrolled by the bar alone, the column follows.
    Edit()->verticalScrollBar()->setValue(Edit()->verticalScrollBar()->value() - 3 * pitch);
    ProcessEvents();
    Maker->pbIndex->repaint();
    EXPECT_EQ(Maker->ediTimeStamp->y(), LineTop(40) + shift + 3);
}

// F9 while the lesson plays: line 0 only moves on; a middle line is stamped
// with the time shown and moves on; the last line is stamped and stays.
TEST_F(WordMake, F9StampsTheLinesWhilePlaying)
{
    Open({"zero", "one", "two"});
    TAudioClock clock(System, Maker->Player());
    ClickDrawn(Maker->psbPlay);
    EXPECT_TRUE(Maker->psbPause->isVisible());
    EXPECT_TRUE(SystemPara.IsPlaying);
    clock.Run(700);
    Caret(0, 1);
    // The first line's tag is fixed: its box takes no typing.
    EXPECT_FALSE(Maker->ediTimeStamp->isEnabled());
    Maker->HandleHotKey(SystemPara.HotKeyF9);
    EXPECT_EQ(Tags()[0], Tag0);
    EXPECT_EQ(CaretText(), "1:1");
    clock.Run(600);
    const QString shown = Maker->labTime->text();
    EXPECT_GE(LrcTimeToMSec(shown), 1200);
    Maker->HandleHotKey(SystemPara.HotKeyF9);
    EXPECT_EQ(Tags()[1], QLatin1Char('[') + shown + QLatin1Char(']'));
    EXPECT_EQ(CaretText(), "2:1");
    clock.Run(500);
    Maker->HandleHotKey(SystemPara.HotKeyF9);
    EXPECT_EQ(Tags()[2], QLatin1Char('[') + Maker->labTime->text() + QLatin1Char(']'));
    EXPECT_EQ(CaretText(), "2:1");
    // F7 and F8 move while playing; F5 pauses.
    Maker->HandleHotKey(SystemPara.HotKeyF5);
    EXPECT_TRUE(Maker->Player()->IsPaused());
    EXPECT_FALSE(SystemPara.IsPlaying);
    ClickDrawn(Maker->psbStop);
    EXPECT_FALSE(DeviceStarted(Maker->Player()));
    EXPECT_TRUE(Maker->psbPlay->isVisible());
    EXPECT_FALSE(Maker->psbQuick->isEnabled());
    // "增加时间标签" adds a stamped empty line after the caret line.
    Caret(1, 2);
    ClickDrawn(Maker->ppsbAdd);
    EXPECT_EQ(Lines(), (QStringList{"zero", "one", "", "two"}));
    EXPECT_EQ(Tags()[2], QLatin1Char('[') + Maker->labTime->text() + QLatin1Char(']'));
    EXPECT_EQ(CaretText(), "2:1");
    // "删除时间标签" takes it away again; line 0 stays.
    ClickDrawn(Maker->ppsbDelete);
    EXPECT_EQ(Lines(), (QStringList{"zero", "one", "two"}));
    Caret(0, 1);
    ClickDrawn(Maker->ppsbDelete);
    EXPECT_EQ(Lines().size(), 3);
}

// "标记时间标签", clicked where drawn, stamps the caret line with the time
// shown and moves on, as F9 does.
TEST_F(WordMake, EditButtonStampsTheCaretLine)
{
    Open({"zero", "one", "two"});
    Caret(1, 2);
    const QString shown = QLatin1Char('[') + Maker->labTime->text() + QLatin1Char(']');
    ASSERT_NE(Tags()[1], shown);
    ClickDrawn(Maker->ppsbEdit);
    EXPECT_EQ(Tags()[1], shown);
    EXPECT_EQ(Tags()[0], Tag0);
    EXPECT_EQ(CaretText(), "2:1");
    EXPECT_EQ(Lines(), (QStringList{"zero", "one", "two"}));
}

// The transport buttons, clicked where drawn: the sound switch mutes the
// player and gives the slider's volume back; while paused "slow" steps the
// position forward by 100 ms and "quick" back by 100 ms; pause and resume.
TEST_F(WordMake, TransportButtonsActOnThePlayer)
{
    Open({"zero", "one", "two"});
    TAudioClock clock(System, Maker->Player());
    TPiboAudioPlay* player = Maker->Player();
    CheckSoundSwitch(*Maker, [player] { return player->Volume(); }, ClickDrawn);

    ClickDrawn(Maker->psbPlay);
    ASSERT_TRUE(player->IsPlaying());
    clock.Run(600);
    ClickDrawn(Maker->psbPause);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_FALSE(SystemPara.IsPlaying);
    clock.Run(40);
    const int at = player->PlayTime();
    ASSERT_GT(at, 400);
    ClickDrawn(Maker->psbSlow);
    clock.Run(40);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->PlayTime(), at + 100);
    ClickDrawn(Maker->psbQuick);
    clock.Run(40);
    EXPECT_TRUE(player->IsPaused());
    EXPECT_EQ(player->PlayTime(), at);
    ClickDrawn(Maker->psbPause);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FALSE(player->IsPaused());
    EXPECT_TRUE(SystemPara.IsPlaying);
}

// Audition by double-click: another line stops at the next line's tag, the
// last plays to the end; a bad tag and a tag past the end say so.
TEST_F(WordMake, AuditionPlaysOneLineOnTheTestDevice)
{
    Open({"zero", "one", "two"});
    TAudioClock clock(System, Maker->Player());
    DoubleClickLine(1);
    ASSERT_TRUE(Maker->Auditioning()) << Dialogs.Infos.join(u'|').toStdString() << CaretText().toStdString();
    EXPECT_EQ(Maker->AuditionEnd(), 2000);
    EXPECT_TRUE(DeviceStarted(Maker->Player()));
    // The times the maker shows while the line plays.
    const auto runAudition = [&] {
        int first = -1, last = -1;
        for (int t = 0; t < 4000 && DeviceStarted(Maker->Player()); t += 20) {
            clock.Run(20);
            if (DeviceStarted(Maker->Player()) || !Maker->Auditioning()) {
                const int shown = LrcTimeToMSec(Maker->labTime->text());
                if (first < 0)
                    first = shown;
                last = std::max(last, shown);
            }
        }
        return std::make_pair(first, last);
    };
    const auto [from, to] = runAudition();
    EXPECT_GE(from, 1000);
    EXPECT_LT(from, 1100);
    EXPECT_FALSE(DeviceStarted(Maker->Player()));
    EXPECT_FALSE(Maker->Auditioning());
    EXPECT_GE(to, 2000);
    EXPECT_LT(to, 2100);

    DoubleClickLine(2);
    ASSERT_TRUE(Maker->Auditioning());
    EXPECT_EQ(Maker->AuditionEnd(), -1);
    const auto [lastFrom, lastTo] = runAudition();
    EXPECT_GE(lastFrom, 2000);
    EXPECT_LT(lastFrom, 2100);
    EXPECT_FALSE(DeviceStarted(Maker->Player()));
    EXPECT_GE(lastTo, Maker->Player()->TotalTime() - 100);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());

    TypeTag(1, QStringLiteral("[00:01,00"));
    DoubleClickLine(1);
    TypeTag(2, QStringLiteral("[00:09.00]"));
    DoubleClickLine(2);
    EXPECT_EQ(Dialogs.Infos, (QStringList{QStringLiteral("时间标签书写格式不合法，正确格式应该为“[00:00,00]”！"),
                                          QStringLiteral("时间标签超出音频播放时间范围！")}));
    EXPECT_FALSE(DeviceStarted(Maker->Player()));
}

// Saving: a bad tag on line 4 writes nothing and takes the caret there; a
// saved package reads back the typed lines and times and joins the tree
// once; a failed save leaves the package it should have replaced as it was.
TEST_F(WordMake, SavesPackagesIntoTheLibrary)
{
    Open({"zero", "one", "two", "three"});
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("audio/Book"))));
    auto* book = new QTreeWidgetItem(Library.topLevelItem(0), QStringList{QStringLiteral("Book")});
    TTreeNodeData bookData;
    bookData.Kind = 1;
    bookData.Path = ProgramFolder() + QStringLiteral("audio/Book");
    SetTreeNodeData(book, bookData);

    TypeTag(3, QStringLiteral("[1:05.20]"));
    const QString package = SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("第4行的时间标签格式不正确，请修正！")});
    EXPECT_EQ(CaretText(), "3:1");
    EXPECT_FALSE(QFile::exists(package));
    EXPECT_EQ(book->childCount(), 0);

    TypeTag(3, QStringLiteral("[00:02.50]"));
    Caret(1, 4);
    QTest::keyClicks(Edit(), QStringLiteral(" more"));
    Caret(2, 1);
    Maker->ediChina->setFocus();
    Maker->ediChina->selectAll();
    {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("二"));
        QApplication::sendEvent(Maker->ediChina, &commit);
    }
    Dialogs.Infos.clear();
    SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    ASSERT_TRUE(QFile::exists(package));
    ASSERT_EQ(book->childCount(), 1);
    EXPECT_EQ(book->child(0)->text(0), QStringLiteral("lesson"));

    // Read back as the study screens read it.
    TAudioLrcItems items;
    ASSERT_TRUE(ReadPackage(package, items));
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1].English, QStringLiteral("one more"));
    EXPECT_EQ(items[2].China, QStringLiteral("二"));
    EXPECT_EQ(items[3].StartTime, QStringLiteral("00:02.50"));
    EXPECT_EQ(items[0].StartTime, QStringLiteral("00:00.00"));

    // Overwritten (the question answered yes): the tree gains nothing.
    Dialogs.Infos.clear();
    SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    EXPECT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    EXPECT_EQ(book->childCount(), 1);

    // A save whose join fails (the media gone): the sound file is named
    // with the system's reason, the old package stays byte for byte.
    const QByteArray before = FileBytes(package);
    ASSERT_TRUE(QFile::remove(Wav));
    Dialogs.Infos.clear();
    SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(Wav, ENOENT)});
    EXPECT_EQ(FileBytes(package), before);
    EXPECT_EQ(book->childCount(), 1);
}

// Saving into a library folder on a disk with more room than a trial write
// of 64 KiB takes but less than the package needs: the disk is told full,
// and the package saved there before stays byte for byte.
TEST_F(WordMake, ASaveOntoADiskWithTooLittleRoomIsToldAsAFullDisk)
{
    // 12 s of sound at 8 kHz, made noise that no zip makes smaller: a
    // package of about 190 KB.
    Open({"zero", "one", "two"}, {4000, 4000, 4000});
    {
        QFile wav(Wav);
        ASSERT_TRUE(wav.open(QIODevice::ReadWrite));
        QByteArray noise(int(wav.size() - 44), '\0');
        QRandomGenerator generator(74);
        for (char& c : noise)
            c = char(generator.bounded(256));
        ASSERT_TRUE(wav.seek(44));
        ASSERT_EQ(wav.write(noise), noise.size());
    }
    const QString book = Env.File(QStringLiteral("audio/Book"));
    ASSERT_TRUE(QDir().mkpath(book));
    TSmallDisk disk(book, 1024);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk here: " << disk.Refusal().toStdString();
    const QString package = SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    ASSERT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    const QByteArray before = FileBytes(package);
    ASSERT_GT(before.size(), 150 * 1000);
    ASSERT_TRUE(disk.LeaveFree(100 * 1024));

    Dialogs.Infos.clear();
    SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(package, ENOSPC)});
    EXPECT_EQ(FileBytes(package), before);
    EXPECT_EQ(QDir(book).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("lesson.pibo")}));
}

// Saving where the package cannot be written tells so, with the file and
// the system's reason, and keeps the typed lines, tags and Chinese lines in
// the window: into a read-only library folder (the package there before
// stays byte for byte) and into a library folder that is a file.
TEST_F(WordMake, AFailedSaveIsToldWithItsFileAndTheSystemsReason)
{
    Open({"zero", "one", "two"});
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("audio/Book"))));
    const QString package = SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
    ASSERT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    const QByteArray before = FileBytes(package);
    ASSERT_FALSE(before.isEmpty());

    TypeTag(2, QStringLiteral("[00:02.50]"));
    Caret(1, 4);
    QTest::keyClicks(Edit(), QStringLiteral(" more"));
    const QStringList lines = Lines();
    const QStringList tags = Tags();
    const QStringList chinese = Chinese();
    ASSERT_EQ(lines, (QStringList{"zero", "one more", "two"}));
    ASSERT_EQ(tags.value(2), QStringLiteral("[00:02.50]"));
    const auto unchanged = [&] {
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(Tags(), tags);
        EXPECT_EQ(Chinese(), chinese);
        EXPECT_TRUE(QDir(Env.File(QStringLiteral("temp/PiboTempSave"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    };
    WithReadOnlyFolder(Env.File(QStringLiteral("audio/Book")), [&] {
        Dialogs.Infos.clear();
        SaveThroughChooser(QStringLiteral("lesson"), QStringLiteral("Book"));
        EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(package, EROFS)});
        EXPECT_EQ(FileBytes(package), before);
        EXPECT_EQ(QDir(Env.File(QStringLiteral("audio/Book"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("lesson.pibo")});
        unchanged();
    });

    // The library's audio folder is a file: no folder to hold the package.
    ASSERT_TRUE(QDir(Env.File(QStringLiteral("audio"))).removeRecursively());
    Env.Write(QStringLiteral("audio"), "a file");
    Dialogs.Infos.clear();
    const QString underFile = SaveThroughChooser(QStringLiteral("lesson"));
    EXPECT_EQ(Dialogs.Infos, QStringList{SaveFailureText(underFile, ENOTDIR)});
    EXPECT_EQ(FileBytes(Env.File(QStringLiteral("audio"))), QByteArray("a file"));
    EXPECT_EQ(Library.topLevelItem(0)->childCount(), 0);
    unchanged();

    // Saved again once the folder is back, with what the window kept.
    ASSERT_TRUE(QFile::remove(Env.File(QStringLiteral("audio"))));
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("audio"))));
    Dialogs.Infos.clear();
    SaveThroughChooser(QStringLiteral("lesson"));
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    TAudioLrcItems items;
    ASSERT_TRUE(ReadPackage(underFile, items));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].English, QStringLiteral("one more"));
    EXPECT_EQ(items[2].StartTime, QStringLiteral("00:02.50"));
}

// Loading subtitles: an ".lrc" is shifted behind the silence in front of
// the sound (all but its first line); an empty one says so.
TEST_F(WordMake, LoadedLrcIsShiftedBy500Ms)
{
    Open({"zero", "one"}, {2000, 2000});
    const QString lrc = Env.Write(QStringLiteral("media/words.lrc"), "[00:00.00]first\r\n[00:03.00]second\r\n");
    Dialogs.Files << lrc;
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_EQ(Lines(), (QStringList{"first", "second"}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, QStringLiteral("[00:03.50]")}));
    EXPECT_FALSE(QFile::exists(ChangeFileExt(Wav, QStringLiteral(".plrc"))));
    EXPECT_TRUE(Dialogs.Infos.isEmpty());

    Dialogs.Files << Env.Write(QStringLiteral("media/empty.lrc"), "");
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入的字幕为空，或载入的字幕格式不合法！")});

    // "清空": one empty line.
    ClickDrawn(Maker->ppsbClear);
    EXPECT_EQ(Lines(), QStringList{QString()});
    EXPECT_EQ(Tags(), QStringList{Tag0});
}

// Subtitles from elsewhere load as written: English in Windows-1252 with
// curly quotes and an accent, an ".lrc" saved as UTF-16 without a mark.
// One whose encoding cannot be told is refused with a message that names
// it; the lines and the lesson's own subtitle stay.
TEST_F(WordMake, SubtitlesFromElsewhereLoadAsWritten)
{
    Open({"zero", "one"}, {2000, 2000});
    Dialogs.Files << Env.Write(QStringLiteral("media/quotes.lrc"),
                               "[00:00.00]I don\x92t think it\x92s \x93" "fine\x94.\r\n[00:03.00]We met at the caf\xE9.\r\n");
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("I don’t think it’s “fine”."), QStringLiteral("We met at the café.")}));

    Dialogs.Files << Env.Write(QStringLiteral("media/unicode.lrc"),
                               QStringEncoder(QStringConverter::Utf16LE).encode(QStringLiteral("[00:00.00]你好\r\n[00:02.00]world\r\n")));
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("你好"), QStringLiteral("world")}));
    EXPECT_EQ(Tags(), (QStringList{Tag0, QStringLiteral("[00:02.50]")}));

    const QStringList lines = Lines();
    const QString lrc = ChangeFileExt(Wav, QStringLiteral(".lrc"));
    const QByteArray own = FileBytes(lrc);
    const QString junk = Env.Write(QStringLiteral("media/junk.lrc"), QByteArray("a\0\0b\0\0c\0\0d\0\0", 12));
    Dialogs.Files << junk;
    ClickDrawn(Maker->ppsbLoadLrc);
    ASSERT_EQ(Dialogs.Infos.size(), 1);
    EXPECT_TRUE(Dialogs.Infos.first().contains(QDir::toNativeSeparators(junk))) << Dialogs.Infos.first().toStdString();
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(FileBytes(lrc), own);
}

// A subtitle file too large to be read (MaxSubtitleFileSize bytes or more),
// ".lrc" or ".plrc", is refused with a message that says so; the lines and
// the lesson's own subtitle stay.
TEST_F(WordMake, ASubtitleTooLargeToReadIsRefusedAsSuch)
{
    Open({"zero", "one"}, {2000, 2000});
    const QString plrc = ChangeFileExt(Wav, QStringLiteral(".plrc"));
    const QByteArray own = FileBytes(plrc);
    const QStringList lines = Lines();
    // The head, then blanks up to the size asked for.
    const auto padded = [](const QByteArray& head, qint64 size) {
        return head + QByteArray(static_cast<qsizetype>(size) - head.size(), ' ');
    };
    for (const char* name : {"media/big.lrc", "media/big.plrc"}) {
        SCOPED_TRACE(name);
        Dialogs.Infos.clear();
        Dialogs.Files << Env.Write(QString::fromLatin1(name), padded("[00:00.00]big\r\n", MaxSubtitleFileSize));
        ClickDrawn(Maker->ppsbLoadLrc);
        EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入的字幕文件太大，字幕文件必须小于16MB！")});
        EXPECT_EQ(Lines(), lines);
        EXPECT_EQ(FileBytes(plrc), own);
        EXPECT_FALSE(QFile::exists(ChangeFileExt(Wav, QStringLiteral(".lrc"))));
    }

    // One byte less is not too large; a subtitle loads after the refusals.
    Dialogs.Infos.clear();
    Dialogs.Files << Env.Write(QStringLiteral("media/big.lrc"), padded("[00:00.00]big\r\n", MaxSubtitleFileSize - 1));
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_FALSE(Dialogs.Infos.contains(QStringLiteral("载入的字幕文件太大，字幕文件必须小于16MB！")));
    Dialogs.Infos.clear();
    Dialogs.Files << Env.Write(QStringLiteral("media/words.lrc"), "[00:00.00]first\r\n[00:03.00]second\r\n");
    ClickDrawn(Maker->ppsbLoadLrc);
    EXPECT_TRUE(Dialogs.Infos.isEmpty());
    EXPECT_EQ(Lines(), (QStringList{"first", "second"}));
}

// A subtitle of some megabytes is copied, shifted, read and taken apart
// while the window runs its events: its timer ticks once the chosen file is
// the lesson's own and before its lines are in the editor (before, the
// window ran no event from the file dialog's end to the filled editor), and
// every line arrives in order.
TEST_F(WordMake, ALargeSubtitleLoadsWhileTheWindowRunsItsEvents)
{
    Open({"zero", "one"}, {2000, 2000});
    constexpr int Sentences = 40000;
    QByteArray lrc;
    for (int i = 0; i < Sentences; ++i)
        lrc += '[' + MSecToLrcTime(i * 3000 / Sentences).toLatin1() + "]Sentence " + QByteArray::number(i) +
               " of a long lesson, read out at an even pace by the teacher.\r\n";
    Dialogs.Files << Env.Write(QStringLiteral("media/long.lrc"), lrc);
    const QString own = ChangeFileExt(Wav, QStringLiteral(".lrc"));
    ASSERT_FALSE(QFile::exists(own));
    int ticksWhileLoading = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (QFile::exists(own) && Edit()->GetItemCount() != Sentences)
            ++ticksWhileLoading;
    });
    tick.start(20);
    ClickDrawn(Maker->ppsbLoadLrc);
    tick.stop();
    EXPECT_GT(ticksWhileLoading, 0);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), Sentences);
    for (const int i : {0, 1, Sentences / 2, Sentences - 1})
        EXPECT_EQ(lines.at(i), QStringLiteral("Sentence %1 of a long lesson, read out at an even pace by the teacher.").arg(i));
    const qint32 last = LrcTimeToMSec(MSecToLrcTime((Sentences - 1) * 3000 / Sentences));
    EXPECT_EQ(Tags().at(Sentences - 1), QLatin1Char('[') + MSecToLrcTime(last + 500) + QLatin1Char(']'));
}

// A subtitle of many lines fills the editor while the window answers:
// from the click to the filled editor the window runs its events in every
// tenth of the load (before, the editor was filled in one go, about half of
// the load without an event). Once filled the editor holds exactly the
// file's lines and is as a fill in one go leaves it: the caret at the start,
// the view at the top, no undo, not modified, and every line where a whole
// layout puts it (a wide line after the first lines widens the text, the
// narrower lines after it do not narrow it again).
TEST_F(WordMake, ALargeSubtitleFillsTheEditorWhileTheWindowAnswers)
{
    Open({"zero", "one"}, {2000, 2000});
    // A long subtitle, then another in its place: the second fill first
    // takes the first's lines out of the editor.
    struct TLoad {
        const char* Name;
        int Sentences;
    };
    for (const TLoad load : {TLoad{"long.lrc", 40000}, TLoad{"other.lrc", 25000}}) {
        SCOPED_TRACE(load.Name);
        const int sentences = load.Sentences;
        const int wide = sentences * 3 / 4;
        const auto english = [&](int i) {
            const QString text =
                QStringLiteral("Sentence %1 of %2, a long lesson read out at an even pace.").arg(i).arg(load.Name);
            return i == wide ? text.repeated(4) : text;
        };
        QByteArray lrc;
        QStringList expected;
        for (int i = 0; i < sentences; ++i) {
            lrc += '[' + MSecToLrcTime(i * 3000 / sentences).toLatin1() + ']' + english(i).toLatin1() + "\r\n";
            expected << english(i);
        }
        Dialogs.Files << Env.Write(QStringLiteral("media/") + QString::fromLatin1(load.Name), lrc);

        TWindowTicks ticks;
        // The lines shown are painted when they stand and at the end, not
        // after every step (on Wayland each paint is a frame the compositor
        // must take, and a window that gives it more than it takes waits for
        // it): the caret, placed again after each step, stays where it is.
        // The editor keeps the focus through the fill, its caret shown, as on
        // a desktop that gives the window back its activation once the
        // subtitle's wait is over.
        TCaretFlashTime stillCaret(0);
        TPaintCounter viewPaints;
        Edit()->viewport()->installEventFilter(&viewPaints);
        int focusedTurns = 0;
        QTimer focus;
        QObject::connect(&focus, &QTimer::timeout, [&] {
            if (!Edit()->hasFocus()) {
                Maker->activateWindow();
                Edit()->setFocus();
            } else if (Edit()->GetItemCount() < sentences) {
                ++focusedTurns;
            }
        });
        focus.start(0);
        const qint64 from = ticks.Clock.elapsed();
        ClickDrawn(Maker->ppsbLoadLrc);
        const qint64 to = ticks.Clock.elapsed();
        focus.stop();
        Edit()->viewport()->removeEventFilter(&viewPaints);
        EXPECT_GT(focusedTurns, 10);
        ticks.Stop();
        EXPECT_TRUE(ticks.TickedThroughout(from, to, 10)) << ticks.Told(from, to);
        EXPECT_LE(viewPaints.Count, 6) << "the lines shown were painted " << viewPaints.Count << " times";
        EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();

        EXPECT_EQ(Lines(), expected);
        ASSERT_EQ(Maker->TagList().Count(), sentences);
        EXPECT_EQ(Maker->TagList()[sentences - 1].English, expected.last().toLatin1());
        EXPECT_EQ(CaretText(), QStringLiteral("0:1"));
        EXPECT_EQ(Edit()->verticalScrollBar()->value(), 0);
        // The scroll bar, painted now and then during the steps, paints again.
        EXPECT_TRUE(Edit()->verticalScrollBar()->updatesEnabled());
        EXPECT_FALSE(Edit()->CanUndo());
        EXPECT_FALSE(Edit()->Modified);

        // The layout a fill in one go gives.
        TRDEditRDData* data = Edit()->EditData();
        const auto layout = [&] {
            QList<int> figures{data->TextWidth, data->DocumentWidth, data->DocumentHeight, data->DrawItems.Count()};
            for (const int i :
                 {0, 1, TWordMakeEditor::WordMakeFillStep - 1, TWordMakeEditor::WordMakeFillStep, wide, sentences - 1}) {
                int x = 0, y = 0;
                EXPECT_TRUE(data->GetItemCoords(i, x, y)) << i;
                figures << x << y;
            }
            return figures;
        };
        const QList<int> filled = layout();
        Edit()->FormatDocument();
        EXPECT_EQ(filled, layout());
    }
}

// A fill begun while a long one runs its steps (a timer of the window
// clears the lines) ends the long one: the editor and the tag list hold what
// the later fill gave, one empty line, and the long one adds nothing after.
// Also while the long one first takes a long list before out of the editor,
// with its entries.
TEST_F(WordMake, AFillBegunDuringALongFillEndsIt)
{
    Open({"zero", "one"}, {2000, 2000});
    constexpr int Sentences = 20000;
    const auto write = [&](const QString& name) {
        QByteArray lrc;
        for (int i = 0; i < Sentences; ++i)
            lrc += '[' + MSecToLrcTime(i * 3000 / Sentences).toLatin1() + "]Sentence " + QByteArray::number(i) + "\r\n";
        return Env.Write(QStringLiteral("media/") + name, lrc);
    };
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "the lines before leaving the editor" : "the lines laid out");
        if (clearing) {
            Dialogs.Files << write(QStringLiteral("before.lrc"));
            ClickDrawn(Maker->ppsbLoadLrc);
            ASSERT_EQ(Edit()->GetItemCount(), Sentences);
        }
        Dialogs.Files << write(QStringLiteral("long.lrc"));
        int clearedAt = -1;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const int lines = Edit()->GetItemCount();
            // While the lines before leave, the tag list is empty already.
            const bool inPhase = clearing ? Maker->TagList().IsEmpty() : Maker->TagList().Count() == lines;
            if (clearedAt < 0 && inPhase && lines > TWordMakeEditor::WordMakeFillStep && lines < Sentences) {
                clearedAt = lines;
                Maker->ppsbClearClick();
            }
        });
        tick.start(0);
        ClickDrawn(Maker->ppsbLoadLrc);
        tick.stop();
        ProcessEvents();
        EXPECT_GT(clearedAt, 0);
        EXPECT_EQ(Lines(), QStringList{QString()});
        EXPECT_EQ(Tags(), QStringList{Tag0});
        EXPECT_TRUE(Edit()->verticalScrollBar()->updatesEnabled());
    }
}

// Opening audio files: an MP3 is converted to its real end and cut on
// request; the same file again says so; a broken MP3 says the load failed
// and leaves no file; a WAV already in "temp/" is used where it lies.
TEST_F(WordMake, OpensAudioFiles)
{
    Open({"zero"});
    const QString mp3 = Env.File(QStringLiteral("media/speech.mp3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mp3).absolutePath()));
    ASSERT_TRUE(QFile::copy(Mp3Fixtures::File(QStringLiteral("cbr_mono.mp3")), mp3));

    Dialogs.Files << mp3;
    Dialogs.QuestionAnswers << true;  // "是否进行自动断句"
    ClickDrawn(Maker->ppsbOpen);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("是否进行自动断句")});
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(SystemPara.FilePath, mp3);
    EXPECT_EQ(Maker->MediaFile(), Env.File(QStringLiteral("temp/speech.wav")));
    EXPECT_TRUE(QFile::exists(Env.File(QStringLiteral("temp/speech.mp3"))));
    // The whole speech, behind 0.5 s of silence, is played.
    EXPECT_GT(Maker->Player()->TotalTime(), 4000);
    EXPECT_GT(Maker->TagList().Count(), 1);
    EXPECT_EQ(Maker->TagList().Count(), Edit()->GetItemCount());

    Dialogs.Files << mp3;
    ClickDrawn(Maker->ppsbOpen);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("音频文件已经载入！")});

    Dialogs.Infos.clear();
    const QString broken = Env.Write(QStringLiteral("media/broken.mp3"), QByteArray(4000, '\x55'));
    Dialogs.Files << broken;
    ClickDrawn(Maker->ppsbOpen);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入音频失败！")});
    EXPECT_FALSE(QFile::exists(Env.File(QStringLiteral("temp/broken.wav"))));
    // The maker has no file now (what it shows then: the test below).
    EXPECT_EQ(SystemPara.FilePath, QString());
    EXPECT_EQ(Maker->MediaFile(), QString());

    // A WAV of the same base name from elsewhere: its package holds that
    // WAV, not the MP3 left in "temp/" by the earlier opening.
    const QString otherWav = Env.File(QStringLiteral("other/speech.wav"));
    WriteMakerLesson(otherWav, {1000}, {"w"});
    QFile::remove(Env.File(QStringLiteral("temp/speech.plrc")));
    Dialogs.Files << otherWav;
    Dialogs.QuestionAnswers << false;
    ClickDrawn(Maker->ppsbOpen);
    ASSERT_EQ(SystemPara.FilePath, otherWav);
    ASSERT_TRUE(QFile::exists(Env.File(QStringLiteral("temp/speech.mp3"))));
    const QString package = Env.File(QStringLiteral("audio/speech.pibo"));
    ASSERT_TRUE(Maker->MakePackage(package));
    const QString unpacked = Env.File(QStringLiteral("unpacked/speech.pibo"));
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("unpacked"))));
    ASSERT_TRUE(UnzipAll(package, unpacked));
    QString ext;
    ReadPackMediaExt(unpacked, ext);
    EXPECT_EQ(ext, QStringLiteral(".wav"));

    // A WAV in "temp/" (with its subtitle): opened where it lies.
    Dialogs.Infos.clear();
    const QString inTemp = Env.File(QStringLiteral("temp/own.wav"));
    WriteMakerLesson(inTemp, {1000, 1000}, {"a", "b"});
    Dialogs.Files << inTemp;
    ClickDrawn(Maker->ppsbOpen);
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_TRUE(QFile::exists(inTemp));
    EXPECT_EQ(Maker->MediaFile(), inTemp);
    EXPECT_EQ(Lines(), (QStringList{"a", "b"}));
    EXPECT_NEAR(Maker->Player()->TotalTime(), 2500, 30);
}

// A file typed into the open dialog, past its filter: the maker takes the
// kinds of sound the media list takes and refuses any other with the media
// list's message (not "载入音频失败！", which names no kinds), keeping the
// lesson it has. An MP4 of sound that ffmpeg wrote, an AVI (a kind the media
// list takes, but no sound for this maker) and a name without extension.
TEST_F(WordMake, AFileOfAnotherKindIsRefusedAsTheMediaListRefusesIt)
{
    const QString m4a = Env.File(QStringLiteral("media/speech.mp4"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m4a).absolutePath()));
    bool made = false;
    Mp3Fixtures::Run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"), m4a},
                     &made);
    ASSERT_TRUE(made && QFile::exists(m4a));
    const QString avi = Env.Write(QStringLiteral("media/clip.avi"), NoMediaBytes());
    const QString bare = Env.File(QStringLiteral("media/speech"));
    WriteMakerLesson(bare, {1000}, {"bare"});

    Open({"zero", "one"});
    CheckOtherKindsRefused(
        *Maker, Dialogs, {m4a, avi, bare},
        [this] { return MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()); },
        ClickDrawn);
}

// A file dropped on the maker, as from a file manager, wherever it lands (a
// line of the editor, the Chinese box, the tag box, a caption): another kind
// is refused with the media list's message and nothing of it is typed into
// a line or a box; a sound of the maker's kind dropped on a line opens as a
// chosen one does.
TEST_F(WordMake, ADroppedFileIsTakenAsMediaNeverTypedIn)
{
    const QString avi = Env.Write(QStringLiteral("media/clip.avi"), NoMediaBytes());
    const QString mp4 = Env.Write(QStringLiteral("media/clip.mp4"), NoMediaBytes());
    const QString text = Env.Write(QStringLiteral("media/notes.txt"), QByteArray("some notes\r\n"));
    Open({"zero", "one"});
    Caret(1, 2);
    ProcessEvents();
    CheckDroppedKindsRefused(
        Dialogs, {Edit(), Maker->ediChina, Maker->ediTimeStamp, Maker->labEnglishGridTitle}, {mp4, avi, text},
        [this] {
            return MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()) + u'\n' +
                   Chinese().join(u'|');
        },
        [this] { return QStringList{Maker->ediChina->toPlainText(), Maker->ediTimeStamp->text()}; });
    EXPECT_EQ(Lines(), (QStringList{"zero", "one"}));

    // A WAV of its own lesson dropped on a line: opened, its lines shown.
    Dialogs.Infos.clear();
    const QString inTemp = Env.File(QStringLiteral("temp/own.wav"));
    WriteMakerLesson(inTemp, {1000, 1000}, {"a", "b"});
    EXPECT_TRUE(DropFilesOnto(Edit(), {inTemp}));
    EXPECT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
    EXPECT_EQ(Maker->MediaFile(), inTemp);
    EXPECT_EQ(Lines(), (QStringList{"a", "b"}));
    EXPECT_NEAR(Maker->Player()->TotalTime(), 2500, 30);
}

// A file the maker cannot load, chosen with the open button while a good
// one is paused half-way: "载入音频失败！", and the maker shows what it
// shows before any file is loaded, not the last file's seek bar, time and
// live stop, back and forward; the good file then opens again. Random bytes
// named as an MP3, and a WAV of 32-bit floats that ffmpeg wrote, in a folder
// whose name holds Chinese and a space.
TEST_F(WordMake, AFailedLoadLeavesTheMakerWithNoFile)
{
    const QString noFile = NoFileMakerState<TFrmWordMake>(&Library, 900, 600);
    ASSERT_FALSE(noFile.isEmpty());

    const QString junk = Env.Write(QStringLiteral("中文 目录/坏 文件.mp3"), NoMediaBytes());
    const QString floats = Env.File(QStringLiteral("中文 目录/浮点 声音.wav"));
    bool made = false;
    Mp3Fixtures::Run(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), floats},
                     &made);
    ASSERT_TRUE(made && QFile::exists(floats));
    const QString good = Env.File(QStringLiteral("media/speech.mp3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(good).absolutePath()));
    ASSERT_TRUE(QFile::copy(Mp3Fixtures::File(QStringLiteral("cbr_mono.mp3")), good));

    Open({"zero"});
    Dialogs.QuestionAnswers << true;  // "是否进行自动断句", the first time
    for (const QString& bad : {junk, floats}) {
        SCOPED_TRACE(bad.toStdString());
        Dialogs.Infos.clear();
        Dialogs.Files << good;
        ClickDrawn(Maker->ppsbOpen);
        ASSERT_TRUE(Dialogs.Infos.isEmpty()) << Dialogs.Infos.join(u'|').toStdString();
        ASSERT_EQ(SystemPara.FilePath, good);
        TAudioClock clock(System, Maker->Player());
        ClickDrawn(Maker->psbPlay);
        clock.Run(1500);
        ClickDrawn(Maker->psbPause);
        ASSERT_TRUE(Maker->psbStop->isEnabled() && Maker->psbQuick->isEnabled() && Maker->psbSlow->isEnabled());
        ASSERT_GT(Maker->piboProgress->Position(), 1000);

        Dialogs.Files << bad;
        ClickDrawn(Maker->ppsbOpen);
        EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("载入音频失败！")});
        EXPECT_EQ(MakerFileState(*Maker, Maker->Player()->FileName(), Maker->Player()->TotalTime()), noFile);
        EXPECT_EQ(SystemPara.FilePath, QString());
    }
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("是否进行自动断句")});
}

}  // namespace

namespace {

// The teacher's way through: an MP3 from the media list opened in 课件制作,
// cut automatically, the lines typed and stamped with F9 while it plays, a
// line auditioned, the package saved into a library folder; it appears in
// the main window's tree and opens in a study screen with those sentences.
class WordMakeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAudioSystem(&System);
        SetTestHotKeys();
        SystemPara.FilePath.clear();
        RegisterStudyScreens();
    }
    void TearDown() override
    {
        Main.reset();
        ProcessEvents();
        SetAudioSystem(nullptr);
        SystemPara.FilePath.clear();
    }

    TWindowTestEnvironment Env;
    TTestAudioSystem System{1};
    TDialogRecorder Dialogs;
    std::unique_ptr<TFrmMain> Main;
};

TEST_F(WordMakeEndToEnd, TeacherMakesALessonFromAnMp3)
{
    ASSERT_TRUE(QDir().mkpath(Env.File(QStringLiteral("audio/课程"))));
    const QString mp3 = Env.File(QStringLiteral("media/speech.mp3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mp3).absolutePath()));
    ASSERT_TRUE(QFile::copy(Mp3Fixtures::File(QStringLiteral("cbr_mono.mp3")), mp3));
    Main = std::make_unique<TFrmMain>();
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    ProcessEvents();
    Main->AddMediaFile(mp3);
    Main->PageButtonClick(Main->ppbMedia);
    QTreeWidgetItem* item = FindTreeItem(Main->tvMedia, {QStringLiteral("音频文件"), QStringLiteral("speech.mp3")});
    ASSERT_NE(item, nullptr);
    Main->tvMedia->setCurrentItem(item);
    ClickDrawn(Main->pmbZhiZuo);
    auto* maker = qobject_cast<TFrmWordMake*>(Main->Screen(QStringLiteral("FrmWordMake")));
    ASSERT_NE(maker, nullptr) << Dialogs.Infos.join(u'|').toStdString() << " "
                              << Main->ExistingScreens().join(u'|').toStdString();
    ASSERT_TRUE(maker->isVisible());
    EXPECT_EQ(maker->LibraryTree(), Main->tvMain);
    TRichDocEdit* edit = maker->rdeEdit;

    // Cut automatically.
    ClickDrawn(maker->ppsbAutoCut);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("自动断句处理成功完成！")});
    const int lines = maker->TagList().Count();
    ASSERT_GE(lines, 2);
    ASSERT_EQ(edit->GetItemCount(), lines);

    // The lines typed.
    QStringList typed;
    edit->setFocus();
    for (int i = 0; i < lines; ++i) {
        typed << QStringLiteral("Sentence number %1").arg(i + 1);
        edit->SetSelectionBounds(i, 1, i, int(edit->GetItemText(i).size()) + 1);
        QTest::keyClicks(edit, typed.last());
    }
    ASSERT_EQ(edit->GetItemCount(), lines);

    // Stamped with F9 while it plays: line 0 keeps its start, each other line
    // gets the time shown when its key is pressed.
    TAudioClock clock(System, maker->Player());
    edit->SetSelectionBounds(0, 1, 0, 1);
    ClickDrawn(maker->psbPlay);
    clock.Run(300);
    maker->HandleHotKey(SystemPara.HotKeyF9);
    QStringList stamps{maker->TagList()[0].StartTag};
    for (int i = 1; i < lines; ++i) {
        clock.Run(600);
        maker->HandleHotKey(SystemPara.HotKeyF9);
        stamps << maker->TagList()[i].StartTag;
        EXPECT_EQ(stamps.last(), QLatin1Char('[') + maker->labTime->text() + QLatin1Char(']'));
        EXPECT_GT(LrcTimeToMSec(TagTime(stamps[i])), LrcTimeToMSec(TagTime(stamps[i - 1])));
    }
    ClickDrawn(maker->psbStop);

    // Line 0 auditioned: it stops at line 1's tag.
    int x = 0, y = 0;
    ASSERT_TRUE(edit->EditData()->GetItemClientCoords(0, x, y));
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 6, y + 6));
    ProcessEvents();
    ASSERT_TRUE(maker->Auditioning());
    EXPECT_EQ(maker->AuditionEnd(), LrcTimeToMSec(TagTime(stamps[1])));
    clock.RunToStop(5000);
    EXPECT_FALSE(maker->Auditioning());

    // Saved into the library folder.
    Dialogs.Infos.clear();
    bool chosen = false;
    WhenModalShown([&](QWidget* modal) {
        auto* form = qobject_cast<TFrmSelectKeJianDir*>(modal);
        if (!form)
            return;
        chosen = true;
        QTreeWidgetItem* folder = FindTreeItem(form->tvMain, {QStringLiteral("音频课件"), QStringLiteral("课程")});
        ASSERT_NE(folder, nullptr);
        form->tvMain->setCurrentItem(folder);
        form->ediKeJianName->setText(QStringLiteral("我的课"));
        ClickDrawn(form->ppsbOk);
    });
    ClickDrawn(maker->psbSave);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Dialogs.Infos, QStringList{QStringLiteral("课件文件制作成功！")});
    const QString package = Env.File(QStringLiteral("audio/课程/我的课.pibo"));
    ASSERT_TRUE(QFile::exists(package));

    // In the tree, and opened in 浏览背诵 with the typed sentences.
    Main->PageButtonClick(Main->ppbKeJian);
    QTreeWidgetItem* node =
        FindTreeItem(Main->tvMain, {QStringLiteral("音频课件"), QStringLiteral("课程"), QStringLiteral("我的课")});
    ASSERT_NE(node, nullptr);
    Main->tvMain->setCurrentItem(node);
    ClickDrawn(Main->pmbLiuLan);
    auto* browse = dynamic_cast<TSentenceScreen*>(Main->Screen(QStringLiteral("FrmBrowseRecite")));
    ASSERT_NE(browse, nullptr);
    const TAudioLrcItems& items = browse->AudioPlayer()->AudioLrcItems();
    ASSERT_EQ(items.size(), lines);
    for (int i = 0; i < lines; ++i) {
        EXPECT_EQ(items[i].English, typed[i]) << i;
        EXPECT_EQ(QLatin1Char('[') + items[i].StartTime + QLatin1Char(']'), stamps[i]) << i;
    }
}

}  // namespace

