#pragma once

// What the audio and the video subtitle routines share: the part of a record
// both kinds of file give, and the helpers over lines and whole files.

#include "TextFileEncoding.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// One sentence of a lesson as both kinds of subtitle file give it; the times
// are in the format of the file (see TAudioLrcItem and TVideoLrcItem), which
// add what is their own.
struct TSubtitleRecord {
    QString StartTime;
    QString EndTime;
    QString China;
    QString English;
    bool Selected = false;
};

// Splits text into lines at CR LF, LF or a lone CR. A line end at the very end
// of the text does not start another (empty) line; an empty text has no lines.
// The lines' characters lie in blocks of 64 KiB they share (a subtitle's
// million short lines are a few hundred allocations, not a million).
QStringList SplitTextLines(const QString& text);

// The program's own subtitle files (".plrc", ".psrt") are read as it writes
// them; others (".lrc", ".srt") come from elsewhere (TextFileEncoding.h).
TTextFileOrigin SubtitleFileOrigin(const QString& path);

// The lines of a subtitle file, decoded in memory from the encoding
// DetectTextFileEncoding finds for it (SubtitleFileOrigin). The file itself
// is never written. False when it cannot be read or its encoding cannot be
// told.
bool ReadSubtitleLines(const QString& path, QStringList& lines);

// Writes every line in the ANSI code page followed by CR LF (in UTF-8 after
// its mark when the ANSI bytes would read back as other text:
// AnsiTextFileBytes). The old file is
// replaced only once the new one is complete; false on any I/O error, and the
// old file then stays as it was.
bool WriteAnsiLines(const QString& path, const QStringList& lines);

// path with the extension of its file name (from the last point on) replaced
// by ext (".plrc"); without extension ext is appended.
QString ChangeFileExt(const QString& path, const QString& ext);

// The subtitle file next to a media file: the first of the extensions (in
// their order) for which such a file exists. Returns the index of that
// extension and sets path, or -1 when there is none.
int FindSubtitleFile(const QString& mediaPath, const QStringList& extensions, QString& path);

// ------------------------------------------------------------ whole files of records
// The audio and the video subtitle files differ in their records and in how
// the lines of one record look; reading and writing a whole file is the same.

// Reads the subtitle next to mediaPath into items (a list of records): the
// first of extensions for which a file exists, its lines handed to
// parse(lines, extensionIndex, items, badLine), which appends the records and
// returns false on a line that fails with its index in badLine. No file gives
// an empty list and true. A failing parse empties the list: false with that
// line's number (from 1) in errorLine. errorLine is 0 otherwise, also when the
// file itself cannot be read (false, empty list).
template <class TItems, class TParse>
bool LoadSubtitleRecords(TItems& items, const QString& mediaPath, const QStringList& extensions, int* errorLine,
                         TParse&& parse)
{
    items.clear();
    if (errorLine)
        *errorLine = 0;
    try {
        QString path;
        const int found = FindSubtitleFile(mediaPath, extensions, path);
        if (found < 0)
            return true;
        QStringList lines;
        if (!ReadSubtitleLines(path, lines))
            return false;
        qsizetype badLine = -1;
        if (parse(lines, found, items, badLine))
            return true;
        // One bad time tag and the lesson has no sentences: the player then
        // plays it as one whole sentence.
        items.clear();
        if (errorLine)
            *errorLine = static_cast<int>(badLine) + 1;
        return false;
    } catch (...) {
        items.clear();
        return false;
    }
}

// Writes items (a list of records) to path as WriteAnsiLines does, each record
// as the linesPerItem lines that lines(index, record, out) appends to out.
template <class TItems, class TLines>
bool SaveSubtitleRecords(const TItems& items, const QString& path, qsizetype linesPerItem, TLines&& lines)
{
    try {
        QStringList out;
        out.reserve(items.size() * linesPerItem);
        for (qsizetype i = 0; i < items.size(); ++i)
            lines(i, items.at(i), out);
        return WriteAnsiLines(path, out);
    } catch (...) {
        return false;
    }
}
