/*
 * Runs the main window: a borderless frame whose title strip, lists, hosted study screen and
 * bottom strip are placed by hand. The constructor builds the parts, then fills the courseware
 * tree from the library folders, the media list from the database, and the recent list. Sizes flow
 * from FormResize to ArrangeClient and ArrangePageButtons, and FrameMinimumSize repeats their
 * arithmetic for the least size. Opening files, changing modes and hosting screens are passed to
 * FNavigator. SystemPara.IsPlaying blocks resizing by the splitter, the corner grip and the
 * maximise buttons. Library changes are made on disk first and in the tree after they succeed.
 */
#include "UFrmMain.h"

#include "HotKeys.h"
#include "ProgramFolder.h"
#include "SubtitleText.h"
#include "UCommonFun.h"
#include "UDataInterface.h"
#include "UFileFailure.h"
#include "UFrmInputEdit.h"
#include "UFrmModel.h"
#include "UFrmSelectDir.h"
#include "UFrmShowInfo.h"
#include "UFrmShowQuestionInfo.h"
#include "UPiboAudioClass.h"
#include "UPiboComponent.h"
#include "UStudyScreen.h"
#include "UWebLinks.h"
#include "WholeFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeWidget>

#include <stdexcept>

// The one-pixel bar between the lists and the hosted screen; dragging it
// changes the width of the lists unless OnCanResize refuses.
class TMainSplitter : public QWidget {
public:
    explicit TMainSplitter(QWidget* parent) : QWidget(parent) { setCursor(Qt::SplitHCursor); }

    // Asked once, when the button goes down; a drag already begun is not asked about again. Left
    // unset, dragging is allowed.
    std::function<bool()> OnCanResize;
    // Gets the step since the last move, not the distance from the press: a press at 300 followed
    // by moves to 305 and 312 reports 5 and then 7.
    std::function<void(int dx)> OnMoved;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        FDown = event->button() == Qt::LeftButton && (!OnCanResize || OnCanResize());
        // Global coordinates are needed because the bar itself moves during the drag; a position
        // relative to the bar would shift along with it.
        FStartX = int(event->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!FDown)
            return;
        const int x = int(event->globalPosition().x());
        if (OnMoved && x != FStartX)
            OnMoved(x - FStartX);
        FStartX = x;
    }
    void mouseReleaseEvent(QMouseEvent*) override { FDown = false; }

private:
    bool FDown = false;
    int FStartX = 0;
};

namespace {

constexpr TColor PanelStripColor = 13140493;
constexpr TColor TreePageColor = 16776182;
constexpr TColor BottomColor = 16774600;
constexpr TColor MenuLineColor = 15633424;
constexpr TColor AddLinkColor = 39219;
// The menu links' row: 帮助 stands this far from the right edge, the links
// after it and the title buttons right of it.
constexpr int MenuLinksRight = 180;
// The title strip as designed: the mode buttons' row, and the user's line
// (用户：, the name, 主界面) on the band below the title.
constexpr int ModeButtonTop = 40;
constexpr int ModeButtonHeight = 36;
constexpr int UserLineTop = 74;
// Raised with the picture, the mode buttons stay clear of the menu links'
// row (down to 23), which keeps its place; the picture's emblem begins 12
// below its top.
static_assert(ModeButtonTop - (TFrmMain::TopHeight - TFrmMain::TopLeastHeight) > 24 &&
                  TFrmMain::TopHeight - TFrmMain::TopLeastHeight <= 12,
              "the title strip at its lowest keeps the mode buttons below the menu links and the emblem whole");

// A name the user typed for a folder or package of the library: one path
// component, not "." or "..".
bool IsPlainName(const QString& name)
{
    // A slash would lead into another folder, and a NUL would cut the path short when it reaches
    // the system. An empty name passes this test, so callers have to deal with that themselves.
    return !name.contains(u'/') && !name.contains(QChar(0)) && name != QStringLiteral(".") &&
           name != QStringLiteral("..");
}

QLabel* PlainLabel(const QString& text, QWidget* parent, TColor color)
{
    TFont font;
    font.Color = color;
    return NewPlainLabel(text, parent, font);
}

TFrameShape* Line(QWidget* parent)
{
    auto* shape = new TFrameShape(parent);
    shape->PenColor = MenuLineColor;
    shape->BrushColor = MenuLineColor;
    shape->resize(1, 12);
    return shape;
}

QIcon IconOf(const char* name)
{
    TBitmap bitmap;
    bitmap.LoadFromResourceName(QString::fromLatin1(name));
    bitmap.SetTransparent(true);
    return QIcon(QPixmap::fromImage(bitmap.DrawImage()));
}

// Rows of the media list are the height of a line of text plus 3.
class TUniformRowDelegate : public QStyledItemDelegate {
public:
    // The height has to be MediaRowHeight(), since PlaceAddVideoLink finds the place of the video
    // root by multiplying a row number by that same value.
    TUniformRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FHeight);
        return size;
    }

private:
    int FHeight;
};

// The file nodes of the recent list: a text wider than its room loses the
// middle of its folder part first, so the file name stays whole.
class TRecentPathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Shortens the text just for painting: opt is a copy, and the item keeps its full text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The root and group nodes carry no path and are drawn with their text as it is.
        if (index.data(TFrmMain::ItemPathRole).isValid()) {
            const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
            // The margin Qt's common style leaves on each side of an item's text. Without it the
            // shortened text would come out slightly too wide and be cut a second time by the
            // style.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            opt.text = TFrmMain::ElidePathKeepingName(opt.text, opt.fontMetrics, textRect.width() - 2 * margin);
        }
        // Drawn through the style directly, because the base class's paint would fill the option
        // again from the model and bring the full text back.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
};

}  // namespace

// Three outcomes: a text that fits is returned unchanged; with room for the name and at least an
// ellipsis and slash, the folder part alone is shortened in its middle; otherwise the whole text
// loses its start. With a width of 200 and a name of 80, the folder part gets 120. A text without
// a slash counts as all name and takes the last way.
QString TFrmMain::ElidePathKeepingName(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString name = text.mid(slash + 1);
    const int folderRoom = width - metrics.horizontalAdvance(name);
    if (slash < 0 || folderRoom < metrics.horizontalAdvance(QStringLiteral("\u2026/")))
        return metrics.elidedText(text, Qt::ElideLeft, width);
    return metrics.elidedText(text.left(slash + 1), Qt::ElideMiddle, folderRoom) + name;
}

// ---------------------------------------------------------------------------
// Creation

TFrmMain::TFrmMain(QWidget* parent) : TForm(parent), FNavigator(std::make_unique<TStudyNavigator>(*this))
{
    SetBorderless();
    SetCaption(QString::fromUtf16(u"皮博学习室"));
    setFont(TFont().ToQFont());
    SetWidgetColor(this, clWhite);
    // Qt holds back the resize event of a hidden widget until it is shown, so this does not reach
    // FormResize before the parts it places exist.
    resize(WithinAvailableArea(this, QSize(DesignWidth, DesignHeight)));

    // The order matters: BuildMenus connects to the trees that BuildClient makes, and
    // BuildTabOrder links controls from both the title strip and the client area.
    // FrameMinimumSize, used below, measures labels and buttons from all the strips.
    BuildTop();
    BuildBottom();
    BuildClient();
    BuildMenus();
    BuildTabOrder();
    // The least size at which the frame's layout holds, and never the whole
    // free area: a compositor that keeps a panel of its own asks for less
    // than the screen when it maximises (and a window whose minimum it
    // cannot give is an error to it).
    setMinimumSize(WithinMaximisableArea(this, FrameMinimumSize()));
    // A small screen (a laptop at 200 %) gets a window no larger than its
    // free area less room for the desktop's panels where the platform does
    // not tell what they take (the frame's layout holds at less than the
    // design size), as large as the layout needs where that is more. A
    // restore gives the window this size again.
    resize(WithinOpeningArea(this, QSize(DesignWidth, DesignHeight), FrameMinimumSize()));
    CenterOnScreen();

    // FormCreate
    SetRoundedCorners(this, 10);
    // A long name stops short of the link beside it, shortened with an
    // ellipsis (the whole name in its tip).
    const int userRoom = labMain->x() - labUser->x() - 4;
    // The room runs from the name's left edge to 4 pixels short of labMain: with the name at x =
    // 50 and the link at 117 it is 63 pixels. The label is held to that width too, so it cannot
    // cover the link.
    labUser->setText(labUser->fontMetrics().elidedText(SystemPara.UserInfo.UserName, Qt::ElideRight, userRoom));
    labUser->setToolTip(SystemPara.UserInfo.UserName);
    labUser->adjustSize();
    labUser->resize(std::min(labUser->width(), userRoom), labUser->height());
    nbMain->setCurrentIndex(0);
    // Each list is filled before its expandAll, so that the nodes just loaded are there to be
    // expanded.
    LoadCoursewareTree();
    tvMain->expandAll();
    if (tvMain->topLevelItemCount() > 0)
        tvMain->setCurrentItem(tvMain->topLevelItem(0));
    LoadMediaList();
    tvMedia->expandAll();
    LoadRecentList();
    tvRecentOpen->expandAll();
    // A newly hosted screen brings controls of its own into the focus chain, so the chain is put
    // in order again after each hosting.
    FNavigator->OnFormHosted = [this] { BuildTabOrder(); };
    RegisterHotKeys(this);
    SystemPara.IsPlaying = false;
    // The window starts unmaximised. From here on changeEvent decides which of the two buttons
    // shows.
    ppsbMax->show();
    ppsbNormal->hide();
    LoadDefaultCutPlan(SystemPara.AudioCutPara);
    // In Qt's item views drag and drop events arrive at the viewport, not at the view, so the
    // viewport has to accept drops and is the one eventFilter watches.
    tvMedia->setAcceptDrops(true);
    tvMedia->viewport()->setAcceptDrops(true);
    tvMedia->viewport()->installEventFilter(this);

    // No resize event has arrived yet, so the parts are placed once by hand. The add link comes
    // after the list has been loaded and expanded, because its row depends on both.
    FormResize();
    PlaceAddVideoLink();
}

// The body runs before the members are destroyed and before the QWidget base deletes the child
// widgets. A screen left to the base would still be there after FNavigator is gone, so the screens
// are freed here.
TFrmMain::~TFrmMain()
{
    // Every hosted screen goes before the window's own parts.
    FNavigator->FreeScreens();
    // FormDestroy
    UnregisterHotKeys(this);
}

// Makes the parts of the title strip and wires them; most get their places later from FormResize.
// The tables hold the addresses of the window's own pointer fields, so one loop can both make a
// widget and store it.
void TFrmMain::BuildTop()
{
    panTop = new QWidget(this);
    panTop->setObjectName(QStringLiteral("panTop"));
    imgMainTopL = new TFrameImage(panTop);
    imgMainTopL->LoadPicture(QStringLiteral("MainTopLeft"));
    imgMainTopC = new TFrameImage(panTop);
    // The centre picture is stretched across whatever lies between the left and right pictures,
    // which keep their own widths.
    imgMainTopC->Stretch = true;
    imgMainTopC->LoadPicture(QStringLiteral("MainTopCenter"));
    imgMainTopR = new TFrameImage(panTop);
    imgMainTopR->LoadPicture(QStringLiteral("MainTopRight"));
    imgMainTopR->resize(106, TopHeight);
    imgMainTopL->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int x, int y) {
        Guarded([&] { imgMainTopLMouseDown(button, x, y); });
    };

    labUserCaption = PlainLabel(QStringLiteral("用户："), panTop, clWhite);
    labUserCaption->move(14, UserLineTop);
    labUser = PlainLabel(QString(), panTop, clWhite);
    labUser->setObjectName(QStringLiteral("labUser"));
    labUser->move(14 + labUserCaption->width(), UserLineTop);

    TFont white;
    white.Color = clWhite;
    labMain = new TLinkLabel(QStringLiteral("主界面"), panTop);
    labMain->setObjectName(QStringLiteral("labMain"));
    labMain->SetFont(white);
    labMain->SetHandCursor(true);
    // This x also sets the limit for the user's name beside it, and the link's right edge bounds
    // the row of mode buttons.
    labMain->move(117, UserLineTop);
    labMain->OnClick = [this] { labMainClick(); };
    labMain->OnMouseMove = [this] { labMain->SetFontColor(MenuHoverColor); };
    labMain->OnMouseLeave = [this] { labMain->SetFontColor(clWhite); };

    const struct {
        TPiboMainButton** Field;
        const char* Name;
        const char16_t* Caption;
        TMainButtonType Type;
    } modes[] = {{&pmbLiuLan, "pmbLiuLan", u"浏览背诵", mbtLiuLan},  {&pmbDanJu, "pmbDanJu", u"单句听写", mbtDanJu},
                 {&pmbtZiYou, "pmbtZiYou", u"自由听写", mbtZiYou},   {&pmbKouYu, "pmbKouYu", u"口语模仿", mbtKouYu},
                 {&pmbFanYi, "pmbFanYi", u"翻译训练", mbtFanYi},     {&pmbChengJi, "pmbChengJi", u"学习成绩", mbtChengJi},
                 {&pmbZhiZuo, "pmbZhiZuo", u"课件制作", mbtZhiZuo}};
    for (const auto& m : modes) {
        auto* button = new TPiboMainButton(panTop);
        button->setObjectName(QString::fromLatin1(m.Name));
        button->SetMainButtonType(m.Type);
        button->SetCaption(QString::fromUtf16(m.Caption));
        *m.Field = button;
        // The order of this list is the order in the row: ArrangeModeButtons places the buttons
        // from left to right as they were added here.
        FModeButtons << button;
    }
    // Mode numbers 1 to 6; 学习成绩 is not a mode.
    for (int mode = 1; mode <= 6; ++mode)
        FNavigator->ModeButton(mode)->OnClick = [this, mode] { Guarded([&] { ModeButtonClick(mode); }); };
    pmbChengJi->OnClick = [this] { Guarded([&] { pmbChengJiClick(); }); };

    const struct {
        TPiboSpeedButton** Field;
        const char* Name;
        TPiboSpeedButtonType Type;
    } buttons[] = {{&psbClose, "psbClose", psbtClose},
                   {&ppsbMax, "ppsbMax", psbtMax},
                   {&ppsbNormal, "ppsbNormal", psbtNormal},
                   {&psbMin, "psbMin", psbtMin}};
    for (const auto& b : buttons) {
        auto* button = new TPiboSpeedButton(panTop);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->SetPiboSpeedButtonType(b.Type);
        button->resize(16, 16);
        *b.Field = button;
    }
    psbClose->OnClick = [this] { Guarded([&] { psbCloseClick(); }); };
    ppsbMax->OnClick = [this] { Guarded([&] { ppsbMaxClick(); }); };
    ppsbNormal->OnClick = [this] { Guarded([&] { ppsbNormalClick(); }); };
    psbMin->OnClick = [this] { Guarded([&] { psbMinClick(); }); };

    const struct {
        TLinkLabel** Field;
        const char* Name;
        const char16_t* Caption;
    } links[] = {{&labUpdate, "labUpdate", u"软件升级"},
                 {&labSet, "labSet", u"设置"},
                 {&labHelp, "labHelp", u"帮助"},
                 {&labFeedback, "labFeedback", u"反馈"},
                 {&labExit, "labExit", u"退出"}};
    for (const auto& l : links) {
        auto* label = new TLinkLabel(QString::fromUtf16(l.Caption), panTop);
        label->setObjectName(QString::fromLatin1(l.Name));
        label->SetFont(white);
        label->SetHandCursor(true);
        label->OnMouseMove = [this, label] { MenuLinkMouseMove(label); };
        label->OnMouseLeave = [this] { MenuLinkMouseLeave(); };
        *l.Field = label;
        // MenuLinkMouseLeave resets the links in this list, so a link made elsewhere would not get
        // its normal colour back from it.
        FMenuLinks << label;
    }
    labUpdate->OnClick = [this] { labUpdateClick(); };
    labSet->OnClick = [this] { labSetClick(); };
    labHelp->OnClick = [this] { labHelpClick(); };
    labFeedback->OnClick = [this] { labFeedbackClick(); };
    labExit->OnClick = [this] { psbCloseClick(); };
    saUpdate = Line(panTop);
    saSet = Line(panTop);
    shMenu1 = Line(panTop);
    shMenu2 = Line(panTop);
}

// Makes the bottom strip: the hot-key hint on the left, the brand and the web site on the right.
// FormResize works out the right-hand places from the labels' widths.
void TFrmMain::BuildBottom()
{
    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    SetWidgetColor(panBottom, BottomColor);
    imgMainBottomL = new TFrameImage(panBottom);
    imgMainBottomL->LoadPicture(QStringLiteral("MainBottomLeft"));
    imgMainBottomC = new TFrameImage(panBottom);
    imgMainBottomC->Stretch = true;
    imgMainBottomC->LoadPicture(QStringLiteral("MainBottomCenter"));
    imgMainBottomR = new TFrameImage(panBottom);
    imgMainBottomR->LoadPicture(QStringLiteral("MainBottomRight"));
    imgMainBottomR->OnMouseMove = [this](Qt::KeyboardModifiers, int x, int y) {
        Guarded([&] { imgMainBottomRMouseMove(x, y); });
    };
    imgMainBottomR->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers, int x, int y) {
        Guarded([&] { imgMainBottomRMouseDown(button, x, y); });
    };

    labHot = PlainLabel(HotKeyHintStudy, panBottom, BottomTextColor);
    labHot->setObjectName(QStringLiteral("labHot"));
    labHot->move(35, 10);

    TFont site;
    site.Color = BottomTextColor;
    labWebSite = new TLinkLabel(MakerWebSiteText(), panBottom);
    labWebSite->setObjectName(QStringLiteral("labWebSite"));
    labWebSite->SetFont(site);
    labWebSite->SetHandCursor(true);
    labWebSite->OnClick = [this] { labWebSiteClick(); };
    labWebSite->OnMouseMove = [this] { labWebSite->SetFontStyle(false, true); };
    labWebSite->OnMouseLeave = [this] {
        labWebSite->SetFontStyle(false, false);
        labWebSite->SetFontColor(BottomTextColor);
    };
    labBrand = PlainLabel(MakerBrandName(), panBottom, BottomTextColor);
}

// The setup shared by the three lists. In-place editing is off because a rename has to go through
// RenameCoursewareItem, which changes the disk before the node.
QTreeWidget* TFrmMain::MakeTree(QWidget* parent, const QString& name)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setFrameShape(QFrame::NoFrame);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double-click opens a file, so it is kept from expanding or collapsing nodes as well.
    tree->setExpandsOnDoubleClick(false);
    QPalette palette = tree->palette();
    FixSkinColors(palette, QPalette::Base, ToQColor(TreePageColor));
    tree->setPalette(palette);
    // The position in this list is the image number used for nodes throughout: 0 for a folder, 1
    // for audio, 2 for video. Changing the order would change the icons of nodes made elsewhere.
    const QList<QIcon> icons = {IconOf("TreeFolder"), IconOf("TreeAudio"), IconOf("TreeVideo")};
    // Kept on the tree so that nodes built outside it can be given their icons;
    // ScanCoursewareFolder and MakeMediaNode read the list back from here.
    tree->setProperty(TreeImageListProperty, QVariant::fromValue(icons));
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this, tree](QTreeWidgetItem* item) {
                Guarded([&] {
                    if (FNavigator->IsOpenableNode(tree, item))
                        FNavigator->OpenInCurrentMode();
                });
            });
    // Enter on a file opens it as a double-click does.
    tree->installEventFilter(this);
    return tree;
}

// Passing the parent to the item's constructor appends the node and gives the parent ownership of
// it, so it must not be added again.
QTreeWidgetItem* TFrmMain::AddTreeItem(QTreeWidgetItem* parent, const QString& text, int image)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    SetTreeNodeImage(item, image);
    return item;
}

// Builds the area between the strips: the page buttons, the three lists in a stack, the splitter
// and the panel for hosted screens. ArrangeClient sets their sizes.
void TFrmMain::BuildClient()
{
    panClient = new QWidget(this);
    panClient->setObjectName(QStringLiteral("panClient"));
    panLeft = new QWidget(panClient);
    panLeft->setObjectName(QStringLiteral("panLeft"));
    SetWidgetColor(panLeft, TreePageColor);

    Panel3 = new QWidget(panLeft);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    SetWidgetColor(Panel3, PanelStripColor);
    const struct {
        TPiboPageButton** Field;
        const char* Name;
        const char16_t* Caption;
        TPageButtonType Type;
    } pages[] = {{&ppbKeJian, "ppbKeJian", u"皮博课件", pbtKeJian},
                 {&ppbMedia, "ppbMedia", u"普通媒体文件", pbtMedia},
                 {&ppbRecent, "ppbRecent", u"最近打开的文件", pbtRecent}};
    for (const auto& page : pages) {
        auto* button = new TPiboPageButton(Panel3);
        button->setObjectName(QString::fromLatin1(page.Name));
        button->SetCaption(QString::fromUtf16(page.Caption));
        button->SetPageButtonType(page.Type);
        button->OnClick = [this, button] { Guarded([&] { PageButtonClick(button); }); };
        *page.Field = button;
    }
    // Matches page 0 of the stack, which the constructor brings to the front.
    ppbKeJian->SetSelected(true);

    imgTreeHeader = new TFrameImage(panLeft);
    imgTreeHeader->Stretch = true;
    imgTreeHeader->LoadPicture(QStringLiteral("TreeHeader"));
    nbMain = new QStackedWidget(panLeft);
    nbMain->setObjectName(QStringLiteral("nbMain"));

    tvMain = MakeTree(nbMain, QStringLiteral("tvMain"));
    // Audio comes first and video second; LoadCoursewareTree pairs the roots with their folders by
    // position.
    for (const char16_t* root : {u"音频课件", u"视频课件"})
        tvMain->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf16(root)}));
    for (int i = 0; i < tvMain->topLevelItemCount(); ++i)
        SetTreeNodeImage(tvMain->topLevelItem(i), 0);

    tvMedia = MakeTree(nbMain, QStringLiteral("tvMedia"));
    tvMedia->setUniformRowHeights(true);
    tvMedia->setItemDelegate(new TUniformRowDelegate(MediaRowHeight(), tvMedia));
    // MediaRootIndex finds these roots by their text, so a caption changed here has to be changed
    // there too.
    for (const char16_t* root : {u"音频文件", u"视频文件"}) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromUtf16(root)});
        tvMedia->addTopLevelItem(item);
        SetTreeNodeImage(item, 0);
    }

    tvRecentOpen = MakeTree(nbMain, QStringLiteral("tvRecentOpen"));
    tvRecentOpen->setItemDelegate(new TRecentPathDelegate(tvRecentOpen));
    const struct {
        const char16_t* Root;
        const char16_t* Groups[2];
    } recentRoots[] = {{u"皮博课件", {u"音频课件", u"视频课件"}}, {u"普通媒体文件", {u"音频文件", u"视频文件"}}};
    for (const auto& root : recentRoots) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromUtf16(root.Root)});
        tvRecentOpen->addTopLevelItem(item);
        SetTreeNodeImage(item, 0);
        for (const char16_t* group : root.Groups)
            AddTreeItem(item, QString::fromUtf16(group), 0);
    }
    // The order of adding gives the page numbers: courseware 0, media 1, recent 2.
    nbMain->addWidget(tvMain);
    nbMain->addWidget(tvMedia);
    nbMain->addWidget(tvRecentOpen);

    // The add links float over the media list at x = 149.
    TFont addFont;
    addFont.Color = AddLinkColor;
    const struct {
        QWidget** Panel;
        TLinkLabel** Label;
        const char* Name;
        const char16_t* Caption;
    } adds[] = {{&panAddAudio, &labAddAudio, "labAddAudio", u"[添加音频]"},
                {&panAddVideo, &labAddAideo, "labAddAideo", u"[添加视频]"}};
    for (const auto& add : adds) {
        // The panels lie on the viewport, over the rows, and are not part of the tree. Nothing in
        // the list moves them when rows appear or go, so each change to the list is followed by
        // PlaceAddVideoLink.
        auto* panel = new QWidget(tvMedia->viewport());
        SetWidgetColor(panel, TreePageColor);
        auto* label = new TLinkLabel(QString::fromUtf16(add.Caption), panel);
        label->setObjectName(QString::fromLatin1(add.Name));
        label->SetFont(addFont);
        // Centres the label in the row: in a row of 18 a label of 15 stands at y = 1.
        label->move(0, (MediaRowHeight() - label->height()) / 2);
        panel->resize(label->width(), MediaRowHeight());
        label->OnMouseMove = [label] {
            label->SetFontColor(MenuHoverColor);
            label->SetHandCursor(true);
        };
        label->OnMouseLeave = [label] {
            label->SetFontColor(AddLinkColor);
            label->SetHandCursor(false);
        };
        *add.Panel = panel;
        *add.Label = label;
    }
    panAddAudio->setObjectName(QStringLiteral("panAddAudio"));
    panAddVideo->setObjectName(QStringLiteral("panAddVideo"));
    // The audio root is the first row, so its link has a fixed place; the video link's place
    // depends on the rows above it.
    panAddAudio->move(149, 0);
    labAddAudio->OnClick = [this] { labAddAudioClick(); };
    labAddAideo->OnClick = [this] { labAddAideoClick(); };
    connect(tvMedia, &QTreeWidget::itemExpanded, this, [this] { PlaceAddVideoLink(); });
    connect(tvMedia, &QTreeWidget::itemCollapsed, this, [this] { PlaceAddVideoLink(); });

    Splitter = new TMainSplitter(panClient);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    SetWidgetColor(Splitter, PanelStripColor);
    Splitter->OnCanResize = [this] { return SplitterCanResize(); };
    Splitter->OnMoved = [this](int dx) {
        // Keeps the lists at least 120 wide and leaves 200 beside them: in a client area of 800
        // the lists reach 600 at most. The inner max holds the upper bound at 120 or more, since
        // std::clamp requires it not to fall below the lower bound; at a width of 300 it would
        // otherwise be 100.
        FLeftWidth = std::clamp(FLeftWidth + dx, 120, std::max(120, panClient->width() - 200));
        ArrangeClient();
    };

    panFormClient = new QWidget(panClient);
    panFormClient->setObjectName(QStringLiteral("panFormClient"));
    // With no margins or spacing, what is put into the layout fills the whole panel.
    auto* layout = new QGridLayout(panFormClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TFrmMain::BuildTabOrder()
{
    // The keyboard's way through the window: the page buttons, the list on
    // show (the media list with its two add links), 主界面 and the mode
    // buttons from left to right, the menu links, the title-bar buttons, the
    // hosted screen's controls, then the web site at the bottom. Qt puts the
    // controls of a screen it hosts near the lists; run again once a screen
    // shows, this puts the frame's controls back in front of them.
    const QList<QWidget*> order{ppbKeJian, ppbMedia, ppbRecent,
                                tvMain, tvMedia, labAddAudio, labAddAideo, tvRecentOpen,
                                labMain, pmbLiuLan, pmbDanJu, pmbtZiYou, pmbKouYu, pmbFanYi, pmbChengJi, pmbZhiZuo,
                                labUpdate, labSet, labHelp, labFeedback, labExit,
                                psbMin, ppsbMax, ppsbNormal, psbClose};
    // Each call puts the second widget right after the first, so the pairs are linked from front
    // to back.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // The web site goes after the last control of the hosted screen, where
    // one is hosted, else after the title-bar buttons.
    QWidget* last = psbClose;
    // The focus chain is a ring, so the walk ends on coming back to psbClose. It keeps the last
    // focusable control found inside panFormClient; with none there, last stays psbClose.
    for (QWidget* w = psbClose->nextInFocusChain(); w && w != psbClose; w = w->nextInFocusChain())
        if (panFormClient->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            last = w;
    setTabOrder(last, labWebSite);
}

void TFrmMain::BuildMenus()
{
    pmMain = new QMenu(this);
    miAdd = pmMain->addAction(QStringLiteral("添加课件"));
    miDelete = pmMain->addAction(QStringLiteral("删除课件"));
    miAddDir = pmMain->addAction(QStringLiteral("添加目录"));
    miDeleteDir = pmMain->addAction(QStringLiteral("删除目录"));
    miRename = pmMain->addAction(QStringLiteral("重命名"));
    connect(miAdd, &QAction::triggered, this, [this] { Guarded([&] { miAddClick(); }); });
    connect(miDelete, &QAction::triggered, this, [this] { Guarded([&] { miDeleteClick(); }); });
    connect(miAddDir, &QAction::triggered, this, [this] { Guarded([&] { miAddDirClick(); }); });
    connect(miDeleteDir, &QAction::triggered, this, [this] { Guarded([&] { miDeleteDirClick(); }); });
    connect(miRename, &QAction::triggered, this, [this] { Guarded([&] { miRenameClick(); }); });
    connect(tvMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The entries are enabled or disabled for the current node before the menu opens. popup
        // returns at once, so a later update would reach a menu already on the screen.
        Guarded([&] { pmMainPopup(); });
        pmMain->popup(tvMain->viewport()->mapToGlobal(pos));
    });

    pmMedia = new QMenu(this);
    miAddMdiea = pmMedia->addAction(QStringLiteral("添加文件"));
    miAddMdieas = pmMedia->addAction(QStringLiteral("添加文件夹"));
    miDeleteMdiea = pmMedia->addAction(QStringLiteral("删除文件"));
    miLoadLrc = pmMedia->addAction(QStringLiteral("载入字幕"));
    connect(miAddMdiea, &QAction::triggered, this, [this] { Guarded([&] { miAddMdieaClick(); }); });
    connect(miAddMdieas, &QAction::triggered, this, [this] { Guarded([&] { AddMediaFolder(); }); });
    connect(miDeleteMdiea, &QAction::triggered, this, [this] { Guarded([&] { miDeleteMdieaClick(); }); });
    connect(miLoadLrc, &QAction::triggered, this, [this] { Guarded([&] { miLoadLrcClick(); }); });
    connect(tvMedia, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Guarded([&] { pmMediaPopup(); });
        pmMedia->popup(tvMedia->viewport()->mapToGlobal(pos));
    });

    pmRecent = new QMenu(this);
    N3 = pmRecent->addAction(QStringLiteral("清空"));
    connect(N3, &QAction::triggered, this, [this] { Guarded([&] { N3Click(); }); });
    connect(tvRecentOpen, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmRecent->popup(tvRecentOpen->viewport()->mapToGlobal(pos)); });

    pmSet = new QMenu(this);
    N1 = pmSet->addAction(QStringLiteral("自动断句设置"));
    N2 = pmSet->addAction(QStringLiteral("清除缓存"));
    connect(N1, &QAction::triggered, this, [this] { Guarded([&] { N1Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { Guarded([&] { N2Click(); }); });

    // These two filters stay the same for the life of the window. The media and subtitle dialogs
    // get theirs before each use, as they depend on the link or file chosen.
    AudioOpenDialog.Filter = QStringLiteral("皮博音频课件(*.pibo)|*.pibo");
    VideoOpenDialog.Filter = QStringLiteral("皮博视频课件(*.vpibo)|*.vpibo");
}

// Runs a handler of a Qt event: nothing of ours may leave it.
void TFrmMain::Guarded(const std::function<void()>& handler)
{
    // A standard exception is shown to the user with its own text; anything else thrown is
    // dropped. Either way the event loop goes on.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowInfo(QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Frame

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

// Places the title strip, the bottom strip and what lies between them for the current size. It
// runs at each resize, and also from the constructor and the first show, so it must give the same
// result when repeated.
void TFrmMain::FormResize()
{
    SetRoundedCorners(this, 10);
    const int w = width();
    const int h = height();
    // A lower title strip shows its picture, the mode buttons and the user's
    // line as much higher (the title's top margin goes); the menu links and
    // the title buttons keep their places.
    const int top = TopStripHeight(h);
    const int raised = TopHeight - top;

    // The strip itself becomes lower while its pictures keep their full height and start at
    // -raised, so it is their top rows that are cut off. All that is drawn on the pictures moves
    // up by the same amount.
    panTop->setGeometry(0, 0, w, top);
    imgMainTopL->setGeometry(0, -raised, 826, TopHeight);
    imgMainTopR->setGeometry(w - 106, -raised, 106, TopHeight);
    // The side pictures take 826 and 106: at a width of 1000 the centre gets 68. Below 932 nothing
    // is left for it, and the max keeps the width from going negative.
    imgMainTopC->setGeometry(826, -raised, std::max(0, w - 826 - 106), TopHeight);
    labUserCaption->move(labUserCaption->x(), UserLineTop - raised);
    labUser->move(labUser->x(), UserLineTop - raised);
    labMain->move(labMain->x(), UserLineTop - raised);
    ArrangeModeButtons(w, ModeButtonTop - raised);

    // The title buttons are placed from the right edge inwards, each from the one before. At a
    // width of 1000, with buttons of 16, they stand at 969, 948 and 927.
    psbClose->move(w - psbClose->width() - 15, 6);
    ppsbMax->move(psbClose->x() - 5 - ppsbMax->width(), 6);
    psbMin->move(ppsbMax->x() - 5 - psbMin->width(), 6);
    // Both buttons share one place, as changeEvent shows just one of them at a time.
    ppsbNormal->move(ppsbMax->pos());

    constexpr int menuTop = 8;
    // labHelp is the anchor: the links after it are placed to its right and those before it to its
    // left. Each position is taken from a neighbour already moved, so these lines have to keep
    // their order.
    labHelp->move(w - MenuLinksRight, menuTop);
    shMenu1->move(labHelp->x() + labHelp->width() + 5, menuTop + 1);
    labFeedback->move(shMenu1->x() + shMenu1->width() + 5, menuTop);
    shMenu2->move(labFeedback->x() + labFeedback->width() + 5, menuTop + 1);
    labExit->move(shMenu2->x() + shMenu2->width() + 5, menuTop);
    saSet->move(labHelp->x() - 5 - saSet->width(), menuTop + 1);
    labSet->move(saSet->x() - 5 - labSet->width(), menuTop);
    saUpdate->move(labSet->x() - 5 - saUpdate->width(), menuTop + 1);
    labUpdate->move(saUpdate->x() - 5 - labUpdate->width(), menuTop);
    // Keeps these small controls above the pictures and mode buttons they share the strip with.
    for (QWidget* widget : std::initializer_list<QWidget*>{psbClose, ppsbMax, ppsbNormal, psbMin, labHelp, shMenu1,
                                                          labFeedback, shMenu2, labExit, saSet, labSet, saUpdate,
                                                          labUpdate})
        widget->raise();

    panBottom->setGeometry(0, h - BottomHeight, w, BottomHeight);
    imgMainBottomL->setGeometry(0, 0, imgMainBottomL->Picture.Width(), BottomHeight);
    imgMainBottomR->setGeometry(w - 23, 0, 23, BottomHeight);
    imgMainBottomC->setGeometry(imgMainBottomL->width(), 0, std::max(0, w - imgMainBottomL->width() - 23),
                                BottomHeight);
    labHot->raise();
    // Placed from the right as well: the web site first, then the brand to the left of it.
    // FrameMinimumSize counts the same 35 and 10.
    labWebSite->move(w - labWebSite->width() - 35, 10);
    labBrand->move(labWebSite->x() - 10 - labBrand->width(), 10);
    labWebSite->raise();
    labBrand->raise();

    panClient->setGeometry(0, top, w, std::max(0, h - top - BottomHeight));
    ArrangeClient();

    // A window taller than the screen's free area is cut down to it. The resize leads back here
    // through resizeEvent, where the height then no longer exceeds workHeight, so it does not go
    // round again.
    if (QScreen* screen = this->screen()) {
        const int workHeight = screen->availableGeometry().height();
        if (workHeight > 0 && workHeight < h)
            resize(w, workHeight);
    }
}

namespace {
// The mode buttons: where the first stands and their pitch as designed; the
// least left edge (clear of the title in the top picture and of the
// 主界面 link below it); the room kept right of the last; the font of
// their captions, which they write from x = 38.
constexpr int ModeButtonsLeft = 232;
constexpr int ModeButtonsLeastLeft = 164;
constexpr int ModeButtonWidth = 96;
constexpr int ModeButtonGap = 5;
constexpr int ModeButtonCaptionLeft = 38;
constexpr int ModeButtonsRightMargin = 10;
}  // namespace

// The least width at which the longest caption still fits, never more than the designed 96. With
// the widest caption at 48 the result is 38 + 48 + 2 = 88. The font has to match the one the
// buttons draw with, or the measure is off.
int TFrmMain::ModeButtonLeastWidth() const
{
    TFont font;
    font.Size = 9;
    font.Name = QStringLiteral("宋体");
    const QFontMetrics metrics(font.ToQFont());
    int widest = 0;
    for (TPiboMainButton* button : FModeButtons)
        widest = std::max(widest, metrics.horizontalAdvance(button->Caption()));
    return std::min(ModeButtonWidth, ModeButtonCaptionLeft + widest + 2);
}

// With seven buttons the designed row ends at 232 + 672 + 30 = 934 and needs a window of 944. At
// 930 the room is 920, and the gaps shrink to (920 - 904) / 6 = 2. At 880 the gaps are 0 and the
// row starts at 870 - 672 = 198. At 800 it starts at 164 and each button gets 626 / 7 = 89, unless
// the captions need more.
void TFrmMain::ArrangeModeButtons(int width, int top)
{
    // As designed where the strip has the room; on a narrower window first
    // the gaps between the buttons go, then the row starts further left
    // (down to the title), then the buttons lose the right part of their
    // picture, down to the least that shows every caption whole.
    const int count = static_cast<int>(FModeButtons.size());
    const int room = std::max(0, width - ModeButtonsRightMargin);
    int left = ModeButtonsLeft;
    int gap = ModeButtonGap;
    int buttonWidth = ModeButtonWidth;
    // Captures by reference, so each test below sees the values the step before has just changed.
    const auto right = [&] { return left + count * buttonWidth + (count - 1) * gap; };
    if (right() > room)
        gap = std::max(0, (room - left - count * buttonWidth) / std::max(1, count - 1));
    if (right() > room)
        left = std::max(ModeButtonsLeastLeft, room - count * buttonWidth);
    // The row must not run over the link on its left, even where that takes up room again; this is
    // why the width is tested once more after it.
    left = std::max(left, labMain->geometry().right() + 1 + ModeButtonGap);
    // The division rounds down, so the row does not pass the room unless the captions' least width
    // forces it to.
    if (right() > room)
        buttonWidth = std::max(ModeButtonLeastWidth(), (room - left) / count);
    int x = left;
    for (TPiboMainButton* button : FModeButtons) {
        button->setGeometry(x, top, buttonWidth, ModeButtonHeight);
        x += buttonWidth + gap;
    }
}

namespace {
// The page buttons' column: its top margin (the tree's header strip) and the
// gap between buttons, as designed and at the closest.
constexpr int PageColumnTop = 15;
constexpr int PageColumnGap = 4;
constexpr int PageColumnLeastTop = 2;
constexpr int PageColumnLeastGap = 2;
}  // namespace

// The least size at which the layout still holds: the widest need among the three parts of the
// frame, and the sum of their least heights. It repeats the distances used in FormResize,
// ArrangeModeButtons and ArrangeClient, so a change there has to be made here too.
QSize TFrmMain::FrameMinimumSize() const
{
    constexpr int gap = 10;
    // The title strip: the mode buttons at their narrowest and closest,
    // clear of the right edge; the menu links and title buttons, which keep
    // their own row above them, clear of the title.
    const int buttonsLeft = std::max(ModeButtonsLeastLeft, labMain->geometry().right() + 1 + ModeButtonGap);
    const int buttonsWidth =
        buttonsLeft + static_cast<int>(FModeButtons.size()) * ModeButtonLeastWidth() + ModeButtonsRightMargin;
    // Measures the row of links from the title on the left to the right edge. The 4 * 5 are the
    // four gaps between labUpdate, its line, labSet, its line and labHelp; MenuLinksRight covers
    // labHelp and all that follows it.
    const int linksWidth = ModeButtonsLeft + labUpdate->width() + saUpdate->width() + labSet->width() +
                           saSet->width() + 4 * 5 + MenuLinksRight;
    const int topWidth = std::max(buttonsWidth, linksWidth);
    // The bottom strip: the longer hot-key hint, then the brand and the web
    // site with their margins, none over another.
    const QFontMetrics hint(labHot->font());
    // The hint changes between two texts, so the longer one is counted, whichever is showing now.
    const int hintWidth = std::max(hint.horizontalAdvance(HotKeyHintStudy), hint.horizontalAdvance(HotKeyHintMaker));
    const int bottomWidth = labHot->x() + hintWidth + 2 * gap + labBrand->width() + 10 + labWebSite->width() + 35;
    // The client: the page buttons whole at their closest (the last one a
    // gap clear of the bottom strip), and the hosted area beside the lists
    // as wide as the splitter leaves it.
    const int clientWidth = LeftWidth + 1 + 200;
    const int clientHeight = PageColumnHeight(false) + PageColumnLeastGap;
    return QSize(std::max({topWidth, bottomWidth, clientWidth}), TopLeastHeight + clientHeight + BottomHeight);
}

int TFrmMain::TopStripHeight(int height) const
{
    // The title strip gives up its top margin only once the page buttons
    // stand at their closest: a window that holds the whole strip and the
    // column at its closest is laid out as it always was.
    const int clientHeight = PageColumnHeight(false) + PageColumnLeastGap;
    // At the least window height this gives exactly TopLeastHeight. Each further pixel goes to the
    // strip until it reaches TopHeight, and after that to the client area.
    return std::clamp(height - BottomHeight - clientHeight, int(TopLeastHeight), int(TopHeight));
}

// The height of the page buttons with their top margin and the gaps between them. Three buttons
// have two gaps, so beside the buttons the designed column takes 15 + 2 * 4 = 23 and the closest
// one 2 + 2 * 2 = 6.
int TFrmMain::PageColumnHeight(bool designed) const
{
    const QList<TPiboPageButton*> buttons{ppbKeJian, ppbMedia, ppbRecent};
    int height = designed ? PageColumnTop : PageColumnLeastTop;
    for (TPiboPageButton* button : buttons)
        height += designed ? PageButtonHeight(button->Caption()) : PageButtonLeastHeight(button->Caption());
    return height + static_cast<int>(buttons.size() - 1) * (designed ? PageColumnGap : PageColumnLeastGap);
}

void TFrmMain::ArrangePageButtons(int height)
{
    // How much of the designed column's extra height the panel holds: all of
    // it at the window's designed size (and its least size on a screen
    // that holds that), less on a smaller screen; each margin, gap and
    // button gives the same share, rounded down, so that the column never
    // passes the panel before it is at its closest.
    const int designed = PageColumnHeight(true);
    const int least = PageColumnHeight(false);
    // The part of the extra height that can be given out: 0 with the column at its closest,
    // designed - least with it in full.
    const int room = std::clamp(height - least, 0, designed - least);
    // Gives each part its closest size plus a share of its own extra. With 50 of 100 pixels to
    // give, the top margin gets 2 + 13 * 50 / 100 = 8, and a button that ranges from 60 to 80 gets
    // 70.
    const auto share = [&](int closest, int full) {
        // The full case is answered without dividing, which also covers a column whose designed
        // and closest heights are equal, where the divisor would be 0.
        return room == designed - least ? full : closest + (full - closest) * room / (designed - least);
    };
    int y = share(PageColumnLeastTop, PageColumnTop);
    for (TPiboPageButton* button : {ppbKeJian, ppbMedia, ppbRecent}) {
        const int buttonHeight = share(PageButtonLeastHeight(button->Caption()), PageButtonHeight(button->Caption()));
        button->setGeometry(4, y, 26, buttonHeight);
        y += buttonHeight + share(PageColumnLeastGap, PageColumnGap);
    }
}

// Divides the client area from FLeftWidth: the page button strip takes 33 and the list the rest,
// below a header of 15; then come the splitter of 1 and the hosted screen. With lists of 200 in a
// width of 800, the screen starts at 201 and is 599 wide. Both FormResize and the splitter's drag
// end here.
void TFrmMain::ArrangeClient()
{
    const int h = panClient->height();
    panLeft->setGeometry(0, 0, FLeftWidth, h);
    Panel3->setGeometry(0, 0, 33, h);
    ArrangePageButtons(h);
    imgTreeHeader->setGeometry(33, 0, FLeftWidth - 33, 15);
    nbMain->setGeometry(33, 15, FLeftWidth - 33, std::max(0, h - 15));
    Splitter->setGeometry(FLeftWidth, 0, 1, h);
    panFormClient->setGeometry(FLeftWidth + 1, 0, std::max(0, panClient->width() - FLeftWidth - 1), h);
}

// A borderless window is moved by its title picture. While it is maximised there is nothing to
// move, so the press is ignored.
void TFrmMain::imgMainTopLMouseDown(TMouseButton button, int, int)
{
    if (button == TMouseButton::Left && !FMaximized)
        BeginWindowDrag();
}

void TFrmMain::imgMainBottomRMouseMove(int x, int y)
{
    // The grip is the bottom 20 rows of the corner picture. imgMainBottomRMouseDown tests the same
    // rectangle, and the two have to agree, or the cursor would promise a resize that does not
    // start.
    const bool grip = !FMaximized && PointInRect(x, y, Rect(0, BottomHeight - 20, 23, BottomHeight));
    if (grip)
        imgMainBottomR->setCursor(Qt::SizeFDiagCursor);
    else
        imgMainBottomR->unsetCursor();
}

void TFrmMain::imgMainBottomRMouseDown(TMouseButton button, int x, int y)
{
    // The size stays fixed while something is playing, as it does for the splitter and the
    // maximise button.
    if (button != TMouseButton::Left || FMaximized || SystemPara.IsPlaying)
        return;
    if (!PointInRect(x, y, Rect(0, BottomHeight - 20, 23, BottomHeight)))
        return;
    // The window system carries out the resize. The handle is null until the native window exists,
    // hence the test.
    if (QWindow* handle = windowHandle())
        handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

void TFrmMain::psbMinClick()
{
    showMinimized();
}

void TFrmMain::psbCloseClick()
{
    // Ends in closeEvent, which frees the screens; labExit comes the same way.
    close();
}

// Maximise and restore are the window system's: it places the window (a
// Wayland compositor ignores a place a client sets), and the buttons follow
// the state it gives the window (changeEvent).
void TFrmMain::ppsbMaxClick()
{
    if (SystemPara.IsPlaying)
        return;
    showMaximized();
}

void TFrmMain::ppsbNormalClick()
{
    if (SystemPara.IsPlaying)
        return;
    showNormal();
}

// FMaximized is read from the window's real state and not set by the button handlers, so a
// maximise started by the desktop swaps the buttons too.
void TFrmMain::changeEvent(QEvent* event)
{
    TForm::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    FMaximized = (windowState() & Qt::WindowMaximized) != 0;
    ppsbMax->setVisible(!FMaximized);
    ppsbNormal->setVisible(FMaximized);
}

bool TFrmMain::SplitterCanResize() const
{
    return !SystemPara.IsPlaying;
}

void TFrmMain::PageButtonClick(TPiboPageButton* sender)
{
    FNavigator->ChoosePage(sender->PageButtonType());
}

void TFrmMain::MenuLinkMouseMove(TLinkLabel* sender)
{
    // Resets all the links first, so that passing quickly from one to the next leaves just the
    // current one highlighted.
    MenuLinkMouseLeave();
    sender->SetFontColor(MenuHoverColor);
}

void TFrmMain::MenuLinkMouseLeave()
{
    for (TLinkLabel* label : FMenuLinks)
        label->SetFontColor(clWhite);
}

void TFrmMain::labMainClick()
{
    ShowStartPage();
}

void TFrmMain::labHelpClick()
{
    RunProgram(MakerHelpPage());
}

void TFrmMain::labFeedbackClick()
{
    RunProgram(MakerFeedbackPage());
}

void TFrmMain::labWebSiteClick()
{
    RunProgram(MakerWebSite());
}

void TFrmMain::labSetClick()
{
    // The label's position counts from its parent, the title strip, so the point is converted to
    // screen coordinates through that parent and not through the label.
    const QPoint at(labSet->x() - 5, labSet->y() + labSet->height() + 6);
    pmSet->popup(labSet->parentWidget()->mapToGlobal(at));
}

void TFrmMain::N1Click()
{
    TForm* form = nullptr;
    try {
        form = CreateRegisteredForm(QStringLiteral("FrmAudioCutSet"), this);
        form->ShowModal();
    } catch (...) {
    }
    // Reached after the dialog closes and after a failure alike. If the form could not be created,
    // form is still null, and deleting null does nothing.
    delete form;
}

void TFrmMain::N2Click()
{
    // The subtitle copies that miLoadLrcClick makes for audio files are kept in this folder too.
    ClearFolder(ProgramFolder() + QStringLiteral("temp/"));
    ShowInfo(QStringLiteral("缓存数据清除成功！"));
}

void TFrmMain::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Show events can come again later, and the start page must not replace a screen opened in the
    // meantime, so the steps below run for the first one alone.
    if (FShowDone)
        return;
    FShowDone = true;
    // FormShow
    ShowStartPage();
    FormResize();
    // The keyboard starts in the library: arrows choose a lesson, Tab goes
    // on to the mode buttons.
    tvMain->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // FormClose: the screens go, and a maximised window returns to normal.
    FNavigator->FreeScreens();
    // ppsbNormalClick refuses while something is playing, so the flag is lowered for this one call
    // and then put back as it was.
    if (FMaximized) {
        const bool playing = SystemPara.IsPlaying;
        SystemPara.IsPlaying = false;
        ppsbNormalClick();
        SystemPara.IsPlaying = playing;
    }
    TForm::closeEvent(event);
}

bool TFrmMain::event(QEvent* event)
{
    // Hot keys arrive as events of a type of their own, not as key presses, and are consumed here.
    // Guarded keeps an exception from passing into Qt's event delivery.
    if (event->type() == THotKeyEvent::EventType()) {
        const qint32 id = static_cast<THotKeyEvent*>(event)->Id();
        Guarded([&] { WMHotKey(id); });
        return true;
    }
    return TForm::event(event);
}

// Does two jobs: plain Enter on a file in one of the lists opens it, and files dragged onto the
// media list are taken in. Anything else goes on to the base class.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == tvMain || watched == tvMedia || watched == tvRecentOpen)) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* tree = static_cast<QTreeWidget*>(watched);
        // The keypad's Enter carries KeypadModifier and counts as plain Enter. On a node that
        // cannot be opened the key is left to the tree.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            FNavigator->IsOpenableNode(tree, tree->currentItem())) {
            key->accept();
            Guarded([&] { FNavigator->OpenInCurrentMode(); });
            return true;
        }
    }
    if (watched == tvMedia->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves
            // both. The moves have to be accepted as well as the entry for the drop to be allowed.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData() && drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Addresses that are not local files are left out. If none remain, MediaFilesDropped
            // gets an empty list and does nothing.
            QStringList files;
            if (drop->mimeData())
                for (const QUrl& url : drop->mimeData()->urls())
                    if (url.isLocalFile())
                        files << url.toLocalFile();
            drop->acceptProposedAction();
            Guarded([&] { MediaFilesDropped(files); });
            return true;
        }
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Courseware library

void TFrmMain::LoadCoursewareTree()
{
    const struct {
        bool Video;
        const char* Folder;
        const char* Ext;
    } roots[] = {{false, "audio", ".pibo"}, {true, "video", ".vpibo"}};
    // Row i of the table belongs to the root at position i, so the table has to follow the order
    // in which BuildClient adds the roots.
    for (int i = 0; i < 2 && i < tvMain->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvMain->topLevelItem(i);
        TTreeNodeData data;
        // Kind tells the nodes apart: 0 is one of the two roots, 1 a folder and -1 a courseware
        // file. Path is kept without a slash at its end, so code that goes below a node adds one.
        data.Kind = 0;
        data.IsVideo = roots[i].Video;
        data.Path = ProgramFolder() + QLatin1String(roots[i].Folder);
        SetTreeNodeData(root, data);
        ScanCoursewareFolder(data.Path + u'/', root, QLatin1String(roots[i].Ext));
    }
}

// Goes down the folders recursively: each subfolder's node is given its whole subtree before it
// joins the list of its parent. The folder passed in has to end with a slash, because names are
// appended to it directly.
void TFrmMain::ScanCoursewareFolder(const QString& folder, QTreeWidgetItem* parent, const QString& ext)
{
    // The nodes are made outside the tree and added to it at once, so that
    // the tree hears of a whole folder once, not of every node and field.
    const bool video = ext != QStringLiteral(".pibo");
    // Nodes made outside the tree have no link to it, so the icons are fetched once here and
    // handed to makeNode.
    const QList<QIcon> icons = tvMain->property(TreeImageListProperty).value<QList<QIcon>>();
    const auto makeNode = [&icons](const QString& text, int image, const TTreeNodeData& data) {
        auto* node = new QTreeWidgetItem(QStringList{text});
        node->setData(0, TreeNodeDataRole, QVariant::fromValue(data));
        node->setData(0, TreeNodeImageRole, image);
        if (image >= 0 && image < icons.size())
            node->setIcon(0, icons.at(image));
        return node;
    };
    QList<QTreeWidgetItem*> children;
    // Links are not followed: a loop in the library would never end.
    for (const QFileInfo& entry : LibraryFolderEntries(folder, true)) {
        const QString name = entry.fileName();
        TTreeNodeData data;
        data.IsVideo = video;
        data.Path = folder + name;
        if (entry.isDir()) {
            data.Kind = 1;
            QTreeWidgetItem* node = makeNode(name, 0, data);
            ScanCoursewareFolder(folder + name + u'/', node, ext);
            children << node;
        } else if (PathExtension(name) == ext) {
            // Files with another extension get no node: a .vpibo file under the audio folder does
            // not appear in the tree.
            data.Kind = -1;
            children << makeNode(PathBaseName(name), video ? 2 : 1, data);
        }
    }
    parent->addChildren(children);
}

// Offers what suits the current node: on a root just adding a folder; on a folder everything
// except deleting courseware; on a courseware file deleting and renaming. With no node, all five
// entries are disabled.
void TFrmMain::pmMainPopup()
{
    QTreeWidgetItem* node = tvMain->currentItem();
    const int kind = node ? TreeNodeData(node).Kind : 0;
    const bool any = node != nullptr;
    miAdd->setEnabled(any && kind == 1);
    miDelete->setEnabled(any && kind == -1);
    miAddDir->setEnabled(any && kind != -1);
    miDeleteDir->setEnabled(any && kind == 1);
    miRename->setEnabled(any && kind != 0);
}

void TFrmMain::miAddClick()
{
    if (QTreeWidgetItem* node = tvMain->currentItem())
        AddCourseware(node);
    else
        ShowInfo(QStringLiteral("请选择要添加课件所属的目录！"));
}

void TFrmMain::miDeleteClick()
{
    if (QTreeWidgetItem* node = tvMain->currentItem())
        DeleteCourseware(node);
    else
        ShowInfo(QStringLiteral("请选择要删除的课件！"));
}

void TFrmMain::miAddDirClick()
{
    if (QTreeWidgetItem* node = tvMain->currentItem())
        AddCoursewareDir(node);
    else
        ShowInfo(QStringLiteral("请选择要创建目录的父目录！"));
}

void TFrmMain::miDeleteDirClick()
{
    if (QTreeWidgetItem* node = tvMain->currentItem())
        DeleteCoursewareDir(node);
    else
        ShowInfo(QStringLiteral("请选择要删除的目录！"));
}

void TFrmMain::miRenameClick()
{
    if (QTreeWidgetItem* node = tvMain->currentItem())
        RenameCoursewareItem(node);
    else
        ShowInfo(QStringLiteral("请选择要重命名的课件或目录！"));
}

// Copies the chosen package into the target's folder and adds a node for it. The node is added
// after the copy has succeeded, so the tree does not list a package that is not there.
void TFrmMain::AddCourseware(QTreeWidgetItem* target)
{
    const TTreeNodeData folder = TreeNodeData(target);
    TOpenDialog& dialog = folder.IsVideo ? VideoOpenDialog : AudioOpenDialog;
    if (!dialog.Execute(this))
        return;
    const QString name = QFileInfo(dialog.FileName).fileName();
    const QString base = PathBaseName(name);
    bool exists = false;
    for (int i = 0; i < target->childCount(); ++i) {
        QTreeWidgetItem* child = target->child(i);
        // Compares names without extension, as the tree shows them. A subfolder of the same name
        // does not count, since its Kind is not -1.
        if (child->text(0) == base && TreeNodeData(child).Kind == -1)
            exists = true;
    }
    if (exists && !ShowQuestionInfo(QStringLiteral("已存在同名的课件，是否覆盖？")))
        return;
    const QString path = folder.Path + u'/' + name;
    // A failure names the chosen file that cannot be read, or the library's place.
    if (TWriteFailure failure; !CopyWholeFile(dialog.FileName, path, &failure)) {
        ShowInfo(SaveFailureText(QStringLiteral("添加课件失败！"), SaveFailureOf(failure)));
        return;
    }
    // The package has been replaced under its old name and its node is already in the tree; adding
    // one would list it twice.
    if (exists)
        return;
    QTreeWidgetItem* node = AddTreeItem(target, base, PathExtension(name) == QStringLiteral(".pibo") ? 1 : 2);
    TTreeNodeData data;
    data.Kind = -1;
    data.IsVideo = folder.IsVideo;
    data.Path = path;
    SetTreeNodeData(node, data);
    target->setExpanded(true);
}

void TFrmMain::AddCoursewareDir(QTreeWidgetItem* parent)
{
    QString name;
    if (!AskNewFolderName(parent, name))
        return;
    const TTreeNodeData parentData = TreeNodeData(parent);
    // The name is checked before anything touches the disk, and a path that already exists is
    // refused. mkdir makes a single level, so a missing parent folder counts as a failure too.
    const QString path = parentData.Path + u'/' + name;
    // A name must stay one folder inside the library.
    if (!IsPlainName(name) || QFileInfo::exists(path) || !QDir().mkdir(path)) {
        ShowInfo(QStringLiteral("创建目录失败！"));
        return;
    }
    QTreeWidgetItem* node = AddTreeItem(parent, name, 0);
    TTreeNodeData data;
    data.Kind = 1;
    data.IsVideo = parentData.IsVideo;
    data.Path = path;
    SetTreeNodeData(node, data);
    parent->setExpanded(true);
}

// Turns a path on disk into the one the tree suggests: video/unit1/a.vpibo in the program's folder
// becomes 视频课件/unit1/a.vpibo. A path outside that root is kept whole after the prefix.
QString TFrmMain::ShownLibraryPath(const TTreeNodeData& data) const
{
    const QString root = ProgramFolder() + (data.IsVideo ? QStringLiteral("video/") : QStringLiteral("audio/"));
    QString rest = data.Path;
    if (rest.startsWith(root))
        rest = rest.mid(root.size());
    return (data.IsVideo ? QStringLiteral("视频课件/") : QStringLiteral("音频课件/")) + rest;
}

// Removes empty folders only. The tree does not show files of other kinds, but rmdir refuses a
// folder that still holds something, so such files are not lost with it.
void TFrmMain::DeleteCoursewareDir(QTreeWidgetItem* node)
{
    if (node->childCount() > 0) {
        ShowInfo(QStringLiteral("此目录下存在子目录或课件，要删除此目录，请首先删除其子目录及课件。"));
        return;
    }
    const TTreeNodeData data = TreeNodeData(node);
    if (!ShowQuestionInfo(QStringLiteral("确定要删除【") + ShownLibraryPath(data) + QStringLiteral("】？")))
        return;
    // The Kind test keeps the two library roots from being removed, even when they are empty.
    if (data.Kind != 1 || !QDir().rmdir(data.Path)) {
        ShowInfo(QStringLiteral("删除目录失败！"));
        return;
    }
    // Deleting a tree item also takes it out of its parent, so no further call is needed.
    delete node;
}

void TFrmMain::DeleteCourseware(QTreeWidgetItem* node)
{
    const TTreeNodeData data = TreeNodeData(node);
    if (!ShowQuestionInfo(QStringLiteral("确定要删除课件【") + ShownLibraryPath(data) + QStringLiteral("】？")))
        return;
    // Tests Kind before the removal, so a folder or root passed in here ends in the failure
    // message. The node goes only after the file has been removed.
    if (data.Kind != -1 || !QFile::remove(data.Path)) {
        ShowInfo(QStringLiteral("课件删除失败！"));
        return;
    }
    delete node;
}

// Renames a folder or a package on disk and then in the tree. An unchanged text counts as
// cancelling, and a name already used by a sibling of either kind is refused. On a failure the
// node keeps its old text and path.
void TFrmMain::RenameCoursewareItem(QTreeWidgetItem* node)
{
    QString text = node->text(0);
    int result = mrCancel;
    ShowInputEdit(QStringLiteral("重命名"), QStringLiteral("请输入名称"), text, result);
    if (result != mrOk || text == node->text(0))
        return;
    if (text.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空"));
        return;
    }
    if (QTreeWidgetItem* parent = node->parent())
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i) != node && parent->child(i)->text(0) == text) {
                ShowInfo(QStringLiteral("此名称已经存在，请重新设置一个名称。"));
                return;
            }
    // A root has Kind 0 and matches neither branch below, so it stays unchanged.
    TTreeNodeData data = TreeNodeData(node);
    if (data.Kind == 1) {
        // The old path is kept, because the paths of all nodes below are rewritten from it once
        // the rename has succeeded.
        const QString oldPath = data.Path;
        const QString newPath = TreeNodeData(node->parent()).Path + u'/' + text;
        if (!IsPlainName(text) || !ShellRenameFile(oldPath, newPath)) {
            ShowInfo(QStringLiteral("目录名重命名失败，请检查目录是否已经被打开。"));
            return;
        }
        data.Path = newPath;
        SetTreeNodeData(node, data);
        node->setText(0, text);
        // The nodes below take the new folder into their paths.
        QList<QTreeWidgetItem*> below;
        // Works through the subtree with a queue: each item taken from the front adds its own
        // children at the end, until none is left.
        for (int i = 0; i < node->childCount(); ++i)
            below << node->child(i);
        while (!below.isEmpty()) {
            QTreeWidgetItem* item = below.takeFirst();
            TTreeNodeData itemData = TreeNodeData(item);
            // After audio/a becomes audio/b, the path audio/a/x/1.pibo keeps its rest, /x/1.pibo,
            // and becomes audio/b/x/1.pibo. The slash in the test keeps a neighbour such as
            // audio/a2 from matching.
            if (itemData.Path.startsWith(oldPath + u'/'))
                itemData.Path = newPath + itemData.Path.mid(oldPath.size());
            SetTreeNodeData(item, itemData);
            for (int i = 0; i < item->childCount(); ++i)
                below << item->child(i);
        }
    } else if (data.Kind == -1) {
        const QString oldPath = data.Path;
        // The text typed is the name without extension, so folder and extension are taken from the
        // old path: audio/a/1.pibo renamed to 2 becomes audio/a/2.pibo.
        const QString newPath = oldPath.left(oldPath.lastIndexOf(u'/') + 1) + text + PathExtension(oldPath);
        if (!IsPlainName(text) || !ShellRenameFile(oldPath, newPath)) {
            ShowInfo(QStringLiteral("课件命名失败！"));
            return;
        }
        data.Path = newPath;
        SetTreeNodeData(node, data);
        node->setText(0, text);
    }
}

// ---------------------------------------------------------------------------
// Media list

int TFrmMain::MediaRowHeight() const
{
    // The one source for the row height: the rows' delegate, the size of the add-link panels and
    // PlaceAddVideoLink all use it and have to agree.
    return TextHeightOf(TFont(), QStringLiteral("Sample")) + 3;
}

// Makes a node that belongs to no tree yet; the caller has to add it or delete it. The path, type
// and name stored in it are what RemoveMediaFile later uses to find the record.
QTreeWidgetItem* TFrmMain::MakeMediaNode(const TMediaFileLoad& media) const
{
    // Type 1 is audio; any other value is shown as video.
    const int image = media.MediaType == 1 ? 1 : 2;
    auto* node = new QTreeWidgetItem(QStringList{media.FileName});
    const QList<QIcon> icons = tvMedia->property(TreeImageListProperty).value<QList<QIcon>>();
    node->setData(0, TreeNodeImageRole, image);
    if (image < icons.size())
        node->setIcon(0, icons.at(image));
    node->setData(0, ItemPathRole, media.Path);
    node->setData(0, ItemTypeRole, media.MediaType);
    node->setData(0, ItemFileNameRole, media.FileName);
    return node;
}

// Returns null when the root is missing, and then no node has been made.
QTreeWidgetItem* TFrmMain::AddMediaNode(const TMediaFileLoad& media)
{
    const int rootIndex = MediaRootIndex(media.MediaType == 1 ? 1 : 2);
    if (rootIndex < 0)
        return nullptr;
    QTreeWidgetItem* node = MakeMediaNode(media);
    tvMedia->topLevelItem(rootIndex)->addChild(node);
    return node;
}

void TFrmMain::LoadMediaList()
{
    if (!DataInterface || !DataInterface->Connected())
        return;
    // The nodes of each root are added at once.
    QList<QTreeWidgetItem*> audio;
    QList<QTreeWidgetItem*> video;
    try {
        QSqlQuery query(DataInterface->Connection());
        query.prepare(QStringLiteral("select mediatype, path, filename from mediafileload where name=? "
                                     "order by mediatype"));
        // Bound as a value and not pasted into the statement, so a user name with a quote in it
        // cannot break the query.
        query.addBindValue(SystemPara.UserInfo.UserName);
        if (query.exec()) {
            while (query.next()) {
                TMediaFileLoad media;
                media.Name = SystemPara.UserInfo.UserName;
                media.MediaType = query.value(0).toInt();
                media.Path = query.value(1).toString();
                media.FileName = query.value(2).toString();
                // A record whose file is gone gets no node, but it stays in the database, so the
                // entry returns when the file is there again at a later start.
                if (QFileInfo(media.Path).isFile())
                    (media.MediaType == 1 ? audio : video) << MakeMediaNode(media);
            }
        }
    } catch (...) {
    }
    // Reached after a failure as well: nodes collected before an exception are still added.
    const int audioRoot = MediaRootIndex(1);
    const int videoRoot = MediaRootIndex(2);
    // Until a root takes them the nodes have no owner, so where a root is missing they are deleted
    // here.
    if (audioRoot >= 0)
        tvMedia->topLevelItem(audioRoot)->addChildren(audio);
    else
        qDeleteAll(audio);
    if (videoRoot >= 0)
        tvMedia->topLevelItem(videoRoot)->addChildren(video);
    else
        qDeleteAll(video);
}

// Finds a root by its caption: kind 1 is audio and 2 is video. Any other kind, or a missing root,
// gives -1, which callers have to test before using it as an index.
int TFrmMain::MediaRootIndex(int kind) const
{
    const QString text = kind == 1 ? QStringLiteral("音频文件") : kind == 2 ? QStringLiteral("视频文件") : QString();
    for (int i = 0; i < tvMedia->topLevelItemCount(); ++i)
        if (!text.isEmpty() && tvMedia->topLevelItem(i)->text(0) == text)
            return i;
    return -1;
}

// Compares the paths as plain strings, so the same file reached by another spelling of its path
// counts as a different one.
bool TFrmMain::IsMediaLoaded(const QString& path) const
{
    for (int i = 0; i < tvMedia->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvMedia->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->data(0, ItemPathRole).toString() == path)
                return true;
    }
    return false;
}

// The one way into the media list for chosen, dropped and folder files: checks for a duplicate,
// then the kind, then writes the record and adds the node. It returns true only when a new node is
// in the tree.
bool TFrmMain::AddMediaRecord(const QString& path, TMediaArrival arrival)
{
    // Silences the messages about duplicates and failed writes for dropped files and those of a
    // folder. The refusal of an unknown kind has its own rule below.
    const bool silent = arrival != TMediaArrival::Chosen;
    if (IsMediaLoaded(path)) {
        if (!silent)
            ShowInfo(QStringLiteral("此媒体文件已经载入！"));
        return false;
    }
    TMediaFileLoad media;
    media.Name = SystemPara.UserInfo.UserName;
    media.MediaType = MediaKindOfExt(PathExtension(path));
    media.Path = path;
    media.FileName = QFileInfo(path).fileName();
    if (media.MediaType == 0) {
        // A file the learner chose or dropped is not refused without a word:
        // the message names what the program plays (the kinds of the open
        // dialogs' filters, whichever link opened the dialog).
        if (arrival != TMediaArrival::InFolder)
            ShowInfo(MediaKindRefusalText());
        return false;
    }
    // Clears an old record before writing the new one. IsMediaLoaded looks at the tree alone and
    // does not see records that LoadMediaList passed over because their file was missing.
    const bool deleted = DeleteMediaFileLoad(media);
    const bool added = deleted && AddMediaFileLoad(media);
    if (!added) {
        if (!silent)
            ShowInfo(QStringLiteral("媒体文件载入失败！"));
        return false;
    }
    QTreeWidgetItem* node = AddMediaNode(media);
    if (node)
        node->parent()->setExpanded(true);
    PlaceAddVideoLink();
    return node != nullptr;
}

void TFrmMain::AddMediaFile(const QString& path)
{
    AddMediaRecord(path, TMediaArrival::Chosen);
}

bool TFrmMain::AddDroppedMedia(const QString& path)
{
    return AddMediaRecord(path, TMediaArrival::Dropped);
}

void TFrmMain::pmMediaPopup()
{
    QTreeWidgetItem* node = tvMedia->currentItem();
    // Files are the nodes with a parent; the two roots have none and cannot be deleted or given
    // subtitles.
    const bool file = node && node->parent();
    miAddMdiea->setEnabled(true);
    miAddMdieas->setEnabled(true);
    miDeleteMdiea->setEnabled(file);
    miLoadLrc->setEnabled(file);
}

// Shared by the menu entry and the two add links, which differ in the filter alone. The kind is
// decided later from the file's extension, so the filter does not determine under which root a
// file lands.
void TFrmMain::RunMediaOpenDialog(const QString& filter)
{
    MediaOpenDialog.Filter = filter;
    if (MediaOpenDialog.Execute(this))
        AddMediaFile(MediaOpenDialog.FileName);
    PlaceAddVideoLink();
}

void TFrmMain::miAddMdieaClick()
{
    RunMediaOpenDialog(QStringLiteral(
        "媒体文件(*.wav,*.mp3,*.avi,*.asf,*.wmv)|*.wav;*.mp3;*.avi;*.asf;*.wmv|音频文件(*.wav,*.mp3)|*.wav;*.mp3|"
        "wav(*.wav)|*.wav|mp3(*.mp3)|*.mp3|视频文件(*.avi,*.asf,*.wmv)|*.avi;*.asf;*.wmv|avi(*.avi)|*.avi|"
        "asf(*.asf)|*.asf|wmv(*.wmv)|*.wmv"));
}

void TFrmMain::labAddAudioClick()
{
    RunMediaOpenDialog(QStringLiteral("音频文件(*.wav,*.mp3)|*.wav;*.mp3|wav(*.wav)|*.wav|mp3(*.mp3)|*.mp3"));
}

void TFrmMain::labAddAideoClick()
{
    RunMediaOpenDialog(QStringLiteral(
        "视频文件(*.avi,*.asf,*.wmv)|*.avi;*.asf;*.wmv|avi(*.avi)|*.avi|asf(*.asf)|*.asf|wmv(*.wmv)|*.wmv"));
}

void TFrmMain::AddMediaFolder()
{
    QString folder;
    SelectDirectory(folder);
    if (folder.isEmpty())
        return;
    // Avoids a double slash when the chosen folder already ends with one, as the root folder does;
    // the paths are compared as strings later.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // Takes the files directly in the folder, hidden ones included, and does not go into
    // subfolders. Files of other kinds or already listed are passed over without a message each.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        AddMediaRecord(prefix + it.fileName(), TMediaArrival::InFolder);
    }
    PlaceAddVideoLink();
}

void TFrmMain::miDeleteMdieaClick()
{
    QTreeWidgetItem* node = tvMedia->currentItem();
    if (!node || !node->parent()) {
        ShowInfo(QStringLiteral("请选择要删除的媒体文件！"));
        return;
    }
    RemoveMediaFile(node);
}

// Takes the file off the list; the media file on disk is not touched here. The node goes after the
// record has been deleted, so tree and database stay in step when that fails.
void TFrmMain::RemoveMediaFile(QTreeWidgetItem* node)
{
    TMediaFileLoad media;
    media.Name = SystemPara.UserInfo.UserName;
    media.MediaType = node->data(0, ItemTypeRole).toInt();
    media.Path = node->data(0, ItemPathRole).toString();
    media.FileName = node->data(0, ItemFileNameRole).toString();
    if (DeleteMediaFileLoad(media))
        delete node;
    else
        ShowInfo(QStringLiteral("媒体文件删除失败！"));
    PlaceAddVideoLink();
}

// Puts the video link on the row of the video root. With the audio root collapsed that is row 1.
// With it expanded and holding three files, the loop counts the root and its children, 1 + 3 = 4,
// and stops at the second root; rows of 18 then give y = 72.
void TFrmMain::PlaceAddVideoLink()
{
    const int audio = MediaRootIndex(1);
    int row = 1;
    if (audio >= 0 && tvMedia->topLevelItem(audio)->isExpanded()) {
        // The video root's index among all nodes: the roots and what lies before it.
        row = 0;
        int level0 = 0;
        for (int i = 0; i < tvMedia->topLevelItemCount(); ++i) {
            if (++level0 == 2)
                break;
            row += 1 + tvMedia->topLevelItem(i)->childCount();
        }
    }
    panAddVideo->move(149, MediaRowHeight() * row);
}

void TFrmMain::miLoadLrcClick()
{
    QTreeWidgetItem* node = tvMedia->currentItem();
    if (!node || !node->parent())
        return;
    const QString media = node->data(0, ItemPathRole).toString();
    // Whatever is not audio by its extension is handled as video from here on.
    const int kind = MediaKindOfExt(PathExtension(media)) == 1 ? 1 : 2;
    LoadLrcOpenDialog.Filter = kind == 1 ? QStringLiteral("音频字幕文件(*.lrc,*.plrc)|*.lrc;*.plrc")
                                         : QStringLiteral("视频字幕文件(*.srt,*.psrt)|*.srt;*.psrt");
    if (!LoadLrcOpenDialog.Execute(this))
        return;
    const QString chosen = LoadLrcOpenDialog.FileName;
    const QString base = PathBaseName(media);
    const QString temp = ProgramFolder() + QStringLiteral("temp/");
    // Audio subtitles go into the temp folder under the media file's base name. A .plrc is copied
    // as it is, while an .lrc is copied and the copy shifted, which leaves the chosen file
    // unchanged.
    if (kind == 1) {
        if (PathExtension(chosen) != QStringLiteral(".lrc")) {
            CopyWholeFile(chosen, temp + base + QStringLiteral(".plrc"));
        } else {
            const QString lrc = temp + base + QStringLiteral(".lrc");
            if (CopyWholeFile(chosen, lrc)) {
                ShiftLrcFile(lrc, 500);
                // A .plrc from an earlier load would still hold the previous subtitles beside the
                // new .lrc, so it goes once the copy has succeeded.
                QFile::remove(temp + base + QStringLiteral(".plrc"));
            }
        }
    } else {
        // Video subtitles are placed beside the media file under its own name, with the extension
        // .srt whichever of the two kinds was chosen.
        CopyWholeFile(chosen, ChangeFileExt(media, QStringLiteral(".srt")));
    }
    // The screen reloads its subtitles only when this very file is the one open in a mode; for
    // other files the copy made above is enough.
    if (media == FNavigator->CurFile() && FNavigator->CurMode() != 0)
        FNavigator->ReloadSubtitles(kind);
}

// Of several files dropped together the first is taken. AddDroppedMedia answers false for a file
// already listed or refused, and then neither the selection nor the open screen changes.
void TFrmMain::MediaFilesDropped(const QStringList& files)
{
    if (files.isEmpty())
        return;
    const QString path = files.first();
    if (!AddDroppedMedia(path))
        return;
    // The new node is made current before opening, so the list's selection and the file opened
    // agree, as they do after a double-click.
    for (int i = 0; i < tvMedia->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvMedia->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->data(0, ItemPathRole).toString() == path)
                tvMedia->setCurrentItem(root->child(j));
    }
    PlaceAddVideoLink();
    FNavigator->OpenInCurrentMode();
}

// ---------------------------------------------------------------------------
// Recent list

void TFrmMain::N3Click()
{
    ClearRecentFiles();
    RefreshRecentList();
}

// ---------------------------------------------------------------------------
// Hosting and opening

void TFrmMain::ModeButtonClick(int mode)
{
    FNavigator->OpenMode(mode);
}

void TFrmMain::ShowStartPage()
{
    FNavigator->ShowStartPage();
}

// Opens the study record as a modal dialog over the window, not as a hosted screen, so the current
// mode and its screen stay as they are. A failure to create it passes without a message, and the
// delete then gets null.
void TFrmMain::pmbChengJiClick()
{
    const QString name = QStringLiteral("FrmStudyRecord");
    TForm* form = nullptr;
    try {
        form = CreateRegisteredForm(name, this);
        form->ShowModal();
    } catch (...) {
    }
    delete form;
}

void TFrmMain::WMHotKey(qint32 id)
{
    FNavigator->HotKey(id);
}

void TFrmMain::labUpdateClick()
{
    if (!HasNewVersion()) {
        ShowInfo(QStringLiteral("您使用的已经是最新版本了！"));
        return;
    }
    if (!ShowQuestionInfo(QStringLiteral("有新版本可更新，是否更新？")))
        return;
    // The loop ends; the shutdown follows while the updater runs.
    QCoreApplication::exit(0);
    RunProgram(QLatin1String(UpdaterProgramName));
}
