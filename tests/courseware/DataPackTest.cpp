// Courseware packages: the header, joining and splitting byte for byte,
// zipping, opening into temp/ with its cache, and packages made to harm.

#include "Mp3Fixtures.h"
#include "TestSupport.h"
#include "ToolProcess.h"
#include "UPiboDataPack.h"
#include "UPrepareAudio.h"

#include "AnsiText.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Mp3Fixtures;

namespace {

// An unreadable or missing file gives an empty array, just as an empty file does, so a test that
// expects empty content has to check existence separately.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT macros return only from this helper: a failed write marks the test as failed, but the
// caller carries on. An existing file is truncated, and the QFile destructor flushes the bytes
// before the caller goes on to use them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Builds the package header by hand, without JoinPackFile, so that a test can declare a subtitle
// length that does not match the body. The length comes first, in four bytes with the highest
// first; 300 gives 00 00 01 2C. The caller must pass exactly five bytes of extension field, as
// nothing here pads or cuts it.
QByteArray Header(quint32 n, const QByteArray& ext5)
{
    QByteArray h;
    h.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16)).append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
    return h + ext5;
}

// A three-sentence ".plrc" in GBK with CR LF.
QByteArray GbkPlrc()
{
    // The bytes are the same on every call, so tests call this again for the expected value
    // instead of keeping a copy.
    return StringToAnsi(QStringLiteral("00:00.00\r\nGood morning.\r\n早上好。\r\n00:01.20\r\nHow are you?\r\n你好吗？\r\n"
                                       "00:02.40\r\nSee you.\r\n再见。\r\n"));
}

// Every file below root, relative.
QStringList Tree(const QString& root)
{
    QStringList files;
    // Hidden and system files are listed too, so a leftover dot file shows up. Directories are
    // not, so an empty folder goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order; sorting keeps the result the same from run to run.
    files.sort();
    return files;
}

// Keeps two separate trees: packages and their parts are made in Work, while opening unpacks into
// temp/ below Folder. A test can therefore inspect the program folder without meeting its own
// input files. GoogleTest builds a new fixture object for each test, so no cached lesson carries
// over from one test to the next.
class DataPack : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // working folder.
    void SetUp() override { ASSERT_TRUE(Work.isValid()); }
    QString W(const QString& name) const { return Work.filePath(name); }
    QString Temp(const QString& name) const { return Folder.File(QStringLiteral("temp/") + name); }

    // Joins subtitle bytes and a media file into an audio package at path.
    void MakeAudioPackage(const QString& path, const QByteArray& subtitle, const QString& media)
    {
        // Each call overwrites the same lesson.plrc, which is harmless because the join has
        // already copied its bytes into the package.
        WriteFile(W(QStringLiteral("lesson.plrc")), subtitle);
        ASSERT_TRUE(JoinPackFile(W(QStringLiteral("lesson.plrc")), media, path));
        // Joining must come first: path holds the bare header, subtitle and media until this step
        // replaces them with an archive under the same name.
        ASSERT_TRUE(ZipInPlace(path));
    }

    TTestProgramFolder Folder;
    QTemporaryDir Work;
};

// The field is always five bytes: the text after the last dot, right-aligned behind spaces, cut to
// its first five characters when longer, and with its case kept. "d.e.wav" gives two spaces and
// "wav", "c.abcdef" gives "abcde", and a name without a dot gives five spaces.
TEST_F(DataPack, ExtensionFieldAndHeader)
{
    struct Case {
        const char* media;
        const char* field;
    };
    for (const Case& c : std::vector<Case>{{"a.mp3", "  mp3"}, {"b.rmvb", " rmvb"}, {"c.abcdef", "abcde"},
                                           {"noext", "     "}, {"d.e.wav", "  wav"}, {"f.flv", "  flv"},
                                           {"LESSON.MP3", "  MP3"}})
        EXPECT_EQ(PackExtField(QString::fromLatin1(c.media)), QByteArray(c.field)) << c.media;

    WriteFile(W("s.plrc"), QByteArray(300, 'x'));
    WriteFile(W("m.mp3"), QByteArray("MEDIA"));
    ASSERT_TRUE(JoinPackFile(W("s.plrc"), W("m.mp3"), W("p.body")));
    const QByteArray body = ReadFile(W("p.body"));
    // 0000012c is 300, the subtitle size, and 20 20 6d 70 33 is "  mp3".
    EXPECT_EQ(body.left(9), QByteArray::fromHex("0000012c20206d7033"));
    // 314 bytes in all: nothing separates the parts and nothing follows the media.
    EXPECT_EQ(body.size(), 9 + 300 + 5);
}

TEST_F(DataPack, JoinAndSplitKeepEveryByte)
{
    const QString mp3 = File(QStringLiteral("cbr_mono.mp3"));
    WriteFile(W("s.plrc"), GbkPlrc());
    ASSERT_TRUE(JoinPackFile(W("s.plrc"), mp3, W("x.body")));
    // Goes in as a path without extension and comes back with the one read from the header, here
    // "out" to "out.mp3".
    QString media = W("out");
    ASSERT_TRUE(SplitPackFile(W("x.body"), W("out.plrc"), media));
    EXPECT_EQ(media, W("out.mp3"));
    EXPECT_EQ(ReadFile(W("out.plrc")), GbkPlrc());
    EXPECT_EQ(ReadFile(W("out.mp3")), ReadFile(mp3));

    // An empty subtitle part: an empty subtitle file and the rest as media.
    WriteFile(W("empty.plrc"), QByteArray());
    ASSERT_TRUE(JoinPackFile(W("empty.plrc"), mp3, W("e.body")));
    QString media2 = W("e");
    ASSERT_TRUE(SplitPackFile(W("e.body"), W("e.plrc"), media2));
    // The size alone would not do, since QFileInfo also reports 0 for a missing file.
    EXPECT_TRUE(QFileInfo::exists(W("e.plrc")));
    EXPECT_EQ(QFileInfo(W("e.plrc")).size(), 0);
    EXPECT_EQ(ReadFile(media2), ReadFile(mp3));

    // The extension comes back with a dot and without the padding spaces. Unlike the split, which
    // returns false, this function reports failure by throwing, and it must leave the caller's
    // string empty.
    QString ext;
    ReadPackMediaExt(W("x.body"), ext);
    EXPECT_EQ(ext, QStringLiteral(".mp3"));
    QString none;
    EXPECT_THROW(ReadPackMediaExt(W("missing.body"), none), EPackError);
    EXPECT_TRUE(none.isEmpty());

    // A read-only package splits: it is only read.
    QFile::setPermissions(W("x.body"), QFileDevice::ReadOwner);
    QString media3 = W("ro");
    EXPECT_TRUE(SplitPackFile(W("x.body"), W("ro.plrc"), media3));
}

TEST_F(DataPack, JoinRefusesAHugeSubtitle)
{
    QFile big(W("big.plrc"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Extends the file to exactly the limit without writing its content from here. The limit
    // itself is already refused, so the largest subtitle accepted is smaller than
    // MaxPackSubtitleSize.
    ASSERT_TRUE(big.resize(MaxPackSubtitleSize));
    big.close();
    WriteFile(W("m.wav"), QByteArray("RIFF"));
    EXPECT_FALSE(JoinPackFile(W("big.plrc"), W("m.wav"), W("p.body")));
    EXPECT_FALSE(QFileInfo::exists(W("p.body")));
    EXPECT_FALSE(JoinPackFile(W("missing.plrc"), W("m.wav"), W("p.body")));
    EXPECT_FALSE(QFileInfo::exists(W("p.body")));
}

// Checks the archive with the external unzip program, which must be installed, so that the package
// is not judged only by the code that wrote it.
TEST_F(DataPack, ZippedPackagePassesUnzipTest)
{
    MakeAudioPackage(W("lesson.pibo"), GbkPlrc(), File(QStringLiteral("cbr_mono.mp3")));
    TToolProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), W("lesson.pibo")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    TToolProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), W("lesson.pibo")});
    ASSERT_TRUE(list.waitForFinished(30000));
    // -Z1 prints one entry name per line, so this equality also proves that there is a single
    // entry, named like the package itself.
    EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()).trimmed(), QStringLiteral("lesson.pibo"));
    EXPECT_FALSE(QFileInfo::exists(W("lesson.pibo.zip")));
}

TEST_F(DataPack, OpenMp3PackageMakesPaddedWavAndCaches)
{
    const QString mp3 = File(QStringLiteral("cbr_mono.mp3"));
    MakeAudioPackage(W("Unit1.pibo"), GbkPlrc(), mp3);
    QString play = QStringLiteral("unchanged");
    ASSERT_TRUE(OpenPackage(W("Unit1.pibo"), play));
    EXPECT_EQ(play, Temp("Unit1.wav"));
    EXPECT_EQ(ReadFile(Temp("Unit1.plrc")), GbkPlrc());
    EXPECT_EQ(ReadFile(Temp("Unit1.mp3")), ReadFile(mp3));

    const TWaveFacts wav = ReadWave(play);
    ASSERT_TRUE(wav.Ok);
    // Half a second of silence in bytes: half the sample rate in frames, times the channels, times
    // 2 bytes per 16-bit sample. At 44100 Hz mono that is 22050 frames or 44100 bytes.
    const int half = static_cast<int>(wav.SampleRate / 2 * wav.Channels * 2);
    const QByteArray expected = FfmpegPcm(mp3);
    ASSERT_EQ(wav.Data.size(), half + expected.size());
    EXPECT_EQ(wav.Data.left(half), QByteArray(half, '\0'));
    // After the silence the sound must equal ffmpeg's own decoding byte for byte, so a lost or
    // doubled frame at either end fails.
    EXPECT_EQ(wav.Data.mid(half), expected);

    // Reopened: served from temp/ as it is, without unzipping.
    const QDateTime made = QFileInfo(play).lastModified();
    // Removing the MP3 is the probe: unpacking again would bring it back, while the cached lesson
    // needs only the WAV and the subtitle. The unchanged modification time confirms that the WAV
    // was not rewritten either.
    QFile::remove(Temp("Unit1.mp3"));
    QString again;
    ASSERT_TRUE(OpenPackage(W("Unit1.pibo"), again));
    EXPECT_EQ(again, play);
    EXPECT_FALSE(QFileInfo::exists(Temp("Unit1.mp3")));
    EXPECT_EQ(QFileInfo(play).lastModified(), made);
}

TEST_F(DataPack, CapitalisedMediaExtensionsOpenLikeLowerCaseOnes)
{
    // Our own writer keeps the media file's extension as it is ("  MP3").
    struct Case {
        const char* package;
        const char* media;
        QString fixture;
    };
    const std::vector<Case> cases{{"Caps1", "LESSON.MP3", File(QStringLiteral("cbr_mono.mp3"))},
                                  {"Caps2", "LESSON.WAV", File(QStringLiteral("tone_mono22.wav"))},
                                  {"Caps3", "lesson.Mp3", File(QStringLiteral("cbr_mono.mp3"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const QString media = W(QString::fromLatin1(c.media));
        // QFile::copy refuses to overwrite, and where file names ignore case "LESSON.MP3" and
        // "lesson.Mp3" are the same file.
        QFile::remove(media);
        ASSERT_TRUE(QFile::copy(c.fixture, media));
        const QString package = W(QString::fromLatin1(c.package) + QStringLiteral(".pibo"));
        MakeAudioPackage(package, GbkPlrc(), media);
        QString play = QStringLiteral("unchanged");
        ASSERT_TRUE(OpenPackage(package, play));
        const QString base = QString::fromLatin1(c.package);
        EXPECT_EQ(play, Temp(base + QStringLiteral(".wav")));
        EXPECT_EQ(ReadFile(Temp(base + QStringLiteral(".plrc"))), GbkPlrc());
        ASSERT_TRUE(ReadWave(play).Ok);
        // The media part lies under its lower-case name only.
        const QString stored = QFileInfo(media).suffix();
        // A WAV part is itself the file to play and stays as it was. An MP3 part is kept beside a
        // decoded WAV, which is longer than the plain decoding because of the silence put in
        // front.
        if (stored.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(ReadFile(play), ReadFile(c.fixture));
        } else {
            EXPECT_EQ(ReadFile(Temp(base + QStringLiteral(".mp3"))), ReadFile(c.fixture));
            EXPECT_GT(ReadWave(play).Data.size(), FfmpegPcm(c.fixture).size());
        }
        EXPECT_FALSE(QFileInfo::exists(Temp(base + u'.' + stored))) << stored.toStdString();
        // Opened again from the cache.
        QString again;
        ASSERT_TRUE(OpenPackage(package, again));
        EXPECT_EQ(again, play);
    }
}

TEST_F(DataPack, CacheServesOnlyTheSamePackageUnchanged)
{
    const QString wavMedia = File(QStringLiteral("tone_mono22.wav"));
    MakeAudioPackage(W("Unit2.pibo"), GbkPlrc(), wavMedia);
    QString play;
    ASSERT_TRUE(OpenPackage(W("Unit2.pibo"), play));
    // A WAV media part is used unchanged.
    EXPECT_EQ(ReadFile(play), ReadFile(wavMedia));

    // Another package of the same name elsewhere: unpacked anew.
    ASSERT_TRUE(QDir().mkpath(W("other")));
    const QByteArray otherPlrc = StringToAnsi(QStringLiteral("00:00.00\r\nOther.\r\n别的。\r\n"));
    // Files in temp/ are named after the package, so both packages claim Unit2.plrc and Unit2.wav.
    // The media is the same in both; the differing subtitle shows which one was unpacked.
    MakeAudioPackage(W("other/Unit2.pibo"), otherPlrc, wavMedia);
    ASSERT_TRUE(OpenPackage(W("other/Unit2.pibo"), play));
    EXPECT_EQ(ReadFile(Temp("Unit2.plrc")), otherPlrc);

    // An opening cut short (no stamp written): unpacked anew.
    WriteFile(Temp("Unit2.plrc"), "broken");
    // The damaged subtitle is still in place, so only the missing stamp tells the next opening
    // that the files cannot be used.
    RemoveCacheStamp(Temp("Unit2.plrc"));
    ASSERT_TRUE(OpenPackage(W("other/Unit2.pibo"), play));
    EXPECT_EQ(ReadFile(Temp("Unit2.plrc")), otherPlrc);

    // A renamed package (its entry keeps the old name) opens.
    ASSERT_TRUE(QFile::rename(W("Unit2.pibo"), W("Renamed.pibo")));
    ASSERT_TRUE(OpenPackage(W("Renamed.pibo"), play));
    // The names in temp/ follow the package file's present name, not the entry name inside the
    // archive.
    EXPECT_EQ(play, Temp("Renamed.wav"));
    EXPECT_EQ(ReadFile(Temp("Renamed.plrc")), GbkPlrc());
    // Nothing of the work folders is left behind.
    for (const QString& f : Tree(Folder.File(QStringLiteral("temp"))))
        EXPECT_FALSE(f.contains(QLatin1Char('/'))) << f.toStdString();
}

TEST_F(DataPack, VideoPackagesAndExtensions)
{
    WriteFile(W("v.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n你好\r\n\r\n");
    WriteFile(W("v.avi"), QByteArray(5000, 'v'));
    // A video package is the bare joined file, with no ZipInPlace step. Its media is handed over
    // without decoding, which is why 5000 filler bytes will do.
    ASSERT_TRUE(JoinPackFile(W("v.srt"), W("v.avi"), W("Film.vpibo")));
    QString play;
    ASSERT_TRUE(OpenPackage(W("Film.vpibo"), play));
    EXPECT_EQ(play, Temp("Film.avi"));
    EXPECT_EQ(ReadFile(Temp("Film.srt")), ReadFile(W("v.srt")));
    EXPECT_EQ(ReadFile(play), ReadFile(W("v.avi")));

    // The working copy alone (.psrt) is enough for the cache.
    ASSERT_TRUE(QFile::rename(Temp("Film.srt"), Temp("Film.psrt")));
    // Taken before reopening, so that a rewritten AVI would show as a newer time.
    const QDateTime made = QFileInfo(play).lastModified();
    ASSERT_TRUE(OpenPackage(W("Film.vpibo"), play));
    EXPECT_FALSE(QFileInfo::exists(Temp("Film.srt")));
    EXPECT_EQ(QFileInfo(play).lastModified(), made);

    // Only the exact lower-case extensions are packages.
    ASSERT_TRUE(QFile::copy(W("Film.vpibo"), W("Caps.PIBO")));
    // A refused package must leave the caller's play path as it was; the marker text is checked
    // after all four refusals.
    QString unchanged = QStringLiteral("same");
    EXPECT_FALSE(OpenPackage(W("Caps.PIBO"), unchanged));
    EXPECT_FALSE(OpenPackage(W("Film.zip"), unchanged));
    EXPECT_FALSE(OpenPackage(W("missing.pibo"), unchanged));
    EXPECT_FALSE(OpenPackage(W("missing.vpibo"), unchanged));
    EXPECT_EQ(unchanged, QStringLiteral("same"));
}

TEST_F(DataPack, HostilePackagesOpenNothing)
{
    const QByteArray media(2000, 'm');
    struct Case {
        const char* name;
        QByteArray body;
    };
    // The first two declare 5000 and 16777216 subtitle bytes but carry 100. The next two put path
    // characters or a dot into the extension. "short" ends inside the nine-byte header. "samename"
    // asks for media with the extension srt, which would land on the subtitle file itself.
    const std::vector<Case> bodies{
        {"toolong", Header(5000, "  wav") + QByteArray(100, 's')},
        {"huge", Header(0x01000000, "  wav") + QByteArray(100, 's')},
        {"slash", Header(3, "../wa") + "abc" + media},
        {"dots", Header(3, " a.wv") + "abc" + media},
        {"short", QByteArray("\0\0", 2)},
        {"samename", Header(3, "  srt") + "abc" + media},
    };
    for (const Case& c : bodies) {
        const QString name = QString::fromLatin1(c.name);
        // As a bare split.
        WriteFile(W(name + ".body"), c.body);
        // Shares its base with the subtitle path below, so in the "samename" case both outputs
        // would be samename_m.srt.
        QString m = W(name + "_m");
        EXPECT_FALSE(SplitPackFile(W(name + ".body"), W(name + "_m.srt"), m)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(W(name + "_m.srt"))) << c.name;
        // As a video package, and zipped as an audio package.
        ASSERT_TRUE(QFile::copy(W(name + ".body"), W(name + ".vpibo")));
        QString play;
        EXPECT_FALSE(OpenPackage(W(name + ".vpibo"), play)) << c.name;
        ASSERT_TRUE(QFile::copy(W(name + ".body"), W(name + ".pibo")));
        // The same bytes are now wrapped in a valid archive, so the refusal has to come from the
        // check of the body and not from unzipping.
        ASSERT_TRUE(ZipInPlace(W(name + ".pibo")));
        EXPECT_FALSE(OpenPackage(W(name + ".pibo"), play)) << c.name;
    }

    // An archive of two entries, and a truncated archive.
    WriteFile(W("a.plrc"), GbkPlrc());
    ASSERT_TRUE(JoinPackFile(W("a.plrc"), File(QStringLiteral("tone_mono22.wav")), W("Two.pibo")));
    WriteFile(W("extra.txt"), "extra");
    ASSERT_TRUE(ZipFile(W("Two.pibo"), W("Two.zip")));
    // Zipping into an existing archive adds a second entry, although the first one alone would be
    // a good package.
    ASSERT_TRUE(ZipFile(W("extra.txt"), W("Two.zip")));
    ASSERT_TRUE(QFile::rename(W("Two.zip"), W("Twin.pibo")));
    QString play;
    EXPECT_FALSE(OpenPackage(W("Twin.pibo"), play));
    ASSERT_TRUE(ZipInPlace(W("Two.pibo")));
    const QByteArray whole = ReadFile(W("Two.pibo"));
    // A ZIP archive keeps its central directory at the end, so the first half has lost it.
    WriteFile(W("Cut.pibo"), whole.left(whole.size() / 2));
    EXPECT_FALSE(OpenPackage(W("Cut.pibo"), play));

    // Audio that cannot be decoded: false, and no half-made lesson.
    WriteFile(W("junk.mp3"), QByteArray(4000, 'j'));
    // Header and split are in order here; the failure comes only at decoding, after the parts have
    // been unpacked, so those must be removed again.
    ASSERT_TRUE(JoinPackFile(W("a.plrc"), W("junk.mp3"), W("Junk.pibo")));
    ASSERT_TRUE(ZipInPlace(W("Junk.pibo")));
    EXPECT_FALSE(OpenPackage(W("Junk.pibo"), play));

    // Nothing written anywhere in the program folder, temp/ included.
    for (const QString& f : Tree(Folder.Path()))
        ADD_FAILURE() << "left behind: " << f.toStdString();
}

}  // namespace
