// RTF reading: the tokenizer alone with empty handlers, hex picture data
// against xxd, and the import into an editor's document against unrtf and
// pandoc on the same file, in the same run.
//
// The input is LibreOffice's RTF of a page of mixed text, lists and 1,800
// table rows per 5 MB, made on first use by make-rtf-bench.sh into the build
// folder (bench-data/). Outside tools that are missing skip their benchmark.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "BenchSupport.h"
#include "Pictures.h"
#include "core/RDFStream.h"
#include "RichDocControls.h"
#include "editing/RDERDData.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"
#include "tables/RDTable.h"

namespace {

// The benchmark input of about megabytes MB, made when it is not there yet.
QString RTFBenchFile(int megabytes)
{
    const QString path = QStringLiteral(PIBO_RTF_BENCH_DATA "/rtf-bench-%1mb.rtf").arg(megabytes);
    if (!QFileInfo::exists(path)) {
        if (!RunTool(QStringLiteral("bash"),
                     {QStringLiteral(PIBO_RTF_BENCH_SCRIPT), path, QString::number(megabytes)}))
            return QString();
    }
    return path;
}

QByteArray RTFBenchBytes(int megabytes)
{
    static QByteArray cache[11];
    if (megabytes < 0 || megabytes > 10)
        return QByteArray();
    if (cache[megabytes].isEmpty()) {
        QFile file(RTFBenchFile(megabytes));
        if (file.open(QIODevice::ReadOnly))
            cache[megabytes] = file.readAll();
    }
    return cache[megabytes];
}

// An outside tool run to its end in the folder given (unrtf writes the
// pictures it meets into its working folder), its output thrown away; its
// peak resident memory in KiB (0 when it failed).
long RTFBenchRunTool(const QString& program, const QStringList& args, const QString& folder)
{
    const std::string workFolder = QFile::encodeName(folder).toStdString();
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : args)
        strings.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        if (chdir(workFolder.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return 0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    return usage.ru_maxrss;
}

void RTFBenchTool(benchmark::State& state, const char* tool, const QStringList& options, int megabytes)
{
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    if (program.isEmpty()) {
        state.SkipWithError("the tool is not installed");
        return;
    }
    const QString file = RTFBenchFile(megabytes);
    if (file.isEmpty()) {
        state.SkipWithError("the benchmark file could not be made");
        return;
    }
    QTemporaryDir folder;
    long peak = 0;
    for (auto _ : state) {
        peak = RTFBenchRunTool(program, options + QStringList{file}, folder.path());
        if (peak == 0) {
            state.SkipWithError("the tool failed");
            return;
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}

// ---------------------------------------------------------------- tokenizer

// Every event hooked with a handler that does nothing: what reading costs
// before anything is built.
void BM_RTFTokenizer(benchmark::State& state)
{
    const QByteArray rtf = RTFBenchBytes(static_cast<int>(state.range(0)));
    if (rtf.isEmpty()) {
        state.SkipWithError("the benchmark file could not be made");
        return;
    }
    for (auto _ : state) {
        TRDRTFReader reader;
        reader.OnNewText = [](TRDRTFReader&, const QByteArray&, TRDRTFPosition) {};
        reader.OnNewUnicodeText = [](TRDRTFReader&, const QString&, TRDRTFPosition) {};
        reader.OnTable = [](TRDRTFReader&, TRDRTFTableEventKind, bool&) {};
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        if (reader.Read(buffer) != rtf_ec_OK) {
            state.SkipWithError("the file did not read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RTFTokenizer)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_RTFPlainRead(benchmark::State& state)
{
    const QString file = RTFBenchFile(5);
    if (file.isEmpty()) {
        state.SkipWithError("the benchmark file could not be made");
        return;
    }
    PlainSequentialRead(state, file);
}
BENCHMARK(BM_RTFPlainRead)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- hex pictures

constexpr int RTFBenchHexBytes = 10 * 1024 * 1024;  // 20 MB of hex digits

// The hex digits of RTFBenchHexBytes bytes, 128 digits a line as RTF writers
// break them.
QByteArray RTFBenchHex()
{
    static QByteArray hex;
    if (hex.isEmpty()) {
        QByteArray bytes(RTFBenchHexBytes, Qt::Uninitialized);
        uint32_t x = 12345;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 24);
        }
        const QByteArray digits = bytes.toHex();
        hex.reserve(digits.size() + digits.size() / 64);
        for (qsizetype at = 0; at < digits.size(); at += 128) {
            hex += digits.mid(at, 128);
            hex += '\n';
        }
    }
    return hex;
}

// A picture of a kind that makes no graphic, so only its data is decoded.
void BM_RTFHexPicture(benchmark::State& state)
{
    const QByteArray rtf = "{\\rtf1{\\pict\\macpict\\picw100\\pich100\n" + RTFBenchHex() + "}}";
    for (auto _ : state) {
        TRDRTFReader reader;
        int64_t decoded = 0;
        reader.OnNewPicture = [&](TRDRTFReader&, TRDRTFPicture* picture, std::unique_ptr<TGraphic>&, TRDRTFPosition,
                                  const QString&, bool&) {
            if (picture)
                decoded = picture->PictData.size();
        };
        QBuffer buffer;
        buffer.setData(rtf);
        buffer.open(QIODevice::ReadOnly);
        if (reader.Read(buffer) != rtf_ec_OK || decoded != RTFBenchHexBytes) {
            state.SkipWithError("the picture data did not decode");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (RTFBenchHex().size()));
}
BENCHMARK(BM_RTFHexPicture)->Unit(benchmark::kMillisecond);

void BM_XxdHex(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xxd"));
    if (program.isEmpty()) {
        state.SkipWithError("xxd is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("picture.hex"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(RTFBenchHex()) != RTFBenchHex().size()) {
        state.SkipWithError("cannot write the hex file");
        return;
    }
    file.close();
    const QString out = dir.filePath(QStringLiteral("picture.bin"));
    for (auto _ : state) {
        if (RTFBenchRunTool(program, {QStringLiteral("-r"), QStringLiteral("-p"), in, out}, dir.path()) == 0) {
            state.SkipWithError("xxd failed");
            return;
        }
    }
    if (QFileInfo(out).size() != RTFBenchHexBytes)
        state.SkipWithError("xxd decoded another size");
    state.SetBytesProcessed(state.iterations() * RTFBenchHex().size());
}
BENCHMARK(BM_XxdHex)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- outside readers

void BM_UnrtfHtml(benchmark::State& state)
{
    RTFBenchTool(state, "unrtf", {QStringLiteral("--html")}, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_UnrtfHtml)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PandocHtml(benchmark::State& state)
{
    RTFBenchTool(state, "pandoc",
                 {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("html")},
                 static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PandocHtml)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---------------------------------------------------------------- import

// An editor of its own sheet, sized as on a screen.
struct TRTFBenchEditor {
    TRDStyle Sheet;
    TRichDocEdit Editor;
    TRTFBenchEditor()
    {
        Editor.SetStyle(&Sheet);
        Editor.resize(800, 600);
    }
    TRDEditRDData& Data() { return *Editor.EditData(); }
};

uint8_t RTFBenchImport(TRTFBenchEditor& target, const QByteArray& rtf, TRDReaderStyleMode mode)
{
    TRDRTFReaderProperties props;
    props.TextStyleMode = mode;
    props.ParaStyleMode = mode;
    props.UnicodeMode = rdruOnlyUnicode;
    QBuffer buffer;
    buffer.setData(rtf);
    buffer.open(QIODevice::ReadOnly);
    int index = 0;
    return props.ReadFromStream(buffer, &target.Data(), index);
}

// Arguments: megabytes, 0 closest / 1 add-if-needed. Counters: the memory
// the result holds and the peak above it (resident, MiB).
void BM_RTFImport(benchmark::State& state)
{
    const QByteArray rtf = RTFBenchBytes(static_cast<int>(state.range(0)));
    if (rtf.isEmpty()) {
        state.SkipWithError("the benchmark file could not be made");
        return;
    }
    const TRDReaderStyleMode mode = state.range(1) == 0 ? rdrsUseClosest : rdrsAddIfNeeded;
    long result = 0, peak = 0;
    int items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<TRTFBenchEditor>();
        // Freed memory of earlier steps goes back to the system first, so
        // that the resident size grows by what this import holds.
        malloc_trim(0);
        ResetPeakRss();
        const long before = ResidentKiB();
        state.ResumeTiming();
        if (RTFBenchImport(*target, rtf, mode) != rtf_ec_OK) {
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        malloc_trim(0);
        result = ResidentKiB() - before;
        peak = PeakRssKiB() - before;
        items = target->Data().ItemCount();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = items;
    state.counters["result_MiB"] = static_cast<double>(result) / 1024.0;
    state.counters["peak_above_result_MiB"] = static_cast<double>(peak - result) / 1024.0;
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RTFImport)
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The same document read from RDF: what the import is held against.
void BM_RDFReadOfImport(benchmark::State& state)
{
    const QByteArray rtf = RTFBenchBytes(5);
    TRTFBenchEditor source;
    if (rtf.isEmpty() || RTFBenchImport(source, rtf, rdrsAddIfNeeded) != rtf_ec_OK) {
        state.SkipWithError("the import failed");
        return;
    }
    // With the styles the import added, which a fresh sheet lacks.
    source.Editor.RDFOptions |= rdfoSaveTextStyles | rdfoSaveParaStyles;
    TRDMemoryStream saved;
    if (!source.Data().SaveRDF(saved, 0, nullptr, nullptr, clNone)) {
        state.SkipWithError("the import's document was not written as RDF");
        return;
    }
    const QByteArray rdf = saved.ToBytes();
    long result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<TRTFBenchEditor>();
        malloc_trim(0);
        const long before = ResidentKiB();
        state.ResumeTiming();
        const bool loaded = [&] {
            TRDMemoryStream stream;
            stream.LoadFromBytes(rdf);
            stream.SetPosition(0);
            TColor color = clNone;
            return target->Data().LoadFromRDF(stream, color, nullptr, nullptr);
        }();
        if (!loaded) {
            state.SkipWithError("the RDF did not read back");
            return;
        }
        state.PauseTiming();
        malloc_trim(0);
        result = ResidentKiB() - before;
        target.reset();
        state.ResumeTiming();
    }
    // The memory the document read from RDF holds: the import's result is
    // held against it.
    state.counters["result_MiB"] = static_cast<double>(result) / 1024.0;
    state.counters["rdf_MiB"] = static_cast<double>(rdf.size()) / 1048576.0;
}
BENCHMARK(BM_RDFReadOfImport)->Unit(benchmark::kMillisecond)->Iterations(2);

// 50,000 runs, each of a formatting no other run has (250 colours x 200
// sizes): every run asks the equal-style search once.
void BM_RTFAddIfNeededDistinctRuns(benchmark::State& state)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;";
    for (int c = 0; c < 250; ++c)
        rtf += "\\red" + QByteArray::number(c) + "\\green" + QByteArray::number(255 - c) + "\\blue" + QByteArray::number(c / 2) + ';';
    rtf += "}\n";
    for (int i = 0; i < 50000; ++i) {
        rtf += "{\\cf" + QByteArray::number(i % 250 + 1) + "\\fs" + QByteArray::number(16 + (i / 250) * 2) + " w" + QByteArray::number(i) + "}";
        if (i % 20 == 19)
            rtf += "\\par\n";
    }
    rtf += '}';
    int styles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<TRTFBenchEditor>();
        state.ResumeTiming();
        if (RTFBenchImport(*target, rtf, rdrsAddIfNeeded) != rtf_ec_OK) {
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        styles = target->Sheet.TextStyles().Count();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["text_styles"] = styles;
}
BENCHMARK(BM_RTFAddIfNeededDistinctRuns)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- small files

// rare-scripts.rtf of the RTF fixtures: ten short lines in ten scripts
// (Armenian, Bengali, Tibetan, Khmer, Canadian syllabics, Georgian,
// Ethiopic, Sinhala, Mongolian, Lao) as "\u" runs. Variant 0: the file;
// 1: the same lines with every "\u" character a Latin letter; 2: the file
// with each line in a font size of its own.
QByteArray RTFBenchSmallFile(int variant)
{
    QFile file(QStringLiteral(PIBO_RTF_FIXTURE_DIR "/rare-scripts.rtf"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QString text = QString::fromLatin1(file.readAll());
    if (variant == 1)
        text.replace(QRegularExpression(QStringLiteral("\\\\u\\d+\\?")), QStringLiteral("x"));
    if (variant == 2) {
        int size = 20;
        for (qsizetype at = text.indexOf(QLatin1String("\\par ")); at >= 0;
             at = text.indexOf(QLatin1String("\\par "), at + 1)) {
            const QString sized = QStringLiteral("\\par\\fs%1 ").arg(size += 2);
            text.replace(at, 5, sized);
        }
    }
    return text.toLatin1();
}

// The file read into a new editor's document and laid out, as a paste or an
// opened file is. Where the time goes: laying out the scripts the font has
// no glyphs for, Qt looks for a font that has them through the system's
// font set (fontconfig, FreeType), one fallback font after another, all of
// them for a script no installed font has; it keeps what it found for the
// process, per font, size and script. That first load of a process is timed
// apart (first_ms); run the benchmark alone (--benchmark_filter=SmallFile)
// for it to be the process's first, and variant 2 after variant 0 to see
// what new sizes of the same fonts cost.
void BM_RTFSmallFileLoad(benchmark::State& state)
{
    const int variant = static_cast<int>(state.range(0));
    const QByteArray rtf = RTFBenchSmallFile(variant);
    if (rtf.isEmpty()) {
        state.SkipWithError("the fixture is missing");
        return;
    }
    const auto load = [&](TRTFBenchEditor& target) {
        if (RTFBenchImport(target, rtf, rdrsAddIfNeeded) != rtf_ec_OK)
            return false;
        target.Editor.FormatDocument();
        return target.Data().ItemCount() >= 10;
    };
    static double first[3] = {-1, -1, -1};
    if (first[variant] < 0) {
        TRTFBenchEditor target;
        QElapsedTimer timer;
        timer.start();
        if (!load(target)) {
            state.SkipWithError("the file did not load");
            return;
        }
        first[variant] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<TRTFBenchEditor>();
        state.ResumeTiming();
        if (!load(*target)) {
            state.SkipWithError("the file did not load");
            return;
        }
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first[variant];
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RTFSmallFileLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
