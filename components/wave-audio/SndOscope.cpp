/*
 * Shows PCM buffers as a waveform, drawn into an off-screen picture that is then copied to the
 * plot rectangle. ShowBuffer turns bytes into 16-bit values in FData and has RedrawData draw them,
 * either as a whole static picture or, when scrolling, as one new column beside a moving bar. Plot
 * size, FData and picture size are set together by Layout, so entry points that depend on them
 * call SyncLayout first. Paint adds bevel and scales and rebuilds the picture in full. Mouse
 * handling puts a read-out box into the same picture or changes the selection.
 */
#include "SndOscope.h"

#include "SndUtils.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every display that exists, for the scrolling mode's restart of the others.
std::vector<TSndOscope*>& ScopeList()
{
    // Built on first use, so a display can register no matter in which order static objects are
    // set up.
    static std::vector<TSndOscope*> list;
    return list;
}

// The pen position carried from buffer to buffer in scrolling okConLines.
QPoint GScrollPen;

// Pixels taken from the plot on both the left and the right side; the minimum width of 66 used
// below is twice this plus 2.
constexpr int AmpScaleWidth = 32;
constexpr int TimeScaleHeight = 40;

// Maps unsigned 8-bit samples onto the signed 16-bit scale: 0 gives -32768, the silent level 128
// gives 0 and 255 gives 32512.
inline std::int16_t Sample8(std::uint8_t value)
{
    return static_cast<std::int16_t>(int(value) * 256 - 32768);
}

// Joins the bytes low byte first, so the buffer needs no alignment and the result does not depend
// on the machine's byte order.
inline std::int16_t Sample16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

// Stores a changed value; false when it was already set.
template <typename T>
bool Change(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool IsCursor(const QWidget* widget, Qt::CursorShape shape)
{
    return widget->cursor().shape() == shape;
}

}  // namespace

// ---------------------------------------------------------------- life

TSndOscope::TSndOscope(QWidget* parent) : TSndDIBGraphicControl(parent)
{
    SetColor(clBlack);
    setCursor(Qt::CrossCursor);
    resize(194, 90);
    ScopeList().push_back(this);
    // Needs the size set above; it gives FData and the picture their first valid dimensions.
    Layout();
}

TSndOscope::~TSndOscope()
{
    auto& list = ScopeList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // When the last display goes, the swap also frees the list's storage, which erase alone would
    // keep.
    if (list.empty())
        std::vector<TSndOscope*>().swap(list);
}

// ---------------------------------------------------------------- layout

void TSndOscope::SyncLayout()
{
    // A hidden control learns of its new size only when it is shown.
    if (size() != FLayoutSize)
        Layout();
}

// Recomputes what follows from the control's size: plot rectangle, data, picture, effect band,
// byte count and scroll position. The order matters, since the later steps read FPlotWidth,
// FPlotHeight and FMiddle. Data, marks and selection are lost here.
void TSndOscope::Layout()
{
    // Stored first, so that a SyncLayout call made during the rest of this method finds the size
    // up to date and does not start another layout.
    FLayoutSize = size();
    QRect r = rect();
    if (FDrawAmpScale)
        r.adjust(AmpScaleWidth, 0, -AmpScaleWidth, 0);
    if (FDrawTimeScale)
        r.adjust(0, 0, 0, -TimeScaleHeight);
    const int e = BevelExtent();
    r.adjust(e, e, -e, -e);
    // At least 4 x 4, so that later divisions by the plot size, or by the height minus 1, cannot
    // be by zero.
    FPlotWidth = std::max(r.width(), 4);
    FPlotHeight = std::max(r.height(), 4);
    FPlotRect = QRect(r.left(), r.top(), FPlotWidth, FPlotHeight);
    FMiddle = FPlotHeight / 2;
    FData.assign(static_cast<std::size_t>(FPlotWidth) + 40, 0);
    ResetData();
    DIBCanvas().SetBounds(0, 0, FPlotWidth, FPlotHeight);
    UpdateEffectBand();
    UpdateDisplayBytes();
    // The data column trails the bar by the bar's width. With a bar of 5 it starts at -5 and
    // reaches column 0 after five buffers, when the bar has moved on to column 5.
    FWriteColumn = -FBarWidth;
    FBarPos = 0;
    // Takes the largest even number of divisions from 10 down to 2 that leaves at least 10 rows
    // for each; a height of 88 gives 8, as 88 / 10 is only 8 rows. It stays even so that one
    // division falls on the zero line.
    FAmpDivs = 10;
    while (FAmpDivs > 2 && FPlotHeight / FAmpDivs < 10)
        FAmpDivs -= 2;
    update();
    // The caller draws its data again for the new plot; a layout that its
    // handler causes does not call it once more.
    if (OnLayoutChange && !FInLayoutChange) {
        FInLayoutChange = true;
        // The guard resets the flag also when the handler throws.
        const auto done = qScopeGuard([this] { FInLayoutChange = false; });
        OnLayoutChange(this);
    }
}

void TSndOscope::BevelChanged()
{
    // A different bevel width changes the plot size, so a mere repaint would not be enough.
    Layout();
}

void TSndOscope::BoundsChanged()
{
    SyncLayout();
}

void TSndOscope::ApplyMinimumSize()
{
    const int e = BevelExtent();
    // Leaves a plot of at least 2 x 2 inside bevel and scales: 66 is two side scales of 32 plus 2,
    // and 42 is the time scale of 40 plus 2. SetBounds uses the same numbers, so change both
    // together.
    const int minWidth = 2 * e + (FDrawAmpScale ? 66 : 2);
    const int minHeight = 2 * e + (FDrawTimeScale ? 42 : 2);
    setMinimumSize(minWidth, minHeight);
    // SetBounds raises a size that is too small. Otherwise the size stays, and Layout has to be
    // called here because the scales have changed the plot.
    if (width() < minWidth || height() < minHeight)
        SetBounds(x(), y(), width(), height());
    else
        Layout();
}

void TSndOscope::SetBounds(int left, int top, int width, int height)
{
    const int e = BevelExtent();
    width = std::max(width, 2 * e + (FDrawAmpScale ? 66 : 2));
    height = std::max(height, 2 * e + (FDrawTimeScale ? 42 : 2));
    TSndDIBGraphicControl::SetBounds(left, top, width, height);
}

void TSndOscope::UpdateDisplayBytes()
{
    // The enumerations start at 0, so adding 1 gives bytes per sample and number of channels;
    // 16-bit stereo makes 4 bytes for a frame.
    const int frameBytes = (FBitLength + 1) * (FMode + 1);
    // While scrolling, one buffer of FFFTLength frames yields one column, whatever the plot width
    // is.
    if (FScroll) {
        FDisplayBytes = frameBytes * FFFTLength;
        return;
    }
    const int n = frameBytes * FPlotWidth;
    // A positive zoom takes FZoom frames for each column, a negative one spreads a frame over
    // |FZoom| + 1 columns. With 4-byte frames and 192 columns, zoom 2 needs 1536 bytes; zoom -1
    // gives 768 / 2 = 384, which becomes 388, a multiple of 4 with some spare.
    if (FZoom > 0)
        FDisplayBytes = n * FZoom;
    else
        FDisplayBytes = ((n / (std::abs(FZoom) + 1)) + 5) / 4 * 4;
}

void TSndOscope::UpdateEffectBand()
{
    if (FEffect == efSplit) {
        FEffectLow = 0;
        FEffectHigh = FMiddle;
    } else {
        // The middle third counts as normal level and what lies outside as peak; a height of 90
        // gives the band 30 to 60.
        FEffectLow = FPlotHeight / 3;
        FEffectHigh = FPlotHeight - FPlotHeight / 3;
    }
}

void TSndOscope::RepaintNow()
{
    // Paints at once only when the control is on the screen and no canvas is active. Qt does not
    // allow repaint() from within a running paint, so update() queues it in that case.
    if (isVisible() && window()->isVisible() && !Canvas())
        repaint();
    else
        update();
}

// ---------------------------------------------------------------- properties

void TSndOscope::SetKind(TSndOscopeKind value)
{
    if (!Change(FKind, value))
        return;
    // LevelOf divides by FRange after adding FOffset. Spikes show magnitudes from 0 up, the other
    // kinds signed values, which the offset shifts to start near 0.
    FRange = FKind == okSpikes ? 32767 : 65535;
    FOffset = FKind == okSpikes ? 0 : 32767;
    update();
}

void TSndOscope::SetEffect(TSndOscopeEffect value)
{
    FEffect = value;
    UpdateEffectBand();
    update();
}

void TSndOscope::SetBitLength(TSndBits value)
{
    if (!Change(FBitLength, value))
        return;
    // The number of bytes that fill the display depends on the format, so callers should ask
    // DisplayBytes again after this. FData keeps the values of the last buffer.
    UpdateDisplayBytes();
    update();
}

void TSndOscope::SetMode(TSndMode value)
{
    if (!Change(FMode, value))
        return;
    UpdateDisplayBytes();
    update();
}

void TSndOscope::SetChannel(TSndChannel value)
{
    if (!Change(FChannel, value))
        return;
    UpdateDisplayBytes();
    update();
}

void TSndOscope::SetSampleRate(int value)
{
    // The rate does not change which samples are drawn, only the times that DisplayMs derives for
    // the scale and the read-out.
    if (Change(FSampleRate, MinMaxProc(value, 8000, 88200)))
        update();
}

void TSndOscope::SetZoom(int value)
{
    // Zoom 0 has no meaning in the column formula, so it is ignored and not clamped to a
    // neighbour.
    if (value == 0)
        return;
    if (!Change(FZoom, MinMaxProc(value, -9, 9)))
        return;
    UpdateDisplayBytes();
    update();
}

void TSndOscope::SetSteps(int value)
{
    if (Change(FSteps, MinMaxProc(value, 1, 9)))
        update();
}

void TSndOscope::SetGain(int value)
{
    // Gain counts in eighths around 8 / 8: -8 flattens the signal, 0 leaves it unchanged and 32
    // enlarges it five times. Values outside the range are ignored, not clamped.
    if (value >= -8 && value <= 32 && Change(FGain, value))
        update();
}

void TSndOscope::SetLowPass(bool value)
{
    if (Change(FLowPass, value))
        update();
}

void TSndOscope::SetScroll(bool value)
{
    // Both the byte count and the scroll position depend on this mode, so the layout starts afresh
    // and the data is cleared.
    if (Change(FScroll, value))
        Layout();
}

void TSndOscope::SetFFTLength(int value)
{
    value = MinMaxProc(value, 1, 4096);
    int power = 1;
    // Rounds down to a power of two: 1000 becomes 512, while 4096 stays.
    while (power * 2 <= value)
        power *= 2;
    // Outside scrolling the length is just stored; SetScroll brings it into effect through Layout.
    if (Change(FFFTLength, power) && FScroll) {
        UpdateDisplayBytes();
        update();
    }
}

void TSndOscope::SetAccelerate(bool value)
{
    if (Change(FAccelerate, value) && FScroll && !value)
        update();
}

void TSndOscope::SetBarWidth(int value)
{
    // The scroll position takes up the new width in the full repaint that follows, where the data
    // column is set back to -FBarWidth.
    if (Change(FBarWidth, std::max(value, 1)))
        update();
}

void TSndOscope::SetDrawAmpScale(bool value)
{
    if (Change(FDrawAmpScale, value))
        ApplyMinimumSize();
}

void TSndOscope::SetDrawTimeScale(bool value)
{
    if (Change(FDrawTimeScale, value))
        ApplyMinimumSize();
}

void TSndOscope::SetDrawGrid(bool value)
{
    if (Change(FDrawGrid, value))
        update();
}

void TSndOscope::SetDrawMidLine(bool value)
{
    if (Change(FDrawMidLine, value))
        update();
}

void TSndOscope::SetUseSelection(bool value)
{
    if (Change(FUseSelection, value))
        update();
}

void TSndOscope::SetEnabled(bool value)
{
    if (value == isEnabled())
        return;
    setEnabled(value);
    update();
}

TColor TSndOscope::GetColor(int index) const
{
    return index >= 0 && index <= 12 ? FColors[index] : clBlack;
}

void TSndOscope::SetColor(int index, TColor value)
{
    // Index 9 can be read through GetColor but is refused here, as are indexes outside 0 to 12.
    if (index < 0 || index > 12 || index == 9 || FColors[index] == value)
        return;
    FColors[index] = value;
    update();
}

// ---------------------------------------------------------------- data

TWaveFormatEx TSndOscope::GetPCMFormat() const
{
    return PcmFormat((FBitLength + 1) * 8, FMode + 1, static_cast<std::uint32_t>(FSampleRate));
}

void TSndOscope::ResetData()
{
    std::fill(FData.begin(), FData.end(), std::int16_t(0));
    // The marks start out covering the whole plot, so the curve is drawn in the foreground colour;
    // -1 stands for no selection and no locator.
    FMarkFirst = 0;
    FMarkLast = FPlotWidth;
    FSelMin = -1;
    FSelMax = -1;
    FLocator = -1;
}

void TSndOscope::ResetDisplay()
{
    // The read-out has to end first: it holds saved pixels of the old picture, and ShowBuffer
    // refuses new data while it is active.
    if (FReadoutActive)
        EndReadout();
    ResetData();
    RepaintNow();
}

int TSndOscope::DisplayBytes()
{
    // Brings a pending size change into effect first, so that the caller fills a buffer that fits
    // the plot as it is now.
    SyncLayout();
    return FDisplayBytes;
}

void TSndOscope::ShowBuffer(const void* data, std::int64_t bytes)
{
    // While the read-out is shown the picture stays frozen, because new data would invalidate the
    // pixels saved under the box.
    if (!isEnabled() || isHidden() || FReadoutActive)
        return;
    SyncLayout();
    const auto* buffer = static_cast<const std::uint8_t*>(data);
    // A null buffer or a negative count means no data and shows silence; bytes beyond
    // FDisplayBytes are not looked at.
    const std::int64_t available = buffer ? std::clamp<std::int64_t>(bytes, 0, FDisplayBytes) : 0;
    const int sampleBytes = FBitLength + 1;
    const int frameBytes = sampleBytes * (FMode + 1);
    // One value of the chosen channel from the frame at offset.
    const auto valueAt = [&](std::int64_t offset) -> std::int16_t {
        const std::uint8_t* p = buffer + offset;
        if (FMode == mMono || FChannel == chLeft)
            return FBitLength == b8Bit ? Sample8(p[0]) : Sample16(p);
        if (FChannel == chRight)
            return FBitLength == b8Bit ? Sample8(p[1]) : Sample16(p + 2);
        // The two channels are averaged as raw unsigned bytes and converted afterwards; the 16-bit
        // case below adds in int, so 30000 + 30000 does not overflow before it is halved.
        if (FBitLength == b8Bit)
            return Sample8(static_cast<std::uint8_t>((int(p[0]) + int(p[1])) >> 1));
        return static_cast<std::int16_t>((int(Sample16(p)) + int(Sample16(p + 2))) / 2);
    };
    int count = FPlotWidth;
    if (FScroll) {
        // The whole buffer shrinks to two values, which DrawScrollColumn draws into one column.
        count = 2;
        int lFirst = 0, lSecond = 0, rFirst = 0, rSecond = 0;
        const TWaveFormatEx format = GetPCMFormat();
        // Only whole frames are passed on: 10 bytes of 4-byte frames count as 8. With less than
        // one frame the values stay at silence, which is 0 for 16 bits but 128 for unsigned 8-bit
        // data.
        if (available >= frameBytes)
            PcmFindMinMax(&format, buffer, available / frameBytes * frameBytes, lFirst, lSecond, rFirst, rSecond);
        else if (FBitLength == b8Bit)
            lFirst = lSecond = rFirst = rSecond = 128;
        int first = lFirst, second = lSecond;
        if (FMode == mStereo && FChannel == chRight) {
            first = rFirst;
            second = rSecond;
        } else if (FMode == mStereo && FChannel == chBoth) {
            if (FBitLength == b8Bit) {
                first = (lFirst + rFirst) >> 1;
                second = (lSecond + rSecond) >> 1;
            } else {
                first = (lFirst + rFirst) / 2;
                second = (lSecond + rSecond) / 2;
            }
        }
        // The 8-bit extremes are still raw unsigned values here and need the same scaling as
        // single samples.
        if (FBitLength == b8Bit) {
            FData[0] = Sample8(static_cast<std::uint8_t>(first));
            FData[1] = Sample8(static_cast<std::uint8_t>(second));
        } else {
            FData[0] = static_cast<std::int16_t>(first);
            FData[1] = static_cast<std::int16_t>(second);
        }
    } else {
        for (int c = 0; c < FPlotWidth; ++c) {
            // At zoom 3 column 10 shows frame 30; at zoom -3 it shows frame 10 / 4 = 2, so four
            // neighbouring columns share one frame. Columns whose frame is not fully in the buffer
            // become 0.
            const std::int64_t frame = FZoom > 0 ? std::int64_t(c) * FZoom : c / (std::abs(FZoom) + 1);
            const std::int64_t offset = frame * frameBytes;
            FData[c] = offset + frameBytes <= available ? valueAt(offset) : std::int16_t(0);
        }
    }
    if (FLowPass) {
        // Mixes one part of the previous raw value with three parts of the current one: raw 0,
        // 4000, 4000 becomes 0, 3000, 4000. The previous value starts at 0 for each buffer, so
        // nothing carries over from the last one.
        int previous = 0;
        for (int i = 0; i < count; ++i) {
            const int raw = FData[i];
            FData[i] = static_cast<std::int16_t>((previous + 3 * raw) / 4);
            previous = raw;
        }
    }
    // Restricted to the plot and not full, so bevel and scales are left alone and scrolling goes
    // on by one column.
    DrawDirect([this](TCanvas& canvas) { RedrawData(canvas, false); }, FPlotRect);
    if (FScrollPending) {
        // The screen's picture moves one pixel to the left; the bar's columns
        // at the right stay.
        FScrollPending = false;
        // Set before the scroll call, so that PaintPart recognises the paint request for the
        // uncovered column and does not let it restart the display.
        FExposePending = true;
        // With 192 columns and a bar of 5, the left 188 columns move and the last four, which show
        // the bar, stay. Column 187 is uncovered, the one that holds the newest data.
        scroll(-1, 0, QRect(FPlotRect.left(), FPlotRect.top(), FPlotWidth - (FBarWidth - 1), FPlotHeight));
    }
}

void TSndOscope::SetMarks(int first, int last, bool repaint)
{
    SyncLayout();
    // Negative marks become -1 and large ones stop at the plot width. With both at -1 no column
    // lies between them and the curve is drawn as inactive.
    const auto clampMark = [this](int value) { return value < 0 ? -1 : std::min(value, FPlotWidth); };
    FMarkFirst = clampMark(first);
    FMarkLast = clampMark(last);
    if (repaint)
        RepaintNow();
}

void TSndOscope::SetSelection(int min, int max, bool repaint)
{
    SyncLayout();
    const auto clampSel = [this](int value) { return value < 0 ? -1 : std::min(value, FPlotWidth); };
    // Clamping comes before ordering: (50, 20) becomes 20 to 50, but a negative end turns into -1
    // and clears the selection, as does an empty range. A cleared selection is stored as -1, -1,
    // so testing one end is enough elsewhere.
    min = clampSel(min);
    max = clampSel(max);
    if (min > max)
        std::swap(min, max);
    if (min < 0 || max - min <= 0) {
        min = -1;
        max = -1;
    }
    if (min == FSelMin && max == FSelMax)
        return;
    FSelMin = min;
    FSelMax = max;
    if (repaint)
        RepaintNow();
}

double TSndOscope::DisplayMs() const
{
    const TWaveFormatEx format = GetPCMFormat();
    // The time covered by the bytes on display: at 44100 Hz, 16-bit stereo runs at 176400 bytes
    // per second, so 1764 bytes are 10 ms.
    return format.nAvgBytesPerSec ? FDisplayBytes * 1000.0 / format.nAvgBytesPerSec : 0.0;
}

double TSndOscope::GetAmplitudeAt(const QPoint& point) const
{
    if (!FPlotRect.contains(point))
        return 0.0;
    const int y = point.y() - FPlotRect.top();
    // Spikes stand on the bottom row, so the scale runs from 0 there to 1 in the top row.
    if (FKind == okSpikes)
        return double(FPlotHeight - y - 1) / (FPlotHeight - 1);
    int c = FPlotHeight / 2 - y;
    // The extra step lets the bottom row reach the full negative value. With 100 rows, row 0 gives
    // 1.0, row 50 gives 0 and row 99 gives c = -50, thus -1.0.
    if (c < 0)
        c -= 1;
    return 2.0 * c / FPlotHeight;
}

double TSndOscope::GetTimeAt(const QPoint& point) const
{
    if (!FPlotRect.contains(point))
        return 0.0;
    // Counts the pointer's column as passed, so the last column gives the full display time.
    return DisplayMs() * (point.x() + 1 - FPlotRect.left()) / FPlotWidth;
}

// ---------------------------------------------------------------- events fired

void TSndOscope::GainOverflow()
{
    if (OnGainOverflow)
        OnGainOverflow(this);
}

void TSndOscope::PcmOverflow()
{
    if (OnPcmOverflow)
        OnPcmOverflow(this);
}

void TSndOscope::Selecting(int min, int max)
{
    // The selection is clamped and ordered when stored, but the handler gets the values as passed;
    // in a drag to the left of the anchor, min is greater than max.
    SetSelection(min, max, true);
    if (OnSelecting)
        OnSelecting(this, min, max);
}

void TSndOscope::SelectEnd(int min, int max)
{
    // No repaint is asked for, since MouseUp passes the range that Selecting has already shown.
    SetSelection(min, max, false);
    if (OnSelectEnd)
        OnSelectEnd(this, min, max);
}

// ---------------------------------------------------------------- drawing

std::int64_t TSndOscope::LevelOf(int value) const
{
    const std::int64_t v = FKind == okSpikes ? std::abs(value) : value;
    // Rows above the plot's bottom, after gain and offset. With gain 0 and 100 rows, value 0 gives
    // 3276700 / 65535 = 49 and 32767 gives 99; with gain 8 the latter doubles to 65534 and gives
    // 149, which callers report as an overflow. The 64-bit type holds the product before the
    // division.
    const std::int64_t level = ((v * (FGain + 8)) / 8 + FOffset) * FPlotHeight / FRange;
    return level;
}

int TSndOscope::TimeDivisions() const
{
    // Picks the finest division with at least 10 columns each: a width of 192 gives 16, since 192
    // / 32 is only 6. Below 20 columns it is 1.
    for (int t : {32, 16, 8, 4, 2})
        if (FPlotWidth / t >= 10)
            return t;
    return 1;
}

void TSndOscope::PaintGrid()
{
    DIBCanvas().SelectDrawTColor(GridColor());
    for (int k = 0; k <= FAmpDivs; ++k) {
        const int r = static_cast<int>(std::lround(k * 32760.0 / FAmpDivs / (32768.0 / FPlotHeight)));
        HorzLineDotted(0, FPlotWidth, FPlotHeight - r - 1, 1);
    }
    const int t = TimeDivisions();
    // Scaling by FPlotWidth - 1 puts the first line in column 0 and the last in the last column.
    // PaintTimeScale uses the same formula, so ticks and grid lines meet.
    for (int k = 0; k <= t; ++k)
        VertLineDotted(k * (FPlotWidth - 1) / t, 0, FPlotHeight, 1);
}

void TSndOscope::DrawStatic()
{
    TSndDIBCanvas& dib = DIBCanvas();
    const std::uint32_t foreground = dib.TColorToDrawColor(ForegroundColor());
    const std::uint32_t inactive = dib.TColorToDrawColor(InactiveColor());
    const std::uint32_t effect = dib.TColorToDrawColor(EffectColor());
    const int pw = FPlotWidth;
    const int ph = FPlotHeight;
    const int mid = FMiddle;
    const bool conLines = FKind == okConLines;
    const auto marked = [this](int i) { return FMarkFirst <= i && i <= FMarkLast; };
    const auto colourOf = [&](int i) {
        // A connecting line ends in column i and begins before it, so the one that leads up to the
        // first mark still counts as outside.
        const bool inRange = conLines ? (FMarkFirst < i && i <= FMarkLast) : marked(i);
        return inRange ? foreground : inactive;
    };
    const auto outsideBand = [this](std::int64_t v) { return v < FEffectLow || v > FEffectHigh; };

    if (FKind == okVertLines || FKind == okMirLines) {
        // The middle line: two rows, the marked part in the foreground colour.
        for (int row : {mid - 1, mid}) {
            dib.SelectDrawColor(inactive);
            HorzLine(0, FMarkFirst, row);
            HorzLine(FMarkLast + 1, pw, row);
            // In the mirrored kind with efSplit, the upper of the two rows belongs to the upper
            // half and takes its colour.
            const bool split = FEffect == efSplit && FKind == okMirLines && row == mid - 1;
            dib.SelectDrawColor(split ? effect : foreground);
            if (FMarkFirst <= FMarkLast)
                HorzLine(std::max(FMarkFirst, 0), FMarkLast + 1, row);
        }
    }

    const auto clampRow = [ph](std::int64_t v) {
        // Limits rows far outside the plot to about twice its height, so that they fit an int
        // while still lying clearly outside.
        return static_cast<int>(std::clamp<std::int64_t>(v, -2 * std::int64_t(ph) - 2, 2 * std::int64_t(ph) + 2));
    };
    int lastY = 0;
    for (int i = 0; i < pw; i += FSteps) {
        const int v = FData[i];
        const std::int64_t level = LevelOf(v);
        // Both events can fire for each drawn column and again at each repaint, so handlers should
        // be quick. 32767 is the largest 16-bit sample and is taken as clipped input.
        if (level > ph)
            GainOverflow();
        if (v == 32767)
            PcmOverflow();
        // Row 0 is at the top, so level 0 lands in the last row. lev measures the same distance
        // from the top instead: with 100 rows, level 80 gives y = 19 and lev = 80, the two ends of
        // a mirrored line.
        const int y = clampRow(ph - level - 1);
        const int lev = clampRow(level);
        const std::uint32_t colour = colourOf(i);
        const bool inMarks = marked(i);
        switch (FKind) {
        case okDots: {
            std::uint32_t c = colour;
            if (inMarks && ((FEffect == efPeak && outsideBand(level)) || (FEffect == efSplit && y < mid)))
                c = effect;
            PutPixel(i, y, c);
            break;
        }
        case okConLines: {
            if (i == 0) {
                // The first value has no predecessor, so it only places the pen.
                PenMoveTo(0, y);
            } else {
                const bool inRange = FMarkFirst < i && i <= FMarkLast;
                std::uint32_t c = colour;
                if (inRange && ((FEffect == efPeak && outsideBand(level)) || (FEffect == efSplit && y < mid)))
                    c = effect;
                dib.SelectDrawColor(c);
                PenLineTo(i, y);
            }
            break;
        }
        case okVertLines: {
            dib.SelectDrawColor(colour);
            VertLine(i, mid, y);
            if (!inMarks)
                break;
            dib.SelectDrawColor(effect);
            if (FEffect == efPeak && outsideBand(y)) {
                // Colours the last five rows at the tip, limited by the middle so that a short
                // line is not overdrawn on its other side.
                if (y < mid)
                    VertLine(i, y, std::min(y + 5, mid));
                else
                    VertLine(i, std::max(mid, y - 5), y);
            } else if (FEffect == efSplit && y < mid) {
                VertLine(i, y, mid);
            }
            break;
        }
        case okMirLines: {
            dib.SelectDrawColor(colour);
            VertLine(i, y, lev);
            if (!inMarks)
                break;
            // For a value below zero y lies under lev, so the ends are sorted before the effect is
            // drawn from them.
            const int top = std::min(y, lev);
            const int bottom = std::max(y, lev);
            dib.SelectDrawColor(effect);
            if (FEffect == efPeak && outsideBand(y)) {
                VertLine(i, top, std::min(top + 5, bottom));
                VertLine(i, std::max(bottom - 5, top), bottom);
            } else if (FEffect == efSplit) {
                VertLine(i, top, std::min(mid, bottom));
            }
            break;
        }
        case okSpikes: {
            dib.SelectDrawColor(colour);
            VertLine(i, y, ph);
            if (!inMarks)
                break;
            dib.SelectDrawColor(effect);
            // Spikes have one tip only, so a peak is one that rises above the lowest third: with
            // 90 rows, y less than 60.
            if (FEffect == efPeak && y < 2 * (ph / 3))
                VertLine(i, y, y + 5);
            else if (FEffect == efSplit && y < mid)
                VertLine(i, y, mid);
            break;
        }
        }
        lastY = y;
    }
    if (conLines) {
        // Carries the last value on to the first step at or beyond the right edge: 192 columns in
        // steps of 5 end at 195, which closes the gap behind the last drawn column 190.
        const int end = (pw + FSteps - 1) / FSteps * FSteps;
        PenLineTo(end, lastY);
    }
}

void TSndOscope::DrawScrollColumn()
{
    TSndDIBCanvas& dib = DIBCanvas();
    const int x = FWriteColumn;
    // Until the bar has moved on by its own width there is no column to fill, and the buffer's
    // values are passed over.
    if (x < 0 || x >= FPlotWidth)
        return;
    const int ph = FPlotHeight;
    const int mid = FMiddle;
    dib.SelectDrawTColor(Color());
    // Wipes the column first, since it may still hold the bar or an older value.
    VertLine(x, 0, ph);
    const std::uint32_t foreground = dib.TColorToDrawColor(ForegroundColor());
    const std::uint32_t effect = dib.TColorToDrawColor(EffectColor());
    const int values[2] = {FData[0], FData[1]};
    const auto rowOf = [&](int v) {
        // Working out a row also fires the overflow events, so each call of this helper can reach
        // the handlers.
        const std::int64_t level = LevelOf(v);
        if (level > ph)
            GainOverflow();
        if (v == 32767)
            PcmOverflow();
        return static_cast<int>(std::clamp<std::int64_t>(ph - level - 1, -2 * std::int64_t(ph), 2 * std::int64_t(ph)));
    };
    const auto outsideBand = [this](std::int64_t v) { return v < FEffectLow || v > FEffectHigh; };
    const auto pick = [&](int y, std::int64_t level) {
        if ((FEffect == efPeak && outsideBand(level)) || (FEffect == efSplit && y < mid))
            return effect;
        return foreground;
    };
    switch (FKind) {
    case okDots:
        for (int v : values)
            PutPixel(x, rowOf(v), pick(rowOf(v), LevelOf(v)));
        break;
    case okConLines:
        // Goes on from where the last buffer's line ended, so the curve is connected across
        // buffers; the end point is stored again below.
        PenMoveTo(GScrollPen.x(), GScrollPen.y());
        for (int v : values) {
            const int y = rowOf(v);
            dib.SelectDrawColor(pick(y, LevelOf(v)));
            PenLineTo(x, y);
        }
        GScrollPen = QPoint(DIBDrawState().PenX, DIBDrawState().PenY);
        break;
    default: {
        // The value of larger magnitude (the first on a tie); with efSplit
        // vertical lines and spikes draw both.
        const bool both = FEffect == efSplit && (FKind == okVertLines || FKind == okSpikes);
        const int first = std::abs(values[1]) > std::abs(values[0]) ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            if (!both && k != first)
                continue;
            const int v = values[k];
            const int y = rowOf(v);
            const int lev = static_cast<int>(std::clamp<std::int64_t>(LevelOf(v), -2 * std::int64_t(ph), 2 * std::int64_t(ph)));
            dib.SelectDrawColor(foreground);
            if (FKind == okVertLines) {
                VertLine(x, mid, y);
            } else if (FKind == okMirLines) {
                VertLine(x, y, lev);
            } else {
                VertLine(x, y, ph);
            }
            dib.SelectDrawColor(effect);
            const int top = FKind == okMirLines ? std::min(y, lev) : std::min(y, mid);
            if (FEffect == efPeak && (FKind == okSpikes ? y < 2 * (ph / 3) : outsideBand(y))) {
                // Vertical lines below the middle have their tip at the bottom, so the five rows
                // end at y; in the other cases they start at the upper end.
                VertLine(x, y < mid || FKind != okVertLines ? top : std::max(mid, y - 5),
                         y < mid || FKind != okVertLines ? top + 5 : y);
            } else if (FEffect == efSplit && top < mid) {
                VertLine(x, top, mid);
            }
        }
        break;
    }
    }
}

void TSndOscope::DrawBar(TCanvas* screen)
{
    const int left = FBarPos;
    // Cut off at the plot's right edge, so the bar gets narrower as it runs out.
    const int right = std::min(FBarPos + FBarWidth, FPlotWidth);
    if (left >= right)
        return;
    // With a canvas the bar goes straight to the screen and the picture stays free of it; this
    // lets the accelerated mode copy a single column per buffer.
    if (screen) {
        QPainter& painter = screen->Painter();
        painter.fillRect(QRect(FPlotRect.left() + left, FPlotRect.top(), right - left, FPlotHeight), ToQColor(BarColor()));
        painter.fillRect(QRect(FPlotRect.left() + left, FPlotRect.top() + FMiddle, right - left, 1),
                         ToQColor(BarTickColor()));
        return;
    }
    TSndDIBCanvas& dib = DIBCanvas();
    dib.SelectDrawTColor(BarColor());
    FillRectangle(Rect(left, 0, right, FPlotHeight));
    dib.SelectDrawTColor(BarTickColor());
    HorzLine(left, right, FMiddle);
}

// Draws the picture and copies it to canvas. With full, or when another display has forced it,
// scrolling starts again at the left; otherwise a scrolling display adds one column, and a static
// one is redrawn completely in either case.
void TSndOscope::RedrawData(TCanvas& canvas, bool full)
{
    TSndDIBCanvas& dib = DIBCanvas();
    QPainter* target = &canvas.Painter();
    const QRect plot = FPlotRect;
    const int pw = FPlotWidth;
    const int ph = FPlotHeight;
    dib.BeginDirectDraw();
    try {
        if (OnDrawLine) {
            // The handler replaces the library's own drawing, background included, and the scroll
            // position does not advance.
            OnDrawLine(this, dib, QRect(0, 0, pw, ph), FData.data());
            dib.BlitToDC(target, plot.left(), plot.top(), pw, ph, 0, 0);
        } else {
            if (!FScroll || full || FForced) {
                PaintBackground();
                FWriteColumn = -FBarWidth;
                FBarPos = 0;
                GScrollPen = QPoint(0, FMiddle);
                // The pen position is shared by the displays, so restarting one makes the others
                // restart too. A display that was itself forced does not pass this on; otherwise
                // they would keep forcing each other.
                if (FScroll && !FForced)
                    for (TSndOscope* other : ScopeList())
                        if (other != this)
                            other->FForced = true;
            }
            if (isEnabled()) {
                if (!FScroll) {
                    // Filled before grid and data, so that these stay visible on top; the dashed
                    // border and the locator are drawn after the data for the same reason.
                    if (FSelMin >= 0) {
                        dib.SelectDrawTColor(SelectionColor());
                        FillRectangle(Rect(FSelMin, 0, FSelMax, ph));
                    }
                    if (FDrawMidLine) {
                        dib.SelectDrawTColor(DisabledColor());
                        HorzLineDashed(0, pw, FMiddle);
                    }
                    if (FDrawGrid)
                        PaintGrid();
                    DrawStatic();
                } else {
                    if (FDrawMidLine) {
                        dib.SelectDrawTColor(DisabledColor());
                        HorzLineDashed(0, pw, FMiddle);
                    }
                    if (FDrawGrid)
                        PaintGrid();
                    DrawScrollColumn();
                }
            } else {
                dib.SelectDrawTColor(DisabledColor());
                HorzLine(5, pw - 5, FMiddle);
            }
            if (!FScroll) {
                if (FSelMin >= 0) {
                    dib.SelectDrawTColor(SelectionDotColor());
                    HorzLineDashed(FSelMin, FSelMax, 0);
                    HorzLineDashed(FSelMin, FSelMax, ph - 1);
                    VertLineDashed(FSelMin, 0, ph);
                    VertLineDashed(FSelMax, 0, ph);
                }
                if (FLocator >= 0) {
                    dib.SelectDrawTColor(LocatorColor());
                    VertLine(FLocator, 0, ph);
                }
                dib.BlitToDC(target, plot.left(), plot.top(), pw, ph, 0, 0);
            } else {
                // The picture needs a full copy after a restart or without acceleration, and then
                // it must contain the bar as well. Otherwise the one new column is enough.
                if (full || FForced || !FAccelerate) {
                    if (FBarPos < pw)
                        DrawBar(nullptr);
                    dib.BlitToDC(target, plot.left(), plot.top(), pw, ph, 0, 0);
                    FForced = false;
                } else if (FWriteColumn >= 0) {
                    dib.BlitToDC(target, plot.left() + FWriteColumn, plot.top(), 1, ph, FWriteColumn, 0);
                }
                if (FBarPos < pw) {
                    if (FAccelerate)
                        DrawBar(&canvas);
                    // Bar and data column advance together, which keeps their distance. Once the
                    // bar has run out at the right, both stand still and the picture moves
                    // instead.
                    ++FWriteColumn;
                    ++FBarPos;
                } else if (FAccelerate) {
                    FScrollPending = true;  // the screen moves once this paint is over
                } else {
                    // Shifts the picture one column to the left, so the next buffer is drawn into
                    // the same column as this one.
                    CopyBits(dib.Bits(), 0, 0, pw - 1, ph, 1, 0);
                }
            }
        }
    } catch (...) {
        // Drawing calls user handlers, which may throw; the picture has to be released before the
        // exception goes on.
        dib.EndDirectDraw();
        throw;
    }
    dib.EndDirectDraw();
    if (OnPostPaint)
        OnPostPaint(this);
}

bool TSndOscope::PaintPart(TCanvas& canvas, const QRect& rect)
{
    // The column that scrolling the screen uncovered: taken from the picture,
    // so that the scrolling goes on.
    if (!FExposePending)
        return false;
    // Valid for one request only, so a later exposure gets a normal full paint.
    FExposePending = false;
    // A rectangle that reaches beyond the plot also needs bevel or scales, which the picture does
    // not contain.
    if (!FScroll || !FAccelerate || !FPlotRect.contains(rect))
        return false;
    const QRect source = rect.translated(-FPlotRect.topLeft());
    DIBCanvas().BlitToDC(&canvas.Painter(), rect.left(), rect.top(), rect.width(), rect.height(), source.left(),
                         source.top());
    return true;
}

void TSndOscope::PaintAmpScales(TCanvas& canvas)
{
    QPainter& painter = canvas.Painter();
    const QColor parentColor = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white);
    // Stops above the time scale; the corners between the scales are filled by Paint.
    const int height = this->height() - (FDrawTimeScale ? TimeScaleHeight : 0);
    const int bottom = FPlotRect.top() + FPlotHeight;  // the plot bottom in control coordinates
    for (int side = 0; side < 2; ++side) {
        // The strip is shifted by 3 pixels away from the plot on either side, which leaves the gap
        // that Paint fills.
        const int left = side == 0 ? -3 : width() - 29;
        const int lineX = side == 0 ? left + AmpScaleWidth - 1 : left;
        painter.fillRect(QRect(left, 0, AmpScaleWidth, height), parentColor);
        painter.setPen(ToQColor(ScaleLineColor()));
        painter.drawLine(lineX, 0, lineX, height - 1);
        canvas.Font.Color = ScaleTextColor();
        for (int k = 0; k <= FAmpDivs; ++k) {
            const int y = bottom - 1 - static_cast<int>(std::lround(double(k) * FPlotHeight / FAmpDivs));
            painter.setPen(ToQColor(ScaleLineColor()));
            if (side == 0)
                painter.drawLine(lineX - 3, y, lineX, y);
            else
                painter.drawLine(lineX, y, lineX + 3, y);
            QString label;
            if (FKind == okSpikes) {
                label = QString::asprintf("%4.2f", double(k) / FAmpDivs);
            } else {
                // With 8 divisions half is 4: k = 0 gives -1.00, k = 4 gives 0.00 and k = 6 gives
                // +0.50. The zero label relies on FAmpDivs being even.
                const int half = FAmpDivs / 2;
                if (k == half)
                    label = QStringLiteral("0.00");
                else if (k > half)
                    label = QStringLiteral("+") + QString::asprintf("%4.2f", 2.0 * (k - half) / FAmpDivs).trimmed();
                else
                    label = QStringLiteral("-") + QString::asprintf("%4.2f", 2.0 * (half - k) / FAmpDivs).trimmed();
            }
            const int textX = side == 0 ? lineX - 5 : left + 29;
            DrawRotatedText(canvas, textX, y, label, QStringLiteral("ARIAL"), 10, 1);
        }
    }
}

void TSndOscope::PaintTimeScale(TCanvas& canvas)
{
    QPainter& painter = canvas.Painter();
    const QColor parentColor = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white);
    const int e = BevelExtent();
    const int left = FPlotRect.left() - e;
    const int top = FPlotRect.top() + FPlotHeight + e + 3;
    const int widthTotal = FPlotWidth + 2 * e;
    painter.fillRect(QRect(left, top, widthTotal, TimeScaleHeight), parentColor);
    painter.setPen(ToQColor(ScaleLineColor()));
    painter.drawLine(left, top, left + widthTotal - 1, top);
    const int t = TimeDivisions();
    const double ms = DisplayMs();
    canvas.Font.Color = ScaleTextColor();
    for (int k = 0; k <= t; ++k) {
        // left + e is the plot's first column, so the ticks stand under the vertical grid lines.
        const int x = left + e + k * (FPlotWidth - 1) / t;
        painter.setPen(ToQColor(ScaleLineColor()));
        painter.drawLine(x, top, x, top + 3);
        DrawRotatedText(canvas, x, top + 6, QString::asprintf("%4.1f", k * ms / t).trimmed(),
                        QStringLiteral("ARIAL"), 10, 2);
    }
}

void TSndOscope::Paint(TCanvas& canvas)
{
    QPainter& painter = canvas.Painter();
    const QColor parentColor = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::white);
    const int e = BevelExtent();
    if (FDrawAmpScale || FDrawTimeScale) {
        // The gaps beside and below the plot.
        if (FDrawAmpScale) {
            painter.fillRect(QRect(AmpScaleWidth - 3, 0, 3, height()), parentColor);
            painter.fillRect(QRect(width() - AmpScaleWidth, 0, 3, height()), parentColor);
        }
        if (FDrawTimeScale)
            painter.fillRect(QRect(0, FPlotRect.bottom() + e + 1, width(), 3), parentColor);
        if (FDrawAmpScale && FDrawTimeScale) {
            painter.fillRect(QRect(0, height() - TimeScaleHeight, AmpScaleWidth, TimeScaleHeight), parentColor);
            painter.fillRect(QRect(width() - AmpScaleWidth, height() - TimeScaleHeight, AmpScaleWidth, TimeScaleHeight),
                             parentColor);
            canvas.Font.Name = QStringLiteral("ARIAL");
            canvas.Font.Color = ScaleTextColor();
            DrawRotatedText(canvas, 16, height() - 34, QStringLiteral("V"), QStringLiteral("ARIAL"), 10, 1);
            DrawRotatedText(canvas, width() - 14, height() - 34, QStringLiteral("V"), QStringLiteral("ARIAL"), 10, 0);
            DrawRotatedText(canvas, width() - 30, height() - 20, QStringLiteral("mS"), QStringLiteral("ARIAL"), 10, 0);
        }
    }
    // The bevel surrounds the plot, not the whole control, so the scales lie outside it.
    Bevel().PaintBevel(canvas, FPlotRect.adjusted(-e, -e, e, e), true);
    if (FDrawAmpScale)
        PaintAmpScales(canvas);
    if (FDrawTimeScale)
        PaintTimeScale(canvas);
    // Comes last and with full set, so any normal paint of a scrolling display starts it again
    // from the left.
    DrawDirect([this](TCanvas& c) { RedrawData(c, true); });
}

// ---------------------------------------------------------------- read-out

void TSndOscope::RestoreReadout()
{
    if (FSavedRect.isEmpty())
        return;
    TSndDIBCanvas& dib = DIBCanvas();
    std::uint8_t* bits = dib.Bits();
    const int stride = dib.Stride();
    const int bpp = dib.BitsPerPixel() / 8;
    const std::size_t rowBytes = std::size_t(FSavedRect.width()) * bpp;
    // The picture may have become smaller since the pixels were saved; they are then dropped,
    // because copying them back would write outside it.
    if (FSavedRect.right() < dib.Width() && FSavedRect.bottom() < dib.Height() &&
        FSavedBits.size() >= rowBytes * FSavedRect.height()) {
        for (int r = 0; r < FSavedRect.height(); ++r) {
            const int row = FSavedRect.top() + r;
            // The rows are stored from the bottom up: in a picture of 100 rows, row 0 is the last
            // one in memory.
            std::memcpy(bits + std::int64_t(dib.Height() - 1 - row) * stride + std::int64_t(FSavedRect.left()) * bpp,
                        FSavedBits.data() + rowBytes * r, rowBytes);
        }
    }
    // Marks the pixels as used, so a second call does nothing.
    FSavedRect = QRect();
}

void TSndOscope::ShowReadout(const QPoint& point)
{
    TSndDIBCanvas& dib = DIBCanvas();
    // The old box has to go before the new background is saved, or it would be kept as part of the
    // picture.
    RestoreReadout();
    // The pointer stays on the plot while the read-out is shown.
    const QPoint p(std::clamp(point.x(), FPlotRect.left(), FPlotRect.left() + FPlotWidth - 1),
                   std::clamp(point.y(), FPlotRect.top(), FPlotRect.top() + FPlotHeight - 1));
    const QString text =
        QString::asprintf("%4.1f ms", GetTimeAt(p)) + QString::asprintf(" %4.2f V", GetAmplitudeAt(p));
    TFont font;
    font.Name = QStringLiteral("MS Sans Serif");
    font.Size = 8;
    const int boxWidth = TextWidthOf(font, text) + 4;
    const int boxHeight = TextHeightOf(font, text) + 2;
    // Turns the control's coordinates into those of the picture, which begins at the plot's
    // corner.
    int left = p.x() - BevelExtent() - (FDrawAmpScale ? AmpScaleWidth : 0);
    int top = p.y() - BevelExtent() + 15;
    // The box sits 15 rows below the pointer; where it does not fit, it moves to 25 rows above.
    if (top + boxHeight > FPlotHeight)
        top -= 40;
    if (left + boxWidth > FPlotWidth)
        left = FPlotWidth - boxWidth;
    top = std::max(top, 0);
    const QRect box(left, top, boxWidth, boxHeight);
    // Save what lies under the box.
    FSavedRect = box.intersected(QRect(0, 0, dib.Width(), dib.Height()));
    if (!FSavedRect.isEmpty()) {
        const std::uint8_t* bits = dib.Bits();
        const int stride = dib.Stride();
        const int bpp = dib.BitsPerPixel() / 8;
        const std::size_t rowBytes = std::size_t(FSavedRect.width()) * bpp;
        FSavedBits.resize(rowBytes * FSavedRect.height());
        for (int r = 0; r < FSavedRect.height(); ++r) {
            const int row = FSavedRect.top() + r;
            std::memcpy(FSavedBits.data() + rowBytes * r,
                        bits + std::int64_t(dib.Height() - 1 - row) * stride + std::int64_t(FSavedRect.left()) * bpp,
                        rowBytes);
        }
    }
    {
        // The block ends this painter before the picture is copied to the screen below.
        TSndDIBPaint paint(dib);
        TCanvas& c = paint.Canvas();
        QPainter& painter = c.Painter();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(box, Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setFont(font.ToQFont());
        painter.setPen(ToQColor(clInfoText));
        painter.drawText(box, Qt::AlignCenter, text);
    }
    // Copies the finished picture without going through RedrawData, so neither the scroll position
    // nor the data changes.
    DrawDirect([this](TCanvas& c) {
        DIBCanvas().BlitToDC(&c.Painter(), FPlotRect.left(), FPlotRect.top(), FPlotWidth, FPlotHeight, 0, 0);
    }, FPlotRect);
}

void TSndOscope::EndReadout()
{
    RestoreReadout();
    FSavedBits.clear();
    FSavedBits.shrink_to_fit();
    // From here on ShowBuffer accepts data again.
    FReadoutActive = false;
    DrawDirect([this](TCanvas& c) {
        DIBCanvas().BlitToDC(&c.Painter(), FPlotRect.left(), FPlotRect.top(), FPlotWidth, FPlotHeight, 0, 0);
    }, FPlotRect);
}

// ---------------------------------------------------------------- mouse

int TSndOscope::PlotColumn(int x) const
{
    // The plot width itself is allowed, since a selection's right end lies one column behind its
    // last.
    return std::clamp(x - FPlotRect.left(), 0, FPlotWidth);
}

void TSndOscope::MouseDown(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    const QPoint point(x, y);
    if (button == TMouseButton::Left && FShowInfo && isEnabled() && !FReadoutActive) {
        FReadoutActive = true;
        ShowReadout(point);
    } else if (button == TMouseButton::Right && FUseSelection && !FLocked && !FSelecting &&
               FPlotRect.contains(point)) {
        FSelecting = true;
        FMoving = false;
        const int column = x - FPlotRect.left();
        if (FSelMin >= 0 && column >= FSelMin - 3 && column <= FSelMin + 2) {
            // Grabbing one edge fixes the opposite one as the anchor, so the drag moves the edge
            // under the pointer. The zone reaches from 3 columns outside to 2 inside.
            FAnchor = FSelMax;
        } else if (FSelMax >= 0 && column >= FSelMax - 2 && column <= FSelMax + 3) {
            FAnchor = FSelMin;
        } else if (FSelMin >= 0 && column > FSelMin && column < FSelMax) {
            FMoving = true;
            FLastColumn = column;
            setCursor(LoadResCursor(4));
        } else {
            setCursor(Qt::SizeHorCursor);
            FAnchor = column;
            // A press elsewhere drops the old selection and starts one of a single column, which
            // MouseUp clears again if it was not widened.
            Selecting(-1, -1);
            Selecting(column, column + 1);
        }
    }
    TSndDIBGraphicControl::MouseDown(button, shift, x, y);
}

void TSndOscope::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (FReadoutActive) {
        ShowReadout(QPoint(x, y));
    } else if (FSelecting) {
        const int column = PlotColumn(x);
        if (FMoving) {
            int d = column - FLastColumn;
            // Keeps the selection inside the plot at its full width: with 20 to 50 in 192 columns,
            // d may run from -20 to 142.
            d = std::clamp(d, -FSelMin, FPlotWidth - FSelMax);
            if (d != 0 && FSelMin >= 0) {
                // Advances by the distance really moved, so a pointer that ran past the edge has
                // to come back before the selection follows again.
                FLastColumn += d;
                Selecting(FSelMin + d, FSelMax + d);
            }
        } else {
            Selecting(FAnchor, column);
        }
    } else if (FUseSelection && !FLocked) {
        const int column = x - FPlotRect.left();
        const bool nearEdge = FSelMin >= 0 && ((column >= FSelMin - 3 && column <= FSelMin + 2) ||
                                               (column >= FSelMax - 2 && column <= FSelMax + 3));
        if (nearEdge)
            setCursor(Qt::SizeHorCursor);
        else if (FSelMin >= 0 && column > FSelMin && column < FSelMax)
            setCursor(LoadResCursor(3));
        else if (IsCursor(this, Qt::SizeHorCursor) || IsCursor(this, LoadResCursor(3).shape()) ||
                 IsCursor(this, LoadResCursor(9).shape()))
            setCursor(Qt::ArrowCursor);
    } else if (!IsCursor(this, Qt::CrossCursor) && !IsCursor(this, Qt::WaitCursor)) {
        setCursor(Qt::ArrowCursor);
    }
    TSndDIBGraphicControl::MouseMove(shift, x, y);
}

void TSndOscope::MouseUp(TMouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == TMouseButton::Left && FReadoutActive) {
        EndReadout();
    } else if (button == TMouseButton::Right && FSelecting) {
        FSelecting = false;
        FMoving = false;
        // One column wide means a click without a drag, which removes the selection; SelectEnd
        // then reports -1, -1.
        if (FSelMax - FSelMin == 1)
            Selecting(-1, -1);
        SelectEnd(FSelMin, FSelMax);
    }
    TSndDIBGraphicControl::MouseUp(button, shift, x, y);
}
