// Hostile and damaged archives end in a clean error of the library and
// write nothing outside the destination folder, and nothing half-made.

#include "ArcUnZip.h"

#include "ZipTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Writes v low byte first, the order zip uses for its numbers, so 0x7FFFFFF0 goes in as F0 FF FF
// 7F. The array comes in by value, so the caller's copy stays as it was and the patched one is
// returned. All four bytes from at on must already lie inside the array.
QByteArray Patch32(QByteArray zip, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return zip;
}

// Offset of the n-th central record.
qsizetype CentralAt(const QByteArray& zip, int n = 0)
{
    // Starting at -1 makes the first search begin at offset 0; each later one begins a byte past
    // the previous hit. This is a plain byte search, so entry data holding the same four bytes
    // would be counted too. The result is -1 if the last search finds nothing.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = zip.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
    return at;
}

// One row of the table below. Allowed is an upper limit and not a list of what must appear: a
// listed file that is missing does not fail the case. Folders count as well and are written with a
// trailing slash, as in "tmp/".
struct THostileCase {
    const char* Name;
    // Called inside the loop, after SCOPED_TRACE, so a failure while building the archive is
    // reported under the case's name.
    std::function<QByteArray()> Make;
    bool RecreateDirs;
    TIncompleteZipMode Mode;
    // Files that may be extracted (relative to the destination); anything
    // else found there fails the case.
    QStringList Allowed;
};
}  // namespace

TEST(ZipHostile, EveryCaseEndsCleanInsideTheDestination)
{
    // The lambdas capture this by reference, so it has to outlive the table and the loop that
    // calls them.
    const QByteArray good = RandomWords(100000, 11);
    // With RecreateDirs false, "../x.txt" may come out as plain "x.txt"; with it true, the same
    // name may produce nothing. Absolute and drive paths may only land below the destination, so
    // "/tmp/abs.txt" may become "tmp/abs.txt" there.
    const std::vector<THostileCase> cases = {
        {"dot-dot flattened", [] { return MakeRawZip({StoredEntry("../x.txt", "evil")}); }, false, izAssumeMulti, {"x.txt"}},
        {"dot-dot refused", [] { return MakeRawZip({StoredEntry("../x.txt", "evil"), StoredEntry("a/../../y.txt", "evil")}); }, true, izAssumeMulti, {}},
        {"backslash dot-dot", [] { return MakeRawZip({StoredEntry("..\\..\\z.txt", "evil")}); }, true, izAssumeMulti, {}},
        {"absolute path", [] { return MakeRawZip({StoredEntry("/tmp/abs.txt", "evil")}); }, true, izAssumeMulti, {"tmp/", "tmp/abs.txt"}},
        {"drive prefix", [] { return MakeRawZip({StoredEntry("C:\\win\\x.txt", "evil")}); }, true, izAssumeMulti, {"win/", "win/x.txt"}},
        {"dot-dot file name", [] { return MakeRawZip({StoredEntry("a/..", "evil")}); }, false, izAssumeMulti, {}},
        {"huge declared size",
         [&] {
             TRawEntry e = DeflatedEntry("big.txt", good);
             // 16 short of 2^32, far more than the data inflates to. It also stays clear of
             // 0xFFFFFFFF, which in zip means that the real size is in a zip64 field.
             e.UncompressedSize = 0xFFFFFFF0u;
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"bigger than declared",
         [&] {
             TRawEntry e = DeflatedEntry("bomb.txt", good);
             // The data inflates past this size. Allowed is empty, so a file cut off at 1000 bytes
             // must not stay behind either.
             e.UncompressedSize = 1000;
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"compressed size past the end",
         [&] {
             TRawEntry e = StoredEntry("long.txt", good);
             e.CompressedSize = 0x7FFFFFFF;
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"garbage deflate data",
         [&] {
             TRawEntry e = StoredEntry("bad.txt", good);
             // Method 8 is deflate, so the random bytes set next are fed to the inflater.
             e.Method = 8;
             e.Data = RandomBytes(5000, 3);
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"wrong crc",
         [&] {
             TRawEntry e = DeflatedEntry("crc.txt", good);
             // One flipped bit. The data still inflates in full, so the mismatch shows only once
             // the whole entry has been read, and the finished output must still not remain.
             e.Crc ^= 1;
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"unknown method",
         [&] {
             TRawEntry e = StoredEntry("m.txt", good);
             e.Method = 99;
             return MakeRawZip({e});
         },
         false, izAssumeMulti, {}},
        {"truncated, assumed multi", [&] { return MakeRawZip({DeflatedEntry("t.txt", good)}).left(20000); }, false, izAssumeMulti, {}},
        {"truncated, rebuilt", [&] { return MakeRawZip({StoredEntry("ok.txt", "fine"), DeflatedEntry("t.txt", good)}).left(20000); }, false, izAssumeBad, {"ok.txt"}},
        {"damaged central directory",
         [&] {
             QByteArray z = MakeRawZip({StoredEntry("one.txt", "1"), StoredEntry("two.txt", "2")});
             const qsizetype c = CentralAt(z, 1);
             // Overwrites the start of the second central record, signature included, with the
             // same number of bytes, so the offsets in the end record still hold.
             z.replace(c, 10, RandomBytes(10, 9));
             return z;
         },
         false, izAssumeMulti, {"one.txt", "two.txt"}},
        {"central offset past the end",
         [&] {
             QByteArray z = MakeRawZip({StoredEntry("one.txt", "1")});
             // The end record is 22 bytes long when no comment follows, and its directory offset
             // is at byte 16, hence 22 - 16 = 6 from the end.
             return Patch32(z, z.size() - 6, 0x7FFFFFF0);
         },
         false, izAssumeMulti, {"one.txt"}},
        {"too many entries claimed",
         [&] {
             QByteArray z = MakeRawZip({StoredEntry("one.txt", "1")});
             // The total entry count is at byte 10 of the 22-byte end record, so 12 from the end.
             // Both bytes set to FF claim 65535 entries where there is one.
             z[z.size() - 12] = '\xFF';
             z[z.size() - 11] = '\xFF';
             return z;
         },
         false, izAssumeMulti, {"one.txt"}},
        {"local offset past the end",
         [&] {
             QByteArray z = MakeRawZip({StoredEntry("one.txt", "1")});
             // Byte 42 of a central record holds the offset of the entry's local header. The
             // directory itself stays readable here, but it points to nothing, so no file is
             // allowed.
             return Patch32(z, CentralAt(z) + 42, 0x7FFFFFF0);
         },
         false, izAssumeMulti, {}},
        {"not a zip", [] { return RandomBytes(5000, 4); }, false, izAssumeBad, {}},
    };
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir sandbox;
        const QString zip = sandbox.path() + QStringLiteral("/in.zip");
        WriteAll(zip, c.Make());
        // Three levels deep, so that names that climb out still land inside the sandbox, where
        // ListTree sees them: "..\..\z.txt" would end up as a/z.txt.
        const QString dest = sandbox.path() + QStringLiteral("/a/b/dest");
        QDir().mkpath(dest);
        TArcUnZip z;
        z.SetZipName(zip);
        z.SetDestDir(dest);
        z.SetRecreateDirs(c.RecreateDirs);
        z.SetDoAll(true);
        z.SetIncompleteZipMode(c.Mode);
        // A normal return is accepted as well as the library's own exceptions, since the files on
        // disk decide the case. Any other exception type escapes and fails the test.
        try {
            z.UnZip();
        } catch (const EArcZipException&) {
        } catch (const EZLibError&) {
        } catch (const kpzip::Exception&) {
        }
        // Nothing outside the destination, nothing unexpected inside it.
        QStringList outside = ListTree(sandbox.path());
        // Takes away the archive, the folders made above and whatever is inside dest; what is left
        // over was written outside the destination.
        outside.removeAll(QStringLiteral("in.zip"));
        outside.removeAll(QStringLiteral("a/"));
        outside.removeAll(QStringLiteral("a/b/"));
        outside.removeAll(QStringLiteral("a/b/dest/"));
        for (const QString& f : ListTree(dest))
            outside.removeAll(QStringLiteral("a/b/dest/") + f);
        EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char(' ')).toStdString();
        for (const QString& f : ListTree(dest))
            EXPECT_TRUE(c.Allowed.contains(f)) << f.toStdString();
        // The sandbox listing cannot see an absolute path that was followed literally, so it is
        // looked up here. The content is compared so that an unrelated file of that name does not
        // fail the test.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs.txt")) && ReadAll(QStringLiteral("/tmp/abs.txt")) == "evil");
    }
}

// Zip64 records with disk numbers near the largest int (no archive is split
// into so many parts; unzip -l and python's zipfile list the first two and
// the last): an end record that gives one is not taken, so that read the
// ordinary way the archive is refused as incomplete (no entry), and rebuilt
// from its local headers its entry comes out whole; a directory entry said
// to start on such a disk makes the archive a bad one.
TEST(ZipHostile, DiskNumbersNoArchiveHasAreRefused)
{
    const struct {
        const char* Name;
        const char* Hex;
        bool Rebuilt;  // the entry comes out of the local headers
    } cases[] = {
        {"this disk 0x7FFFFFFF",
         "504b03042d000000000000000000eae34fed0c0000000c00000005000000612e74787468656c6c6f207a697036340a50"
         "4b01022d002d000000000000000000eae34fed0c0000000c000000050000000000000000000000000000000000612e74"
         "7874504b06062c000000000000002d002d00ffffff7f0000000001000000000000000100000000000000330000000000"
         "00002f00000000000000504b060700000000620000000000000001000000504b0506ffff000001000100330000002f00"
         "00000000",
         true},
        {"the directory's start disk 0x7FFFFFFF",
         "504b03042d000000000000000000eae34fed0c0000000c00000005000000612e74787468656c6c6f207a697036340a50"
         "4b01022d002d000000000000000000eae34fed0c0000000c000000050000000000000000000000000000000000612e74"
         "7874504b06062c000000000000002d002d00ffffffffffffff7f01000000000000000100000000000000330000000000"
         "00002f00000000000000504b060700000000620000000000000001000000504b0506ffffffff01000100330000002f00"
         "00000000",
         true},
        {"this disk and the directory's start 0x7FFFFFFE, no entry",
         "504b06062c000000000000002d002d00feffff7ffeffff7f010000000000000001000000000000002e00000000000000"
         "0000000000010000504b060700000000000000000000000001000000504b0506ffffffffffffffffffffffffffffffff"
         "0000",
         false},
        {"an entry's start disk 0x7FFFFFFF",
         "504b03042d000000000000000000eae34fed0c0000000c00000005000000642e74787468656c6c6f207a697036340a50"
         "4b01022d002d000000000000000000eae34fed0c0000000c000000050008000000ffff00000000000000000000642e74"
         "787401000400ffffff7f504b050601000100010001003b0000002f0000000000",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir sandbox;
        const QString zip = sandbox.path() + QStringLiteral("/in.zip");
        WriteAll(zip, QByteArray::fromHex(c.Hex));
        {
            // First pass, the ordinary way of reading. ReadZip may throw or return, but no entry
            // may be listed afterwards. The block ends this object before the second pass opens
            // the same archive with a fresh one.
            TArcUnZip z;
            z.SetZipName(zip);
            z.SetIncompleteZipMode(izAssumeMulti);
            try {
                z.ReadZip();
            } catch (const EArcZipException&) {
            }
            EXPECT_EQ(z.Count(), 0);
        }
        const QString dest = sandbox.path() + QStringLiteral("/dest");
        QDir().mkpath(dest);
        TArcUnZip z;
        z.SetZipName(zip);
        z.SetDestDir(dest);
        z.SetDoAll(true);
        // Second pass over the same bytes, now in the mode that rebuilds the list from local
        // headers.
        z.SetIncompleteZipMode(izAssumeBad);
        if (c.Rebuilt) {
            EXPECT_EQ(z.UnZip(), 1);
            EXPECT_EQ(ReadAll(dest + QStringLiteral("/a.txt")), QByteArray("hello zip64\n"));
        } else {
            // Here rebuilding gives no way round the bad disk number: UnZip has to throw and leave
            // the destination empty.
            EXPECT_THROW(z.UnZip(), EArcZipException);
            EXPECT_EQ(ListTree(dest), QStringList());
        }
    }
}

TEST(ZipHostile, DamagedEntryLeavesAnExistingFileAlone)
{
    // A bad entry never replaces a good file already in the destination.
    QTemporaryDir sandbox;
    const QString zip = sandbox.path() + QStringLiteral("/in.zip");
    TRawEntry e = DeflatedEntry("keep.txt", RandomWords(5000, 2));
    // Only the recorded checksum is wrong; the compressed data stays sound.
    e.Crc ^= 0x100;
    WriteAll(zip, MakeRawZip({e}));
    WriteAll(sandbox.path() + QStringLiteral("/dest/keep.txt"), "precious");
    TArcUnZip z;
    z.SetZipName(zip);
    z.SetDestDir(sandbox.path() + QStringLiteral("/dest"));
    z.SetDoAll(true);
    // Overwriting is allowed, so the existing file can't survive merely because the mode protects
    // it.
    z.SetOverwriteMode(TUZOverwriteMode::Always);
    // Stays 0 if the handler is never called, which the comparison below would then show.
    uint32_t reported = 0;
    z.OnBadCRC = [&](TArcUnZip*, uint32_t calc, uint32_t, int) { reported = calc; };
    // A checksum mismatch does not throw here: it goes to OnBadCRC, and the entry is left out of
    // the returned count.
    EXPECT_EQ(z.UnZip(), 0);
    // Flipping the same bit again gives back the true checksum, so the handler must have received
    // the value computed from the data and not the one recorded in the archive.
    EXPECT_EQ(reported, e.Crc ^ 0x100);
    EXPECT_EQ(ReadAll(sandbox.path() + QStringLiteral("/dest/keep.txt")), "precious");
    // Also catches a temporary or partial file left beside the old one.
    EXPECT_EQ(ListTree(sandbox.path() + QStringLiteral("/dest")), QStringList {QStringLiteral("keep.txt")});
}
