/*
 * Converts text between 8-bit code pages and UTF-16 held as raw bytes, and counts, cuts, edits and
 * upper-cases text in both forms. A conversion asks ConverterOf for the thread's iconv pair; when
 * it gets nullptr, the text goes through the system code page functions of AnsiText.h. Converters
 * and upper-case tables are cached per thread, so they need no lock. Character positions are
 * 1-based, and the rdioUnicode flag decides whether they count bytes or two-byte units. The
 * keyboard functions choose a code page and language from the input method's locale.
 */
#include "core/RDUnicode.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>

#include "AnsiText.h"
#include "core/RDError.h"

bool PlatformIsNT = true;
uint8_t VisibleSpecialCharacters = 0x0F;

void CheckEvenByteLength(qsizetype length)
{
    // Raw UTF-16 must hold whole units; an odd length raises an error before a conversion can read
    // half a unit.
    if (length % 2 != 0)
        throw ERichDocError("Can't perform Unicode operation");
}

int CharLength(const QByteArray& s, int flags)
{
    return static_cast<int>((flags & rdioUnicode) ? s.size() / 2 : s.size());
}

QByteArray CharCopy(const QByteArray& s, int index, int count, int flags)
{
    if (flags & rdioUnicode) {
        // Turns a 1-based unit position into the 1-based position of its first byte: unit 3 starts
        // at byte 5.
        index = index * 2 - 1;
        count *= 2;
    }
    if (count <= 0)
        return {};
    // A start before the text moves to the first byte and count is not shortened; mid() cuts a
    // count that runs past the end.
    if (index < 1)
        index = 1;
    if (index > s.size())
        return {};
    return s.mid(index - 1, count);
}

void CharDelete(QByteArray& s, int index, int count, int flags)
{
    if (flags & rdioUnicode) {
        index = index * 2 - 1;
        count *= 2;
    }
    // Unlike CharCopy, a start before the text is not moved up: nothing is deleted.
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, count);
}

void CharInsert(const QByteArray& sub, QByteArray& s, int index, int flags)
{
    if (flags & rdioUnicode)
        index = index * 2 - 1;
    if (index < 1)
        index = 1;
    // A position past the end appends. The flag affects only the position, so sub must already be
    // in the same form as s.
    if (index > s.size() + 1)
        index = static_cast<int>(s.size()) + 1;
    s.insert(index - 1, sub);
}

bool CharIsSpace(const QByteArray& s, int index, int flags)
{
    // No range check is made here: index must name an existing character, since at() requires a
    // valid position.
    if (flags & rdioUnicode)
        return s.at(2 * index - 2) == ' ' && s.at(2 * index - 1) == 0;
    return s.at(index - 1) == ' ';
}

const char16_t* FindWideChar(const char16_t* p, char16_t ch, int count)
{
    for (int i = 0; i < count; ++i)
        if (p[i] == ch)
            return p + i;
    return nullptr;
}

namespace {
struct TCharsetRow {
    uint8_t Charset;
    TRDCodePage CodePage;
    int Language;
};
// Looked up by charset alone. A charset without a row gets code page 0 and language 1024 from the
// two functions below.
constexpr TCharsetRow CharsetTable[] = {
    {0, 1252, 1033},   {1, 0, 0},       {2, 0, 1024},      {77, 2, 1024},     {128, 932, 1041},
    {129, 949, 1042},  {130, 1361, 2066}, {134, 936, 2052}, {136, 950, 1028},  {161, 1253, 1032},
    {162, 1254, 1055}, {163, 1258, 1066}, {177, 1255, 1037}, {178, 1256, 0},   {186, 1257, 0},
    {204, 1251, 1049}, {222, 874, 1054}, {238, 1250, 0},    {255, 1, 1024},
};

const TCharsetRow* FindCharset(uint8_t charset)
{
    for (const TCharsetRow& row : CharsetTable)
        if (row.Charset == charset)
            return &row;
    return nullptr;
}
}  // namespace

TRDCodePage CodePageOfCharset(uint8_t charset)
{
    const TCharsetRow* row = FindCharset(charset);
    return row ? row->CodePage : 0;
}

int LanguageOfCharset(uint8_t charset)
{
    const TCharsetRow* row = FindCharset(charset);
    return row ? row->Language : 1024;
}

uint32_t LocaleOfLanguage(int language)
{
    // Keeps the low 16 bits and sets bit 0x400 if it is absent: 9 becomes 0x409, and 1033, which
    // is 0x409 already, stays the same.
    return (static_cast<uint32_t>(language) & 0xFFFF) | 0x400;
}

QString RawToWideString(const QByteArray& s)
{
    CheckEvenByteLength(s.size());
    // memcpy is used because the byte array's data need not be aligned for char16_t. Units are
    // taken in the machine's own byte order.
    QString w(s.size() / 2, Qt::Uninitialized);
    std::memcpy(w.data(), s.constData(), static_cast<size_t>(s.size()));
    return w;
}

QByteArray WideStringToRaw(const QString& w)
{
    // The bytes are copied, so the result does not depend on w; the terminating zero unit is not
    // included.
    return QByteArray(reinterpret_cast<const char*>(w.utf16()), w.size() * 2);
}

void SwapUnicodeBytes(char16_t* p, int count)
{
    // The shift works on an int, and the cast drops the bits above 16: 0x3412 becomes 0x1234.
    for (int i = 0; i < count; ++i)
        p[i] = static_cast<char16_t>((p[i] >> 8) | (p[i] << 8));
}

void SkipUnicodeBOM(char16_t*& p, int count)
{
    if (count <= 0)
        return;
    // Only the pointer is advanced. count is passed by value, so a caller must compare p with its
    // old value to know that one unit fewer remains.
    if (p[0] == 0xFEFF) {
        ++p;
    } else if (p[0] == 0xFFFE) {
        // A mark read as 0xFFFE means the text has the other byte order. The units after it are
        // swapped in place, so the buffer must be writable.
        ++p;
        SwapUnicodeBytes(p, count - 1);
    }
}

namespace {
// The iconv name of a Windows code page; nullptr for the system code page
// (GBK through the platform's tables) and for unknown ones, which are taken
// as the system code page too.
const char* IconvName(TRDCodePage codePage)
{
    // Several numbers may share a name, as 2 and 10000 do; SameCodePage relies on this.
    switch (codePage) {
    case 2: return "MACINTOSH";
    case 874: return "CP874";
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1361: return "JOHAB";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 10000: return "MACINTOSH";
    case 10001: return "SHIFT_JIS";
    case 10002: return "BIG5";
    case 10003: return "EUC-KR";
    case 10007: return "MAC-CYRILLIC";
    case 10008: return "GB2312";
    case 10029: return "MAC-CENTRALEUROPE";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

bool IsDoubleByteCodePage(TRDCodePage codePage)
{
    // A code page without a name counts as double-byte because its text is handled as GBK.
    return IconvName(codePage) == nullptr || codePage == 932 || codePage == 949 || codePage == 950
           || codePage == 1361 || codePage == 10001 || codePage == 10002 || codePage == 10003 || codePage == 10008;
}

// One code page's converters of one thread, opened on first use.
class TCodePageConverter {
public:
    explicit TCodePageConverter(const char* name)
    {
        // The byte order is named explicitly because plain "UTF-16" may make iconv write a byte
        // order mark into the output.
        FToWide = iconv_open("UTF-16LE", name);
        FToAnsi = iconv_open(name, "UTF-16LE");
    }
    ~TCodePageConverter()
    {
        if (FToWide != Invalid())
            iconv_close(FToWide);
        if (FToAnsi != Invalid())
            iconv_close(FToAnsi);
    }
    // A copy would close the same iconv handles a second time.
    TCodePageConverter(const TCodePageConverter&) = delete;
    TCodePageConverter& operator=(const TCodePageConverter&) = delete;

    // Both directions must have opened; a code page that converts one way only is not used.
    bool Valid() const { return FToWide != Invalid() && FToAnsi != Invalid(); }

    // A unit or byte that does not convert becomes "?": step is how far the
    // input moves past it (1 byte; 2 for a UTF-16 unit, 4 for a surrogate pair).
    QByteArray ToWide(const QByteArray& in) { return Run(FToWide, in, false); }
    QByteArray ToAnsi(const QByteArray& in) { return Run(FToAnsi, in, true); }

private:
    // iconv_open reports failure with this value, not with a null pointer.
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

    static QByteArray Run(iconv_t cd, const QByteArray& in, bool fromWide)
    {
        QByteArray out;
        // A first estimate: two output bytes for one input byte, plus some room. grow() enlarges
        // it when that is not enough.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char* dst = out.data();
        size_t dstLeft = static_cast<size_t>(out.size());
        // The converter is reused between calls, so it is put back into its initial state before
        // new text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        auto grow = [&](size_t need) {
            if (dstLeft >= need)
                return;
            // resize may move the buffer, so the write position is kept as an offset and dst is
            // rebuilt from it.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2 + static_cast<qsizetype>(need));
            dst = out.data() + used;
            dstLeft = static_cast<size_t>(out.size() - used);
        };
        while (srcLeft > 0) {
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
                break;
            // The output is full. iconv has already moved src and dst past what it converted, so
            // the loop continues from there with more room.
            if (errno == E2BIG) {
                grow(64);
                continue;
            }
            // Other errors mean input that is invalid, cut off at the end or absent from the
            // target code page. One "?" replaces it and conversion goes on after it.
            size_t step = 1;
            if (fromWide) {
                step = 2;
                const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(src[0])
                                                            | (static_cast<unsigned char>(src[1]) << 8));
                if (QChar::isHighSurrogate(unit) && srcLeft >= 4)
                    step = 4;
            }
            // Never steps past the end, where srcLeft would wrap round to a huge unsigned value.
            step = std::min(step, srcLeft);
            src += step;
            srcLeft -= step;
            // Going to UTF-16 the "?" takes two bytes, 3F 00, so room for both is made first.
            grow(2);
            *dst++ = '?';
            --dstLeft;
            if (!fromWide) {
                *dst++ = 0;
                --dstLeft;
            }
        }
        grow(16);
        // A call without input lets iconv write what it still has to, such as a return to the
        // initial shift state. It must come before the output is trimmed.
        iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        out.resize(dst - out.data());
        return out;
    }

    iconv_t FToWide;
    iconv_t FToAnsi;
};

// The thread's converter of a code page; nullptr for the system code page.
TCodePageConverter* ConverterOf(TRDCodePage codePage)
{
    const char* name = IconvName(codePage);
    if (!name)
        return nullptr;
    // One iconv handle must not be used by two threads at once, so the map is per thread.
    // Converters that failed to open stay in it too and are not tried again.
    thread_local std::map<TRDCodePage, std::unique_ptr<TCodePageConverter>> converters;
    auto it = converters.find(codePage);
    if (it == converters.end())
        it = converters.emplace(codePage, std::make_unique<TCodePageConverter>(name)).first;
    // A failed converter gives nullptr as well, so the calling conversions fall back to the system
    // code page.
    return it->second->Valid() ? it->second.get() : nullptr;
}

// Views raw bytes as UTF-16 units, without copying when the data is aligned. The view points into
// s or into aligned, so both must outlive it and stay unchanged while it is used.
QStringView WideView(const QByteArray& s, QString& aligned)
{
    const qsizetype units = s.size() / 2;
    if (reinterpret_cast<uintptr_t>(s.constData()) % alignof(char16_t) == 0)
        return QStringView(reinterpret_cast<const char16_t*>(s.constData()), units);
    aligned = QString(units, Qt::Uninitialized);
    std::memcpy(aligned.data(), s.constData(), static_cast<size_t>(units) * 2);
    return aligned;
}
}  // namespace

bool SameCodePage(TRDCodePage a, TRDCodePage b)
{
    // Compares the encodings, not the numbers: 2 and 10000 are the same, and so are two pages
    // without a name, such as 0 and 936.
    const char* nameA = IconvName(a);
    const char* nameB = IconvName(b);
    return nameA == nameB || (nameA && nameB && std::strcmp(nameA, nameB) == 0);
}

bool CodePageKnown(TRDCodePage codePage)
{
    // These pages have no converter by design and are named here; for others the answer depends on
    // whether iconv could open both directions.
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == 936 || codePage == 54936
           || ConverterOf(codePage) != nullptr;
}

QString AnsiToQString(TRDCodePage codePage, const QByteArray& s)
{
    if (s.isEmpty())
        return {};
    if (TCodePageConverter* converter = ConverterOf(codePage))
        return RawToWideString(converter->ToWide(s));
    // The text forms of GBK items keep every byte, so that text read out and
    // written back, and positions counted through it, keep bytes that are no
    // character.
    return AnsiToStringKeepingBytes(s);
}

QByteArray AnsiToUtf16(TRDCodePage codePage, const QByteArray& s)
{
    if (s.isEmpty())
        return {};
    if (TCodePageConverter* converter = ConverterOf(codePage))
        return converter->ToWide(s);
    // Uses AnsiToString, not the byte-keeping form that AnsiToQString uses, so the two functions
    // are not interchangeable for bytes that form no character.
    return WideStringToRaw(AnsiToString(s));
}

QByteArray AnsiToUtf8(TRDCodePage codePage, const QByteArray& s)
{
    if (s.isEmpty())
        return {};
    return RawToWideString(AnsiToUtf16(codePage, s)).toUtf8();
}

QByteArray QStringToAnsi(TRDCodePage codePage, const QString& s)
{
    if (s.isEmpty())
        return {};
    // With a converter, characters the code page lacks become "?".
    if (TCodePageConverter* converter = ConverterOf(codePage))
        return converter->ToAnsi(WideStringToRaw(s));
    return StringToAnsiKeepingBytes(s);
}

QByteArray Utf16ToAnsi(TRDCodePage codePage, const QByteArray& s)
{
    if (s.isEmpty())
        return {};
    // Checked before the converter runs, because its error step reads two bytes at a time.
    CheckEvenByteLength(s.size());
    if (TCodePageConverter* converter = ConverterOf(codePage))
        return converter->ToAnsi(s);
    // Declared here so that a realigned copy lives until AppendAnsi has read the view.
    QString aligned;
    QByteArray out;
    AppendAnsi(out, WideView(s, aligned));
    return out;
}

bool CanConvertToCodePage(TRDCodePage, const QByteArray&)
{
    return false;
}

namespace {
// Upper case of every byte of a single-byte code page, made once per thread.
const std::array<unsigned char, 256>& SingleByteUpperTable(TRDCodePage codePage)
{
    thread_local std::map<TRDCodePage, std::array<unsigned char, 256>> tables;
    auto it = tables.find(codePage);
    // The returned reference stays valid when other pages are added, since std::map does not move
    // its elements.
    if (it != tables.end())
        return it->second;
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // A byte stands for itself unless an upper-case form is found below.
        table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
        if (b < 0x80) {
            if (b >= 'a' && b <= 'z')
                table[static_cast<size_t>(b)] = static_cast<unsigned char>(b - 32);
            continue;
        }
        const QString wide = AnsiToQString(codePage, QByteArray(1, static_cast<char>(b)));
        // Bytes that are no character on their own stay as they are. In UTF-8 this covers the
        // bytes from 0x80 up, so only ASCII letters change there.
        if (wide.size() != 1 || wide == QLatin1String("?"))
            continue;
        const QString upper = QString(wide.at(0).toUpper());
        const QByteArray back = QStringToAnsi(codePage, upper);
        // The upper-case letter must exist in the same code page. In 1252, 0xFF becomes U+0178 and
        // then 0x9F, while the capital of 0xB5 is U+039C, which 1252 lacks, so 0xB5 stays.
        if (back.size() == 1 && back != "?")
            table[static_cast<size_t>(b)] = static_cast<unsigned char>(back.at(0));
    }
    return tables.emplace(codePage, table).first->second;
}

bool IsLeadByte(TRDCodePage codePage, unsigned char b)
{
    switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xF9);
    default: return b >= 0x81 && b <= 0xFE;
    }
}
}  // namespace

// The length does not change. In double-byte pages the trail byte has to be skipped because it may
// look like a letter: in GBK the pair 81 61 is one character, and changing 61 to 41 would make it
// another.
QByteArray AnsiUpperCase(TRDCodePage codePage, const QByteArray& s)
{
    QByteArray result = s;
    if (IsDoubleByteCodePage(codePage)) {
        // ASCII letters only; a lead byte takes its trail byte along.
        for (qsizetype i = 0; i < result.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(result.at(i));
            if (b >= 'a' && b <= 'z')
                result[i] = static_cast<char>(b - 32);
            else if (b >= 0x80 && IsLeadByte(codePage, b))
                ++i;
        }
        return result;
    }
    const auto& table = SingleByteUpperTable(codePage);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(table[static_cast<unsigned char>(result.at(i))]);
    return result;
}

QByteArray Utf16UpperCase(const QByteArray& s)
{
    QByteArray result = s;
    // Works byte by byte, so the data need not be aligned; an odd last byte is left alone.
    for (qsizetype i = 0; i + 1 < result.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(result.at(i))
                                                    | (static_cast<unsigned char>(result.at(i + 1)) << 8));
        // Half of a surrogate pair has no case of its own, so characters outside the basic plane
        // keep their case.
        if (QChar::isSurrogate(unit))
            continue;
        // Maps one unit to one unit, so the length stays the same and letters whose capital form
        // needs two characters are not expanded.
        const char16_t upper = QChar(unit).toUpper().unicode();
        result[i] = static_cast<char>(upper & 0xFF);
        result[i + 1] = static_cast<char>(upper >> 8);
    }
    return result;
}

namespace {
struct TKeyboardLocale {
    TRDCodePage CodePage;
    int Language;
};

TKeyboardLocale KeyboardLocale()
{
    QLocale locale;
    // The input method is asked only when a QGuiApplication exists; without one, or without an
    // application at all, the default locale decides.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QInputMethod* method = QGuiApplication::inputMethod())
            locale = method->locale();
    switch (locale.language()) {
    case QLocale::Chinese:
        // The territory chooses between the two Chinese code pages: these three give 950, the rest
        // 936.
        if (locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
            || locale.territory() == QLocale::Macao)
            return {950, 1028};
        return {936, 2052};
    case QLocale::English: return {1252, 1033};
    case QLocale::Japanese: return {932, 1041};
    case QLocale::Korean: return {949, 1042};
    case QLocale::Russian: return {1251, 1049};
    case QLocale::Greek: return {1253, 1032};
    case QLocale::Turkish: return {1254, 1055};
    case QLocale::Hebrew: return {1255, 1037};
    case QLocale::Thai: return {874, 1054};
    case QLocale::Vietnamese: return {1258, 1066};
    case QLocale::German: return {1252, 1031};
    case QLocale::French: return {1252, 1036};
    // Languages not listed get the same pair as Chinese outside the three territories above.
    default: return {936, 2052};
    }
}
}  // namespace

TRDCodePage KeyboardCodePage()
{
    // The locale is read anew on each call, so after the user switches the keyboard the next call
    // may give another code page.
    return KeyboardLocale().CodePage;
}

int KeyboardLanguage()
{
    return KeyboardLocale().Language;
}

QByteArray KeyboardAnsiToUtf16(const QByteArray& s)
{
    // The bytes are read in the code page of the keyboard at the time of the call, so convert them
    // before the layout can change.
    return AnsiToUtf16(KeyboardCodePage(), s);
}
