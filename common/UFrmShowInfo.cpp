/*
 * Shows a modal message box that grows with its text up to the free screen area. ShowInfo makes
 * the form, lets SetInfo fix text and size, then runs it; SetInfo comes first because the box is
 * centred by its size when shown. The text goes through PlaceMessageText and SetMessageText to
 * MessageLines, which breaks it by measured width, and lines too high for the room move into a
 * scroll area. While a TShowInfoExceptionHandler lives, application exception messages take the
 * same way.
 */
#include "UFrmShowInfo.h"

#include "ApplicationException.h"
#include "UFrmModel.h"
#include "UPiboComponent.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <memory>

namespace {
constexpr TColor ShapeColor = 13469211;
constexpr TColor PanelColor = 16776175;
constexpr TColor InfoColor = 7163918;

TFrameShape* NewBorderShape(QWidget* parent)
{
    // Pen and brush share one colour, so a shape only one pixel thick still shows as a solid line.
    auto* shape = new TFrameShape(parent);
    shape->PenColor = ShapeColor;
    shape->BrushColor = ShapeColor;
    return shape;
}

// The text without the white space a line was broken at.
QString WithoutTrailingSpace(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

// Breaks one line of text (no line breaks in it) into lines of at most
// maxWidth pixels: each as long as fits up to a place where a line may break,
// or, where none fits, as many characters as fit (at least one).
void BreakLine(const TFont& font, const QString& line, int maxWidth, QStringList& lines)
{
    // A line that fits is kept as it is, trailing spaces included. An empty line passes here too,
    // so blank lines in the message survive.
    if (TextWidthOf(font, line) <= maxWidth) {
        lines << line;
        return;
    }
    // White space at the end of a part is not measured, since it is cut off when the part is
    // stored.
    const auto fits = [&](int start, int end) {
        return TextWidthOf(font, WithoutTrailingSpace(line.mid(start, end - start))) <= maxWidth;
    };
    int start = 0;
    while (start < line.size()) {
        int end = -1;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
        breaks.setPosition(start);
        // Moves end to the last break that still fits; toNextBoundary gives -1 past the end, which
        // stops the loop. In "one two three" the breaks are at 4, 8 and 13: if "one two" fits but
        // the whole does not, end is 8 and the next line starts at "three".
        for (int pos = breaks.toNextBoundary(); pos > start; pos = breaks.toNextBoundary()) {
            if (!fits(start, pos))
                break;
            end = pos;
        }
        if (end < 0) {
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
            characters.setPosition(start);
            // The first character is taken unmeasured, so even a width too small for it makes
            // progress. Grapheme boundaries keep a base letter and its combining marks together.
            end = characters.toNextBoundary();
            for (int pos = characters.toNextBoundary(); pos > start && fits(start, pos);
                 pos = characters.toNextBoundary())
                end = pos;
            // Without a boundary ahead the rest is taken whole; end must pass start or the outer
            // loop would not finish.
            if (end <= start)
                end = static_cast<int>(line.size());
        }
        lines << WithoutTrailingSpace(line.mid(start, end - start));
        start = end;
    }
}
}  // namespace

QStringList MessageLines(const TFont& font, const QString& text, int maxWidth)
{
    QString plain = text;
    // Pairs go first: replacing the lone \r before them would turn "a\r\nb" into three lines with
    // an empty one in the middle.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineBreak : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        plain.replace(lineBreak, QChar(u'\n'));
    QStringList lines;
    // Empty text splits into one empty part, so the result has at least one line.
    for (const QString& line : plain.split(QChar(u'\n')))
        BreakLine(font, line, std::max(1, maxWidth), lines);
    return lines;
}

QSize SetMessageText(QLabel* label, const TFont& font, const QString& text, int maxWidth)
{
    const QStringList lines = MessageLines(font, text, maxWidth);
    const QString shown = lines.join(QChar(u'\n'));
    QSize size(TextWidthOf(font, shown), TextHeightOf(font, shown));
    if (lines.size() > 1) {
        // As the label lays the lines out.
        const QRect bounds = QFontMetrics(font.ToQFont()).boundingRect(QRect(0, 0, 1 << 20, 1 << 24),
                                                                       Qt::AlignLeft | Qt::AlignTop, shown);
        // The wider of the label's layout bounds and the measured lines is taken, so that neither
        // way of measuring leaves a line cut off.
        int width = bounds.width();
        for (const QString& line : lines)
            width = std::max(width, TextWidthOf(font, line));
        size = QSize(width, std::max(size.height(), bounds.height()));
    }
    label->setText(shown);
    label->resize(size);
    return size;
}

QSize PlaceMessageText(QLabel* label, QScrollArea*& scroll, QPoint pos, const TFont& font, const QString& text,
                       QSize room)
{
    // While the label scrolls, its parent is the scroll area's viewport, so the real parent has to
    // be read from the scroll area.
    QWidget* parent = scroll ? scroll->parentWidget() : label->parentWidget();
    // Kept because QScrollArea::setWidget switches the label's background filling on; the flag is
    // put back after that call.
    const bool fills = label->autoFillBackground();
    if (scroll) {
        // The label must be taken out before the scroll area is deleted, or it would be destroyed
        // with it. Changing its parent hides it, hence the show below.
        scroll->takeWidget();
        label->setParent(parent);
        label->setAutoFillBackground(fills);
        label->show();
        delete scroll;
        scroll = nullptr;
    }
    const QSize size = SetMessageText(label, font, text, room.width());
    if (size.height() <= room.height()) {
        label->move(pos);
        return size;
    }
    // More lines than the room holds: they scroll, beside a scroll bar that
    // the lines leave room for.
    const int bar = parent->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, parent);
    // The text is broken anew for the narrower width: a room of 400 with a bar of 16 leaves lines
    // of at most 384 pixels.
    const QSize lines = SetMessageText(label, font, text, std::max(1, room.width() - bar));
    scroll = new QScrollArea(parent);
    scroll->setObjectName(label->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(label);
    label->setAutoFillBackground(fills);
    label->resize(lines);
    // The area is as wide as the lines plus the bar and takes the full height of the room. Its
    // size, not the label's, is returned, so the caller sizes the box by what is visible.
    scroll->setGeometry(QRect(pos, QSize(lines.width() + bar, room.height())));
    scroll->show();
    return scroll->size();
}

QRect DialogRoom()
{
    const QWidget* owner = DialogOwner();
    return OpeningArea(owner ? owner->window() : nullptr);
}

TFrmShowInfo::TFrmShowInfo(QWidget* parent) : TForm(parent)
{
    SetBorderless();
    SetCaption(QStringLiteral("提示信息"));
    setFont(Font.ToQFont());
    SetClientSize(DefaultWidth, DefaultHeight);

    Panel1 = new QWidget(this);
    SetWidgetColor(Panel1, PanelColor);

    imaTop = new TFrameImage(Panel1);
    imaTop->LoadPicture(QStringLiteral("ShowInfoTop"));
    imaTopCenter = new TFrameImage(Panel1);
    imaTopCenter->Stretch = true;
    imaTopCenter->LoadPicture(QStringLiteral("ShowInfoTopCenter"));
    imaTopRight = new TFrameImage(Panel1);
    imaTopRight->LoadPicture(QStringLiteral("ShowInfoTopRight"));

    imaInfo = new TFrameImage(Panel1);
    imaInfo->setObjectName(QStringLiteral("imaInfo"));
    imaInfo->Picture.SetTransparent(true);
    imaInfo->LoadPicture(QStringLiteral("ShowInfoIcon"));
    imaInfo->move(32, 48);

    TFont infoFont = Font;
    infoFont.Color = InfoColor;
    labInfo = new QLabel(Panel1);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->setTextFormat(Qt::PlainText);
    labInfo->setFont(infoFont.ToQFont());
    QPalette infoPalette = labInfo->palette();
    infoPalette.setColor(QPalette::WindowText, ToQColor(InfoColor));
    labInfo->setPalette(infoPalette);
    labInfo->move(TextLeft, TextTop);

    psbOk = NewTextButton(Panel1, QStringLiteral("psbOk"), QStringLiteral("确定"), 93, ButtonTop,
                          [this]() { psbOkClick(); });

    psbClose = new TPiboSpeedButton(Panel1);
    psbClose->setObjectName(QStringLiteral("psbClose"));
    psbClose->SetPiboSpeedButtonType(psbtClose);
    psbClose->move(229, 5);
    psbClose->OnClick = [this]() { psbOkClick(); };

    // Created after Panel1, the four shapes stack above it and stay visible although the panel
    // covers the whole client area.
    Shape1 = NewBorderShape(this);
    Shape2 = NewBorderShape(this);
    Shape3 = NewBorderShape(this);
    Shape4 = NewBorderShape(this);

    // Esc presses psbClose and an unclaimed Enter presses psbOk. Both buttons run psbOkClick, so
    // the modal result does not tell which was used.
    DialogKeys = new TDialogKeys(this, psbClose);
    DialogKeys->DefaultButton = psbOk;

    ArrangeFrame();
}

void TFrmShowInfo::SetInfo(const QString& text)
{
    // The screen's free area bounds the box: the text may take what the
    // box's other parts leave of it.
    const QRect room = DialogRoom();
    const int lineHeight = TextHeightOf(Font, text);
    // DefaultWidth less TextRoom is what the box needs beside the text; the room less that is the
    // text's limit. The height limit is found the same way, but is at least lineHeight.
    const int maxWidth = std::max(1, room.width() - (DefaultWidth - TextRoom));
    const int maxHeight = std::max(lineHeight, room.height() - (DefaultHeight - lineHeight));
    const QSize shown = PlaceMessageText(labInfo, scrInfo, QPoint(TextLeft, TextTop), Font, text,
                                         QSize(maxWidth, maxHeight));
    // The default box already holds TextRoom by lineHeight of text, so only the excess enlarges
    // it: text 40 pixels wider than TextRoom widens the box by 40, while shorter text leaves the
    // default size.
    const int extraWidth = std::max(0, shown.width() - TextRoom);
    const int extraHeight = std::max(0, shown.height() - lineHeight);
    SetClientSize(DefaultWidth + extraWidth, DefaultHeight + extraHeight);
    // Runs after the resize because PlaceButtons reads the new width.
    PlaceButtons(ButtonTop + extraHeight);
}

void TFrmShowInfo::PlaceButtons(int top)
{
    // A box of default width keeps the fixed place 93; a wider one centres the button, so width
    // 301 and a button of 75 give 113.
    const int left = width() > DefaultWidth ? RoundHalfEven((width() - psbOk->Width()) / 2.0) : 93;
    psbOk->move(left, top);
    psbClose->SetLeft(width() - psbClose->Width() - 10);
}

void TFrmShowInfo::psbOkClick()
{
    SetModalResult(mrOk);
}

void TFrmShowInfo::ArrangeFrame()
{
    const int w = width();
    const int h = height();
    Panel1->setGeometry(0, 0, w, h);
    imaTop->move(0, 0);
    imaTopRight->move(w - imaTopRight->width(), 0);
    imaTopCenter->setGeometry(imaTop->width(), 0, std::max(0, w - imaTop->width() - imaTopRight->width()),
                              TitleHeight);
    // One-pixel lines along the inside of the edges: in a 260 by 120 box the right one is at x 259
    // and the bottom one at y 119.
    Shape1->setGeometry(0, 0, 1, h);
    Shape2->setGeometry(0, 0, w, 1);
    Shape3->setGeometry(w - 1, 0, 1, h);
    Shape4->setGeometry(0, h - 1, w, 1);
}

void TFrmShowInfo::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    ArrangeFrame();
}

void TFrmShowInfo::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (!event->spontaneous()) {
        CenterOnScreen();
        // Puts the focus on the OK button, so the keyboard can answer the message at once.
        psbOk->setFocus(Qt::OtherFocusReason);
    }
}

void ShowInfo(const QString& text)
{
    // Each message gets a form of its own, so no size or scroll area is left over from an earlier
    // one.
    const TOwnedForm<TFrmShowInfo> form;
    form->SetInfo(text);
    form->ShowModal();
}

TShowInfoExceptionHandler::TShowInfoExceptionHandler()
{
    // The lambda captures nothing, so it does not depend on this object's address.
    SetApplicationExceptionHandler([](const QString& message) { ShowInfo(message); });
}

TShowInfoExceptionHandler::~TShowInfoExceptionHandler()
{
    // Installs an empty handler rather than putting back an earlier one, so the lifetimes of two
    // such objects should not overlap.
    SetApplicationExceptionHandler({});
}
