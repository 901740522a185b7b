// Measuring, styled drawing and line breaking of rich text, each beside the
// plain Qt call it builds on, in the same run.

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "text/RDLineBreak.h"
#include "styles/RDStyle.h"
#include "text/RDStyleDraw.h"
#include "text/RDTextMeasure.h"
#include "core/RDUnicode.h"

namespace {

// One text in two forms: Bytes is what the rich text functions take, Text is what the plain Qt
// calls take, so both sides work on equal content. Flags tells how to read Bytes: rdioUnicode
// means raw UTF-16, 0 means the ANSI code page. The two must be set together.
struct TItem {
    QByteArray Bytes;  // the item string
    int Flags;
    QString Text;      // the same as text
};

const char* const Words[] = {"the", "listening", "practice", "sentence", "dictation", "a", "of", "English",
                             "recording", "subtitle", "learner", "check"};
// The array ends with the literal's null character, which is why both users subtract one from its
// size before picking at random.
const char16_t Ideographs[] = u"学习英语听写句子录音练习中文字幕校对结果课程发音单词";

// 100,000 item strings: a third ASCII words, a third GBK Chinese, a third
// UTF-16 mixed.
const std::vector<TItem>& Items()
{
    // Built on the first call and kept for the whole run. The fixed seed makes the strings the
    // same in every run, so times can be compared.
    static const std::vector<TItem> items = [] {
        std::vector<TItem> v;
        std::mt19937 rng(7);
        const int ideographCount = int(std::size(Ideographs)) - 1;
        for (int i = 0; i < 100000; ++i) {
            QString text;
            // Kind 0 is words only, kind 1 ideographs only, and kind 2 alternates, with a word at
            // even k and an ideograph at odd k. A space goes before each word except at k = 0.
            // With len 3, kind 2 gives a word, an ideograph, then a space and a second word.
            const int kind = i % 3;
            const int len = 2 + int(rng() % 6);
            for (int k = 0; k < len; ++k) {
                if (kind == 0 || (kind == 2 && k % 2 == 0)) {
                    if (k)
                        text += QLatin1Char(' ');
                    text += QLatin1String(Words[rng() % std::size(Words)]);
                } else {
                    text += QChar(Ideographs[rng() % unsigned(ideographCount)]);
                }
            }
            if (kind == 2)
                v.push_back({WideStringToRaw(text), rdioUnicode, text});
            else
                v.push_back({QStringToAnsi(CP_ACP, text), 0, text});
        }
        return v;
    }();
    return items;
}

// The order of the members matters: they are destroyed in reverse, so the canvas goes before the
// painter it refers to, and the painter ends before its image is freed.
struct TPaintTarget {
    QImage Image{1600, 80, QImage::Format_RGB32};
    std::unique_ptr<QPainter> Painter;
    std::unique_ptr<TCanvas> Canvas;

    TPaintTarget()
    {
        Image.fill(Qt::white);
        Painter = std::make_unique<QPainter>(&Image);
        Canvas = std::make_unique<TCanvas>(*Painter);
    }
};

// Mixes the properties by different remainders so that neighbouring styles differ. Style 0 is
// Arial 10, bold, with a background; style 1 is 宋体 11, neither bold nor with a background. Among
// the six used for drawing, 0 and 4 are bold, and 0 and 5 have a background.
TFontInfo BenchStyle(int i)
{
    TFontInfo style;
    style.FontName = i % 2 ? QStringLiteral("宋体") : QStringLiteral("Arial");
    style.Size = 10 + i % 3;
    style.Style = i % 4 == 0 ? fsBold : 0;
    style.BackColor = i % 5 == 0 ? 0x00FFFF : clNone;
    return style;
}

void BM_ItemTextExtentEx(benchmark::State& state)
{
    TPaintTarget target;
    QFont font = BenchStyle(1).MakeFont();
    SelectCanvasFont(*target.Canvas, font, 1);
    std::vector<int> extents;
    for (auto _ : state) {
        for (const TItem& item : Items()) {
            int fit = 0;
            // The limit of 2^30 is far wider than any of these short items, so width does not cut
            // the measuring short.
            ItemTextExtentEx(*target.Canvas, item.Bytes, 1 << 30, fit, &extents, item.Flags);
            benchmark::DoNotOptimize(fit);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Items().size()));
}

void BM_HorizontalAdvanceReference(benchmark::State& state)
{
    TPaintTarget target;
    const QFont font = BenchStyle(1).MakeFont();
    for (auto _ : state) {
        // The metrics are made for the image, so they use its resolution, as painting on it does.
        // They are made once per pass, not once per item.
        const QFontMetricsF fm(font, &target.Image);
        for (const TItem& item : Items())
            benchmark::DoNotOptimize(fm.horizontalAdvance(item.Text));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Items().size()));
}

// Must not exceed the number of items, 100,000, since the drawing loops index Items() directly.
constexpr int RunCount = 10000;

void BM_DrawStyleText(benchmark::State& state)
{
    const bool fitWidth = state.range(0) != 0;
    TPaintTarget target;
    // Two lists with the same index: fonts[i] is made from styles[i] before the loop, so making
    // fonts is not timed.
    std::vector<TFontInfo> styles;
    std::vector<QFont> fonts;
    for (int i = 0; i < 6; ++i) {
        styles.push_back(BenchStyle(i));
        fonts.push_back(styles.back().MakeFont());
    }
    TRDStyle sheet;
    for (auto _ : state) {
        for (int i = 0; i < RunCount; ++i) {
            const TItem& item = Items()[size_t(i)];
            TFontInfo& style = styles[size_t(i % 6)];
            // The style must announce the encoding of the bytes about to be drawn. As 6 is a
            // multiple of 3, a style meets the same kind of item every time: styles 2 and 5 get
            // the UTF-16 ones, the others ANSI.
            style.Unicode = item.Flags != 0;
            SelectCanvasFont(*target.Canvas, fonts[size_t(i % 6)], 1);
            ApplyColor(style, *target.Canvas, sheet, 0, fitWidth, 0);
            DrawText(style, item.Bytes, *target.Canvas, sheet, 0, 10, 20, 400, 24, 0, fitWidth, fitWidth, 0,
                     TRDBiDiMode::rdbdUnspecified);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RunCount);
}

void BM_DrawTextReference(benchmark::State& state)
{
    TPaintTarget target;
    std::vector<QFont> fonts;
    for (int i = 0; i < 6; ++i)
        fonts.push_back(BenchStyle(i).MakeFont());
    for (auto _ : state) {
        for (int i = 0; i < RunCount; ++i) {
            const TItem& item = Items()[size_t(i)];
            // Font and pen are set again for each run, because the styled drawing also selects its
            // font and colours for each run.
            target.Painter->setFont(fonts[size_t(i % 6)]);
            target.Painter->setPen(Qt::black);
            target.Painter->drawText(QPointF(10, 40), item.Text);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RunCount);
}

// 1,000,000 units of ideographs and Latin words, broken into lines of 80.
const std::vector<char16_t>& LongText()
{
    static const std::vector<char16_t> text = [] {
        std::vector<char16_t> t;
        t.reserve(1000000);
        std::mt19937 rng(11);
        while (t.size() < 1000000) {
            if (rng() % 2) {
                for (int k = 0; k < 6; ++k)
                    t.push_back(Ideographs[rng() % (std::size(Ideographs) - 1)]);
            } else {
                for (const char c : QByteArray(Words[rng() % std::size(Words)]))
                    t.push_back(char16_t(c));
                t.push_back(u' ');
            }
        }
        // The last word or group of ideographs can run past the million, so the excess is cut off.
        t.resize(1000000);
        return t;
    }();
    return text;
}

void BM_FindLineBreak(benchmark::State& state)
{
    // The first range(0) units: the time per unit stays the same as the text grows.
    const std::vector<char16_t>& text = LongText();
    // Limited to the text made, so that a larger argument cannot read past its end.
    const int length = int(std::min<std::int64_t>(state.range(0), std::int64_t(text.size())));
    for (auto _ : state) {
        int start = 0, lines = 0;
        // Stops when 80 units or fewer remain; that last line is not searched or counted.
        while (start + 80 < length) {
            // The search is given the whole rest of the text, not just 80 units. If it scanned all
            // of it for each line, the time per unit would grow with the length.
            const char16_t* p = FindLineBreak(text.data() + start, length - start, 80, false);
            // The result points at the last unit of the line, so the next line starts one further:
            // from start 0, a break at unit 76 gives 77. Without a break the line is cut at 80
            // units.
            start = p ? int(p - text.data()) + 1 : start + 80;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * length);
}

}  // namespace

BENCHMARK(BM_ItemTextExtentEx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizontalAdvanceReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawStyleText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTextReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLineBreak)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must exist before any benchmark runs, since they make fonts and draw text, which Qt allows
    // only with an application object.
    QGuiApplication app(argc, argv);
    // The test data is made before any timing.
    Items();
    LongText();
    return RunBenchmarks(argc, argv);
}
