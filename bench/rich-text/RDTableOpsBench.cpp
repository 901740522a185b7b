// Table operations with undo on the table of the layout benchmarks: a text
// style applied to 1,000 selected cells and its undo, with the memory the
// undo record holds against the memory of the cells' items; a row inserted
// at the top of a 1,000-row table, its undo and its redo, each with the
// reformat that follows, beside one layout of the table alone.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "RDTableBenchInput.h"
#include "editing/RDUndo.h"
#include "table-editing/RDTableEditor.h"

namespace {

using namespace RDTableBenchInput;

double OpsBenchHeap()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The benchmark table with a bold style to apply; the heap the cells' items
// took when they were made (without their formatting).
std::unique_ptr<TTableEditor> OpsBenchEditor(int rows, double* itemBytes = nullptr)
{
    auto editor = std::make_unique<TTableEditor>(rows, Cols);
    TFontInfo* font = editor->Sheet.TextStyles().Items(0);
    font->FontName = QStringLiteral("Liberation Sans");
    font->Size = 11;
    font->Unicode = true;
    TFontInfo* bold = editor->Sheet.TextStyles().Items(1);
    bold->Assign(*font);
    bold->Style = fsBold;
    editor->Resize(Width, 800);
    editor->SetUndoLimit(-1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Cols; ++c)
            editor->Table->GetCell(r, c)->Clear();
    const double before = itemBytes ? OpsBenchHeap() : 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < Cols; ++c)
            editor->Table->GetCell(r, c)->AddTextConverted(CellGbk(r, c), 0, 0, TRDTag());
    if (itemBytes)
        *itemBytes = OpsBenchHeap() - before;
    editor->Table->MarkChanged();
    editor->FormatDocument();
    return editor;
}

void OpsBenchSelectAll(TTableEditor& editor)
{
    TRDTableItemInfo& table = *editor.Table;
    table.SelectCells(0, 0, table.ColCount() - 1, table.RowCount() - 1);
}

// Bold applied to every cell of a rows x 5 table (all selected): one
// multi-cell record. Counters: the record's heap over the cells' items'.
void BM_TableOpsApplyTextStyle(benchmark::State& state)
{
    const int rows = int(state.range(0));
    double itemBytes = 0;
    auto editor = OpsBenchEditor(rows, &itemBytes);
    double recordBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpsBenchSelectAll(*editor);
        state.ResumeTiming();
        editor->ApplyTextStyle(1);
        state.PauseTiming();
        // The record's heap: what freeing its group gives back.
        TRDUndoList& list = *editor->Data().UndoList;
        const double held = OpsBenchHeap();
        if (!list.Groups.empty()) {
            list.Groups.pop_back();
            recordBytes = held - OpsBenchHeap();
        }
        OpsBenchSelectAll(*editor);
        editor->ApplyTextStyle(0);
        editor->ClearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["cells"] = rows * Cols;
    state.counters["item_bytes"] = itemBytes;
    state.counters["record_bytes"] = recordBytes;
    state.counters["record_per_items"] = itemBytes > 0 ? recordBytes / itemBytes : 0;
}

// The undo of that record (every cell back through the hidden editor, then
// the table's paragraph reformatted).
void BM_TableOpsApplyTextStyleUndo(benchmark::State& state)
{
    auto editor = OpsBenchEditor(int(state.range(0)));
    double recordBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpsBenchSelectAll(*editor);
        const double before = OpsBenchHeap();
        editor->ApplyTextStyle(1);
        const double after = OpsBenchHeap();
        recordBytes = after - before;
        state.ResumeTiming();
        editor->Undo();
        state.PauseTiming();
        editor->ClearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["cells"] = state.range(0) * Cols;
    // Everything the application added (record and reformatted cells).
    state.counters["apply_bytes"] = recordBytes;
}

// A row inserted at the top and the reformat that lays the table out again.
void BM_TableOpsInsertRow(benchmark::State& state)
{
    auto editor = OpsBenchEditor(int(state.range(0)));
    TRDTableItemInfo& table = *editor->Table;
    for (auto _ : state) {
        TableEditor(table).BeginModify();
        table.InsertRows(0, 1, false, -1);
        TableEditor(table).EndModify();
        state.PauseTiming();
        editor->Undo();
        editor->ClearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(table.RowCount());
}

// Argument 1: the undo of the insertion; 2: its redo (each with its reformat).
void BM_TableOpsInsertRowUndoRedo(benchmark::State& state)
{
    auto editor = OpsBenchEditor(int(state.range(0)));
    TRDTableItemInfo& table = *editor->Table;
    const bool redo = state.range(1) == 2;
    for (auto _ : state) {
        state.PauseTiming();
        TableEditor(table).BeginModify();
        table.InsertRows(0, 1, false, -1);
        TableEditor(table).EndModify();
        if (redo)
            editor->Undo();
        state.ResumeTiming();
        if (redo)
            editor->Redo();
        else
            editor->Undo();
        state.PauseTiming();
        if (redo)
            editor->Undo();
        editor->ClearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(table.RowCount());
}

// One layout of the same table alone, to set beside the three above.
void BM_TableOpsLayoutAlone(benchmark::State& state)
{
    auto editor = OpsBenchEditor(int(state.range(0)));
    TRDTableItemInfo& table = *editor->Table;
    const int available = table.Layout.Width;
    for (auto _ : state) {
        table.LayoutTable(available, table.Layout, false, true, nullptr);
        benchmark::DoNotOptimize(table.Layout.Height);
    }
}

BENCHMARK(BM_TableOpsApplyTextStyle)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOpsApplyTextStyleUndo)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOpsInsertRow)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOpsInsertRowUndoRedo)->Args({1000, 1})->Args({1000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableOpsLayoutAlone)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
