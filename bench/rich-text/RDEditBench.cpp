// Typing in the editor against QTextDocument in the same run: the layout
// benchmarks' input (1 MB of English words in 1,795 paragraphs, one text item
// a paragraph, Liberation Sans 15 px, 760 pixels wide) and a 1 KB document.
// One character typed in the middle of the document (the document changed,
// the paragraph laid out again, the caret placed; no painting), against
// QTextCursor::insertText with the layout brought up to date. And typing
// 10,000 characters in a row, which keeps one undo record.
//
// The shown control against a shown QTextEdit, both 800 x 600 on the same
// text, measured in pairs taken in turn (which one goes first alternates);
// the reported time is ours, the counters hold both medians and their ratio
// (and, for keys, the paint events and painted pixels an iteration of the
// key and its undo caused):
// - a key event mid-document (and in the 1 KB document) to the finished
//   repaint: the event sent, then the posted events (the repaint among them)
//   processed;
// - the 1 MB text (CR LF lines) pasted from the clipboard into an empty
//   control through to the repaint, against insertPlainText of the same
//   text (LF lines: QTextEdit takes a CR as a paragraph break of its own).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench-bin/rich_text_edit_bench [--benchmark_filter=...]

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include "RDBenchDocuments.h"
#include "RichDocControls.h"

namespace {

using namespace RDBenchInput;

constexpr int Paragraphs1KB = 2;  // 1,168 bytes

int EditParagraphsOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Paragraphs1KB : int(state.range(0)) * Paragraphs1MB;
}

// An editor over the input, formatted, its caret 100 characters into the
// middle paragraph.
class TEditBenchEditor {
public:
    explicit TEditBenchEditor(int paragraphs)
    {
        Editor.SetStyle(&Sheet());
        Editor.resize(Width + 10, 600);
        Editor.SetUndoLimit(-1);
        const auto& texts = Texts(paragraphs);
        for (int p = 0; p < paragraphs; ++p)
            Editor.AddTextInNewParagraph(texts[size_t(p)], 0, 0);
        Editor.FormatDocument();
        Data = Editor.EditData();
        Item = Data->ItemCount() / 2;
        PutCaret(Item, 101);
        Original = Data->TextOfItem(Item);
    }

    void PutCaret(int item, int offset)
    {
        int drawOffset = 0, drawNo = 0;
        Data->ItemPosToDrawPos(item, offset, drawOffset, drawNo);
        Data->CaretDrawItemNo = drawNo;
        Data->BuildCharPositions(drawOffset - 2);
    }

    // The paragraph back as it was, laid out, the caret back, no undo record.
    void Restore()
    {
        const uint8_t recording = Data->RecordingState;
        Data->RecordingState = 0;
        Data->ChangeItemTextRecorded(Item, Original);
        Data->RecordingState = recording;
        Data->FormatParagraphsOfDrawRange(Data->FirstDrawItemOfItem(Item), Data->LastDrawItemOfItem(Item), false, 0);
        Data->UndoList->Clear();
        PutCaret(Item, 101);
    }

    TRichDocEdit Editor;
    TRDEditRDData* Data = nullptr;
    int Item = 0;
    QByteArray Original;
};

// One character typed in the middle paragraph, then taken out untimed.
void BM_TypeChar(benchmark::State& state)
{
    TEditBenchEditor bench(EditParagraphsOf(state));
    const QByteArray x("x");
    for (auto _ : state) {
        bench.Data->TypeChar(x);
        state.PauseTiming();
        bench.Restore();
        state.ResumeTiming();
    }
    state.counters["draw_items"] = bench.Data->DrawItems.Count();
}

// The reference: one character inserted 100 characters into the middle
// paragraph and the layout brought up to date, then taken out untimed.
void BM_QTextDocumentTypeChar(benchmark::State& state)
{
    QTextDocument doc;
    BuildQt(doc, EditParagraphsOf(state), false);
    doc.size();
    QTextCursor cursor(doc.findBlockByNumber(doc.blockCount() / 2));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 100);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(doc.size());
        state.PauseTiming();
        cursor.deletePreviousChar();
        doc.size();
        state.ResumeTiming();
    }
}

// 10,000 characters (words and spaces) typed in a row into the 1 KB
// document: one undo group holding one record.
void BM_TypeTenThousand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<TEditBenchEditor>(Paragraphs1KB);
        state.ResumeTiming();
        const QByteArray letters("typed words ");
        for (int i = 0; i < 10000; ++i)
            bench->Data->TypeChar(letters.mid(i % 12, 1));
        state.PauseTiming();
        const auto& groups = bench->Data->UndoList->Groups;
        state.counters["undo_groups"] = double(groups.size());
        state.counters["undo_records"] = groups.empty() ? 0.0 : double(groups.back()->Records.size());
        bench.reset();
        state.ResumeTiming();
    }
}

// ---- The shown control against a shown QTextEdit, in pairs ----

constexpr int ControlWidth = 800;
constexpr int ControlHeight = 600;

using EditClock = std::chrono::steady_clock;

double EditSecondsSince(EditClock::time_point start)
{
    return std::chrono::duration<double>(EditClock::now() - start).count();
}

double EditMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counts the paint events a viewport receives and the pixels they ask for.
class TEditPaintCounter : public QObject {
public:
    int Paints = 0;
    double Pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++Paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                Pixels += double(r.width()) * r.height();
        }
        return QObject::eventFilter(watched, e);
    }
};

// Runs ours and the reference in turn (each answers the seconds of its timed
// part, or a negative number when it did not do its work), the order
// alternating; the iteration time is ours, the counters the medians of both
// in milliseconds and their ratio.
template <typename Ours, typename Reference>
void EditRunPairs(benchmark::State& state, Ours ours, Reference reference)
{
    std::vector<double> oursTimes, referenceTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = ours();
            r = reference();
        } else {
            r = reference();
            o = ours();
        }
        oursFirst = !oursFirst;
        if (o < 0 || r < 0) {
            state.SkipWithError(o < 0 ? "the control did not do the edit" : "the reference did not do the edit");
            break;
        }
        state.SetIterationTime(o);
        oursTimes.push_back(o);
        referenceTimes.push_back(r);
    }
    const double oursMedian = EditMedian(oursTimes), referenceMedian = EditMedian(referenceTimes);
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["qtextedit_ms"] = referenceMedian * 1e3;
    state.counters["ratio"] = referenceMedian > 0 ? oursMedian / referenceMedian : 0;
}

void EditShow(QWidget& widget)
{
    widget.resize(ControlWidth, ControlHeight);
    widget.show();
    widget.activateWindow();
    widget.setFocus();
    QApplication::processEvents();
}

// A key (press and release) sent to the widget, then the posted events (the
// repaint among them) processed.
void EditSendKey(QWidget& widget, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
    QApplication::processEvents();
}

// The middle one of the paragraphs: the first of two, so that in the 1 KB
// document as in the 1 MB one text follows the paragraph typed in.
int EditMiddleParagraph(int count)
{
    return (count - 1) / 2;
}

// The control shown over the input, its caret 100 characters into the middle
// paragraph, scrolled so that the caret's line is in the middle of the window.
class TEditShownControl {
public:
    explicit TEditShownControl(int paragraphs)
    {
        Editor.SetStyle(&Sheet());
        Editor.SetUndoLimit(-1);
        const auto& texts = Texts(paragraphs);
        for (int p = 0; p < paragraphs; ++p)
            Editor.AddTextInNewParagraph(texts[size_t(p)], 0, 0);
        Editor.FormatDocument();
        EditShow(Editor);
        Data = Editor.EditData();
        Item = EditMiddleParagraph(Data->ItemCount());
        Editor.SetSelectionBounds(Item, 101, Item, 101);
        Data->UpdateCaret(true, false, false);
        QApplication::processEvents();
        // The caret's line in the middle of the window.
        Editor.ScrollToPixels(std::max(0, Data->GetVOffset() + Editor.CaretPos().y() - ControlHeight / 2));
        Data->UpdateCaret(false, false, false);
        QApplication::processEvents();
        Original = Data->TextOfItem(Item);
        Editor.viewport()->installEventFilter(&Counter);
    }

    // The typed character taken out again by undo, the caret back.
    bool Restore()
    {
        Data->UndoList->Undo(*Data);
        Data->RedoList->Clear();
        QApplication::processEvents();
        return Data->TextOfItem(Item) == Original && Data->GetCaretItemNo() == Item
               && Data->GetCaretOffset() == 101;
    }

    TRichDocEdit Editor;
    TRDEditRDData* Data = nullptr;
    int Item = 0;
    QByteArray Original;
    TEditPaintCounter Counter;
};

// QTextEdit shown over the same text, its cursor 100 characters into the
// middle paragraph, scrolled as the control.
class TEditShownReference {
public:
    explicit TEditShownReference(int paragraphs)
    {
        BuildQt(*Edit.document(), paragraphs, false);
        EditShow(Edit);
        QTextCursor cursor(Edit.document()->findBlockByNumber(EditMiddleParagraph(Edit.document()->blockCount())));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 100);
        Edit.setTextCursor(cursor);
        Edit.ensureCursorVisible();
        QApplication::processEvents();
        // The cursor's line in the middle of the window.
        QScrollBar* bar = Edit.verticalScrollBar();
        bar->setValue(bar->value() + Edit.cursorRect().center().y() - ControlHeight / 2);
        QApplication::processEvents();
        Block = cursor.blockNumber();
        Length = cursor.block().length();
        Edit.viewport()->installEventFilter(&Counter);
    }

    double TypeKey()
    {
        const auto start = EditClock::now();
        EditSendKey(Edit, Qt::Key_X, QStringLiteral("x"));
        const double seconds = EditSecondsSince(start);
        const bool typed = Edit.document()->findBlockByNumber(Block).length() == Length + 1;
        EditSendKey(Edit, Qt::Key_Backspace, QString());
        return typed && Edit.document()->findBlockByNumber(Block).length() == Length ? seconds : -1;
    }

    QTextEdit Edit;
    int Block = 0;
    int Length = 0;
    TEditPaintCounter Counter;
};

// A key event mid-document to the finished repaint, against QTextEdit.
void BM_KeyToRepaint(benchmark::State& state)
{
    TEditShownControl ours(EditParagraphsOf(state));
    TEditShownReference reference(EditParagraphsOf(state));
    double keyPixels = 0;
    EditRunPairs(
        state,
        [&] {
            const double pixelsBefore = ours.Counter.Pixels;
            const auto start = EditClock::now();
            EditSendKey(ours.Editor, Qt::Key_X, QStringLiteral("x"));
            const double seconds = EditSecondsSince(start);
            keyPixels += ours.Counter.Pixels - pixelsBefore;
            const bool typed = ours.Data->TextOfItem(ours.Item).size() == ours.Original.size() + 1;
            return typed && ours.Restore() ? seconds : -1;
        },
        [&] { return reference.TypeKey(); });
    state.counters["paints"] = benchmark::Counter(ours.Counter.Paints, benchmark::Counter::kAvgIterations);
    state.counters["painted_px"] = benchmark::Counter(ours.Counter.Pixels, benchmark::Counter::kAvgIterations);
    state.counters["key_painted_px"] = benchmark::Counter(keyPixels, benchmark::Counter::kAvgIterations);
    state.counters["top_px"] = ours.Data->GetVOffset();
    state.counters["caret_y"] = ours.Editor.CaretPos().y();
    state.counters["qtextedit_cursor_y"] = reference.Edit.cursorRect().center().y();
    state.counters["qtextedit_paints"] =
        benchmark::Counter(reference.Counter.Paints, benchmark::Counter::kAvgIterations);
    state.counters["qtextedit_painted_px"] =
        benchmark::Counter(reference.Counter.Pixels, benchmark::Counter::kAvgIterations);
}

// The same with the control's engine typing the character (the key path
// left out), to the finished repaint.
void BM_TypeCharToRepaint(benchmark::State& state)
{
    TEditShownControl ours(EditParagraphsOf(state));
    TEditShownReference reference(EditParagraphsOf(state));
    const QByteArray x("x");
    EditRunPairs(
        state,
        [&] {
            const auto start = EditClock::now();
            ours.Data->TypeChar(x);
            QApplication::processEvents();
            const double seconds = EditSecondsSince(start);
            const bool typed = ours.Data->TextOfItem(ours.Item).size() == ours.Original.size() + 1;
            return typed && ours.Restore() ? seconds : -1;
        },
        [&] { return reference.TypeKey(); });
    state.counters["paints"] = benchmark::Counter(ours.Counter.Paints, benchmark::Counter::kAvgIterations);
}

// The 1 MB input as the clipboard holds it: CR LF lines (LF for QTextEdit).
const QByteArray& EditPasteText(bool crlf)
{
    static QByteArray withCrLf, withLf;
    if (withCrLf.isEmpty()) {
        const auto& texts = Texts(Paragraphs1MB);
        for (int p = 0; p < Paragraphs1MB; ++p) {
            if (p) {
                withCrLf += "\r\n";
                withLf += '\n';
            }
            withCrLf += texts[size_t(p)];
            withLf += texts[size_t(p)];
        }
    }
    return crlf ? withCrLf : withLf;
}

// The 1 MB text pasted from the clipboard into an empty shown control
// through to the repaint (the text put on the clipboard untimed), against
// insertPlainText into an empty shown QTextEdit.
void BM_Paste1MB(benchmark::State& state)
{
    const QString forReference = QString::fromLatin1(EditPasteText(false));
    const QString onClipboard = QString::fromLatin1(EditPasteText(true));
    EditRunPairs(
        state,
        [&] {
            TRichDocEdit editor;
            editor.SetStyle(&Sheet());
            EditShow(editor);
            QGuiApplication::clipboard()->setText(onClipboard);
            TEditPaintCounter counter;
            editor.viewport()->installEventFilter(&counter);
            const auto start = EditClock::now();
            editor.Paste();
            QApplication::processEvents();
            const double seconds = EditSecondsSince(start);
            return editor.EditData()->ItemCount() == Paragraphs1MB && counter.Paints > 0 ? seconds : -1;
        },
        [&] {
            QTextEdit edit;
            EditShow(edit);
            const auto start = EditClock::now();
            edit.insertPlainText(forReference);
            QApplication::processEvents();
            const double seconds = EditSecondsSince(start);
            return edit.document()->blockCount() == Paragraphs1MB ? seconds : -1;
        });
}

// (0: 1 KB; 1: 1 MB)
BENCHMARK(BM_TypeChar)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTextDocumentTypeChar)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeTenThousand)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaint)->Arg(1)->Arg(0)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeCharToRepaint)->Arg(1)->Arg(0)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paste1MB)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
