/*
 * Opens a chosen lesson in one of twelve study screens, six modes each for audio and video, inside
 * the main window's right panel. A request goes from OpenMode to OpenSelectedFile, which checks
 * the selected row, prepares a playable path and records the lesson as recent, and then to
 * OpenScreen, which reuses or creates the form and frees the others. FScreens holds the hosted
 * forms by name, while FCurMode and FCurFile tell what is open and let a repeated request be
 * ignored. The recent list is read from the database and shown in the form's tree. The widgets
 * belong to TFrmMain, so its trees must be built before these methods run.
 */
#include "UStudyNavigator.h"

#include "Forms.h"
#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmIni.h"
#include "UFrmMain.h"
#include "UFrmShowInfo.h"
#include "UPiboAudioPlay.h"
#include "UPiboDataPack.h"
#include "UPrepareAudio.h"
#include "UStudyScreen.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>

#include <stdexcept>

namespace {

// Rows are mode - 1, columns are 0 for audio and 1 for video: mode 3 with kind 1 gives
// FrmVFreeSentence. The spellings must match those in HostedFormNames and HotKeyOrder, since forms
// are looked up by these strings.
const char* const ScreenNames[6][2] = {
    {"FrmBrowseRecite", "FrmVideoBrowseRecite"}, {"FrmSingleSentence", "FrmVSingleSentence"},
    {"FrmFreeSentence", "FrmVFreeSentence"},     {"FrmStudySpeak", "FrmVStudySpeak"},
    {"FrmTranslateTrain", "FrmVTranslateTrain"}, {"FrmWordMake", "FrmVWordMake"},
};

const QString StartPageName = QStringLiteral("FrmIni");

// The name of a file without its folder.
QString FileNameOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. Only forward slashes
    // count as separators.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

// The dot is sought in the file name alone, so a dot in a folder name does not cut the path:
// "a.b/unit.one.mp3" gives "unit.one", and "a.b/unit" gives "unit".
QString PathBaseName(const QString& path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The result keeps its dot: "unit.one.mp3" gives ".mp3". A name without a dot gives a null string.
QString PathExtension(const QString& path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// ---------------------------------------------------------------------------
// The screens by name

QString TStudyNavigator::ScreenFormName(int mode, int kind)
{
    // The bounds check protects the table access below. A null name comes back for a bad mode or
    // kind, and Screen finds no form under it.
    if (mode < 1 || mode > 6 || kind < 0 || kind > 1)
        return QString();
    return QString::fromLatin1(ScreenNames[mode - 1][kind]);
}

// FreeOtherScreens and ExistingScreens walk this list and not FScreens, so a form whose name is
// absent here would never be freed on a switch.
QStringList TStudyNavigator::HostedFormNames()
{
    return {QStringLiteral("FrmIni"),           QStringLiteral("FrmBrowseRecite"),
            QStringLiteral("FrmVideoBrowseRecite"), QStringLiteral("FrmSingleSentence"),
            QStringLiteral("FrmVSingleSentence"), QStringLiteral("FrmFreeSentence"),
            QStringLiteral("FrmVFreeSentence"),  QStringLiteral("FrmStudySpeak"),
            QStringLiteral("FrmVStudySpeak"),    QStringLiteral("FrmWordMake"),
            QStringLiteral("FrmVWordMake"),      QStringLiteral("FrmTranslateTrain"),
            QStringLiteral("FrmVTranslateTrain")};
}

QStringList TStudyNavigator::HotKeyOrder()
{
    return {QStringLiteral("FrmBrowseRecite"),   QStringLiteral("FrmVideoBrowseRecite"),
            QStringLiteral("FrmSingleSentence"), QStringLiteral("FrmVSingleSentence"),
            QStringLiteral("FrmFreeSentence"),   QStringLiteral("FrmVFreeSentence"),
            QStringLiteral("FrmTranslateTrain"), QStringLiteral("FrmVTranslateTrain"),
            QStringLiteral("FrmStudySpeak"),     QStringLiteral("FrmVStudySpeak"),
            QStringLiteral("FrmWordMake"),       QStringLiteral("FrmVWordMake")};
}

TStudyNavigator::TStudyNavigator(TFrmMain& form) : FForm(form) {}

TStudyNavigator::~TStudyNavigator() = default;

// ---------------------------------------------------------------------------
// Pages and modes

void TStudyNavigator::ChoosePage(TPageButtonType page)
{
    // Each button is set, not just the new one, so exactly the buttons of the given page type end
    // up selected.
    for (TPiboPageButton* button : {FForm.ppbKeJian, FForm.ppbMedia, FForm.ppbRecent})
        button->SetSelected(button->PageButtonType() == page);
    // The indexes are the order of the pages in nbMain. OpenSelectedFile reads the same index to
    // decide which tree holds the selection, so the two must change together.
    switch (page) {
    case pbtKeJian:
        FForm.nbMain->setCurrentIndex(0);
        break;
    case pbtMedia:
        FForm.nbMain->setCurrentIndex(1);
        FForm.PlaceAddVideoLink();
        break;
    case pbtRecent:
        FForm.nbMain->setCurrentIndex(2);
        break;
    }
}

TPiboMainButton* TStudyNavigator::ModeButton(int mode) const
{
    // Mode numbers 1 to 6: the making mode's button stands last, after 学习成绩.
    TPiboMainButton* const buttons[] = {FForm.pmbLiuLan, FForm.pmbDanJu, FForm.pmbtZiYou,
                                        FForm.pmbKouYu,  FForm.pmbFanYi, FForm.pmbZhiZuo};
    // No range check is made: the caller must pass 1 to 6.
    return buttons[mode - 1];
}

// ---------------------------------------------------------------------------
// Hosting and opening

TForm* TStudyNavigator::Screen(const QString& formName) const
{
    // The entries are QPointers, so a form destroyed elsewhere reads as null here, just like a
    // name that was never hosted.
    return FScreens.value(formName).data();
}

QStringList TStudyNavigator::ExistingScreens() const
{
    QStringList names;
    for (const QString& name : HostedFormNames())
        if (Screen(name))
            names << name;
    return names;
}

// Puts a form in the single grid cell of panFormClient, whose layout has to be a QGridLayout for
// the cast to hold. Qt::Widget makes the form a plain child instead of a window, and the geometry
// is set at once so that it has the panel's size before the layout runs. Showing it is left to the
// caller.
void TStudyNavigator::HostForm(TForm* form)
{
    form->setParent(FForm.panFormClient, Qt::Widget);
    form->setGeometry(0, 0, FForm.panFormClient->width(), FForm.panFormClient->height());
    static_cast<QGridLayout*>(FForm.panFormClient->layout())->addWidget(form, 0, 0);
}

void TStudyNavigator::OpenMode(int mode)
{
    // Whatever the outcome, the button of the screen shown stays marked.
    const auto mark = qScopeGuard([this] { MarkShownMode(); });
    QString playPath;
    int mediaKind = 0;
    // False covers both a refusal already told to the user and a silent one, when the same lesson
    // is already open in this mode.
    if (!OpenSelectedFile(playPath, mediaKind, mode))
        return;
    // Media kinds count from 1 (1 audio, 2 video), screen kinds from 0, hence the conversion.
    OpenScreen(mode, mediaKind == 1 ? 0 : 1, playPath);
    // Set only now because OpenSelectedFile compares the requested mode with the previous one.
    FCurMode = mode;
}

// Judged by the forms that exist, not by FCurMode, so the answer follows what is really hosted.
// With only the start page there it is 0, which matches no mode button and leaves them all up in
// MarkShownMode.
int TStudyNavigator::ShownMode() const
{
    for (int mode = 1; mode <= 6; ++mode)
        for (int kind = 0; kind <= 1; ++kind)
            if (Screen(ScreenFormName(mode, kind)))
                return mode;
    return 0;
}

void TStudyNavigator::MarkShownMode()
{
    const int shown = ShownMode();
    for (int mode = 1; mode <= 6; ++mode)
        ModeButton(mode)->SetDown(mode == shown);
}

void TStudyNavigator::OpenScreen(int mode, int kind, const QString& playPath)
{
    const QString name = ScreenFormName(mode, kind);
    try {
        // A screen of the same mode and kind is kept and given the new file; the path must be set
        // before the reload that reads it.
        if (TForm* form = Screen(name)) {
            TStudyScreen* screen = AsStudyScreen(form);
            if (!screen)
                throw std::runtime_error("The form is not a study screen");
            screen->SetMediaFile(playPath);
            screen->ReloadFile();
        } else {
            TForm* created = CreateRegisteredForm(name, FForm.panFormClient);
            QPointer<TForm> guard(created);
            // Registered under its name before it is hosted, so that Screen and FreeOtherScreens
            // can find it from here on.
            FScreens.insert(name, guard);
            TStudyScreen* screen = AsStudyScreen(created);
            if (!screen) {
                // The form has not been hosted yet; it is deleted and its entry dropped, so that a
                // rejected form does not linger in the panel.
                delete created;
                FScreens.remove(name);
                throw std::runtime_error("The form is not a study screen");
            }
            HostForm(created);
            screen->SetMediaFile(playPath);
            // Mode 6, the making mode, is the one that is handed the courseware tree of the main
            // window.
            if (mode == 6)
                screen->SetLibraryTree(FForm.tvMain);
            // The screen before goes before this one fills itself (its first
            // show): what it made of a long lesson (a grid's rows, a check
            // for every sentence) is given back while the new one makes its
            // own, not held on top of it. The sentences it read of the same
            // lesson stay for the new screen to take.
            std::shared_ptr<const void> sentences = TPiboAudioPlay::HoldSentences(playPath);
            FreeOtherScreens(name);
            created->show();
            // The hold is let go of off the window's thread: where no player
            // took them, the sentences are freed there.
            if (sentences)
                FreeOffWindowThread(std::move(sentences));
            FormHosted();
        }
        // This serves the reused screen, whose rivals have not been freed yet; for a new screen
        // that was done before its first show.
        FreeOtherScreens(name);
        // The keyboard goes on in the screen: wherever the focus was (the
        // library, a mode button, a control of the screen just freed), the
        // control where the learner works with the lesson has it now, and
        // Tab reaches the screen's own buttons next.
        if (TStudyScreen* screen = AsStudyScreen(Screen(name)))
            if (QWidget* focus = screen->OpeningFocus()) {
                // (A grid's cell editor that has it already keeps it.)
                QWidget* now = FForm.focusWidget();
                if (now != focus && !focus->isAncestorOf(now))
                    focus->setFocus(Qt::OtherFocusReason);
            }
    } catch (...) {
        // A screen that cannot be made or reloaded leaves the window as it was.
    }
}

// Deletes the hosted forms except the one named, or all of them when no form bears the name. The
// form to keep is recognised by its objectName, not by its key in FScreens, so both must be the
// same or the screen being opened would be deleted too.
void TStudyNavigator::FreeOtherScreens(const QString& formName)
{
    bool freed = false;
    for (const QString& name : HostedFormNames()) {
        QPointer<TForm> form = FScreens.value(name);
        if (!form) {
            // The form is already gone, or was never made; any stale entry is dropped. Removing is
            // harmless to the loop, which runs over the list of names.
            FScreens.remove(name);
            continue;
        }
        if (form->objectName() == formName)
            continue;
        // The entry goes before the form does, so that code run by the form's destructor cannot
        // get the dying form through Screen.
        FScreens.remove(name);
        delete form.data();
        freed = true;
    }
#ifdef __GLIBC__
    // A screen on a long lesson frees many small pieces among what the next
    // one holds: the pages they leave whole go back to the system, else
    // every switch would leave the program larger.
    if (freed)
        ::malloc_trim(0);
#endif
}

void TStudyNavigator::FreeScreens()
{
    FreeOtherScreens(QString());
}

// OnFormHosted is optional. It is called for newly made forms, after they are registered and
// shown, and not when an existing screen is reloaded.
void TStudyNavigator::FormHosted()
{
    if (OnFormHosted)
        OnFormHosted();
}

void TStudyNavigator::ShowStartPage()
{
    try {
        if (!Screen(StartPageName)) {
            auto* page = new TFrmIni(FForm.panFormClient);
            // FreeOtherScreens below spares the page by this object name; without it the page
            // would be deleted right after being shown.
            page->setObjectName(StartPageName);
            FScreens.insert(StartPageName, page);
            HostForm(page);
            // No lesson is open any more. Clearing both lets the same lesson be opened again,
            // which OpenSelectedFile would otherwise ignore as already open.
            FCurMode = 0;
            FCurFile.clear();
            page->show();
            FormHosted();
        }
        // The start page exists by now, so the study screens are freed only once there is
        // something to show in their place.
        FreeOtherScreens(StartPageName);
    } catch (...) {
    }
    MarkShownMode();
}

void TStudyNavigator::OpenInCurrentMode()
{
    // From the start page, where the mode is 0, a lesson opens in mode 1.
    OpenMode(FCurMode == 0 ? 1 : FCurMode);
}

bool TStudyNavigator::IsOpenableNode(QTreeWidget* tree, QTreeWidgetItem* item) const
{
    if (!item)
        return false;
    // Counts the ancestors: a top-level row is level 0. Media files sit at level 1 under their
    // kind, recent files at level 2 under a group in a root, while courseware may lie at any depth
    // and is told by its Kind of -1.
    int level = 0;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return (tree == FForm.tvMain && TreeNodeData(item).Kind == -1) || (tree == FForm.tvMedia && level == 1) ||
           (tree == FForm.tvRecentOpen && level == 2);
}

void TStudyNavigator::ReloadSubtitles(int mediaKind)
{
    if (FCurMode < 1 || FCurMode > 6)
        return;
    if (TStudyScreen* screen = AsStudyScreen(Screen(ScreenFormName(FCurMode, mediaKind == 1 ? 0 : 1))))
        screen->ReloadSubtitle();
}

void TStudyNavigator::HotKey(qint32 id)
{
    // Each name is looked up when its turn comes, so a screen freed by an earlier handler is no
    // longer reached.
    for (const QString& name : HotKeyOrder())
        if (TStudyScreen* screen = AsStudyScreen(Screen(name)))
            screen->HandleHotKey(id);
}

// Turns the selected row of the current page into a path to play and a media kind (1 audio, 2
// video). The outputs are written only on success. On each page the order is the same: check the
// row, check that the file exists, stop if it is already open in this mode, and only then unpack
// or convert, so a repeated click costs no such work.
bool TStudyNavigator::OpenSelectedFile(QString& playPath, int& mediaKind, int mode)
{
    const int page = FForm.nbMain->currentIndex();
    TRecentFileList r;
    QString play;
    int kind = 0;
    const QString temp = ProgramFolder() + QStringLiteral("temp/");

    if (page == 0) {
        QTreeWidgetItem* node = FForm.tvMain->currentItem();
        if (!node || TreeNodeData(node).Kind != -1) {
            ShowInfo(QStringLiteral("请选择课件！"));
            return false;
        }
        const TTreeNodeData data = TreeNodeData(node);
        if (!QFileInfo(data.Path).isFile()) {
            ShowInfo(QStringLiteral("您选择的课件不存在！"));
            return false;
        }
        kind = data.IsVideo ? 2 : 1;
        if (data.Path == FCurFile && mode == FCurMode)
            return false;
        if (!OpenPackage(data.Path, play)) {
            ShowInfo(QStringLiteral("您选择的课件包解压失败！"));
            return false;
        }
        // The type numbers used in the recent list are 1 audio file, 2 video file, 3 audio
        // courseware and 4 video courseware.
        r.FileType = data.IsVideo ? 4 : 3;
        r.Path = data.Path;
    } else if (page == 1) {
        QTreeWidgetItem* node = FForm.tvMedia->currentItem();
        // A media file has exactly one parent; a kind heading has none, and anything deeper is
        // refused too.
        if (!node || !node->parent() || node->parent()->parent()) {
            ShowInfo(QStringLiteral("请选择媒体文件！"));
            return false;
        }
        const QString path = node->data(0, TFrmMain::ItemPathRole).toString();
        if (!QFileInfo(path).isFile()) {
            ShowInfo(QStringLiteral("您选择的媒体文件不存在！"));
            return false;
        }
        kind = MediaKindOfExt(PathExtension(path)) == 1 ? 1 : 2;
        if (path == FCurFile && mode == FCurMode)
            return false;
        if (kind == 1) {
            r.FileType = 1;
            // Audio plays from a wave file in the temp folder: "unit.one.mp3" becomes
            // "temp/unit.one.wav". Video is played from its own path.
            play = temp + PathBaseName(path) + QStringLiteral(".wav");
            PrepareAudioFile(path, play);
        } else {
            r.FileType = 2;
            play = path;
        }
        r.Path = path;
    } else {
        QTreeWidgetItem* node = FForm.tvRecentOpen->currentItem();
        const bool level2 = node && node->parent() && node->parent()->parent() && !node->parent()->parent()->parent();
        if (!level2) {
            ShowInfo(QStringLiteral("请选择文件！"));
            return false;
        }
        const QString path = node->data(0, TFrmMain::ItemPathRole).toString();
        const int type = node->data(0, TFrmMain::ItemTypeRole).toInt();
        if (!QFileInfo(path).isFile()) {
            ShowInfo(QStringLiteral("您选择的文件不存在！"));
            return false;
        }
        kind = type == 1 || type == 3 ? 1 : 2;
        if (path == FCurFile && mode == FCurMode)
            return false;
        if (type == 3 || type == 4) {
            if (!OpenPackage(path, play)) {
                ShowInfo(QStringLiteral("您选择的课件包解压失败！"));
                return false;
            }
        } else if (type == 1) {
            play = temp + PathBaseName(path) + QStringLiteral(".wav");
            PrepareAudioFile(path, play);
        } else {
            play = path;
        }
        r.FileType = type;
        r.Path = path;
    }

    r.FileName = QFileInfo(r.Path).fileName();
    r.Name = SystemPara.UserInfo.UserName;
    // Reached only after every refusal above, so a failed choice leaves the current file as it
    // was.
    FCurFile = r.Path;
    SystemPara.FilePath = r.Path;
    // A lesson opened from the recent page is not recorded anew: the rebuild would delete the very
    // row the user has selected.
    if (page == 0 || page == 1) {
        // Found out here, before the write is handed over, because the answer is read from the
        // tree widget, which belongs to the window's thread.
        const bool known = IsRecentFile(r.Path);
        // The function refers to r and known on this stack and the refresh below reads the table,
        // so the write has to be finished when this call returns. A known file's old record is
        // deleted first, so that it is not listed twice.
        WriteOffWindowThread([&] {
            if (known)
                DeleteRecentFile(r);
            AddRecentFile(r);
        });
        RefreshRecentList();
    }
    FForm.labHot->setText(mode == 6 ? TFrmMain::HotKeyHintMaker : TFrmMain::HotKeyHintStudy);
    FForm.labHot->adjustSize();
    playPath = play;
    mediaKind = kind;
    return true;
}

// ---------------------------------------------------------------------------
// The recent list

QTreeWidgetItem* TStudyNavigator::RecentGroup(int fileType) const
{
    // The number counts the second-level rows through all roots in order, and the loops below
    // count the same way: with two groups in each root, number 3 is the second group of the second
    // root.
    const int index = RecentRootIndex(fileType);
    if (index < 0)
        return nullptr;
    int n = 0;
    for (int i = 0; i < FForm.tvRecentOpen->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = FForm.tvRecentOpen->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j, ++n)
            if (n == index)
                return root->child(j);
    }
    return nullptr;
}

// Groups are found by their caption, so the texts here must equal those the tree was built with.
// An unknown type or a missing group gives -1.
int TStudyNavigator::RecentRootIndex(int fileType) const
{
    QString text;
    switch (fileType) {
    case 1:
        text = QStringLiteral("音频文件");
        break;
    case 2:
        text = QStringLiteral("视频文件");
        break;
    case 3:
        text = QStringLiteral("音频课件");
        break;
    case 4:
        text = QStringLiteral("视频课件");
        break;
    default:
        return -1;
    }
    int n = 0;
    for (int i = 0; i < FForm.tvRecentOpen->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = FForm.tvRecentOpen->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j, ++n)
            if (root->child(j)->text(0) == text)
                return n;
    }
    return -1;
}

// Appends rows without clearing the old ones, so calling it on a filled list doubles them;
// RefreshRecentList empties the groups first. Without a connection, or if the query fails, nothing
// is added.
void TStudyNavigator::LoadRecentList()
{
    if (!DataInterface || !DataInterface->Connected())
        return;
    try {
        QSqlQuery query(DataInterface->Connection());
        query.prepare(QStringLiteral("select filetype, path, filename from recentfilelist where name=? "
                                     "order by id desc"));
        query.addBindValue(SystemPara.UserInfo.UserName);
        if (!query.exec())
            return;
        // Indexed by the file type itself, 1 to 4; slot 0 stays unused.
        int counts[5] = {0, 0, 0, 0, 0};
        while (query.next()) {
            const int type = query.value(0).toInt();
            const QString path = query.value(1).toString();
            // The range test comes first, as it guards the index into counts. At most ten rows per
            // type are shown, newest first, and a file that no longer exists is skipped uncounted,
            // so an older one takes its place.
            if (type < 1 || type > 4 || counts[type] >= 10 || !QFileInfo(path).isFile())
                continue;
            QTreeWidgetItem* group = RecentGroup(type);
            if (!group)
                continue;
            QString text = path;
            if (type == 3 || type == 4) {
                const QString root = ProgramFolder() + (type == 3 ? QStringLiteral("audio/") : QStringLiteral("video/"));
                // Courseware inside the program's own folder is shown relative to it:
                // "audio/en/unit1" below the program folder reads "en/unit1". The full path stays
                // in the item data, which opening and IsRecentFile use.
                if (text.startsWith(root))
                    text = text.mid(root.size());
            }
            auto* node = new QTreeWidgetItem(group, QStringList{text});
            SetTreeNodeImage(node, type == 1 || type == 3 ? 1 : 2);
            node->setData(0, TFrmMain::ItemPathRole, path);
            node->setData(0, TFrmMain::ItemTypeRole, type);
            node->setData(0, TFrmMain::ItemFileNameRole, query.value(2).toString());
            ++counts[type];
        }
    } catch (...) {
    }
}

void TStudyNavigator::RefreshRecentList()
{
    // The group rows stay, since they are looked up by caption; takeChildren hands over their
    // children, which must then be deleted here. Pointers to recent file rows are invalid
    // afterwards.
    for (int type = 1; type <= 4; ++type)
        if (QTreeWidgetItem* group = RecentGroup(type))
            qDeleteAll(group->takeChildren());
    LoadRecentList();
    FForm.tvRecentOpen->expandAll();
}

// Looks through the rows shown, not the database, and compares paths exactly, including case.
bool TStudyNavigator::IsRecentFile(const QString& path) const
{
    for (int type = 1; type <= 4; ++type)
        if (QTreeWidgetItem* group = RecentGroup(type))
            for (int i = 0; i < group->childCount(); ++i)
                if (group->child(i)->data(0, TFrmMain::ItemPathRole).toString() == path)
                    return true;
    return false;
}
