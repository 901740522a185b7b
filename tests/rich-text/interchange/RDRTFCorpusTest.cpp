// The RTF corpus: every hostile file and every fixture read again, each
// ending with its result code, its work bounded by its size (counted, never
// timed), and no file opened outside the base folder of included pictures.

#include "RDRTFTestSupport.h"
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "RDRTFCorpusSupport.h"

using namespace CorpusSupport;

namespace {

// The hostile files and the code each read ends with.
struct TCorpusHostile {
    const char* File;
    uint8_t Code;
    const char* Text;  // the text delivered, runs joined; nullptr: not checked
};

const TCorpusHostile CorpusHostileFiles[] = {
    // \bin with no positive count enters no binary mode.
    {"bin-negative.rtf", rtf_ec_OK, "\nbeforeafter"},
    {"bin-zero.rtf", rtf_ec_OK, "\nabcd"},
    // A count far beyond the data runs into the end of the file, whose
    // groups are still open.
    {"bin-2147483647.rtf", rtf_ec_UnmatchedBrace, nullptr},
    // Groups past the depth kept are read on: the file ends with them open.
    {"groups-100000.rtf", rtf_ec_UnmatchedBrace, ""},
    {"itap-2000000000.rtf", rtf_ec_OK, nullptr},
    {"cellx-100000.rtf", rtf_ec_OK, nullptr},
    {"red-999999.rtf", rtf_ec_OK, "\nredmorenone"},
    {"font-99-no-table.rtf", rtf_ec_OK, "\ntextmoreagain"},
    {"ls-unknown.rtf", rtf_ec_OK, nullptr},
    {"ilvl-200.rtf", rtf_ec_OK, nullptr},
    // \pnlvl12 while the section's level defaults exist: code 9 by check.
    {"leveltext-tab-percent.rtf", rtf_ec_Exception, nullptr},
    {"u-lone-10000.rtf", rtf_ec_OK, "\na\uFFFDb\uFFFD\uFFFDc\uFFFDd"},
    {"wbitmap-1e9.rtf", rtf_ec_InvalidPicture, nullptr},
    {"includepicture-passwd.rtf", rtf_ec_OK, nullptr},
    {"includepicture-devzero.rtf", rtf_ec_OK, nullptr},
    {"param-20-digits.rtf", rtf_ec_OK, nullptr},
    {"hex-picture-truncated.rtf", rtf_ec_UnmatchedBrace, nullptr},
    // A note in a cell whose own table, nested two deep, stays open when
    // the note ends: the tables left open are ended from the innermost out,
    // the note's before the cell holding the note.
    {"note-in-open-nested-table.rtf", rtf_ec_OK, nullptr},
};

}  // namespace

TEST(RTFCorpus, HostileFilesEndWithTheirCodeAfterBoundedWork)
{
    QStringList seen;
    for (const TCorpusHostile& c : CorpusHostileFiles) {
        SCOPED_TRACE(c.File);
        seen << QString::fromLatin1(c.File);
        const QByteArray rtf = CorpusReadFile(CorpusHostileDir() + u'/' + QLatin1String(c.File));
        ASSERT_FALSE(rtf.isEmpty());
        const TCorpusReadResult r = CorpusRead(rtf);
        EXPECT_EQ(r.Code, c.Code);
        if (c.Text) {
            EXPECT_EQ(r.Text.toStdString(), std::string(c.Text));
        }
        // Bounded work: each byte is read once, in blocks, and no byte gives
        // more than one event.
        EXPECT_LE(r.BytesRead, rtf.size());
        EXPECT_LE(r.Reads, rtf.size() / 4096 + 3);
        EXPECT_LE(r.Events, rtf.size() + 2);
        EXPECT_LE(r.Progress, rtf.size() / 4096 + 3);
        EXPECT_EQ(r.Pictures, 0);
        // Imported into an editor's document in both style modes: the same
        // code, at most an item per byte, and the document formats.
        for (const TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
            SCOPED_TRACE(mode == rdrsUseClosest ? "closest" : "add if needed");
            const TCorpusImportResult imported = CorpusImport(rtf, mode);
            EXPECT_EQ(imported.Code, c.Code);
            EXPECT_LE(imported.Items, rtf.size() + 1);
        }
    }
    // Every file of the folder is in the table.
    EXPECT_EQ(CorpusFiles(CorpusHostileDir()), [&] {
        seen.sort();
        return seen;
    }());
}

namespace {

// Opens of files in watched folders, seen through inotify: the kernel queues
// each event when the file is opened, so after the read the queue holds every
// open the read made.
class TCorpusOpenWatch {
public:
    TCorpusOpenWatch() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TCorpusOpenWatch()
    {
        if (FFd >= 0)
            close(FFd);
    }
    bool Watch(const QString& dir)
    {
        return FFd >= 0 && inotify_add_watch(FFd, QFile::encodeName(dir).constData(), IN_OPEN) >= 0;
    }
    // The names opened since the last call.
    QStringList Opened()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int FFd;
};

}  // namespace

// The base folder is <tmp>/a/b/; "../../etc/passwd" from there is
// <tmp>/etc/passwd, a real picture here, so only the path check keeps it out.
TEST(RTFCorpus, IncludedPicturesOpenNoFileOutsideTheBaseFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("a/b")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("etc")));
    const QByteArray png = RTFTestImageBytes(4, 3);
    for (const QString& name : {QStringLiteral("/etc/passwd"), QStringLiteral("/a/b/inside.png"),
                                QStringLiteral("/a/outside.png")}) {
        QFile f(root + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    // A link inside the base folder to a picture outside it.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a/outside.png"), root + QStringLiteral("/a/b/link.png")));
    TCorpusOpenWatch watch;
    ASSERT_TRUE(watch.Watch(root + QStringLiteral("/etc")));
    ASSERT_TRUE(watch.Watch(root + QStringLiteral("/a")));
    ASSERT_TRUE(watch.Watch(root + QStringLiteral("/a/b")));
    const QString base = root + QStringLiteral("/a/b/");

    for (const char* file : {"includepicture-passwd.rtf", "includepicture-devzero.rtf"}) {
        SCOPED_TRACE(file);
        const TCorpusReadResult r = CorpusRead(CorpusReadFile(CorpusHostileDir() + u'/' + QLatin1String(file)), base);
        EXPECT_EQ(r.Code, rtf_ec_OK);
        EXPECT_EQ(r.Pictures, 0);
        EXPECT_EQ(watch.Opened(), QStringList());
    }

    struct Case {
        const char* Instruction;
        int Pictures;
        QStringList Opened;
    };
    const Case cases[] = {
        // The watch sees opens: the picture inside the base folder is read.
        {"INCLUDEPICTURE \"inside.png\"", 1, {QStringLiteral("inside.png")}},
        {"INCLUDEPICTURE \"inside%2Epng\"", 1, {QStringLiteral("inside.png")}},
        {"INCLUDEPICTURE \"../outside.png\"", 0, {}},
        {"INCLUDEPICTURE \"..%2Foutside.png\"", 0, {}},
        {"INCLUDEPICTURE \"link.png\"", 0, {}},
        {"INCLUDEPICTURE \"missing.png\"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Instruction);
        const QByteArray rtf = QByteArray("{\\rtf1{\\field{\\*\\fldinst ") + c.Instruction + "}{\\fldrslt x}}}";
        const TCorpusReadResult r = CorpusRead(rtf, base);
        EXPECT_EQ(r.Code, rtf_ec_OK);
        EXPECT_EQ(r.Pictures, c.Pictures);
        EXPECT_EQ(watch.Opened(), c.Opened);
    }
    // The import's own picture loading keeps to its base folder as well.
    for (const char* file : {"includepicture-passwd.rtf", "includepicture-devzero.rtf"}) {
        SCOPED_TRACE(std::string("import of ") + file);
        const TCorpusImportResult r = CorpusImport(
            CorpusReadFile(CorpusHostileDir() + u'/' + QLatin1String(file)), rdrsAddIfNeeded, true, base);
        EXPECT_EQ(r.Code, rtf_ec_OK);
        EXPECT_EQ(watch.Opened(), QStringList());
    }
    {
        const TCorpusImportResult r =
            CorpusImport("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"inside.png\"}{\\fldrslt x}}}", rdrsAddIfNeeded,
                         true, base);
        EXPECT_EQ(r.Code, rtf_ec_OK);
        EXPECT_EQ(watch.Opened(), QStringList{QStringLiteral("inside.png")});
    }
    // Without a base folder nothing is opened, not even inside.
    const TCorpusReadResult none = CorpusRead("{\\rtf1{\\field{\\*\\fldinst INCLUDEPICTURE \"" + QFile::encodeName(base)
                                              + "inside.png\"}{\\fldrslt x}}}");
    EXPECT_EQ(none.Pictures, 0);
    EXPECT_EQ(watch.Opened(), QStringList());
}

// Every fixture written by other programs and by hand reads to its end.
TEST(RTFCorpus, FixturesReadToTheirEnd)
{
    const QStringList files = CorpusFiles(CorpusFixtureDir());
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray rtf = CorpusReadFile(CorpusFixtureDir() + u'/' + name);
        const TCorpusReadResult r = CorpusRead(rtf);
        EXPECT_EQ(r.Code, rtf_ec_OK);
        EXPECT_EQ(r.BytesRead, rtf.size());
        EXPECT_FALSE(r.Text.trimmed().isEmpty());
        for (const TRDReaderStyleMode mode : {rdrsUseClosest, rdrsAddIfNeeded}) {
            SCOPED_TRACE(mode == rdrsUseClosest ? "closest" : "add if needed");
            const TCorpusImportResult imported = CorpusImport(rtf, mode);
            EXPECT_EQ(imported.Code, rtf_ec_OK);
            EXPECT_GT(imported.Items, 1);
        }
    }
}

// Every prefix of a fixture (a file cut anywhere) ends with a code.
TEST(RTFCorpus, CutFilesEndWithACode)
{
    const QStringList files = CorpusFiles(CorpusFixtureDir());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray rtf = CorpusReadFile(CorpusFixtureDir() + u'/' + name);
        // Cuts before the closing brace of the outermost group.
        const qsizetype end = rtf.lastIndexOf('}');
        const qsizetype step = std::max<qsizetype>(1, end / 97);
        for (qsizetype cut = 1; cut < end; cut += step) {
            const TCorpusReadResult r = CorpusRead(rtf.left(cut));
            EXPECT_NE(r.Code, rtf_ec_OK) << "cut at " << cut;
            EXPECT_LE(r.Events, cut + 2);
            const TCorpusImportResult imported = CorpusImport(rtf.left(cut), rdrsAddIfNeeded);
            EXPECT_EQ(imported.Code, r.Code) << "cut at " << cut;
        }
    }
}

// The import's document of each fixture is written as RDF and reads back.
TEST(RTFCorpus, ImportedFixturesReadBackFromRDF)
{
    for (const QString& name : CorpusFiles(CorpusFixtureDir())) {
        SCOPED_TRACE(name.toStdString());
        TEditTestSheet sheet;
        TTestEditor editor(&sheet);
        TRDRTFReaderProperties props;
        props.TextStyleMode = props.ParaStyleMode = rdrsAddIfNeeded;
        props.UnicodeMode = rdruOnlyUnicode;
        int index = 0;
        TCorpusCountingDevice device(CorpusReadFile(CorpusFixtureDir() + u'/' + name));
        ASSERT_EQ(props.ReadFromStream(device, &editor.Data(), index), rtf_ec_OK);
        editor.FormatDocument();
        editor.RDFOptions |= rdfoSaveTextStyles | rdfoSaveParaStyles;
        TRDMemoryStream saved;
        ASSERT_TRUE(editor.Data().SaveRDF(saved, 0, nullptr, nullptr, clNone));
        TEditTestSheet sheet2;
        TTestEditor target(&sheet2);
        EXPECT_TRUE(LoadRDFText(target, saved.ToBytes()));
        EXPECT_EQ(target.Data().ItemCount(), editor.Data().ItemCount());
    }
}
