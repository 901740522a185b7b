/*
 * Shows a modal tree of folders and hands back the one the user confirms. The tree starts with two
 * top nodes, and a node's children are read from disk only when it is first expanded, so opening
 * the dialog does not walk the file system. Each node carries its path and a listed flag in its
 * item data, and both expanding and OK work from those, not from the caption. OK stores the path
 * before it sets the modal result, and the function at the end copies it out only for that result.
 */
#include "UFrmSelectDir.h"

#include "UFrmShowInfo.h"
#include "UPiboComponent.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>

#include <memory>

namespace {
// Used both for the test behind the arrow and for the listing itself, so that the two agree on
// what counts as a sub-folder.
constexpr QDir::Filters FolderFilter = QDir::Dirs | QDir::NoDotAndDotDot;

bool HasSubFolders(const QString& path)
{
    // Asks for a first match instead of listing the folder, since this runs for every node that is
    // added.
    QDirIterator it(path, FolderFilter);
    return it.hasNext();
}

// A node's picture: the folder's own icon, the open folder while selected.
QIcon NodeIcon(const QIcon& normal, const QIcon& open)
{
    QIcon icon;
    icon.addPixmap(normal.pixmap(16, 16), QIcon::Normal);
    icon.addPixmap(open.pixmap(16, 16), QIcon::Selected);
    return icon;
}
}  // namespace

TFrmSelectDir::TFrmSelectDir(QWidget* parent) : TFrmModel(parent)
{
    SetClientSize(289, 330);
    SetTitle(QStringLiteral("选择目录"));

    Shape1 = new TFrameShape(Panel6);
    Shape1->PenColor = 15380224;
    Shape1->setGeometry(16, 12, 254, 243);

    tvDir = new QTreeWidget(Panel6);
    tvDir->setObjectName(QStringLiteral("tvDir"));
    // One pixel inside the shape on each side: 17 = 16 + 1 and 252 = 254 - 2.
    tvDir->setGeometry(17, 13, 252, 241);
    tvDir->setFrameShape(QFrame::NoFrame);
    tvDir->setHeaderHidden(true);
    tvDir->setColumnCount(1);
    tvDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDir->setSelectionMode(QAbstractItemView::SingleSelection);
    tvDir->setIconSize(QSize(16, 16));
    connect(tvDir, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { tvDirExpanding(node); });

    ppsbOk = NewTextButton(Panel6, QStringLiteral("ppsbOk"), QStringLiteral("确定"), 85, 268,
                           [this]() { ppsbOkClick(); });

    ppsbCancel = NewTextButton(Panel6, QStringLiteral("ppsbCancel"), QStringLiteral("取消"), 173, 268,
                               [this]() { ppsbCancelClick(); });
    DialogKeys->DefaultButton = ppsbOk;

    // The top level: the user's home folder and the file-system root.
    const QFileIconProvider icons;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    // Made once and shared by all nodes listed later; only the two top nodes get pictures of their
    // own.
    FFolderIcon = NodeIcon(icons.icon(QFileIconProvider::Folder), open);
    const QString home = QDir::homePath();
    AddFolderNode(nullptr, home, QFileInfo(home).fileName(), NodeIcon(icons.icon(QFileInfo(home)), open));
    // The root has no file name, so its path serves as the caption too.
    const QString root = QDir::rootPath();
    AddFolderNode(nullptr, root, root, NodeIcon(icons.icon(QFileIconProvider::Drive), open));
}

QTreeWidgetItem* TFrmSelectDir::AddFolderNode(QTreeWidgetItem* parentNode, const QString& path,
                                              const QString& name, const QIcon& icon)
{
    // Constructing the item with a parent also appends it there, and the tree owns it from then
    // on.
    auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(tvDir);
    node->setText(0, name);
    node->setIcon(0, icon);
    node->setData(0, PathRole, path);
    node->setData(0, ExpandedRole, false);
    // The node has no children yet, so by default it would show no arrow and the user would have
    // nothing to open it with.
    node->setChildIndicatorPolicy(HasSubFolders(path) ? QTreeWidgetItem::ShowIndicator
                                                      : QTreeWidgetItem::DontShowIndicator);
    return node;
}

void TFrmSelectDir::EnumerateChildren(QTreeWidgetItem* node)
{
    // Sub-folders only, hidden ones left out; an unreadable folder simply has none.
    const QFileInfoList folders = QDir(node->data(0, PathRole).toString())
                                      .entryInfoList(FolderFilter, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& folder : folders)
        AddFolderNode(node, folder.absoluteFilePath(), folder.fileName(), FFolderIcon);
}

void TFrmSelectDir::tvDirExpanding(QTreeWidgetItem* node)
{
    if (node->data(0, ExpandedRole).toBool())
        return;
    // The flag is never taken back: a folder created after the listing does not appear until a new
    // dialog is made.
    node->setData(0, ExpandedRole, true);
    EnumerateChildren(node);
    // The arrow was decided when the node was added; the sub-folders may have gone since then.
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void TFrmSelectDir::ppsbOkClick()
{
    const QList<QTreeWidgetItem*> selected = tvDir->selectedItems();
    if (selected.isEmpty()) {
        ShowInfo(QStringLiteral("请选择文件夹！"));
        return;
    }
    const QString path = selected.first()->data(0, PathRole).toString();
    // The folder may have been removed since it was listed. The dialog then stays open for another
    // choice, because no modal result is set.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        FSelectedPath = path;
        SetModalResult(mrOk);
        return;
    }
    ShowInfo(QStringLiteral("选择的文件夹不合法，请重新选择目录！"));
}

void TFrmSelectDir::ppsbCancelClick()
{
    SetModalResult(mrCancel);
}

void SelectDirectory(QString& path)
{
    path.clear();
    const TOwnedForm<TFrmSelectDir> form;
    if (form->ShowModal() == mrOk)
        path = form->SelectedPath();
}
