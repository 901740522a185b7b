// Typing one character into a cell of a rows x 5 table (200 and 1,000 rows)
// in the shown editor, from the key event to the finished repaint (the key
// sent to the cell editor, then the posted events, the repaint among them,
// processed), against a shown QTextEdit typing into a cell of the same
// QTextTable, measured in pairs taken in turn (which one goes first
// alternates). The reported time is ours; the counters hold both medians
// and their ratio. The character is taken back after each pair, untimed.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench-bin/rich_text_table_bench --benchmark_filter=CellKey

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextTable>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include "RDTableBenchInput.h"
#include "table-editing/RDTableEditor.h"
#include "table-editing/RDTableInplace.h"

namespace {

using CellKeyClock = std::chrono::steady_clock;

// The cell typed into: a few rows down, on the first screen.
constexpr int CellKeyRow = 3;
constexpr int CellKeyCol = 1;

double CellKeyMedian(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A key (press and release) sent to the widget, then the posted events (the
// repaint among them) processed; answers the seconds it took.
double CellKeySend(QWidget& widget, Qt::Key key, const QString& text)
{
    const auto start = CellKeyClock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
    QApplication::processEvents();
    return std::chrono::duration<double>(CellKeyClock::now() - start).count();
}

void CellKeyShow(QWidget& widget)
{
    widget.resize(RDTableBenchInput::Width, 800);
    widget.show();
    widget.activateWindow();
    QApplication::processEvents();
}

void BM_CellKeyToRepaint(benchmark::State& state)
{
    const int rows = int(state.range(0));
    auto ours = RDTableBenchInput::NewTableEditor(rows);
    ours->SetUndoLimit(-1);
    CellKeyShow(*ours);
    TableEditor(*ours->Table).OpenCellEditor(-1, CellKeyRow, CellKeyCol, true, false, false, true, false);
    int row = -1, col = -1;
    TRDTableInplaceEdit* cellEditor = TableEditor(*ours->Table).GetEditedCell(row, col);
    if (!cellEditor) {
        state.SkipWithError("no cell editor");
        return;
    }
    QApplication::processEvents();
    TRDEditRDData* cellData = cellEditor->EditData();

    QTextEdit reference;
    std::unique_ptr<QTextDocument> document = RDTableBenchInput::NewQtTableDocument(rows);
    reference.setDocument(document.get());
    CellKeyShow(reference);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)) != nullptr)
            break;
    if (!table) {
        state.SkipWithError("no QTextTable");
        return;
    }
    reference.setTextCursor(table->cellAt(CellKeyRow, CellKeyCol).firstCursorPosition());
    reference.setFocus();
    QApplication::processEvents();

    const int ourLength = int(cellData->TextOfItem(0).size());
    const int referenceLength = document->characterCount();
    auto oursKey = [&] {
        const double seconds = CellKeySend(*cellEditor, Qt::Key_X, QStringLiteral("x"));
        const bool typed = int(cellData->TextOfItem(0).size()) > ourLength;
        CellKeySend(*cellEditor, Qt::Key_Backspace, QString());
        return typed && int(cellData->TextOfItem(0).size()) == ourLength ? seconds : -1;
    };
    auto referenceKey = [&] {
        const double seconds = CellKeySend(reference, Qt::Key_X, QStringLiteral("x"));
        const bool typed = document->characterCount() == referenceLength + 1;
        CellKeySend(reference, Qt::Key_Backspace, QString());
        return typed && document->characterCount() == referenceLength ? seconds : -1;
    };
    std::vector<double> oursTimes, referenceTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = oursKey();
            r = referenceKey();
        } else {
            r = referenceKey();
            o = oursKey();
        }
        oursFirst = !oursFirst;
        if (o < 0 || r < 0) {
            state.SkipWithError(o < 0 ? "the cell editor did not type" : "QTextEdit did not type");
            break;
        }
        state.SetIterationTime(o);
        oursTimes.push_back(o);
        referenceTimes.push_back(r);
    }
    const double oursMedian = CellKeyMedian(oursTimes), referenceMedian = CellKeyMedian(referenceTimes);
    state.counters["ours_ms"] = oursMedian * 1e3;
    state.counters["qtextedit_ms"] = referenceMedian * 1e3;
    state.counters["ratio"] = referenceMedian > 0 ? oursMedian / referenceMedian : 0;
    TableEditor(*ours->Table).CloseCellEditor(true);
}

}  // namespace

BENCHMARK(BM_CellKeyToRepaint)->Arg(200)->Arg(1000)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
