#include "ShellBenchSupport.h"

#include "DatabaseSchema.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "UDataInterface.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"

#include "BenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

bool MakeProgramSkeleton(const QString& root)
{
    for (const char* sub : {"data/dict", "audio", "video", "temp", "update/backup", "media"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    if (!CreateDatabaseFromSchema(QStringLiteral(PIBO_SCHEMA_FILE), root + QStringLiteral("/data/data.db")))
        return false;
    SetProgramFolder(root + u'/');
    DataInterface = new TDataInterface();
    return DataInterface->Connect();
}

int RunInProgramFolder(int argc, char** argv, const std::function<bool(const QString& root)>& make)
{
    RegisterPiboPictures();
    RegisterStudyScreens();
    SetStartPageAddress(QStringLiteral("http://127.0.0.1:1/"));
    QTemporaryDir dir;
    if (!dir.isValid() || !make(dir.path()))
        return 2;
    const int result = RunBenchmarks(argc, argv);
    delete DataInterface;
    DataInterface = nullptr;
    return result;
}
