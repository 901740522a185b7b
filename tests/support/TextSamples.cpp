/*
 * Keeps a table of short texts whose UTF-8 and GBK readings are easily confused, and writes such
 * texts to disk in a chosen encoding. The samples are plain data, the lines of one file each. To
 * write files, every path, codec name and text is turned into three ASCII arguments for one
 * python3 process, whose inline script decodes them, encodes the text and stores the bytes.
 * Python's codecs produce the files, so the bytes do not depend on Qt's own encoders.
 */
#include "TextSamples.h"

#include "ToolProcess.h"

const std::vector<TTextSample>& TwoByteTextSamples()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<TTextSample> Samples = {
        // Phonetic symbols: ˈ ː ɔ ə ŋ ˌ ʌ æ read in GBK as characters outside
        // GB2312; θ ɪ ð as common ones, but inside a word.
        {"stress and length marks", {QStringLiteral("water /ˈwɔːtə/")}},
        {"θ ɪ ŋ", {QStringLiteral("think /θɪŋk/")}},
        {"ð ɪ, next to a letter only", {QStringLiteral("this /ðɪs/")}},
        {"secondary stress", {QStringLiteral("understand /ˌʌndəˈstænd/")}},
        {"a word list", {QStringLiteral("café /ˈkæfeɪ/"), QStringLiteral("naïve /naɪˈiːv/"), QStringLiteral("eye /aɪ/")}},
        // Accented words: é ü ñ ç read in GBK as common characters.
        {"é", {QStringLiteral("A café in the old town.")}},
        {"é twice, ï", {QStringLiteral("Her résumé was naïve.")}},
        {"ü", {QStringLiteral("A gift für dich.")}},
        {"ñ", {QStringLiteral("El señor come jalapeños.")}},
        {"à", {QStringLiteral("à la carte"), QStringLiteral("Voilà!")}},
        {"ç", {QStringLiteral("The façade of the garçon's café.")}},
        {"Spanish punctuation", {QStringLiteral("¿Qué hora es?"), QStringLiteral("¡Hola!")}},
        // Short Chinese words whose GBK bytes are valid UTF-8.
        {"学习 in a path", {QStringLiteral("/home/li/学习/lesson1.pibo")}},
        {"同学 alone", {QStringLiteral("同学")}},
        {"停止, a line of its own", {QStringLiteral("停止"), QStringLiteral("Stop.")}},
        {"全选 between ASCII", {QStringLiteral("a 全选 b")}},
        {"学习 before English", {QStringLiteral("学习 English")}},
        {"four words", {QStringLiteral("学习, 同学; 停止. 全选!")}},
    };
    return Samples;
}

// A relative Path would land in the folder TToolProcess runs in, which goes with the process, so
// paths are to be absolute. Lines {"a", "b"} in gbk become "a\r\nb\r\n"; empty Lines still give
// one line end, since splitting an empty text yields one empty line.
bool WriteTextFilesWithPython(const std::vector<TPythonTextFile>& files, QString* error)
{
    // Paths and lines go over as UTF-8 hex, so that no locale touches them.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys\n"
                                         "a = sys.argv[1:]\n"
                                         "for i in range(0, len(a), 3):\n"
                                         "    path, how = bytes.fromhex(a[i]).decode('utf-8'), a[i + 1]\n"
                                         "    lines = bytes.fromhex(a[i + 2]).decode('utf-8').split('\\n')\n"
                                         "    if how == 'gbk':\n"
                                         "        text = ''.join(line + '\\r\\n' for line in lines)\n"
                                         "        try:\n"
                                         "            data = text.encode('gbk')\n"
                                         "        except UnicodeEncodeError:\n"
                                         "            data = text.encode('gb18030')\n"
                                         "    else:\n"
                                         "        data = ''.join(line + '\\n' for line in lines).encode(how)\n"
                                         "    open(path, 'wb').write(data)\n")};
    // Three arguments for each file, in the order the script's step of 3 reads them: path, codec,
    // lines.
    for (const TPythonTextFile& file : files)
        arguments << QString::fromLatin1(file.Path.toUtf8().toHex()) << QString::fromLatin1(file.Encoding)
                  << QString::fromLatin1(file.Lines.join(u'\n').toUtf8().toHex());
    TToolProcess python;
    python.start(QStringLiteral("python3"), arguments);
    if (!python.waitForStarted()) {
        if (error)
            *error = QStringLiteral("python3 could not be started");
        return false;
    }
    // The exit code has a meaning only after a normal exit, so the exit status is tested first.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(python.readAllStandardError());
        return false;
    }
    return true;
}
