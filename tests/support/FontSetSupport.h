#pragma once

// Running a test program under a font set other than the machine's: a
// fontconfig file of the test's own that offers one Chinese font set (as a
// user's machine may have it alone) beside the Latin fonts, and this test
// program started again under it.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <vector>

// The common Chinese font sets of Linux machines, each on its own.
enum class TChineseFontSet { NotoCjk, WenQuanYi, ArPlUKai };

const std::vector<TChineseFontSet>& ChineseFontSets();
// "NotoCjk", "WenQuanYi", "ArPlUKai": names for test parameters.
const char* FontSetName(TChineseFontSet set);
// The family by which the set is known ("Noto Sans CJK SC", ...).
QString FontSetFamily(TChineseFontSet set);

// A fontconfig file in a folder of its own that lists only the set's font
// folder and the Liberation fonts, with the system's rules (conf.d) so that
// the fonts are set up as on a machine that has only them.
class TFontSetConfig {
public:
    explicit TFontSetConfig(TChineseFontSet set);
    TFontSetConfig(const TFontSetConfig&) = delete;
    TFontSetConfig& operator=(const TFontSetConfig&) = delete;

    // Empty when the set's fonts are not installed (what is missing is in Error).
    QString File() const { return FFile; }
    QString Error() const { return FError; }
    // The families fontconfig offers for Chinese under this file (fc-list).
    QStringList ChineseFamilies() const;

private:
    QTemporaryDir FDir;
    QString FFile;
    QString FError;
};

struct TFontSetRun {
    bool Finished = false;  // false: still running after the time given, then killed
    int ExitCode = -1;
    QString Output;  // standard output and error
};

// Runs this test program again with the tests of gtestFilter, under the
// fontconfig file (and offscreen). The time limit is a safety net for a
// child that hangs, not a measure (three times as long in a sanitized build).
TFontSetRun RunTestsUnderFontSet(const TFontSetConfig& config, const QString& gtestFilter, int limitMs = 90000);
