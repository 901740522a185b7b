// A process that runs one writer of user data over files a test laid out in
// folder, as the program runs it, so that the test may run it under a tracer
// that makes the system refuse to force data to the disk.
//
//   writer_sync_child <writer> <folder> [<target>]
//
// Writers and their files (relative to folder):
//   ini            Settings.ini, a value written into it
//   subtitle       lesson.plrc, written anew from two sentences
//   text-editor    notes.txt, the editor's lines saved over it
//   mp3            export.mp3, made from source.wav (as an export or a saved recording)
//   wav            lesson.wav, converted from source.mp3
//   wave-region    clip.wav, a second of source.wav
//   zip-update     archive.zip, added.txt added to it
//   zip-new        new.zip, a new archive of added.txt
//   package        Lesson.pibo (or target), made of lesson.plrc and source.mp3 as the courseware maker makes it
//   video-package  Film.vpibo (or target), made of film.srt and film.avi
//   copy           copied.mp3, a copy of source.mp3 (as courseware added to the library, or a maker's media)
//
// Exit code 0: the writer reported success; 1: it reported failure, and the
// reason it gave is on the output; 2: wrong arguments.

#include "ArcZip.h"
#include "AudioDevice.h"
#include "IniFile.h"
#include "SndWave.h"
#include "TextEditLines.h"
#include "UAudioConverters.h"
#include "UPiboAudioClass.h"
#include "UPiboAudioPlay.h"
#include "UPiboDataPack.h"
#include "WholeFile.h"
#include "ZipExceptions.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <exception>
#include <functional>
#include <map>

namespace {

QString GReason;

bool Failed(const QString& reason)
{
    GReason = reason;
    return false;
}

bool FailedWith(const TWriteFailure& failure)
{
    return Failed(QStringLiteral("%1 (errno %2, kind %3)").arg(failure.Text).arg(failure.SystemError).arg(failure.Error));
}

// The courseware maker's last steps: the package made in a work folder and
// put in place of the chosen file.
bool MakePackage(const QString& folder, const QString& subtitle, const QString& media, const QString& target, bool zipped)
{
    const QString staging = folder + QStringLiteral("staging/");
    QDir().mkpath(staging);
    const QString made = staging + QFileInfo(target).fileName();
    QFile::remove(made);
    TWriteFailure failure;
    const bool ok = (JoinPackFile(subtitle, media, made, &failure) && (!zipped || ZipInPlace(made, &failure)) &&
                     PutFileInPlace(made, target, &failure)) ||
                    FailedWith(failure);
    QFile::remove(made);
    QDir().rmdir(staging);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return 2;
    const QString writer = args[1];
    const QString folder = QDir(args[2]).absolutePath() + QLatin1Char('/');
    const auto file = [&](const char* name) { return folder + QString::fromUtf8(name); };
    const QString target = args.size() == 4 ? args[3] : QString();

    const std::map<QString, std::function<bool()>> writers{
        {QStringLiteral("ini"),
         [&] {
             TIniFile ini(file("Settings.ini"));
             return ini.WriteString(QStringLiteral("Main"), QStringLiteral("Word"), QStringLiteral("新的")) ||
                    FailedWith(LastWriteFailure());
         }},
        {QStringLiteral("subtitle"),
         [&] {
             TAudioLrcItems items(2);
             items[0].StartTime = QStringLiteral("00:00.50");
             items[0].English = QStringLiteral("Good morning.");
             items[0].China = QStringLiteral("早上好。");
             items[1].StartTime = QStringLiteral("00:02.00");
             items[1].English = QStringLiteral("How are you?");
             items[1].China = QStringLiteral("你好吗？");
             return SavePlrcFile(items, file("lesson.plrc")) || FailedWith(LastWriteFailure());
         }},
        {QStringLiteral("text-editor"),
         [&] {
             TTextEditStringList lines;
             lines.SetText(QStringLiteral("The new notes\r\n第二行\r\n"));
             try {
                 lines.SaveToFile(file("notes.txt"));
                 return true;
             } catch (const std::exception& e) {
                 return Failed(QString::fromUtf8(e.what()));
             }
         }},
        {QStringLiteral("mp3"),
         [&] {
             TPiboAudioPlay player;
             return player.WavToMp3(file("source.wav"), file("export.mp3")) ||
                    Failed(QStringLiteral("The MP3 file was not written"));
         }},
        {QStringLiteral("wav"),
         [&] {
             TAudioConverters converter;
             return converter.Convert(TAudioConverters::cmMp3ToWav, file("source.mp3"), file("lesson.wav")) ||
                    Failed(converter.LastError());
         }},
        {QStringLiteral("wave-region"),
         [&] {
             try {
                 TSndWaveFile cutter;
                 TSndWave* wave = cutter.Wave();
                 wave->SetFileName(file("source.wav"));
                 wave->SetTimeFormat(tfSample);
                 wave->SetEndPos(22050);
                 wave->SetStartPos(0);
                 wave->SaveRegionToFile(file("clip.wav"));
                 return true;
             } catch (const ESndError& e) {
                 return Failed(e.Message());
             }
         }},
        {QStringLiteral("zip-update"),
         [&] {
             try {
                 TArcZip zip;
                 zip.SetZipName(file("archive.zip"));
                 zip.SetStorePaths(false);
                 zip.SetRecurse(false);
                 zip.FilesList() << file("added.txt");
                 return zip.Zip() == 1 || Failed(QStringLiteral("Nothing was stored"));
             } catch (const kpzip::Exception& e) {
                 return Failed(QStringLiteral("%1 (errno %2)").arg(e.Message()).arg(e.SystemError()));
             }
         }},
        {QStringLiteral("zip-new"),
         [&] {
             TWriteFailure failure;
             return ZipFile(file("added.txt"), file("new.zip"), &failure) || FailedWith(failure);
         }},
        {QStringLiteral("package"),
         [&] {
             return MakePackage(folder, file("lesson.plrc"), file("source.mp3"),
                                target.isEmpty() ? file("Lesson.pibo") : target, true);
         }},
        {QStringLiteral("video-package"),
         [&] {
             return MakePackage(folder, file("film.srt"), file("film.avi"), target.isEmpty() ? file("Film.vpibo") : target,
                                false);
         }},
        // Not a writer of user data: the first opening of a lesson, whose
        // unpacked and decoded files are caches of temp/.
        {QStringLiteral("open-package"),
         [&] {
             QString play;
             return OpenPackage(file("Lesson.pibo"), play) || Failed(QStringLiteral("The lesson did not open"));
         }},
        {QStringLiteral("copy"),
         [&] {
             TWriteFailure failure;
             return CopyWholeFile(file("source.mp3"), file("copied.mp3"), &failure) || FailedWith(failure);
         }},
    };
    const auto run = writers.find(writer);
    if (run == writers.end())
        return 2;
    const bool ok = run->second();
    if (!ok)
        std::printf("%s\n", GReason.toUtf8().constData());
    std::fflush(stdout);
    return ok ? 0 : 1;
}
