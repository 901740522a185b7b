/*
 * Lets the learner pick or add a user by name before the study rooms open, and hands the choice on
 * through SystemPara. The constructor places the fixed parts and wires their handlers; the user
 * list is made later, by the first showEvent, which runs MakeUserList and then FillUserList. Until
 * then FUserList is null, and the list accessors answer with neutral values. psbOkClick stores the
 * chosen name, stamps the login times and ends with mrOk, while the close button ends with
 * mrCancel. labAddClick adds a name and refills the list, so that the new user can log in at once.
 */
#include "UFrmLogin.h"

#include "UCommonFun.h"
#include "UDataInterface.h"
#include "UDataOperaterFun.h"
#include "UFrmModel.h"
#include "UFrmShowInfo.h"
#include "UPiboComponent.h"
#include "UPiboStringGrid.h"
#include "UWebLinks.h"

#include <QtCore/QDateTime>
#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {
// Serves twice: as the field's first text and as the value labAddClick refuses, so an untouched
// field does not add a user of this name.
const QString NewUserText = QStringLiteral("新用户名");
constexpr TColor TitleColor = 3125034;
constexpr TColor GroupColor = 4604226;
constexpr int ListLeft = 303, ListTop = 140, ListWidth = 292, ListHeight = 78;
// The widths add up to ListWidth (82 + 105 + 105 = 292). FillUserList narrows the last one, so a
// change here has to keep both in step.
constexpr int ColWidths[] = {82, 105, 105};

QLabel* PlainLabel(const QString& text, QWidget* parent, int x, int y, const TFont& font)
{
    QLabel* label = NewPlainLabel(text, parent, font);
    label->move(x, y);
    return label;
}

// Runs a handler of a Qt event: nothing may leave it; the window stays as it is.
void Guarded(const std::function<void()>& handler)
{
    // The exception is dropped without a message. Qt does not support exceptions passing through
    // its event delivery, so handlers that may throw are wrapped in this.
    try {
        handler();
    } catch (...) {
    }
}

// The dates of the list: "yyyy-mm-dd" of a stored date-time, empty for none.
QString ListDate(const QVariant& value)
{
    const QDateTime time = DateTimeFromDb(value);
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
}  // namespace

// Everything is placed in fixed coordinates of a FormWidth by FormHeight window. The children get
// the window as parent, so Qt deletes them with it.
TFrmLogin::TFrmLogin(QWidget* parent) : TForm(parent)
{
    SetBorderless();
    SetCaption(QString::fromUtf16(u"皮博学习室"));
    SetClientSize(FormWidth, FormHeight);
    CenterOnScreen();
    setFont(TFont().ToQFont());

    // Made before the other children: Qt stacks later siblings above earlier ones, so the
    // background stays under the buttons, labels and fields.
    imaBackground = new TFrameImage(this);
    imaBackground->setObjectName(QStringLiteral("imaBackground"));
    imaBackground->LoadPicture(QStringLiteral("LoginBackground"));
    imaBackground->move(0, 0);
    imaBackground->OnMouseDown = [this](TMouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        imaBackgroundMouseDown(button, shift, x, y);
    };

    psbClose = new TPiboSpeedButton(this);
    psbClose->setObjectName(QStringLiteral("psbClose"));
    psbClose->SetPiboSpeedButtonType(psbtClose);
    psbClose->setGeometry(608, 8, 16, 16);
    psbClose->OnClick = [this] { Guarded([this] { psbCloseClick(); }); };
    psbMin = new TPiboSpeedButton(this);
    psbMin->setObjectName(QStringLiteral("psbMin"));
    psbMin->SetPiboSpeedButtonType(psbtMin);
    psbMin->setGeometry(586, 8, 16, 16);
    psbMin->OnClick = [this] { Guarded([this] { psbMinClick(); }); };

    Image1 = new TFrameImage(this);
    Image1->LoadPicture(QStringLiteral("LoginEditBG"));
    // The picture starts two pixels left of and above the edit field (335, 78 against 337, 80) and
    // acts as its border, which is why the field's own frame is switched off.
    Image1->move(335, 78);
    ediAddUser = new QLineEdit(NewUserText, this);
    ediAddUser->setObjectName(QStringLiteral("ediAddUser"));
    ediAddUser->setFrame(false);
    ediAddUser->setGeometry(337, 80, 166, 14);
    // Lets eventFilter take Enter in this field, where it adds the typed name instead of logging
    // in.
    ediAddUser->installEventFilter(this);

    TFont white;
    white.Color = clWhite;
    labAdd = new TLinkLabel(QStringLiteral("添加新用户"), white, this);
    labAdd->setObjectName(QStringLiteral("labAdd"));
    labAdd->move(520, 80);
    labAdd->OnClick = [this] { labAddClick(); };
    labAdd->OnMouseMove = [this] { labAddMouseMove(); };
    labAdd->OnMouseLeave = [this] { labAddMouseLeave(); };

    TFont titles;
    titles.Color = TitleColor;
    Label4 = PlainLabel(QStringLiteral("用户"), this, 333, 122, titles);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5 = PlainLabel(QStringLiteral("初次使用时间"), this, 404, 122, titles);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6 = PlainLabel(QStringLiteral("上次登录时间"), this, 506, 122, titles);
    Label6->setObjectName(QStringLiteral("Label6"));

    psbOk = new TPiboSpeedButton(this);
    psbOk->setObjectName(QStringLiteral("psbOk"));
    psbOk->SetPiboSpeedButtonType(pbstLoginButton);
    psbOk->SetCaption(QStringLiteral("登录"));
    psbOk->setGeometry(471, 240, 75, 26);
    psbOk->OnClick = [this] { Guarded([this] { psbOkClick(); }); };

    TFont version;
    version.Color = VersionColor;
    Label2 = PlainLabel(QStringLiteral("版本：皮博学习室V1.1"), this, 253, 360, version);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new TLinkLabel(QStringLiteral("网站：") + MakerWebSiteText(), version, this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->SetHandCursor(true);
    Label3->move(253, 376);
    Label3->OnClick = [this] { Label3Click(); };
    Label3->OnMouseMove = [this] { Label3MouseMove(); };
    Label3->OnMouseLeave = [this] { Label3MouseLeave(); };

    // The maker's web services, two groups in the left column.
    TFont groupFont;
    groupFont.Bold = true;
    groupFont.Color = GroupColor;
    TFont linkFont;
    linkFont.Size = 11;
    linkFont.Color = LinkColor;
    int top = 72;
    // Links run in two columns, 110 apart, in rows 24 high. For a first group of five links the
    // caption stands at 72 and the links begin at 96; the fifth (i = 4) lands at x = 44, y = 96 +
    // 2 * 24 = 144. Three rows are used, (5 + 1) / 2, so the next caption stands at 96 + 72 + 14 =
    // 182.
    for (const TWebLinkGroup& group : LoginLinkGroups()) {
        GroupCaptions << PlainLabel(group.Caption, this, 34, top, groupFont);
        top += 24;
        for (int i = 0; i < group.Links.size(); ++i) {
            const TWebLink& link = group.Links.at(i);
            auto* label = new TLinkLabel(link.Caption, linkFont, this);
            // Label8Click finds the address by this tag, so it has to be the tag of the link in
            // LoginLinkGroups.
            label->Tag = link.Tag;
            // The mark by which Label8MouseLeave tells these labels from the window's other link
            // labels, such as Label3 and labAdd, whose normal colours differ.
            label->Hint = LinkMarker;
            label->SetHandCursor(true);
            label->move(44 + (i % 2) * 110, top + (i / 2) * 24);
            label->OnClick = [this, label] { Label8Click(label); };
            label->OnMouseMove = [this, label] { Label8MouseMove(label); };
            label->OnMouseLeave = [this] { Label8MouseLeave(); };
            LinkLabels << label;
        }
        top += (int(group.Links.size()) + 1) / 2 * 24 + 14;
    }

    DialogKeys = new TDialogKeys(this, psbClose);
    DialogKeys->DefaultButton = psbOk;

    SetRoundedCorners(this, 2.5);
}

TFrmLogin::~TFrmLogin() = default;

// Takes a plain Enter in the new-user field and adds the name. The keypad's Enter carries
// KeypadModifier, so that one is masked out; Enter with Ctrl, Shift or Alt goes on as usual.
// Returning true keeps the key from the field itself.
bool TFrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ediAddUser && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            Guarded([this] { labAddClick(); });
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFrmLogin::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    SetRoundedCorners(this, 2.5);
}

// FUserList doubles as the mark that the first show has happened: later shows leave the list and
// its selection alone.
void TFrmLogin::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (FUserList)
        return;
    try {
        FormShow();
    } catch (...) {  // the window shows without its list
    }
}

// The order is fixed: FillUserList and setFocus use FUserList without a null check, so
// MakeUserList has to come first.
void TFrmLogin::FormShow()
{
    MakeUserList();
    FillUserList();
    FUserList->setFocus();
}

void TFrmLogin::MakeUserList()
{
    FUserList = new TPiboStringGrid(this);
    FUserList->setObjectName(QStringLiteral("UserList"));
    FUserList->SetHasCheckBox(false);
    FUserList->SetHasSpeedButton(false);
    TFont font = FUserList->Font();
    font.Color = TitleColor;
    FUserList->SetFont(font);
    FUserList->SetFocusFontColor(clWhite);
    FUserList->SetColor(clWhite);
    FUserList->SetLineColorValue(16772287);
    FUserList->SetFocusColorValue(12810770);
    FUserList->setGeometry(ListLeft, ListTop, ListWidth, ListHeight);
    FUserList->SetAlignment(taCenter);
    FUserList->SetOptions(goRangeSelect);
    FUserList->SetColCount(3);
    for (int c = 0; c < 3; ++c)
        FUserList->SetColWidths(c, ColWidths[c]);
    // A double-click logs in with the current row, just as the login button does, including its
    // checks for a blank name.
    FUserList->OnDblClick = [this] { Guarded([this] { psbOkClick(); }); };
    // Tab goes from the new-user field to 添加新用户, the list and 登录, then
    // down the web links on the left and the web site under them, and to the
    // title-bar buttons.
    QList<QWidget*> order{ediAddUser, labAdd, FUserList, psbOk};
    for (TLinkLabel* link : LinkLabels)
        order << link;
    order << Label3 << psbMin << psbClose;
    // setTabOrder puts the second widget right after the first, so the pairs have to be linked
    // from front to back to form one chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // Qt does not show a child by itself when it is added to a window already being shown, so the
    // list needs its own call.
    FUserList->show();
}

// Reads the users, the latest login first, so that row 0, selected below, is the user who logged
// in last. Without a connection, or when the query fails, the list is left with one blank row.
void TFrmLogin::FillUserList()
{
    QList<QStringList> rows;
    if (DataInterface && DataInterface->Connected()) {
        QSqlQuery query(DataInterface->Connection());
        if (query.exec(QStringLiteral("select username, firstusetime, lastlongintime from userinfo "
                                      "order by lastlongintime desc")))
            while (query.next())
                rows << QStringList{query.value(0).toString(), ListDate(query.value(1)), ListDate(query.value(2))};
    }
    // The grid keeps at least one row even when there are no users; psbOkClick therefore checks
    // for a blank name as well as for the row.
    FUserList->SetRowCountEx(rows.isEmpty() ? 1 : int(rows.size()));
    // With more than three users the last column gives up 20 pixels (105 to 85), and the columns
    // then fill 272 of the list's 292.
    FUserList->SetColWidths(2, rows.size() > 3 ? 85 : ColWidths[2]);
    SelectUserRow(0);
    // Runs over the grid's rows, not the result's, so that the blank row of an empty result is
    // cleared of text from an earlier fill.
    for (int r = 0; r < FUserList->RowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            FUserList->SetCells(c, r, r < rows.size() ? rows.at(r).at(c) : QString());
}

QWidget* TFrmLogin::UserList() const
{
    return FUserList;
}

int TFrmLogin::UserListRowCount() const
{
    return FUserList ? FUserList->RowCount() : 0;
}

QString TFrmLogin::UserListCell(int col, int row) const
{
    return FUserList ? FUserList->GetCells(col, row) : QString();
}

int TFrmLogin::UserListColWidth(int col) const
{
    return FUserList ? FUserList->ColWidths(col) : 0;
}

int TFrmLogin::UserListCurrentRow() const
{
    return FUserList ? FUserList->Row() : -1;
}

// A row outside the list, or a call before the first show, changes nothing.
void TFrmLogin::SelectUserRow(int row)
{
    if (FUserList && row >= 0 && row < FUserList->RowCount())
        FUserList->GotoCell(0, row);
}

// The window has no title bar of its own, so the top left 218 by 34 pixels of the picture serve as
// the handle for dragging it.
void TFrmLogin::imaBackgroundMouseDown(TMouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (button == TMouseButton::Left && PointInRect(x, y, Rect(0, 0, 218, 34)))
        BeginWindowDrag();
}

void TFrmLogin::psbCloseClick()
{
    SetModalResult(mrCancel);
    close();
}

void TFrmLogin::psbMinClick()
{
    showMinimized();
}

// Asks UserCount rather than the grid whether there are users, because the grid shows a blank row
// even when there are none. The name is stored exactly as listed; the trimming serves just the
// check.
void TFrmLogin::psbOkClick()
{
    if (UserCount() == 0) {
        ShowInfo(QStringLiteral("不存在任何用户，请新增一个用户！"));
        return;
    }
    const int row = UserListCurrentRow();
    const QString name = row >= 0 ? UserListCell(0, row) : QString();
    if (name.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请选择一个用户！"));
        return;
    }
    SystemPara.UserInfo.UserName = name;
    // One time is used for both updates, so a first login records the same moment as first use and
    // last login.
    const QDateTime now = QDateTime::currentDateTime();
    if (IsFirstUse(name))
        UpdateFirstUseTime(name, now);
    UpdateLastLoginTime(name, now);
    SetModalResult(mrOk);
}

// Refuses a blank name, the placeholder text and a name already taken before anything is written.
// The trimming is for the blank check alone: the name is stored as typed, which lets the search
// below compare it exactly.
void TFrmLogin::labAddClick()
{
    const QString name = ediAddUser->text();
    if (name.trimmed().isEmpty() || name == NewUserText) {
        ShowInfo(QStringLiteral("请输入准备新增的用户名！"));
        return;
    }
    if (UserExists(name)) {
        ShowInfo(QStringLiteral("您输入的用户名已近存在，请重新输入一个！"));
        return;
    }
    TUserInfo user;
    user.UserName = name;
    user.UserPass = QStringLiteral("402719");
    if (!AddUser(user)) {
        ShowInfo(QStringLiteral("用户添加失败！"));
        return;
    }
    ShowInfo(QStringLiteral("用户添加成功！"));
    if (!FUserList)
        return;
    FillUserList();
    // Refilling sorts the rows anew and selects row 0, so the new user's row has to be looked up
    // by name before it can be selected.
    for (int r = 0; r < UserListRowCount(); ++r)
        if (UserListCell(0, r) == name) {
            SelectUserRow(r);
            break;
        }
}

void TFrmLogin::labAddMouseMove()
{
    labAdd->SetFontColor(65280);
    labAdd->SetHandCursor(true);
}

void TFrmLogin::labAddMouseLeave()
{
    labAdd->SetFontColor(clWhite);
    labAdd->SetHandCursor(false);
}

void TFrmLogin::Label3Click()
{
    RunProgram(MakerWebSite());
}

void TFrmLogin::Label3MouseMove()
{
    Label3->SetFontColor(clRed);
}

void TFrmLogin::Label3MouseLeave()
{
    Label3->SetFontStyle(false, false);
    Label3->SetFontColor(VersionColor);
}

void TFrmLogin::Label8Click(TLinkLabel* sender)
{
    const QString address = LinkAddress(LoginLinkGroups(), sender->Tag);
    if (!address.isEmpty())
        RunProgram(address);
}

// Resets the whole group first, so moving straight from one link to the next never leaves two of
// them red.
void TFrmLogin::Label8MouseMove(TLinkLabel* sender)
{
    Label8MouseLeave();
    sender->SetFontColor(clRed);
}

// Finds the labels by their hint mark among all link labels of the window, so Label3 and labAdd
// keep their own colours.
void TFrmLogin::Label8MouseLeave()
{
    for (TLinkLabel* label : findChildren<TLinkLabel*>())
        if (label->Hint.contains(LinkMarker)) {
            label->SetFontStyle(false, false);
            label->SetFontColor(LinkColor);
        }
}
