#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include "TextFileEncoding.h"

#include <cstdint>

// The ANSI code page of the programs is GBK. Text is encoded with GB18030,
// which writes every GBK character with the same bytes and loses nothing else.
QByteArray StringToAnsi(const QString& text);
// Appends the ANSI bytes of text to target.
void AppendAnsi(QByteArray& target, QStringView text);
QString AnsiToString(const QByteArray& bytes);
// The character GBK has at the two-byte code lead, trail; 0 where it has
// none.
char16_t GbkPairToUnicode(unsigned char lead, unsigned char trail);

// The same conversions for text that must come back byte for byte (a file
// opened and saved unchanged). A byte that starts no GB18030 sequence, or
// whose sequence would be written back with other bytes, stands for itself
// as the private-use character U+F700 + byte, which encoding turns back into
// that byte. So that no character means two things, a sequence that decodes
// to U+F700..U+F7FF is taken apart the same way; the price is that such a
// character typed in is saved as a single byte.
constexpr char16_t AnsiByteEscapeFirst = 0xF700;
constexpr char16_t AnsiByteEscapeLast = 0xF7FF;
inline bool IsAnsiByteEscape(char16_t c) { return c >= AnsiByteEscapeFirst && c <= AnsiByteEscapeLast; }
QString AnsiToStringKeepingBytes(QByteArrayView bytes);
void AppendAnsiKeepingBytes(QByteArray& target, QStringView text);
QByteArray StringToAnsiKeepingBytes(QStringView text);

// The bytes of the UTF-8 character that starts at s[i] (s holds n bytes):
// 1 to 4 when they are one whole well-formed character (no overlong form, no
// surrogate, nothing above U+10FFFF); otherwise minus the number of bytes that
// stand for one replacement character, the longest start of a character
// there (at least 1).
int Utf8SequenceLength(const unsigned char* s, qsizetype i, qsizetype n);

// The bytes of a text file the program writes for itself to read back
// (answer files, subtitles): every line in the ANSI code page ended by
// CR LF, as such files always were. When those bytes would read back as
// another encoding (TextFileReadsBackAs, as the program reads its own
// files: a GBK text that is also valid UTF-8 and reads as such, or that
// starts with the bytes of a UTF-8 mark),
// the lines are written as UTF-8 after its mark instead, so that the file
// always reads back as the text that was written.
QByteArray AnsiTextFileBytes(const QStringList& lines);
