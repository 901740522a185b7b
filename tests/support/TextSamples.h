#pragma once

// Text whose encoding is hard to tell in a file without a byte-order mark,
// and files of it that python writes, as other programs write them.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

struct TTextSample {
    const char* Name;
    QStringList Lines;
};

// English whose only non-ASCII characters take two bytes in UTF-8 (phonetic
// symbols with stress and length marks, accented words, Spanish
// punctuation), which GBK would read as Chinese, and short Chinese words
// whose GBK bytes are valid UTF-8 (学习, 同学, 停止, 全选: alone, in a path,
// between ASCII, in a line), each sample the lines of one file.
const std::vector<TTextSample>& TwoByteTextSamples();

// A text file for python to write: its lines in "gbk" (each ended by CR LF;
// a file with a character GBK lacks is written in GB18030, its superset) or
// in any other codec python has ("utf-8", "cp1252", "big5", "utf-16-le":
// each ended by LF, as text editors on Linux write, without a mark).
struct TPythonTextFile {
    QString Path;
    const char* Encoding;
    QStringList Lines;
};

// Writes every file with one python3 process; false when python3 could not
// be started or failed (its reason in error).
bool WriteTextFilesWithPython(const std::vector<TPythonTextFile>& files, QString* error = nullptr);
