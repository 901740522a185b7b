/*
 * Loads word lists into one sorted vector, answers whether a typed word is acceptable, and draws
 * wavy underlines in an editor below words that are not. OpenLanguageDictionary saves the lists
 * already open, appends the new words and calls SortAndIndex, which builds the key array that
 * FindDictionaryWord searches; words added later cannot be found reliably until it runs again. On
 * each repaint PaintOverlay walks the visible lines, cuts words out with WordAroundPosition and
 * passes them to IsWordAccepted, which tries the word list and then the skip list. The checker and
 * its plugins hold plain pointers to each other, so each destructor clears the other side's
 * pointer.
 */
#include "TextSpellCheck.h"

#include "AnsiText.h"
#include "Graphics.h"
#include "TextEditUtils.h"
#include "TextSpellCheckMetaphone.h"
#include "WholeFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstring>

namespace {

// One line of a word-list file without its line end.
QString DecodeLine(const char* p, qsizetype n)
{
    // Only one CR is taken off, and before the byte scan, so "word\r" and "word" decode alike.
    if (n > 0 && p[n - 1] == '\r')
        --n;
    // One byte from 0x80 up sends the whole line through the ANSI decoder; a pure ASCII line takes
    // the cheaper Latin-1 conversion.
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return AnsiToString(QByteArray(p, n));
    return QString::fromLatin1(p, n);
}

// The lines of a word-list file: GBK text, CR LF (or LF) ends. Read in
// pieces, each line decoded on its own (no GBK byte is a line feed).
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QStringList lines;
    // Only a guess to save reallocations, capped at 1 << 20 entries so that a huge file does not
    // reserve memory in proportion to its size.
    lines.reserve(static_cast<qsizetype>(std::min<qint64>(file.size() / 8, 1 << 20)));  // words of a few letters
    QByteArray piece(65536, Qt::Uninitialized);
    QByteArray pending;  // the start of a line the last piece ended in
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        const char* p = piece.constData();
        const char* end = p + n;
        while (p < end) {
            const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!feed) {
                // The rest of this piece has no line feed, so it waits for the next one. With
                // "wor" at the end of one piece and "d\r\n" at the start of the next, pending
                // grows to "word\r" and is decoded once as "word". Decoding the halves apart could
                // split a two-byte character or leave a CR behind.
                pending.append(p, end - p);
                break;
            }
            if (pending.isEmpty()) {
                // Empty lines are kept as empty strings here; the callers that fill the word list
                // leave them out.
                lines.append(DecodeLine(p, feed - p));
            } else {
                pending.append(p, feed - p);
                lines.append(DecodeLine(pending.constData(), pending.size()));
                pending.clear();
            }
            p = feed + 1;
        }
    }
    // A last line without a line end; a lone CR there is no line.
    if (!pending.isEmpty()) {
        QString last = DecodeLine(pending.constData(), pending.size());
        if (!last.isEmpty())
            lines.append(last);
    }
    return lines;
}

// Writes lines as a word-list file, whole, before it replaces the old one.
void WriteLines(const QString& path, const QStringList& lines)
{
    // The bytes are collected in memory first, so that WriteWholeFile gets the complete content in
    // one call. An empty list gives an empty file.
    QByteArray bytes;
    for (const QString& line : lines) {
        AppendAnsi(bytes, line);
        bytes += "\r\n";
    }
    QString error;
    if (!WriteWholeFile(path, bytes, &error))
        throw EInOutError(QStringLiteral("%1: %2").arg(path, error));
}

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsBlankOrControl(QChar c)
{
    // Covers the codes 0 to 32, so tabs and line ends count too, but a no-break space (0xA0) does
    // not.
    return c.unicode() <= ' ';
}

QStringView StripChars(QStringView w, QChar ch)
{
    qsizetype from = 0;
    qsizetype to = w.size();
    // The two ends follow different rules: the left drops every character whose code is not above
    // the mark's, the right drops only the mark itself. With "'" (39) as the mark, a leading
    // double quote (34) goes as well, while a trailing one stays and stops the loop.
    while (from < to && w.at(from).unicode() <= ch.unicode())
        ++from;
    while (to > from && w.at(to - 1) == ch)
        --to;
    return w.mid(from, to - from);
}

}  // namespace

QString DefaultSpellFolder()
{
    return QStringLiteral("/usr/share/TextSpell/");
}

QString SpellLowerCase(const QString& word)
{
    // FindDictionaryWord compares exactly, so IsWordAccepted finds a list entry only when the
    // entry is already in the form this function gives.
    return word.toLower();
}

TTextSpellCheck::TTextSpellCheck()
{
    FIndex.fill({-1, -1});
    FCheckAttribs = {QStringLiteral("Comment"), QStringLiteral("Text"), QStringLiteral("String"),
                     QStringLiteral("Documentation")};
    // Goes through the setter because that also builds the set of word characters, which would
    // otherwise start empty.
    SetApostrophes(QString(QLatin1Char('\'')) + QLatin1Char('`') + QChar(0xB4));
}

TTextSpellCheck::~TTextSpellCheck()
{
    // The plugins stay with their editors and draw nothing from now on.
    for (TDrawAutoSpellCheckPlugin* plugin : FPlugins)
        if (plugin)
            plugin->SetSpellCheck(nullptr);
    // Still calls OnDictClose, so a handler set by the owner must be able to run while the checker
    // is being destroyed.
    CloseDictionary();
}

QString TTextSpellCheck::DictionaryPath() const
{
    return FDictionaryPath.isEmpty() ? DefaultSpellFolder() : ResolveFolder(FDictionaryPath);
}

QString TTextSpellCheck::UserDirectory() const
{
    return FUserDirectory.isEmpty() ? DefaultSpellFolder() : ResolveFolder(FUserDirectory);
}

void TTextSpellCheck::SetApostrophes(const QString& value)
{
    FApostrophes = value;
    // The set is rebuilt from nothing, so marks of an earlier value do not linger as word
    // characters. Hyphen, digits and letters belong to it whatever value holds.
    FSpellWordChars.reset();
    FSpellWordChars.set('-');
    for (char c = '0'; c <= '9'; ++c)
        FSpellWordChars.set(static_cast<size_t>(c));
    for (char c = 'A'; c <= 'Z'; ++c) {
        FSpellWordChars.set(static_cast<size_t>(c));
        FSpellWordChars.set(static_cast<size_t>(c + 32));
    }
    // The accented letters of the codes 128 to 255 (é of éclair, ü of über).
    for (char16_t c = 128; c < 256; ++c)
        if (QChar(c).isLetter())
            FSpellWordChars.set(c);
    // The set has 256 places, so a mark from code 256 up is kept in FApostrophes but cannot become
    // a word character.
    for (QChar c : value)
        if (c.unicode() > 0 && c.unicode() < 256)
            FSpellWordChars.set(c.unicode());
}

void TTextSpellCheck::SetSkipList(const QStringList& value)
{
    // Replaces the whole list; adding word by word drops exact duplicates while the first
    // occurrence keeps its place. Words differing only in case are both kept.
    FSkipList.clear();
    for (const QString& word : value)
        AddSkipWord(word);
}

void TTextSpellCheck::AddSkipWord(const QString& word)
{
    if (!FSkipList.contains(word))
        FSkipList.append(word);
}

QString TTextSpellCheck::HashOf(const QString& word) const
{
    switch (FAlgorithm) {
    case haSoundEx: return SoundexKey(word, FHashLength);
    case haMetaphone: return MetaphoneKey(word);
    default: return {};
    }
}

void TTextSpellCheck::RecomputeHashes()
{
    for (TWordRec& rec : FWords)
        rec.Hash = FAlgorithm == haSoundEx ? SoundexKey(rec.Word, FHashLength) : MetaphoneKey(rec.Word);
}

void TTextSpellCheck::SetAlgorithm(HashAlgorithms value)
{
    if (value == FAlgorithm)
        return;
    FAlgorithm = value;
    // Stored hashes depend on the algorithm and the length, so a change of either has to go over
    // all words before the hashes are used again.
    RecomputeHashes();
}

void TTextSpellCheck::SetHashLength(int value)
{
    // The Metaphone cap comes before the general one: 300 ends as 8 with haMetaphone and as 255
    // with haSoundEx, and -1 ends as 0 with both.
    if (FAlgorithm == haMetaphone && value > 8)
        value = 8;
    value = std::clamp(value, 0, 255);
    if (value == FHashLength)
        return;
    FHashLength = value;
    RecomputeHashes();
}

void TTextSpellCheck::AddWord(const QString& word, bool user)
{
    TWordRec rec;
    rec.Word = word;
    rec.User = user;
    // Phonetic keys cost time for each word of a large list, so they are computed on loading only
    // when suggestions are switched on and the algorithm has a key.
    if ((FOptions & sscoSuggestWords) && FAlgorithm != haDiff)
        rec.Hash = HashOf(word);
    // Appends without sorting and without a matching entry in FKeys. SortAndIndex must run after
    // the last word of a batch, or searches work on stale keys.
    FWords.push_back(std::move(rec));
}

QString TTextSpellCheck::FindNewestDictionary(const QString& language) const
{
    const QDir dir(DictionaryPath());
    // The language name is escaped, so a dot or bracket in it is matched literally. After it come
    // three single characters joined by hyphens: "English.1-2-3.dic" matches, "English.1-10-3.dic"
    // does not.
    const QRegularExpression pattern(QStringLiteral("^%1\\..-.-.\\.dic$").arg(QRegularExpression::escape(language)),
                                     QRegularExpression::CaseInsensitiveOption);
    QString newest;
    QString newestLower;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString lower = name.toLower();
        if (lower.contains(QStringLiteral(".user.")))
            continue;
        // Matching names share the language part, so the comparison is decided by the version
        // characters: "english.1-2-4.dic" beats "english.1-2-3.dic". The name is returned in its
        // spelling on disk, which a case-sensitive file system needs.
        if (newest.isEmpty() || QString::compare(lower, newestLower, Qt::CaseInsensitive) > 0) {
            newest = name;
            newestLower = lower;
        }
    }
    return newest;
}

QString TTextSpellCheck::UserListPath() const
{
    return WithSlash(UserDirectory()) + FUserFileName;
}

void TTextSpellCheck::WriteSkipList(const QString& path) const
{
    QStringList lines;
    for (const QString& word : FSkipList)
        if (!word.trimmed().isEmpty())
            lines.append(word);
    WriteLines(path, lines);
}

void TTextSpellCheck::OpenLanguageDictionary(const QString& language, const QString& fileName)
{
    if (FOpenDictionary) {
        // The open lists are saved first, while FLanguage.Name and FUserFileName still name the
        // old language; both change further down. A write error raised here ends the call before
        // anything is loaded.
        const QString folder = UserDirectory();
        // Removes the closing slash, but "/" would become empty, which ForceDirectoryPath rejects
        // with an exception, so the root folder is passed as it is.
        if (ForceDirectoryPath(folder.chopped(1).isEmpty() ? folder : folder.chopped(1)))
            WriteSkipList(WithSlash(folder) + FLanguage.Name + QStringLiteral(".SkipWord.dic"));
        WriteUserDictionary();
    }
    QString mainList;
    QString dictionary;
    if (!fileName.trimmed().isEmpty()) {
        mainList = fileName;
        dictionary = fileName;
    } else {
        // Joined without a separator, so DictionaryPath has to end in a slash. When no list
        // matches, the path is just the folder, which cannot be opened as a file, and ReadLines
        // raises EInOutError.
        mainList = DictionaryPath() + FindNewestDictionary(language);
        dictionary = language;
    }
    // Read whole before anything changes, so a failure leaves the lists as they were.
    const QStringList lines = ReadLines(mainList);
    FDictionary = dictionary;
    FMaxWordLength = 0;
    // Words from lists opened earlier stay in FWords and the new ones are added to them; only
    // CloseDictionary empties the vector.
    FWords.reserve(FWords.size() + static_cast<size_t>(lines.size()));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        AddWord(line, false);
        FMaxWordLength = std::max(FMaxWordLength, CellLength(line));
    }
    // Name and version come from the file name, also when the caller gave the path:
    // "English.1-2-3.dic" yields "English" and the five characters "1-2-3". The user and skip
    // lists are named after this part, so two versions of one language share them.
    const QString name = QFileInfo(mainList).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    FLanguage.Name = dot < 0 ? name : name.left(dot);
    FLanguage.Version = dot < 0 ? QString() : name.mid(dot + 1, 5);
    FUserFileName = FLanguage.Name + QStringLiteral(".user.dic");
    FModified = false;
    if (FUseUserDictionary) {
        if (FUserDirectory.isEmpty())
            FUserDirectory = UserDirectory();
        const QString userList = UserListPath();
        if (QFileInfo::exists(userList))
            for (const QString& line : ReadLines(userList))
                if (!line.trimmed().isEmpty()) {
                    AddWord(line, true);
                    FMaxWordLength = std::max(FMaxWordLength, CellLength(line));
                }
        // A skip list found on disk replaces the one in memory; without such a file the words
        // skipped so far stay in force.
        const QString skipList = WithSlash(UserDirectory()) + FLanguage.Name + QStringLiteral(".SkipWord.dic");
        if (QFileInfo::exists(skipList))
            SetSkipList(ReadLines(skipList));
    }
    // Runs once after both lists are in, since user words were appended behind the main ones, and
    // before the repaint below, which already looks words up.
    SortAndIndex();
    FOpenDictionary = true;
    if (FOptions & sscoAutoSpellCheck) {
        if (FEditor)
            FEditor->update();
        if (OnInvalidateEditor)
            OnInvalidateEditor(this);
    }
    if (OnDictLoad)
        OnDictLoad(this);
}

void TTextSpellCheck::SortAndIndex()
{
    // Plain comparison by character code, the order that PrefixKey reproduces; a locale-aware
    // order here would break the search. The stable sort keeps equal words in loading order, main
    // list before user list.
    const auto byWord = [](const TWordRec& a, const TWordRec& b) { return a.Word < b.Word; };
    // The shipped lists come sorted: one pass finds that out.
    if (!std::is_sorted(FWords.begin(), FWords.end(), byWord))
        std::stable_sort(FWords.begin(), FWords.end(), byWord);
    // FKeys[i] must belong to FWords[i], so the keys are rebuilt after each sort.
    FKeys.clear();
    FKeys.reserve(FWords.size());
    for (const TWordRec& rec : FWords)
        FKeys.push_back(PrefixKey(rec.Word));
    FIndex.fill({-1, -1});
    for (int i = 0; i < WordCount(); ++i) {
        // Needs words of at least one character; the loading code ensures this by skipping blank
        // lines.
        const char16_t first = FWords[static_cast<size_t>(i)].Word.at(0).unicode();
        if (first >= 256)
            continue;
        if (FIndex[first].first < 0)
            FIndex[first].first = i;
        FIndex[first].second = i;
    }
}

void TTextSpellCheck::CloseDictionary()
{
    FIndex.fill({-1, -1});
    FWords.clear();
    FKeys.clear();
    FSkipList.clear();
    FOpenDictionary = false;
    if (OnDictClose)
        OnDictClose(this);
}

int TTextSpellCheck::FindDictionaryWord(const QString& word) const
{
    // The empty word must stop here, because PrefixKey cannot take it.
    if (word.isEmpty() || FWords.empty())
        return -1;
    // The keys narrow the search to the words sharing the first characters,
    // in one small array; only those are compared whole.
    const std::uint64_t key = PrefixKey(word);
    const auto first = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    const auto last = std::upper_bound(first, FKeys.end(), key);
    int lo = static_cast<int>(first - FKeys.begin());
    const int end = static_cast<int>(last - FKeys.begin());
    // Lowest index holding the word: an equal element moves the upper bound down.
    int hi = end;
    // Words with the same first eight characters share a key: "dictionary" and "dictionaries" both
    // give that of "dictiona", so the whole words decide within this range.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (FWords[static_cast<size_t>(mid)].Word < word)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < end && FWords[static_cast<size_t>(lo)].Word == word ? lo : -1;
}

std::uint64_t TTextSpellCheck::PrefixKey(const QString& word)
{
    // Up to eight characters, one byte each, in the order of the words: a
    // character from 255 up counts as 255 and ends the key, so a word that
    // sorts before another never gets a larger key.
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && i < word.size(); ++i) {
        const char16_t c = word.at(i).unicode();
        key = (key << 8) | (c < 255 ? c : 255u);
        if (c >= 255) {
            ++i;
            break;
        }
    }
    // Moves a short key to the top so that the missing characters count as zero: "ab" gives 0x6162
    // with i = 2, shifted by 48 bits to 0x6162000000000000, just below "abc". The word must not be
    // empty, since a shift by 64 bits is undefined.
    return key << (8 * (8 - i));
}

bool TTextSpellCheck::ForceDirectoryPath(const QString& dir)
{
    if (dir.isEmpty())
        throw ETextEditError(QStringLiteral("Unable to create directory"));
    QString d = dir;
    if (d.size() > 1 && d.endsWith(QLatin1Char('/')))
        d.chop(1);
    // A path of one or two characters, such as "/", is answered with true without looking at the
    // disk.
    if (d.size() < 3 || QFileInfo(d).isDir())
        return true;
    return QDir().mkpath(d);
}

void TTextSpellCheck::WriteUserDictionary()
{
    QString dir = FUserDirectory.isEmpty() ? UserDirectory() : ResolveFolder(FUserDirectory);
    // If the folder cannot be made, nothing is written and FModified keeps its value.
    if (!QFileInfo(dir).isDir() && !ForceDirectoryPath(dir))
        return;
    // Each user word once, in list order: a list opened twice holds them twice.
    QStringList words;
    for (const TWordRec& rec : FWords)
        if (rec.User && !words.contains(rec.Word))
            words.append(rec.Word);
    WriteLines(UserListPath(), words);
    // Reached only after a successful write; an exception from WriteLines leaves the flag as it
    // was.
    FModified = false;
}

bool TTextSpellCheck::IsWordAccepted(const QString& word) const
{
    qsizetype from = 0;
    qsizetype to = word.size();
    while (from < to && IsBlankOrControl(word.at(from)))
        ++from;
    while (to > from && IsBlankOrControl(word.at(to - 1)))
        --to;
    // A view into word, without a copy; it stays valid because word outlives it.
    QStringView w = QStringView(word).mid(from, to - from);
    if (w.isEmpty())
        return true;
    if ((FOptions & sscoIgnoreSingleChars) && w.size() == 1)
        return true;
    if (FOptions & sscoIgnoreWordsWithNumbers)
        for (QChar c : w)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                return true;
    // Stripping "-" or "'" leaves nothing exactly when no character is above
    // "-" (the left strip takes every character up to the mark's code, and
    // the right strip stops at the first character above it).
    if (std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() <= '-'; }))
        return true;
    if (FOptions & sscoTrimApostrophes)
        w = StripChars(w, QLatin1Char('\''));
    // Only the search form is lowered, so "The" at the start of a sentence finds "the".
    const QString lower = SpellLowerCase(w.toString());
    if (FindDictionaryWord(lower) >= 0)
        return true;
    // Both sides are lowered here, so a skipped word counts in every spelling of its case. The
    // list is walked from the start, but only for words the dictionary does not hold.
    for (const QString& skip : FSkipList)
        if (SpellLowerCase(skip) == lower)
            return true;
    return false;
}

// ================================================================ words in editors

QString TTextSpellCheck::WordAroundPosition(const TCustomTextEdit* editor, const TBufferCoord& p, const TCharSet& chars,
                                            bool useChars)
{
    if (!editor || p.Line < 1 || p.Line > editor->Lines().Count())
        return QString();
    const QString text = editor->Lines().Get(p.Line - 1);
    const int length = CellLength(text);
    if (p.Char < 1 || p.Char > length + 1)
        return QString();
    const TCharSet set = (!editor->Highlighter() || useChars) ? chars : editor->Highlighter()->IdentifierChars();
    // Cells are 1-based here; a wide character's code is never in the set.
    auto isWordCell = [&](int cell) {
        const char16_t c = CharAtCell(text, cell - 1).unicode();
        return c > 0 && c < 256 && set.test(c);
    };
    // The two scans start on either side of the boundary before p.Char, so a position just behind
    // a word still finds it: in "ab cd" with p.Char 3, right stays at 3, left runs from 2 to 0,
    // and the result is "ab".
    int right = p.Char;
    while (right <= length && isWordCell(right))
        ++right;
    int left = p.Char - 1;
    while (left >= 1 && isWordCell(left))
        --left;
    // The word is the cells left + 1 .. right - 1.
    if (right - 1 < left + 1)
        return QString();
    // left is the 1-based cell before the word, which equals the 0-based start of the word that
    // CellMid is given.
    return CellMid(text, left, right - 1 - left);
}

int TTextSpellCheck::AddEditor(TCustomTextEdit* editor)
{
    if (!editor)
        return -1;
    // The entry of a freed editor holds a null pointer and matches no new editor, even one at the
    // same address. Entries are not removed, so indexes given out earlier stay valid.
    for (size_t i = 0; i < FEditors.size(); ++i) {
        if (FEditors[i] != editor)
            continue;
        if (!FPlugins[i]) {
            // Its plugin was freed while the editor stayed: a new one.
            FPlugins[i] = new TDrawAutoSpellCheckPlugin(editor);
            FPlugins[i]->SetSpellCheck(this);
        }
        return static_cast<int>(i);
    }
    auto* plugin = new TDrawAutoSpellCheckPlugin(editor);  // the editor owns it
    plugin->SetSpellCheck(this);
    plugin->SetPenColor(FPenColor);
    plugin->SetUnderlineStyle(FUnderlineStyle);
    // FEditors and FPlugins run in parallel, one index for an editor and its plugin, so both must
    // grow together.
    FEditors.emplace_back(editor);
    FPlugins.push_back(plugin);
    return static_cast<int>(FEditors.size()) - 1;
}

void TTextSpellCheck::SetEditor(TCustomTextEdit* value)
{
    if (value == FEditor)
        return;
    // A null value gives -1 and so detaches the checker. Otherwise the current plugin and editor
    // change together, which PaintOverlay relies on when it compares the two editors.
    const int index = AddEditor(value);
    if (index >= 0) {
        FEditor = value;
        FPlugin = FPlugins[static_cast<size_t>(index)];
        FPlugin->SetSpellCheck(this);
        FPlugin->SetPenColor(FPenColor);
    } else {
        FEditor = nullptr;
        FPlugin = nullptr;
    }
}

void TTextSpellCheck::PluginGone(TDrawAutoSpellCheckPlugin* plugin)
{
    // Entries are set to null instead of erased, to keep the indexes in step with FEditors;
    // AddEditor makes a new plugin when it meets such an entry.
    for (TDrawAutoSpellCheckPlugin*& p : FPlugins)
        if (p == plugin)
            p = nullptr;
    if (FPlugin == plugin)
        FPlugin = nullptr;
}

void TTextSpellCheck::SetPenColor(TColor value)
{
    FPenColor = value;
    // Only the current plugin is told; another editor's plugin gets the colour from SetEditor when
    // its editor becomes current.
    if (FPlugin)
        FPlugin->SetPenColor(value);
}

void TTextSpellCheck::SetUnderlineStyle(TUnderlineStyle value)
{
    FUnderlineStyle = value;
    if (FPlugin)
        FPlugin->SetUnderlineStyle(value);
}

// ================================================================ underlining plugin

TDrawAutoSpellCheckPlugin::TDrawAutoSpellCheckPlugin(TCustomTextEdit* owner) : TTextEditPlugin(owner) {}

TDrawAutoSpellCheckPlugin::~TDrawAutoSpellCheckPlugin()
{
    if (FSpellCheck)
        FSpellCheck->PluginGone(this);
}

template <typename T>
void TDrawAutoSpellCheckPlugin::Change(T& field, T value)
{
    // Setting the same value again causes no repaint.
    if (value == field)
        return;
    field = value;
    if (Owner())
        Owner()->update();
}

void TDrawAutoSpellCheckPlugin::SetPenColor(TColor value)
{
    Change(FPenColor, value);
}

void TDrawAutoSpellCheckPlugin::SetUnderlineStyle(TUnderlineStyle value)
{
    Change(FUnderlineStyle, value);
}

namespace {

// The attribute of the highlighter's token at a 1-based cell of a line, or
// the highlighter's default attribute between tokens.
TTextTokenAttr* AttributeAt(TCustomTextEdit& editor, int line, int cell)
{
    TTextCustomHighlighter& hl = *editor.Highlighter();
    const QString text = editor.Lines().Get(line - 1);
    const std::intptr_t range = line > 1 ? editor.Lines().LineRange(line - 2) : -1;
    if (range == -1)
        hl.ClearRange();
    else
        hl.RestoreRange(reinterpret_cast<void*>(range));
    hl.SetLine(text, line - 1);
    // Token positions count characters of the string while the editor counts cells, so the cell
    // has to be converted before the two are compared.
    const int index = CellToIndex(text, cell - 1);
    while (!hl.AtEndOfLine()) {
        const int start = hl.TokenPosition();
        if (index >= start && index < start + hl.Token().size())
            return hl.TokenAttribute();
        // Tokens come from left to right, so one that starts behind the index means the index lies
        // in a gap.
        if (start > index)
            break;
        hl.NextToken();
    }
    return hl.StandardAttribute(4);
}

}  // namespace

void TDrawAutoSpellCheckPlugin::PaintOverlay(TCanvas& canvas, const QRect& clip, int firstLine, int lastLine)
{
    TTextSpellCheck* checker = FSpellCheck;
    // Only the checker's current editor is checked: a plugin left on an
    // editor that was replaced has nothing of its own to underline.
    if (!checker || !(checker->Options() & sscoAutoSpellCheck) || !Owner() || checker->Editor() != Owner())
        return;
    TCustomTextEdit& editor = *Owner();
    // Underline measures words with this canvas, so it needs the editor's font for the wave to be
    // as long as the word.
    canvas.Font = editor.Font();
    const int lastText = std::min(lastLine, editor.Lines().Count());
    for (int line = std::max(1, firstLine); line <= lastText; ++line) {
        const int length = CellLength(editor.Lines().Get(line - 1));
        int x = 1;
        while (x < length) {
            // Passing true makes the checker's own characters decide where words end, even with a
            // highlighter, whose identifiers may leave out apostrophes or accented letters.
            const QString word = TTextSpellCheck::WordAroundPosition(&editor, BufferCoord(x, line),
                                                                     checker->SpellWordChars(), true);
            const QPoint at = editor.DisplayPosToPixels(editor.BufferToDisplayPos(BufferCoord(x, line)));
            // Past the right edge of what is painted: the rest of the line is not.
            if (at.x() > clip.right())
                break;
            bool underline;
            if (editor.Highlighter()) {
                // The attribute at the word's first cell stands for the whole word. The line is
                // scanned again from its start for each word, and this moves the editor's
                // highlighter.
                const TTextTokenAttr* attr = AttributeAt(editor, line, x);
                underline = attr && checker->CheckAttribs().contains(attr->Name()) && !word.isEmpty() &&
                            !checker->IsWordAccepted(word);
            } else {
                underline = !checker->IsWordAccepted(word);
            }
            if (underline)
                Underline(canvas, at, word);
            // Skips the word and the cell that ended it. In "ab cd" x goes from 1 to 4, the start
            // of "cd"; where no word is found it moves one cell. So the cell before x is never
            // part of a word, and each word found starts exactly at x.
            x += CellLength(word) + 1;
        }
    }
}

void TDrawAutoSpellCheckPlugin::Underline(TCanvas& canvas, const QPoint& start, const QString& word)
{
    TCustomTextEdit& editor = *Owner();
    static constexpr int MicrosoftWord[4] = {0, 1, 2, 1};
    static constexpr int CorelWordPerfect[4] = {2, 1, 0, -1};
    const int* offsets = FUnderlineStyle == usMicrosoftWord ? MicrosoftWord : CorelWordPerfect;
    // The largest offset is 2, so the wave ends on the last pixel row of the line: with a row
    // height of 16, base is 13 below the top and the lowest point 15.
    const int base = start.y() + editor.RowHeight() - 3;
    const int width = canvas.TextWidth(word);
    const QColor pen = ToQColor(FPenColor);
    const QColor background = ToQColor(editor.Color());
    QPainter& painter = canvas.Painter();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A composition in the row moves what follows it aside, a word it
    // splits too: the underline goes with the letters.
    const QRect preedit = editor.PreeditRect();
    const bool composedRow = !preedit.isEmpty() && preedit.top() == start.y();
    // k counts from the word's start and picks the offset, so the wave keeps its phase when the
    // view scrolls or a composition shifts x.
    for (int k = 0; k <= width; ++k) {
        int x = start.x() + k;
        // With a composition at x 50 that is 20 wide, the point at 49 stays and the one at 50
        // moves to 70, leaving the composed text without a wave.
        if (composedRow && x >= preedit.left())
            x += preedit.width();
        // When the text is scrolled sideways a word can start under the gutter; those points are
        // left out so that the wave does not run over it.
        if (x <= editor.GutterPixels())
            continue;
        const int offset = offsets[k % 4];
        // An offset of -1 occurs only in the CorelWordPerfect pattern and is drawn in the
        // background colour, so every fourth point shows as a gap.
        painter.setPen(offset < 0 ? background : pen);
        painter.drawPoint(x, base + offset);
    }
}
