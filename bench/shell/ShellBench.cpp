// The main window's creation over a library of 2,000 packages in 100 folders
// and 500 media rows, compared in the same run with a plain QDir walk and
// QTreeWidget fill of the same folders and rows (target: at most 1.5 times
// the plain fill); the way from nothing to a shown login window (target:
// under 0.5 s); and 200 replacements of a hosted screen, whose counter
// PeakRssGrowthKiB must stay near 0. The program folder is made in a
// temporary folder at start.

#include "DatabaseSchema.h"
#include "PiboPictures.h"
#include "ProgramFolder.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmLogin.h"
#include "UFrmMain.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeWidget>

#include "BenchSupport.h"
#include "ShellBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The plain fill's query selects by the same name that MakeProgramFolder writes the 500 media rows
// under. Were the two to differ, the plain fill would find no rows and look too fast.
const QString User = QStringLiteral("bench");

// One byte is enough, as the plain fill asks only whether the path is a file. A path that can't be
// opened is passed over silently, so its folder has to exist first.
void Touch(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
}

bool MakeProgramFolder(const QString& root)
{
    if (!MakeProgramSkeleton(root))
        return false;
    for (int f = 0; f < 100; ++f) {
        const QString folder = root + QStringLiteral("/audio/folder%1").arg(f);
        QDir().mkpath(folder);
        for (int p = 0; p < 20; ++p)
            Touch(folder + QStringLiteral("/lesson%1.pibo").arg(p));
    }
    SystemPara.UserInfo.UserName = User;
    // Extension and type agree: clip0.wav has type 1, clip1.avi type 2, 250 of each.
    // BM_ReplaceScreens200Times relies on the type 2 rows, for it selects the first item under
    // that root.
    for (int m = 0; m < 500; ++m) {
        const QString path = root + QStringLiteral("/media/clip%1.%2").arg(m).arg(m % 2 ? QStringLiteral("avi")
                                                                                        : QStringLiteral("wav"));
        Touch(path);
        TMediaFileLoad media;
        media.Name = User;
        media.MediaType = m % 2 ? 2 : 1;
        media.Path = path;
        media.FileName = QFileInfo(path).fileName();
        AddMediaFileLoad(media);
    }
    return true;
}

// The reference: the same walk and rows into plain tree widgets.
void FillPlain(QTreeWidget& library, QTreeWidget& media, const QString& folder, QTreeWidgetItem* parent)
{
    // Without the Subdirectories flag the iterator lists one folder only; the recursion goes down,
    // which keeps each item under the item of its own folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        auto* item = new QTreeWidgetItem(parent, QStringList{it.fileName()});
        if (it.fileInfo().isDir())
            FillPlain(library, media, it.filePath(), item);
    }
}

void BM_PlainWalkAndTreeFill(benchmark::State& state)
{
    // The trees are made, filled and destroyed inside the timed loop, as TFrmMain is in
    // BM_MainWindowCreation, so both times include the teardown.
    for (auto _ : state) {
        QTreeWidget library;
        QTreeWidget media;
        auto* audio = new QTreeWidgetItem(&library, QStringList{QStringLiteral("audio")});
        FillPlain(library, media, ProgramFolder() + QStringLiteral("audio"), audio);
        auto* root = new QTreeWidgetItem(&media, QStringList{QStringLiteral("media")});
        QSqlQuery query(DataInterface->Connection());
        query.prepare(QStringLiteral("select path, filename from mediafileload where name=?"));
        query.addBindValue(User);
        query.exec();
        while (query.next())
            if (QFileInfo(query.value(0).toString()).isFile())
                new QTreeWidgetItem(root, QStringList{query.value(1).toString()});
        library.expandAll();
        media.expandAll();
        benchmark::DoNotOptimize(library.topLevelItemCount());
    }
}
BENCHMARK(BM_PlainWalkAndTreeFill)->Unit(benchmark::kMillisecond);

void BM_MainWindowCreation(benchmark::State& state)
{
    for (auto _ : state) {
        TFrmMain main;
        benchmark::DoNotOptimize(main.tvMain->topLevelItemCount());
    }
}
BENCHMARK(BM_MainWindowCreation)->Unit(benchmark::kMillisecond);

// Times a new database connection, the login window's making, its show and one round of events.
// The program folder and the QApplication stand already, so their cost is not in the figure.
void BM_StartToLoginWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto data = std::make_unique<TDataInterface>();
        data->Connect();
        TFrmLogin login;
        login.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(login.UserListRowCount());
    }
}
BENCHMARK(BM_StartToLoginWindow)->Unit(benchmark::kMillisecond);

// Remembers the path it is given and ignores reloads and hot keys, so that no lesson is opened and
// the time measured is that of the replacement.
class TBenchScreen : public TForm, public TStudyScreen {
public:
    explicit TBenchScreen(QWidget* parent) : TForm(parent) { FBuffer.resize(256 * 1024); }
    QString MediaFile() const override { return FMediaFile; }
    void SetMediaFile(const QString& path) override { FMediaFile = path; }
    void ReloadFile() override {}
    void ReloadSubtitle() override {}
    void HandleHotKey(qint32) override {}

private:
    QString FMediaFile;
    QByteArray FBuffer;  // a screen's own data, so that a leak would show
};

void BM_ReplaceScreens200Times(benchmark::State& state)
{
    for (const QString& name : {QStringLiteral("FrmBrowseRecite"), QStringLiteral("FrmVideoBrowseRecite"),
                                QStringLiteral("FrmSingleSentence"), QStringLiteral("FrmVSingleSentence")})
        RegisterFormFactory(name, [](QWidget* parent) { return new TBenchScreen(parent); });
    TFrmMain main;
    main.PageButtonClick(main.ppbMedia);
    QTreeWidgetItem* video = main.tvMedia->topLevelItem(main.MediaRootIndex(2))->child(0);
    main.tvMedia->setCurrentItem(video);
    // The mode alternates 1, 2, 1 and so on, so that each click asks for the other screen. Keep
    // times even: a round then ends on mode 2, and the next round's first click, mode 1, is a
    // change as well.
    const auto replace = [&main](int times) {
        for (int i = 0; i < times; ++i) {
            main.ModeButtonClick(1 + i % 2);
            // No event loop runs between the clicks, so objects given to deleteLater would pile
            // up; naming this event type deletes them at once.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    replace(20);  // warm-up: caches of the first screens
    long growth = 0;
    for (auto _ : state) {
        // The peak is a high-water mark: without the reset, one left by earlier work could hide
        // the growth. Each pass overwrites growth, so the counter shows the last of the three.
        ResetPeakRss();
        const long before = PeakRssKiB();
        replace(200);
        growth = PeakRssKiB() - before;
    }
    state.counters["PeakRssGrowthKiB"] = double(growth);
}
BENCHMARK(BM_ReplaceScreens200Times)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, whose constructor picks the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunInProgramFolder(argc, argv, MakeProgramFolder);
}
