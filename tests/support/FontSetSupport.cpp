/*
 * Builds a private fontconfig setup that offers one Chinese font set beside the Latin fonts, then
 * runs child processes under it. The TFontSetConfig constructor checks the font folders and writes
 * the configuration into its temporary folder, leaving either a path or an error text.
 * ChineseFamilies and RunTestsUnderFontSet hand that path to EnvironmentFor, whose result only the
 * child sees, so this process keeps its own fonts. The temporary folder goes away with the
 * TFontSetConfig, which therefore has to outlive each run that uses it.
 */
#include "FontSetSupport.h"

#include "ToolProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace {

// Where Debian's packages put the fonts.
const QString LatinFolder = QStringLiteral("/usr/share/fonts/truetype/liberation2");

QString SetFolder(TChineseFontSet set)
{
    // No default label, so that a compiler can warn when a new set is missing here; SetPackage,
    // FontSetName and FontSetFamily need the same addition.
    switch (set) {
    case TChineseFontSet::NotoCjk: return QStringLiteral("/usr/share/fonts/opentype/noto");  // fonts-noto-cjk
    case TChineseFontSet::WenQuanYi: return QStringLiteral("/usr/share/fonts/truetype/wqy");  // fonts-wqy-microhei
    case TChineseFontSet::ArPlUKai: return QStringLiteral("/usr/share/fonts/truetype/arphic");  // fonts-arphic-ukai
    }
    return {};
}

QString SetPackage(TChineseFontSet set)
{
    switch (set) {
    case TChineseFontSet::NotoCjk: return QStringLiteral("fonts-noto-cjk");
    case TChineseFontSet::WenQuanYi: return QStringLiteral("fonts-wqy-microhei");
    case TChineseFontSet::ArPlUKai: return QStringLiteral("fonts-arphic-ukai");
    }
    return {};
}

QProcessEnvironment EnvironmentFor(const QString& configFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), configFile);
    // An inherited FONTCONFIG_PATH names another configuration folder, which must not mix with the
    // file set above.
    env.remove(QStringLiteral("FONTCONFIG_PATH"));
    // Offscreen, on the screen this program has (its options kept).
    if (!env.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QLatin1String("offscreen")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

}  // namespace

const std::vector<TChineseFontSet>& ChineseFontSets()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<TChineseFontSet> sets{TChineseFontSet::NotoCjk, TChineseFontSet::WenQuanYi,
                                                   TChineseFontSet::ArPlUKai};
    return sets;
}

const char* FontSetName(TChineseFontSet set)
{
    switch (set) {
    case TChineseFontSet::NotoCjk: return "NotoCjk";
    case TChineseFontSet::WenQuanYi: return "WenQuanYi";
    case TChineseFontSet::ArPlUKai: return "ArPlUKai";
    }
    return "";
}

QString FontSetFamily(TChineseFontSet set)
{
    switch (set) {
    case TChineseFontSet::NotoCjk: return QStringLiteral("Noto Sans CJK SC");
    case TChineseFontSet::WenQuanYi: return QStringLiteral("WenQuanYi Micro Hei");
    case TChineseFontSet::ArPlUKai: return QStringLiteral("AR PL UKai CN");
    }
    return {};
}

TFontSetConfig::TFontSetConfig(TChineseFontSet set)
{
    const QString folder = SetFolder(set);
    // A folder that does not exist counts as empty too. Only files directly in the folder count,
    // not those in subfolders. The Chinese folder is checked first, so its package is the one
    // named when both are missing.
    for (const QString& needed : {folder, LatinFolder})
        if (QDir(needed).isEmpty(QDir::Files)) {
            FError = needed + QStringLiteral(" holds no fonts: install ") +
                     (needed == folder ? SetPackage(set) : QStringLiteral("fonts-liberation2"));
            return;
        }
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temporary folder");
        return;
    }
    // The cache of this file's own comes first, where fontconfig writes what
    // it has to scan; the system's caches of the same folders are read too.
    QDir(FDir.path()).mkpath(QStringLiteral("cache"));
    // The three-argument arg() fills all places in one pass, so a percent sign in a path is not
    // taken for a place.
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\"?>\n"
                            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                            "<fontconfig>\n"
                            "  <dir>%1</dir>\n"
                            "  <dir>%2</dir>\n"
                            "  <cachedir>%3</cachedir>\n"
                            "  <cachedir>/var/cache/fontconfig</cachedir>\n"
                            "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                            "</fontconfig>\n")
                            .arg(folder, LatinFolder, FDir.path() + QStringLiteral("/cache"));
    const QString path = FDir.path() + QStringLiteral("/fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0) {
        FError = QStringLiteral("cannot write ") + path;
        return;
    }
    // Set last, so File() stays empty after each early return above. The text is flushed at the
    // latest when the QFile closes at the end of the constructor, before a child can be given the
    // path.
    FFile = path;
}

QStringList TFontSetConfig::ChineseFamilies() const
{
    TToolProcess list;
    list.setProcessEnvironment(EnvironmentFor(FFile));
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":lang=zh-cn"), QStringLiteral("family")});
    // A listing not done within 60 s gives the same empty list as a font set without Chinese
    // families.
    if (!list.waitForFinished(60000))
        return {};
    QStringList families;
    // One font's line can carry several names separated by commas: "A,B" gives A and B. Fonts of
    // one family repeat its name, hence the check for duplicates.
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        for (const QString& family : line.split(u','))
            if (!families.contains(family.trimmed()))
                families << family.trimmed();
    families.sort();
    return families;
}

namespace {
// A sanitized build runs the tests several times slower: a child running
// most of the text editor's tests under the address sanitizer beside busy
// loops took longer than the 90 s the other builds' net gives, and its net
// widens with it (its program as a whole has 900 s).
#ifdef PIBO_SANITIZED_BUILD
constexpr int SanitizedSlowdown = 3;
#else
constexpr int SanitizedSlowdown = 1;
#endif
}  // namespace

// Expects a config whose File() is not empty. The filter must not select the calling test itself,
// or each child would start another.
TFontSetRun RunTestsUnderFontSet(const TFontSetConfig& config, const QString& gtestFilter, int limitMs)
{
    // Scales a caller's own limit as well: the default 90000 ms becomes 270000 ms in a sanitized
    // build.
    limitMs *= SanitizedSlowdown;
    TFontSetRun run;
    QProcess child;
    child.setProcessEnvironment(EnvironmentFor(config.File()));
    child.setProcessChannelMode(QProcess::MergedChannels);
    // No shell is involved, so wildcards in the filter need no quoting.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    run.Finished = child.waitForFinished(limitMs);
    if (!run.Finished) {
        child.kill();
        // Waits for the killed child to be gone, so that what it wrote until then can be read
        // below.
        child.waitForFinished(-1);
    }
    run.Output = QString::fromLocal8Bit(child.readAll());
    // A child that crashed has Finished true but keeps ExitCode -1, as does one that was killed.
    if (run.Finished && child.exitStatus() == QProcess::NormalExit)
        run.ExitCode = child.exitCode();
    return run;
}
