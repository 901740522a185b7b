/*
 * Lets the user pick a folder in the library's audio or video part and name a package, and hands
 * back the full path. SelectKeJianDir sets Kind, the name and LibraryTree before ShowModal,
 * because the first show fills the tree from them. Each tree node carries its folder's path in its
 * node data, and both OK and the new-folder button build on the selected node's path. The package
 * itself is not written here, but new folders are made on disk at once and stay there after a
 * cancel.
 */
#include "UFrmSelectKeJianDir.h"

#include "ProgramFolder.h"
#include "UDataOperaterFun.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboComponent.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr TColor KeJianDirBodyColor = 16776175;
// Folders nested deeper than this are not listed: a guard against paths the
// file system can no longer take, links being skipped anyway.
constexpr int KeJianDirMaxDepth = 64;

QIcon KeJianDirFolderIcon()
{
    TBitmap bitmap;
    bitmap.LoadFromResourceName(QStringLiteral("TreeFolder"));
    bitmap.SetTransparent(true);
    return QIcon(QPixmap::fromImage(bitmap.DrawImage()));
}

// The file-name part of a typed name (after the last separator of either
// kind) without its extension.
QString PackageBaseName(const QString& typed)
{
    // With no separator both searches give -1, so mid(0) keeps the whole text. Only the last dot
    // counts: "a/b\Unit.1.pibo" gives "Unit.1", and ".pibo" gives an empty name, which ppsbOkClick
    // refuses.
    const qsizetype sep = std::max(typed.lastIndexOf(u'/'), typed.lastIndexOf(u'\\'));
    QString name = typed.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

// A folder name that would leave the selected folder or name no new folder.
bool IsHostileFolderName(const QString& name)
{
    return name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".") ||
           name == QLatin1String("..") || name.contains(QChar(0));
}

}  // namespace

TFrmSelectKeJianDir::TFrmSelectKeJianDir(QWidget* parent) : TFrmModel(parent)
{
    setObjectName(QStringLiteral("FrmSelectKeJianDir"));
    SetClientSize(306, 375);
    SetTitle(QStringLiteral("保存课件"));
    SetWidgetColor(Panel6, KeJianDirBodyColor);
    // Closing this way also ends with mrCancel, so SelectKeJianDir leaves the caller's path empty.
    psbClose->OnClick = [this]() { ppsbCancelClick(); };

    labDir = NewLabel(Panel6, QStringLiteral("选择课件目录"));
    labDir->setObjectName(QStringLiteral("labDir"));
    labDir->move(16, 10);

    Shape1 = new TFrameShape(Panel6);
    Shape1->PenColor = 15380224;
    Shape1->setGeometry(16, 30, 270, 225);

    tvMain = new QTreeWidget(Panel6);
    tvMain->setObjectName(QStringLiteral("tvMain"));
    // One pixel inside Shape1 on every side (16+1, 30+1, 270-2, 225-2), so the shape's outline
    // shows as the tree's border.
    tvMain->setGeometry(17, 31, 268, 223);
    tvMain->setFrameShape(QFrame::NoFrame);
    tvMain->setHeaderHidden(true);
    tvMain->setColumnCount(1);
    tvMain->setIndentation(19);
    // Editing an item's text would rename neither the folder on disk nor the path in the node
    // data.
    tvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    tvMain->setIconSize(QSize(16, 16));
    // The stored tree: both parts; the one not asked for goes at show time.
    const QIcon folder = KeJianDirFolderIcon();
    // FillTree finds the root to drop by comparing these texts, so they must stay the same in both
    // places.
    for (const QString& text : {QStringLiteral("音频课件"), QStringLiteral("视频课件")}) {
        auto* root = new QTreeWidgetItem(tvMain, QStringList{text});
        root->setIcon(0, folder);
    }

    labName = NewLabel(Panel6, QStringLiteral("课件名称"));
    labName->setObjectName(QStringLiteral("labName"));
    labName->move(16, 266);

    imaNameBG = new TFrameImage(Panel6);
    imaNameBG->setObjectName(QStringLiteral("imaNameBG"));
    imaNameBG->Stretch = true;
    imaNameBG->Picture.SetTransparent(true);
    imaNameBG->LoadPicture(QStringLiteral("InputEditBG"));
    imaNameBG->setGeometry(16, 285, 270, 23);

    // Created after imaNameBG and so stacked above it; frameless and inset 7 pixels at each end,
    // it lets the picture serve as its border.
    ediKeJianName = new QLineEdit(Panel6);
    ediKeJianName->setObjectName(QStringLiteral("ediKeJianName"));
    ediKeJianName->setFrame(false);
    ediKeJianName->setGeometry(23, 288, 256, 17);

    const auto makeButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new TPiboSpeedButton(Panel6);
        button->setObjectName(QString::fromLatin1(name));
        button->SetPiboSpeedButtonType(pbstInfoButton);
        button->SetCaption(caption);
        button->move(left, 322);
        return button;
    };
    ppsbAddDir = makeButton("ppsbAddDir", QStringLiteral("新增目录"), 16);
    ppsbOk = makeButton("ppsbOk", QStringLiteral("确定"), 112);
    ppsbCancel = makeButton("ppsbCancel", QStringLiteral("取消"), 207);
    ppsbAddDir->OnClick = [this]() { ppsbAddDirClick(); };
    ppsbOk->OnClick = [this]() { ppsbOkClick(); };
    ppsbCancel->OnClick = [this]() { ppsbCancelClick(); };
    DialogKeys->DefaultButton = ppsbOk;
}

void TFrmSelectKeJianDir::showEvent(QShowEvent* event)
{
    TFrmModel::showEvent(event);
    FormShow();
}

void TFrmSelectKeJianDir::FormShow()
{
    // Show events can come more than once, and a second fill would add every folder again under
    // the same root.
    if (FFilled)
        return;
    FFilled = true;
    FillTree();
    tvMain->expandAll();
}

void TFrmSelectKeJianDir::FillTree()
{
    const bool video = Kind == KeJianVideo;
    // Drop the stored root of the other part.
    const QString other = video ? QStringLiteral("音频课件") : QStringLiteral("视频课件");
    // Counting down keeps the indexes still to be visited valid when an item is taken out. A taken
    // item belongs to the caller, hence the delete.
    for (int i = tvMain->topLevelItemCount() - 1; i >= 0; --i)
        if (tvMain->topLevelItem(i)->text(0) == other)
            delete tvMain->takeTopLevelItem(i);
    QTreeWidgetItem* root = tvMain->topLevelItem(0);
    if (!root)
        return;
    TTreeNodeData data;
    data.Kind = 0;
    data.IsVideo = video;
    // Stored paths carry no trailing slash; whoever goes below them adds it, as the AddFolders
    // call here does.
    data.Path = ProgramFolder() + (video ? QLatin1String("video") : QLatin1String("audio"));
    SetTreeNodeData(root, data);
    AddFolders(root, data.Path + u'/', 0);
}

void TFrmSelectKeJianDir::AddFolders(QTreeWidgetItem* node, const QString& path, int depth)
{
    // The root's own folders are listed at depth 0, so depths 0 to 63 give at most 64 levels.
    if (depth >= KeJianDirMaxDepth)
        return;
    // Keeps the slash: "D:/p/audio/a/x.pibo" gives "D:/p/audio/a/". Without any slash the result
    // is left(0), an empty string, which equals no folder path below.
    const QString inUse = SystemPara.FilePath.left(SystemPara.FilePath.lastIndexOf(u'/') + 1);
    const QIcon folder = KeJianDirFolderIcon();
    // Real folders only: a link to a folder could lead back up the tree.
    for (const QFileInfo& entry : LibraryFolderEntries(path, false)) {
        const QString name = entry.fileName();
        TTreeNodeData data;
        data.Kind = 1;
        data.IsVideo = Kind == KeJianVideo;
        data.Path = path + name;
        auto* child = new QTreeWidgetItem(node, QStringList{name});
        child->setIcon(0, folder);
        SetTreeNodeData(child, data);
        // At this point the name field holds text only if SelectKeJianDir put the name of the
        // package in use there, so an empty field means there is no folder to preselect.
        if (!ediKeJianName->text().isEmpty() && inUse == data.Path + u'/')
            tvMain->setCurrentItem(child);
        AddFolders(child, data.Path + u'/', depth + 1);
    }
}

void TFrmSelectKeJianDir::ppsbOkClick()
{
    // value(0) yields a null pointer when nothing is selected.
    QTreeWidgetItem* node = tvMain->selectedItems().value(0);
    if (!node) {
        ShowInfo(QStringLiteral("请选择目录！"));
        return;
    }
    const QString typed = ediKeJianName->text();
    const QString name = PackageBaseName(typed);
    // A name that is only an extension (".pibo") leaves nothing to call the package.
    if (typed.trimmed().isEmpty() || name.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请输入课件名称！"));
        return;
    }
    KeJianName = name;
    // The extension always follows Kind, whatever was typed: "my.pibo" saved as video in
    // ".../video/a" becomes ".../video/a/my.vpibo".
    KeJianPath = TreeNodeData(node).Path + u'/' + KeJianName +
                 (Kind == KeJianVideo ? QLatin1String(".vpibo") : QLatin1String(".pibo"));
    // The question comes up only for an existing file. Answering no sets no modal result, so the
    // dialog stays open for another name.
    if (!QFileInfo::exists(KeJianPath) || ShowQuestionInfo(QStringLiteral("课件已经存在，是否覆盖？")))
        SetModalResult(mrOk);
}

void TFrmSelectKeJianDir::ppsbCancelClick()
{
    SetModalResult(mrCancel);
}

void TFrmSelectKeJianDir::ppsbAddDirClick()
{
    QTreeWidgetItem* parentNode = tvMain->selectedItems().value(0);
    if (!parentNode) {
        ShowInfo(QStringLiteral("请选择要创建目录的父目录！"));
        return;
    }
    QString name;
    if (!AskNewFolderName(parentNode, name))
        return;
    const TTreeNodeData parentData = TreeNodeData(parentNode);
    // The name must make exactly one new folder inside the selected one.
    if (IsHostileFolderName(name) || !QDir(parentData.Path).mkdir(name)) {
        // An existing folder ends here too, since QDir::mkdir returns false for it; the tree
        // therefore gets no second node for the same folder.
        ShowInfo(QStringLiteral("创建目录失败！"));
        return;
    }
    // The same data AddFolders would store, so the new node can be chosen at OK or take further
    // folders straight away.
    TTreeNodeData data;
    data.Kind = 1;
    data.IsVideo = parentData.IsVideo;
    data.Path = parentData.Path + u'/' + name;
    auto* child = new QTreeWidgetItem(parentNode, QStringList{name});
    child->setIcon(0, KeJianDirFolderIcon());
    SetTreeNodeData(child, data);
    parentNode->setExpanded(true);
    // Reached only once the folder exists on disk; it keeps the main window's tree in step without
    // reading the library again.
    AddKeJianDirNode(LibraryTree, parentData.Path, name, Kind == KeJianVideo);
}

void SelectKeJianDir(int kind, QTreeWidget* libraryTree, QString& path)
{
    // Emptied before anything else, so an empty path after the call means the user did not
    // confirm.
    path.clear();
    const TOwnedForm<TFrmSelectKeJianDir> form;
    form->Kind = kind;
    if (IsInCoursewareFolder(SystemPara.FilePath))
        form->ediKeJianName->setText(QFileInfo(SystemPara.FilePath).fileName());
    form->LibraryTree = libraryTree;
    if (form->ShowModal() == mrOk)
        path = form->KeJianPath;
}
