#pragma once

// The encoding of a text file the user hands the program (subtitles, answer
// files, the text editor's files), and its other code pages.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>

// A byte-order mark names the encoding (UTF-8, UTF-16LE, UTF-16BE). Without
// one the encodings learners bring are told apart by their bytes:
// - bytes with a zero among them are UTF-16 without a mark when the zeros
//   stand at one side of the units and the units read as text (an .lrc
//   saved as "Unicode"); other bytes with zeros are no text (Undecided);
// - valid UTF-8 holding a character of three bytes or more is UTF-8 (text
//   editors on Linux save so; every Chinese character takes three);
// - valid UTF-8 of two-byte characters only is UTF-8 or GBK by which reading
//   is more plausible: English with phonetic symbols, accented letters or a
//   lone sign (ˈwɔːtə, café, £5, /æ/) reads as UTF-8, a short GBK word (学习,
//   同学, study学习) as GBK;
// - other bytes are GBK where GBK reads them as the characters Chinese text
//   is written in (GB2312's; Big5 wins over these only with three common
//   Chinese characters more), else the most plausible reading of GBK, Big5
//   and Windows-1252 (English subtitles with ’ and é); bytes no reading
//   makes text of are Undecided.
// Plain ASCII and empty files are ANSI. The program's own files (answer
// files, its subtitles) are read as Own: GBK, UTF-8 or UTF-16 as they are
// written, never Big5 or Windows-1252.
enum class TTextFileEncoding : std::uint8_t {
    Ansi,
    Utf8,
    Utf8WithMark,
    Utf16LE,
    Utf16BE,
    Utf16LENoMark,
    Utf16BENoMark,
    Windows1252,
    Big5,
    Undecided,
};
enum class TTextFileOrigin : std::uint8_t { Elsewhere, Own };
TTextFileEncoding DetectTextFileEncoding(QByteArrayView bytes, TTextFileOrigin origin = TTextFileOrigin::Elsewhere);
// The bytes of the byte-order mark a file of the encoding starts with.
QByteArrayView TextFileMark(TTextFileEncoding encoding);
inline bool IsUtf16Encoding(TTextFileEncoding e)
{
    return e == TTextFileEncoding::Utf16LE || e == TTextFileEncoding::Utf16BE || e == TTextFileEncoding::Utf16LENoMark
           || e == TTextFileEncoding::Utf16BENoMark;
}
inline bool IsBigEndianUtf16(TTextFileEncoding e)
{
    return e == TTextFileEncoding::Utf16BE || e == TTextFileEncoding::Utf16BENoMark;
}
// A name for messages and tests ("GBK", "UTF-16LE without a mark", ...).
const char* TextFileEncodingName(TTextFileEncoding encoding);

// The text of a file's bytes (after its mark) in encoding (Undecided reads
// as ANSI); bytes that are no character read as U+FFFD, and so does half of
// a UTF-16 pair without its other half. Line ends are left as they are.
QString TextFileToString(QByteArrayView bytes, TTextFileEncoding encoding);

// Whether the bytes of a whole text file, written in encoding (after its
// mark, if it has one), are found to be in that encoding (as origin reads
// them): a mark names its encoding; bytes without one must be found to be
// in the encoding they were written in, or be plain ASCII, which reads the
// same in every encoding without zeros.
bool TextFileReadsBackAs(QByteArrayView bytes, TTextFileEncoding encoding,
                         TTextFileOrigin origin = TTextFileOrigin::Elsewhere);

// Windows-1252 and Big5 both ways, as the ANSI conversions of AnsiText.h
// that keep bytes: a byte that is no character of the code page (and each
// byte of a Big5 pair that is none) stands for itself as U+F700 + byte,
// and goes back as that byte. A character the code page lacks is written
// as "?".
QString Windows1252ToStringKeepingBytes(QByteArrayView bytes);
void AppendWindows1252KeepingBytes(QByteArray& target, QStringView text);
QString Big5ToStringKeepingBytes(QByteArrayView bytes);
void AppendBig5KeepingBytes(QByteArray& target, QStringView text);
