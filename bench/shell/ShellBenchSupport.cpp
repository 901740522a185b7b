/*
 * Builds a temporary program folder with a connected database and runs the benchmarks in it.
 * RunAsTheProgram wraps RunInProgramFolder, which calls the make function it is handed;
 * MakeProgramSkeleton is the common first step of such a function and leaves the connection in the
 * global DataInterface, freed after the run. ShowMainOnLesson and Settle serve the benchmarks
 * themselves.
 */
#include "ScrollBarStyle.h"
#include "ShellBenchSupport.h"

#include "AudioDevice.h"
#include "DatabaseSchema.h"
#include "FontSetup.h"
#include "Forms.h"
#include "Graphics.h"
#include "MemoryArenas.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "QtTranslations.h"
#include "UDataInterface.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"

#include "BenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

bool MakeProgramSkeleton(const QString& root)
{
    for (const char* sub : {"data/dict", "audio", "video", "temp", "update/backup", "media"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    if (!CreateDatabaseFromSchema(QStringLiteral(PIBO_SCHEMA_FILE), root + QStringLiteral("/data/data.db")))
        return false;
    // The slash is part of the value, since names are appended directly, as in ProgramFolder() +
    // "audio".
    SetProgramFolder(root + u'/');
    DataInterface = new TDataInterface();
    return DataInterface->Connect();
}

int RunInProgramFolder(int argc, char** argv, const std::function<bool(const QString& root)>& make)
{
    RegisterPiboPictures();
    UseScrollBarStyle();
    RegisterStudyScreens();
    SetStartPageAddress(QStringLiteral("http://127.0.0.1:1/"));
    QTemporaryDir dir;
    if (!dir.isValid() || !make(dir.path()))
        return 2;
    const int result = RunBenchmarks(argc, argv);
    // The connection goes before dir's destructor removes the folder that holds the database.
    delete DataInterface;
    DataInterface = nullptr;
    return result;
}

int RunAsTheProgram(int argc, char** argv, const std::function<bool(const QString& root)>& make)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before the QApplication and so destroyed after it.
    TFontSetup fonts;
    LimitMemoryArenas();  // as the program does
    QApplication app(argc, argv);
    TAudioSystemGuard audio;
    TShowInfoExceptionHandler errors;
    InstallQtTranslations();
    UseLayoutFontAsDefault();
    return RunInProgramFolder(argc, argv, make);
}

void Settle()
{
    LetQueuedWorkRun(25);
}

QTreeWidgetItem* ShowMainOnLesson(TFrmMain& main, const QString& name)
{
    SetMainForm(&main);
    main.resize(1280, 800);
    main.show();
    Settle();
    for (QTreeWidgetItemIterator it(main.tvMain); *it; ++it) {
        // Matches by prefix, first in tree order: "lesson" would also take "lesson2", so a name
        // should be unique at its start.
        if ((*it)->text(0).startsWith(name)) {
            main.tvMain->setCurrentItem(*it);
            return *it;
        }
    }
    return nullptr;
}
