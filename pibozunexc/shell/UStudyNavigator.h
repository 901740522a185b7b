#pragma once

// The main window's way between the library and the study screens: which
// list page shows, opening the chosen lesson (a package of the library, a
// file of the media list or of the recent list) in a study mode, the hosted
// screens it creates, switches and frees, the start page it goes back to,
// and the mode buttons that show the hosted screen's mode.
//
// The main window owns one and hands it the clicks of its mode and page
// buttons, Enter and double-clicks on its lists, and the hot keys.

#include "UPiboComponent.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TForm;
class TFrmMain;

// A path's file name without its last extension, and that extension with its
// point (empty when the name has none): how the lists name their files.
QString PathBaseName(const QString& path);
QString PathExtension(const QString& path);

class TStudyNavigator {
public:
    // Works on the main window's lists, buttons and hosted area; hosts no
    // screen yet.
    explicit TStudyNavigator(TFrmMain& form);
    ~TStudyNavigator();
    TStudyNavigator(const TStudyNavigator&) = delete;
    TStudyNavigator& operator=(const TStudyNavigator&) = delete;

    // The form names of the study screens of mode 1 to 6, audio (kind 0) and
    // video (kind 1); empty outside them.
    static QString ScreenFormName(int mode, int kind);
    // The 13 hosted forms in the order they are freed.
    static QStringList HostedFormNames();
    // The study screens in the order hot keys reach them.
    static QStringList HotKeyOrder();

    // The mode (1 to 6) of the last lesson opened, 0 on the start page, and
    // that lesson's file.
    int CurMode() const { return FCurMode; }
    QString CurFile() const { return FCurFile; }
    // The hosted form of a name, or null.
    TForm* Screen(const QString& formName) const;
    // The hosted forms that exist, in the order of HostedFormNames.
    QStringList ExistingScreens() const;

    // The window's button of a mode (1 to 6).
    TPiboMainButton* ModeButton(int mode) const;
    // Shows the list of a page button and marks that button.
    void ChoosePage(TPageButtonType page);
    // Opens the lesson chosen on the list page on show in mode (1 to 6):
    // its screen is hosted (made or reloaded), every other screen freed (a
    // screen made anew fills itself once the others have gone).
    // Nothing happens when that lesson is already open in that mode, or
    // when nothing can be opened (a message says why).
    void OpenMode(int mode);
    // OpenMode in the current mode, mode 1 from the start page.
    void OpenInCurrentMode();
    // A package of the library, a file of the media list or of the recent
    // list: what a double-click or Enter opens.
    bool IsOpenableNode(QTreeWidget* tree, QTreeWidgetItem* item) const;
    // Hosts the start page (made when it is not there) and frees the
    // screens.
    void ShowStartPage();
    // Frees every hosted form.
    void FreeScreens();
    // Has the hosted screen of the current mode for the media kind (1 audio,
    // else video) read its subtitle again.
    void ReloadSubtitles(int mediaKind);
    // Hands a hot key to every study screen, in HotKeyOrder.
    void HotKey(qint32 id);

    // The recent list: the files opened last, ten at the most of each file
    // type (1 audio file, 2 video file, 3 audio package, 4 video package),
    // each under the group node of its type; opening a file of the library
    // or of the media list puts it first there. Adds the user's recent files
    // of the database under their groups.
    void LoadRecentList();
    // Reads the list anew and expands it.
    void RefreshRecentList();
    // The index of a type's group among all level-1 nodes; -1 for none.
    int RecentRootIndex(int fileType) const;
    QTreeWidgetItem* RecentGroup(int fileType) const;
    bool IsRecentFile(const QString& path) const;

    // Called after a form is newly hosted (the window puts its tab order
    // right).
    std::function<void()> OnFormHosted;

private:
    // The mode (1 to 6) of the hosted study screen, 0 for none; its button
    // shows the down picture.
    int ShownMode() const;
    void MarkShownMode();
    bool OpenSelectedFile(QString& playPath, int& mediaKind, int mode);
    void OpenScreen(int mode, int kind, const QString& playPath);
    void FreeOtherScreens(const QString& formName);
    void HostForm(TForm* form);
    void FormHosted();

    TFrmMain& FForm;
    int FCurMode = 0;
    QString FCurFile;
    QMap<QString, QPointer<TForm>> FScreens;
};
