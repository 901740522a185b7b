// The list grid against a QTableWidget holding the same texts, in the same
// run: filling 5 x 10,000 cells, one paint of the visible area, paging through
// all rows with a paint per page, and the memory the cells take.

#include "BenchSupport.h"
#include "PiboPictures.h"
#include "ScrollBarStyle.h"
#include "UPiboStringGrid.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// Live heap bytes of the process, counted at every allocation.
// ---------------------------------------------------------------------------

namespace {
// Atomic because any thread of the process may allocate. Its constant initial value is in place
// before dynamic initialisation starts, so allocations made by static constructors are counted
// correctly too.
std::atomic<long long> GLiveBytes{0};
}

// Replaces the global operator new, so the memory figures come from differences of one running
// total. Whatever is added here has to be taken off again by the matching operator delete below.
void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a real pointer even for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    // Counts the usable size of the block, which can be larger than the size asked for. The delete
    // side can read the same figure back from the pointer alone.
    GLiveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void operator delete(void* p) noexcept
{
    // The size has to be read before the block is freed. Deleting null is legal and changes
    // nothing.
    if (p)
        GLiveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

// The size passed in is ignored: it may be smaller than the usable size that was added, and the
// total would then drift upwards.
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

// The array forms forward to the single forms, so each block is counted exactly once.
void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

constexpr int Cols = 5;
constexpr int Rows = 10000;

// The texts are built on the first call and kept, row after row. Benchmarks call this before their
// loop so that building 50,000 strings falls outside the measurement.
const std::vector<QString>& Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> list;
        list.reserve(static_cast<std::size_t>(Cols) * Rows);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c)
                list.push_back(QStringLiteral("row %1 column %2 text").arg(r).arg(c));
        return list;
    }();
    return texts;
}

// Column first, then row: column 2 of row 3 is entry 3 * 5 + 2 = 17.
const QString& TextAt(int col, int row)
{
    return Texts()[static_cast<std::size_t>(row) * Cols + static_cast<std::size_t>(col)];
}

// Pending events are handled before returning, so work left over from showing the widget does not
// run later inside a measurement. NewTable uses the same size and column widths to keep the two
// comparable.
std::unique_ptr<TPiboStringGrid> NewGrid()
{
    auto grid = std::make_unique<TPiboStringGrid>();
    grid->resize(600, 400);
    grid->SetColCount(Cols);
    for (int c = 0; c < Cols; ++c)
        grid->SetColWidths(c, 115);
    grid->show();
    QApplication::processEvents();
    return grid;
}

void FillGrid(TPiboStringGrid& grid)
{
    grid.SetRowCountEx(Rows);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            grid.SetCells(c, r, TextAt(c, r));
}

std::unique_ptr<QTableWidget> NewTable()
{
    auto table = std::make_unique<QTableWidget>();
    table->resize(600, 400);
    table->setColumnCount(Cols);
    for (int c = 0; c < Cols; ++c)
        table->setColumnWidth(c, 115);
    table->show();
    QApplication::processEvents();
    return table;
}

// The rows must exist before setItem, which has no place for an item outside them. The table takes
// ownership of each item. Note the order: setItem wants the row first, TextAt the column.
void FillTable(QTableWidget& table)
{
    table.setRowCount(Rows);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            table.setItem(r, c, new QTableWidgetItem(TextAt(c, r)));
}

// render draws synchronously into the image, so the paint is finished on return without the event
// loop.
void PaintOnce(QWidget* viewport, QImage& image)
{
    viewport->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

// sendEvent delivers the key before it returns, so the paging loops can read the new current row
// straight away. It does not take ownership, hence the event on the stack.
void PageDown(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// --- filling ---

void BM_FillPiboStringGrid(benchmark::State& state)
{
    Texts();
    for (auto _ : state) {
        // Creating, showing and destroying the widget are part of the measured time, here and in
        // the table's benchmark.
        auto grid = NewGrid();
        FillGrid(*grid);
        benchmark::DoNotOptimize(grid.get());
    }
    state.SetItemsProcessed(state.iterations() * Cols * Rows);
}
BENCHMARK(BM_FillPiboStringGrid)->Unit(benchmark::kMillisecond);

void BM_FillQTableWidget(benchmark::State& state)
{
    Texts();
    for (auto _ : state) {
        auto table = NewTable();
        FillTable(*table);
        benchmark::DoNotOptimize(table.get());
    }
    state.SetItemsProcessed(state.iterations() * Cols * Rows);
}
BENCHMARK(BM_FillQTableWidget)->Unit(benchmark::kMillisecond);

// --- one paint of the visible area ---

void BM_PaintPiboStringGrid(benchmark::State& state)
{
    auto grid = NewGrid();
    FillGrid(*grid);
    grid->GotoCell(1, 0);
    // Made once, outside the loop, so that its allocation is not timed.
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        PaintOnce(grid->viewport(), image);
}
BENCHMARK(BM_PaintPiboStringGrid)->Unit(benchmark::kMicrosecond);

void BM_PaintQTableWidget(benchmark::State& state)
{
    auto table = NewTable();
    FillTable(*table);
    // Row first here: row 0, column 1, the counterpart of GotoCell(1, 0).
    table->setCurrentCell(0, 1);
    QImage image(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        PaintOnce(table->viewport(), image);
}
BENCHMARK(BM_PaintQTableWidget)->Unit(benchmark::kMicrosecond);

// --- paging through all rows, one paint per page ---

void BM_PagePiboStringGrid(benchmark::State& state)
{
    auto grid = NewGrid();
    FillGrid(*grid);
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int pages = 0;
    for (auto _ : state) {
        // Back to the top each time; otherwise a second iteration would start on the last row and
        // page through nothing.
        grid->GotoCell(1, 0);
        // Reset so that the counter gives the pages of one pass, not the sum over the iterations.
        pages = 0;
        // Ends at row 9999, so every key press has to move the current row on. The two widgets may
        // need different numbers of pages, which the counter shows.
        while (grid->Row() < Rows - 1) {
            PageDown(grid.get());
            PaintOnce(grid->viewport(), image);
            ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PagePiboStringGrid)->Unit(benchmark::kMillisecond);

void BM_PageQTableWidget(benchmark::State& state)
{
    auto table = NewTable();
    FillTable(*table);
    QImage image(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int pages = 0;
    for (auto _ : state) {
        table->setCurrentCell(0, 1);
        pages = 0;
        while (table->currentRow() < Rows - 1) {
            PageDown(table.get());
            PaintOnce(table->viewport(), image);
            ++pages;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PageQTableWidget)->Unit(benchmark::kMillisecond);

// --- memory ---

// A 5 x 200,000 grid with 10 filled cells, far apart: the bytes the cells
// added to the heap.
void BM_SparseGridMemory(benchmark::State& state)
{
    long long added = 0;
    std::size_t storage = 0;
    for (auto _ : state) {
        auto grid = NewGrid();
        grid->SetRowCountEx(200000);
        const QString text = QStringLiteral("cell");
        // Taken after the row count is set, so what 200,000 empty rows cost is left out.
        const long long before = GLiveBytes.load();
        // The rows run from 0 to 9 * 19999 = 179,991, inside the 200,000, and each column is used
        // twice: i = 7 fills column 2 of row 139,993.
        for (int i = 0; i < 10; ++i)
            grid->SetCells(i % Cols, i * 19999, text);
        QApplication::processEvents();
        // Overwritten in each iteration, so the counters report the last one.
        added = GLiveBytes.load() - before;
        storage = grid->StorageBytes();
    }
    state.counters["heap_KiB"] = static_cast<double>(added) / 1024.0;
    state.counters["storage_KiB"] = static_cast<double>(storage) / 1024.0;
}
BENCHMARK(BM_SparseGridMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullGridMemory(benchmark::State& state)
{
    // Without this the first iteration would count the shared list of texts as memory of the grid.
    Texts();
    long long added = 0;
    for (auto _ : state) {
        auto grid = NewGrid();
        // Taken before FillGrid, so setting the row count is included here, unlike in the sparse
        // benchmark.
        const long long before = GLiveBytes.load();
        FillGrid(*grid);
        QApplication::processEvents();
        added = GLiveBytes.load() - before;
    }
    state.counters["heap_KiB"] = static_cast<double>(added) / 1024.0;
}
BENCHMARK(BM_FullGridMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullTableMemory(benchmark::State& state)
{
    Texts();
    long long added = 0;
    for (auto _ : state) {
        auto table = NewTable();
        const long long before = GLiveBytes.load();
        FillTable(*table);
        QApplication::processEvents();
        added = GLiveBytes.load() - before;
    }
    state.counters["heap_KiB"] = static_cast<double>(added) / 1024.0;
}
BENCHMARK(BM_FullTableMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterPiboPictures();
    UseScrollBarStyle();
    // QApplication has by now removed the options it recognises from argc and argv; the rest goes
    // to the benchmarks.
    return RunBenchmarks(argc, argv);
}
