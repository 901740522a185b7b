#pragma once

// The update window: offers the update the downloaded list describes and, on
// the user's click, downloads the listed files and puts them in place.

#include "UFrmModel.h"
#include "UUpdateJournal.h"

#include <QtCore/QList>
#include <QtCore/QString>

class QCloseEvent;
class QLabel;
class QProgressBar;
class TPiboSpeedButton;
class TUpdateHttp;
struct TUpdatePara;

// One file of the update list.
struct TUpdateFileItem {
    QString Name;        // attribute Name: the file's name on the server and in the update folder
    QString Url;         // attribute Http followed directly by Name
    QString TempFile;    // update folder + Name
    QString TargetFile;  // program folder + attribute ReplaceDes
};
using TUpdateFileList = QList<TUpdateFileItem>;

// A path the update list gives, relative to a folder, in the form it is used:
// '\' and '/' both separate, "." and empty parts are dropped. Empty (refused)
// for an absolute path, a drive, a ".." part, or nothing left.
QString ConfinedRelativePath(const QString& listed);

class TFrmUpdateMain : public TFrmModel {
    Q_OBJECT
public:
    explicit TFrmUpdateMain(QWidget* parent = nullptr);
    ~TFrmUpdateMain() override;

    QLabel* Label4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* labRefreshCount;
    QLabel* Label5;
    QProgressBar* ProgressBar;
    TPiboSpeedButton* ppsbOk;
    TPiboSpeedButton* ppsbCancel;
    TUpdateHttp* IdHTTP;

    // True when creation found no update to offer: the run ends without
    // showing the window.
    bool Terminated() const { return FTerminated; }
    // The list arrived but could not be used (damaged, inconsistent or naming
    // paths outside the program folder).
    bool ListRefused() const { return FListRefused; }
    const TUpdateFileList& FileList() const { return FFileList; }

    void FormCreate();
    // Reads the update list of para's UpdateFile from the update folder into
    // para's RemoteVersion and UpdateSign and the window's file list. False
    // when it is missing or not well-formed, a value is missing or not a
    // number, FileList's Count differs from the number of its elements, or a
    // Name or ReplaceDes would lead out of its folder.
    bool LoadUpdateFileList(TUpdatePara& para);
    // Fetches every listed file into the update folder, each transfer bounded
    // by the file time limit of UpdateTimeLimits.
    bool DownloadUpdateFiles();
    // Moves every existing target into the backup folder, then every download
    // onto its target with the mode of the file it replaces. First the list is
    // checked (every download there, no target a folder, no target or name
    // twice) and the journal of the step written (UUpdateJournal.h): nothing
    // is moved when that fails, nor while the journal of an earlier replace
    // whose old files could not all be put back is still there. False at the
    // first step that fails; what was done so far is then for
    // RestoreBackupFiles to undo.
    bool ReplaceUpdateFiles();
    // Records the new version in Update.ini and removes the journal: from then
    // on the update counts as installed. False when the version could not be
    // recorded.
    bool CommitUpdateFiles();
    // Undoes a replace by its journal: removes the files it added and moves the
    // backups back, then removes the journal. False when an original could not
    // be put back (it then stays in the backup folder, and the journal stays
    // for the next start of the launcher).
    bool RestoreBackupFiles();

    enum class TInstallResult {
        Installed,   // every new file in place and the new version recorded
        RolledBack,  // something failed: the old files are back
        Stranded,    // something failed and not every old file could be put back
    };
    // ReplaceUpdateFiles and CommitUpdateFiles, or RestoreBackupFiles when
    // either fails: the step that follows a complete download.
    TInstallResult InstallUpdateFiles();

    void ppsbOkClick();
    void ppsbCancelClick();
    void IdHTTPWorkBegin(qint64 workCountMax);
    void IdHTTPWork(qint64 workCount);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TUpdateFileList FFileList;
    // The journal of the replace step, while one is written.
    TReplaceJournal FJournal;
    bool FJournalWritten = false;
    bool FTerminated = false;
    bool FListRefused = false;
};
