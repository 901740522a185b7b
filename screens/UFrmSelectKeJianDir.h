#pragma once

// The courseware folder chooser: where a courseware maker's new package goes
// inside the library's audio or video part, and what it is called. It writes
// nothing but the new folders the user makes.

#include "UFrmModel.h"

#include <QtCore/QString>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TPiboSpeedButton;

// The kinds of package the chooser saves.
constexpr int KeJianAudio = 0;  // ".pibo" under the program folder's "audio"
constexpr int KeJianVideo = 1;  // ".vpibo" under the program folder's "video"

class TFrmSelectKeJianDir : public TFrmModel {
    Q_OBJECT
public:
    explicit TFrmSelectKeJianDir(QWidget* parent = nullptr);

    QLabel* labDir;
    TFrameShape* Shape1;
    QTreeWidget* tvMain;
    QLabel* labName;
    TFrameImage* imaNameBG;
    QLineEdit* ediKeJianName;
    TPiboSpeedButton* ppsbAddDir;
    TPiboSpeedButton* ppsbOk;
    TPiboSpeedButton* ppsbCancel;

    int Kind = KeJianAudio;               // set before the dialog is shown
    QTreeWidget* LibraryTree = nullptr;   // the main window's tree; new folders go there too
    QString KeJianName;                   // the package's base name, taken at OK
    QString KeJianPath;                   // the package's full path, built at OK

    void FormShow();
    void ppsbOkClick();
    void ppsbCancelClick();
    void ppsbAddDirClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTree();
    void AddFolders(QTreeWidgetItem* node, const QString& path, int depth);

    bool FFilled = false;
};

// Lets the user choose the package to write: path is emptied first and, when
// the dialog closes with OK, holds the package's full path (in a folder of the
// library's kind, ending in ".pibo" or ".vpibo"). While a library package is
// in use (SystemPara.FilePath), its name and folder come preselected.
void SelectKeJianDir(int kind, QTreeWidget* libraryTree, QString& path);
