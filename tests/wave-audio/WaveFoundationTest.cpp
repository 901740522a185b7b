// The wave audio library's foundation and wave format routines.

#include "MMDIB.h"
#include "MMPCMSup.h"
#include "SndAlloc.h"
#include "SndCutLst.h"
#include "SndMulDiv.h"
#include "SndObj.h"
#include "SndObsrv.h"
#include "SndUtils.h"
#include "SndWaveIO.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QMetaObject>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(WaveFoundation, MulDivRoundsHalvesAwayFromZero)
{
    // 1/2 goes to 1 and -1/2 to -1, while 1/3 goes to 0 and 5/3 to 2. 2147483647 * 2 needs a
    // product wider than 32 bits although the result fits, and a divisor of 0 gives 0.
    struct {
        std::int32_t a, b, c, expected;
    } cases[] = {{1, 1, 2, 1}, {1, 1, 3, 0}, {-1, 1, 2, -1}, {7, 1, 2, 4}, {-7, 1, 2, -4}, {5, 1, 3, 2},
                 {44100, 1000, 44100, 1000}, {2147483647, 2, 2, 2147483647}, {3, 4, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
        EXPECT_EQ(MulDivRound64(c.a, c.b, c.c), c.expected);
    }
    // The product, 1.6e19, is beyond the signed 64-bit range (about 9.22e18), so the step between
    // must be wider than the result.
    EXPECT_EQ(MulDivRound64(4000000000LL, 4000000000LL, 1000000000LL), 16000000000LL);
    // Without the rounding, 3.5 and -3.5 are both cut toward zero.
    EXPECT_EQ(MulDiv64(7, 1, 2), 3);
    EXPECT_EQ(MulDiv64(-7, 1, 2), -3);
}

TEST(WaveFoundation, RoutineTableAndMessages)
{
    // The limits are crossed here (lower 10, upper 1): 5 is below 10, so 10 comes back before the
    // upper limit counts. MinMaxAnyProc takes the limits in either order and leaves 5 alone.
    EXPECT_EQ(MinMaxProc(5, 10, 1), 10) << "lower bound tested first";
    EXPECT_EQ(MinMaxAnyProc(5, 10, 1), 5);
    EXPECT_TRUE(InMinMaxProc(3, 3, 3));
    unsigned char buffer[7];
    FillLongProc(buffer, 7, 0x11223344);
    // The whole value is stored low byte first (44 33 22 11). The bytes left over, too few for
    // another one, get its low byte, so the last is 0x44 and not 0x22.
    EXPECT_EQ(buffer[4], 0x44);
    EXPECT_EQ(buffer[6], 0x44);
    EXPECT_EQ(buffer[3], 0x11);
    char area[8] = "abcdefg";
    // Source and target overlap by four bytes: a plain copy from the front would spread the first
    // 'a' over the target.
    MoveProc(area, area + 1, 5);
    EXPECT_STREQ(area, "aabcdeg");
    EXPECT_TRUE(CompareProc("abcde", "abcde", 5));
    EXPECT_FALSE(CompareProc("abcde", "abcdf", 5));
    EXPECT_EQ(LoadResStr(70), "The actual device can't play this format");
    EXPECT_EQ(LoadResStr(141), "Saving was aborted");
    // A number without a message gives an empty string, which lets the loop below try every
    // number.
    EXPECT_EQ(LoadResStr(999), "");
    // Every message reads as the learner reads it: an apostrophe is one.
    for (int n = 0; n < 1000; ++n)
        EXPECT_FALSE(LoadResStr(n).contains(QStringLiteral("''"))) << n << ": " << LoadResStr(n).toStdString();
    TSndDeviceId id = 0;
    EXPECT_TRUE(SndDeviceIdFromIdent("MapperId", id));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(SndDeviceIdFromIdent("InvalidId", id));
    EXPECT_EQ(id, -2);
}

TEST(WaveFoundation, MemoryBlocksAndDiskQueries)
{
    void* p = GlobalAllocMem(100);
    EXPECT_EQ(GlobalMemSize(p), 100u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[99], 0);
    GlobalReAllocMem(p, 10);
    EXPECT_EQ(GlobalMemSize(p), 10u);
    GlobalFreeMem(p);
    // Freeing clears the caller's pointer too, and the size of a null block is 0.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(GlobalMemSize(nullptr), 0u);
    EXPECT_EQ(SndFileSize("/no/such/file"), -1);
    // Starting from -5 shows that the call has really written the total.
    std::int64_t freeBytes = -5;
    std::int64_t total = -5;
    EXPECT_TRUE(GetDiskFree(QDir::tempPath() + "/x", freeBytes, total));
    EXPECT_GT(total, 0);
    EXPECT_TRUE(HasDiskSpace(QDir::tempPath() + "/x", 1));
    // One byte more than the whole volume holds can't fit, however much of it is free on the
    // machine running the test.
    EXPECT_FALSE(HasDiskSpace(QDir::tempPath() + "/x", total + 1));
    // Delaying with messages lets the events waiting meanwhile run; a delay
    // of 0 returns at once, leaving them waiting.
    bool ran = false;
    // Queued, since a direct call would set ran before DelayMs is reached.
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    DelayMs(0, true);
    EXPECT_FALSE(ran);
    DelayMs(20, true);
    EXPECT_TRUE(ran);
}

TEST(WaveFoundation, UpdateNotificationsNest)
{
    TSndBevel bevel;
    int changing = 0;
    int changed = 0;
    bevel.OnChanging = [&](TSndObject*) { ++changing; };
    bevel.OnChange = [&](TSndObject*) { ++changed; };
    bevel.BeginUpdate();
    bevel.BeginUpdate();
    bevel.SetBorderWidth(3);
    bevel.EndUpdate();
    EXPECT_EQ(changed, 0);
    // Only the end of the outer block reports: the nested blocks and the change within them make
    // one OnChanging and one OnChange in all.
    bevel.EndUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    bevel.SetBorderWidth(3);
    EXPECT_EQ(changed, 1) << "an equal value fires nothing";
    bevel.SetBevelInner(bvRaised);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(bevel.Extent(), 3 + 1 + 1);
    TSndBevel copy;
    int copyChanged = 0;
    copy.OnChange = [&](TSndObject*) { ++copyChanged; };
    // Two properties differ from the copy's own, yet the assignment reports a single change.
    copy.Assign(bevel);
    EXPECT_EQ(copyChanged, 1);
    EXPECT_EQ(copy.BorderWidth(), 3);
    EXPECT_EQ(copy.BevelInner(), bvRaised);
}

TEST(WaveFoundation, ObserversAreToldFromTheLastToTheFirst)
{
    TSndObservable observable;
    TSndObserver a;
    TSndObserver b;
    std::vector<char> order;
    a.OnNotify = [&](TSndObserver*, void*) { order.push_back('a'); };
    b.OnNotify = [&](TSndObserver*, void*) { order.push_back('b'); };
    observable.AddObserver(&a);
    observable.AddObserver(&b);
    observable.NotifyObservers(nullptr);
    EXPECT_EQ(order, (std::vector<char>{'b', 'a'}));
    TSndObservable other;
    // An observer belongs to one observable at a time: adding it here takes it away from the
    // first, which keeps only b.
    other.AddObserver(&a);
    EXPECT_EQ(observable.Count(), 1);
    observable.RemoveObserver(&a);  // not its observer any more
    EXPECT_EQ(other.Count(), 1);
    {
        // c leaves the list when it is destroyed at the end of this block, so no pointer to it
        // stays behind.
        TSndObserver c;
        other.AddObserver(&c);
        EXPECT_EQ(other.Count(), 2);
    }
    EXPECT_EQ(other.Count(), 1);
}

TEST(WaveFoundation, AllocatorPrefersAnExactFreeBlock)
{
    TSndAllocator pool;
    void* big = pool.AllocBuffer(0, 4096);
    void* exact = pool.AllocBuffer(0, 1024);
    pool.FreeBuffer(big);
    EXPECT_EQ(big, nullptr);
    pool.FreeBuffer(exact);
    void* again = pool.AllocBuffer(0, 1024);
    // Count takes in free blocks as well as used ones, so it stays at 2 while requests are met
    // from freed blocks.
    EXPECT_EQ(pool.Count(), 2);
    void* next = pool.AllocBuffer(0, 1000);  // the larger free block
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_NE(again, next);
    // Both blocks are in use by now, so this request needs a new one.
    void* third = pool.AllocBuffer(0, 1000);
    EXPECT_EQ(pool.Count(), 3);
    // A pointer the pool didn't hand out is left as it is, where big was set to null.
    int foreign = 0;
    void* notOurs = &foreign;
    pool.FreeBuffer(notOurs);
    EXPECT_EQ(notOurs, &foreign);
    pool.FreeBuffer(third);
    // again and next are still handed out here; FreeAll drops their blocks all the same, so
    // neither may be used afterwards.
    pool.FreeAll();
    EXPECT_EQ(pool.Count(), 0);
}

TEST(WaveFoundation, ConversionsOfTheFormatRoutines)
{
    const TWaveFormatEx cd = PcmFormat(16, 2, 44100);
    EXPECT_EQ(SamplesToBytes(&cd, 1000), 4000);
    // 4002 / 4 = 1000.5 is rounded up, and 1 ms, 176.4 bytes, is rounded down to 176.
    EXPECT_EQ(BytesToSamples(&cd, 4002), 1001);
    EXPECT_EQ(SamplesToMs(&cd, 44100), 1000);
    EXPECT_EQ(MsToBytes(&cd, 1), 176);
    EXPECT_EQ(BytesPerSampleFrame(&cd), 4);
    EXPECT_EQ(SamplesToBytes64(&cd, 3000000000LL), 12000000000LL);
    // Thirty hours are 4762800000 samples, more than 32 bits hold.
    EXPECT_EQ(SamplesToMs64(&cd, 44100LL * 3600 * 30), 1000LL * 3600 * 30);
    const TWaveFormatEx low = PcmFormat(8, 1, 22050);
    // 11 samples last 0.499 ms and 12 last 0.544 ms, on either side of the half.
    EXPECT_EQ(SamplesToMs(&low, 11), 0);
    EXPECT_EQ(SamplesToMs(&low, 12), 1);
    // All fields are 0, so there is no rate or frame size to divide by; the answer is 0, as it is
    // for a null format.
    TWaveFormatEx broken{};
    EXPECT_EQ(SamplesToBytes(&broken, 100), 0);
    EXPECT_EQ(SamplesToMs(nullptr, 100), 0);

    TWaveFormatEx f = PcmFormat(16, 2, 4000);
    EXPECT_TRUE(PcmIsValid(&f));
    f = PcmFormat(16, 2, 100000);
    EXPECT_TRUE(PcmIsValid(&f));
    // Each of these breaks one rule: a rate just below 4000 or just above 100000, 24 bits, three
    // channels.
    for (const TWaveFormatEx& bad : {PcmFormat(16, 2, 3999), PcmFormat(16, 2, 100001), PcmFormat(24, 2, 44100),
                                     PcmFormat(16, 3, 44100)})
        EXPECT_FALSE(PcmIsValid(&bad));
    EXPECT_FALSE(PcmIsValid(nullptr));

    TWaveFormatEx tag{};
    tag.wFormatTag = 0x55;
    EXPECT_EQ(FormatTagName(&tag), "MPEG Layer-3");
    tag.wFormatTag = 0x11;
    EXPECT_EQ(FormatTagName(&tag), "IMA ADPCM");
    tag.wFormatTag = 0x99;
    EXPECT_EQ(FormatTagName(&tag), "Unknown");
    EXPECT_EQ(FormatDescription(&cd), "44.100 kHz, 16 Bit, Stereo");
    const TWaveFormatEx phone = PcmFormat(8, 1, 8000);
    EXPECT_EQ(FormatDescription(&phone), "8.000 kHz, 8 Bit, Mono");
    QString name;
    QString description;
    // The bit depth field is still 0, yet 32 Bit is expected, which the average rate gives: 384000
    // * 8 / 48000 / 2 = 32.
    tag.wFormatTag = 3;
    tag.nChannels = 2;
    tag.nSamplesPerSec = 48000;
    tag.nAvgBytesPerSec = 384000;
    EXPECT_TRUE(GetFormatNames(&tag, name, description));
    EXPECT_EQ(name, "IEEE Float");
    EXPECT_EQ(description, "48.000 kHz, 32 Bit, Stereo");
    EXPECT_FALSE(GetFormatNames(nullptr, name, description));

    TWaveFormatEx withExtra = cd;
    // Extra bytes claimed by a PCM format don't count: its size stays 18, and the copy's cbSize is
    // 0, so nobody looks for data behind it.
    withExtra.cbSize = 22;
    EXPECT_EQ(FormatSize(&withExtra), 18);
    TWaveFormatHolder copy(CopyWaveFormat(&withExtra));
    EXPECT_EQ(copy->cbSize, 0);
}

TEST(WaveFoundation, FindMinMaxGivesTheFirstExtremeFirst)
{
    const TWaveFormatEx mono16 = PcmFormat(16, 1, 8000);
    int lf, ls, rf, rs;
    // The lowest and highest sample are given in the order they occur: here -200 comes before 300,
    // in b after it. A mono sound gives its values for the right side too.
    const std::int16_t a[] = {100, -200, 300};
    PcmFindMinMax(&mono16, a, sizeof a, lf, ls, rf, rs);
    EXPECT_EQ(lf, -200);
    EXPECT_EQ(ls, 300);
    EXPECT_EQ(rf, -200);
    const std::int16_t b[] = {300, -200};
    PcmFindMinMax(&mono16, b, sizeof b, lf, ls, rf, rs);
    EXPECT_EQ(lf, 300);
    EXPECT_EQ(ls, -200);
    // One byte is less than a 16-bit sample, so there is nothing to measure and the result is 0.
    PcmFindMinMax(&mono16, b, 1, lf, ls, rf, rs);
    EXPECT_EQ(lf, 0);
    const TWaveFormatEx stereo8 = PcmFormat(8, 2, 8000);
    const unsigned char c[] = {128, 10, 200, 250, 0, 128};
    // Five bytes cut the third frame short. Were it counted, its 0 would become the left side's
    // lowest value; the left side is 128, 200 and the right 10, 250.
    PcmFindMinMax(&stereo8, c, 5, lf, ls, rf, rs);  // two whole frames
    EXPECT_EQ(lf, 128);
    EXPECT_EQ(ls, 200);
    EXPECT_EQ(rf, 10);
    EXPECT_EQ(rs, 250);
}

TEST(WaveFoundation, CutListKeepsRegionsInOrder)
{
    TSndCutList list;
    EXPECT_EQ(list.IndexAfter(5), -1);
    EXPECT_TRUE(list.AddRegion({100, 0, 50, 0, 0}));
    EXPECT_TRUE(list.AddRegion({0, 0, 10, 0, 0}));
    EXPECT_TRUE(list.AddRegion({300, 0, 10, 0, 0}));
    // 120 lies inside the region from 100 to 149, so it is refused and the count stays at 3.
    EXPECT_FALSE(list.AddRegion({120, 0, 5, 0, 0}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).Start, 0);
    EXPECT_EQ(list.Items(1).Start, 100);
    // A region ends before Start plus its length: 149 is the last position of 100 + 50, and 150 is
    // outside.
    EXPECT_EQ(list.RegionIndexAt(149), 1);
    EXPECT_EQ(list.RegionIndexAt(150), -1);
    EXPECT_EQ(list.IndexAfter(300), 3);
    EXPECT_EQ(list.Capacity(), 4);
    // With three regions, 5 is past the place where one could be appended, and 3 is one past the
    // last that can be read.
    EXPECT_THROW(list.Insert(5, {}), EListError);
    EXPECT_THROW(list.Items(3), EListError);
    TSndCutList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(WaveFoundation, BitmapInfoBlocks)
{
    TBitmapInfo* info = CreateBitmapInfo(8, -1, 0, true, 3);
    EXPECT_EQ(info->bmiHeader.biWidth, 1);
    EXPECT_EQ(info->bmiHeader.biHeight, -3);
    // Rows are padded to 4 bytes, so a row of one 8-bit pixel takes 4 and three rows take 12. The
    // negative height marks rows stored from the top down.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 12u);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 256u);
    EXPECT_EQ(info->bmiColors[17].rgbRed, 128);
    // The header's 40 bytes, the 12 of the pixels and 256 colours of 4 bytes each.
    EXPECT_EQ(DIBSize(&info->bmiHeader), 40 + 12 + 1024);
    GlobalFreeMem(info);
    // A depth of 16 asked for gives a 24-bit block, with the image size left at 0.
    TBitmapInfo* deep = CreateBitmapInfo(16, 1, 10, false, 10);
    EXPECT_EQ(deep->bmiHeader.biBitCount, 24);
    EXPECT_EQ(deep->bmiHeader.biSizeImage, 0u);
    GlobalFreeMem(deep);
    TLogPalette* palette = CreateSystemPalette();
    EXPECT_EQ(palette->palVersion, 0x0300);
    EXPECT_EQ(palette->palPalEntry[255].peBlue, 255);
    EXPECT_EQ(palette->palPalEntry[8].peGreen, 220);
    GlobalFreeMem(palette);
}
