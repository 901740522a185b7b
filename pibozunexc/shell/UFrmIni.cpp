#include "UFrmIni.h"

#include "UCommonFun.h"
#include "UFrmModel.h"
#include "UWebLinks.h"
#include "quorWebBrowser.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QShowEvent>

#include <algorithm>
#include <numeric>

namespace {
constexpr int SectionTops[] = {142, 215, 319};
constexpr int SectionLeft = 40;
constexpr int LineWidth = 448;
// The room kept right of the links on a page narrower than the design, and
// the least space above each section on a low one.
constexpr int PageRightMargin = 16;
constexpr int LeastSectionGap = 6;
// A row of links: its pitch, and the first row's distance below the section.
constexpr int LinkRowPitch = 24;
constexpr int LinkRowsTop = 12;
constexpr TColor LineColor = 14794871;
}  // namespace

TFrmIni::TFrmIni(QWidget* parent) : TForm(parent)
{
    SetBorderless();
    resize(820, 566);
    SetWidgetColor(this, PageColor);
    setFont(TFont().ToQFont());

    Image1 = new TFrameImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->Stretch = true;
    Image1->LoadPicture(QStringLiteral("IniHeader"));

    TFont linkFont;
    linkFont.Color = LinkColor;
    const QList<TWebLinkGroup> groups = StartPageLinkGroups();
    for (int s = 0; s < groups.size() && s < 3; ++s) {
        auto* section = new TFrameImage(this);
        section->LoadPicture(QStringLiteral("IniSection%1").arg(s + 1));
        section->Picture.SetTransparent(true);
        Sections << section;
        auto* line = new TFrameShape(this);
        line->PenColor = LineColor;
        line->BrushColor = LineColor;
        SectionLines << line;

        for (const TWebLink& link : groups.at(s).Links) {
            auto* label = new TLinkLabel(link.Caption, this);
            label->Tag = link.Tag;
            label->SetFont(linkFont);
            label->SetHandCursor(true);
            auto* separator = new TFrameShape(this);
            separator->PenColor = LineColor;
            label->OnMouseMove = [this, label] { Label1MouseMove(label); };
            label->OnMouseLeave = [this] { Label1MouseLeave(); };
            label->OnClick = [this, label] { Label1Click(label); };
            Links << label;
            FSeparators << separator;
            FLinkSections << s;
        }
    }
    quorWebBrowserUI1 = new TquorWebBrowserUI(this);
    quorWebBrowserUI1->setObjectName(QStringLiteral("quorWebBrowserUI1"));
    TquorWebBrowser& ui = quorWebBrowserUI1->UIProperties();
    ui.SetFlatScrollBars(true);
    ui.SetScrollBars(false);
    ui.SetRightPopupMenu(false);
    ui.SetBorder3DStyle(false);
    ui.SetShowMsgBox(false);
    ui.SetShowHelpBox(false);
    quorWebBrowserUI1->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    SetWidgetColor(Panel1, PageColor);
    imaLogo = new TFrameImage(Panel1);
    imaLogo->setObjectName(QStringLiteral("imaLogo"));
    imaLogo->LoadPicture(QStringLiteral("IniLogo"));

    ArrangePage();
}

int TFrmIni::FlowLinks(int section, int top, int lineWidth)
{
    TFrameImage* picture = Sections.at(section);
    picture->move(SectionLeft, top);
    SectionLines.at(section)->setGeometry(SectionLeft + picture->width(), top + picture->height() - 1, lineWidth, 1);
    // The labels flow in rows under the section, with short separators.
    const int left = SectionLeft + 10;
    const int right = SectionLeft + picture->width() + lineWidth;
    int x = left;
    int y = top + picture->height() + LinkRowsTop;
    int bottom = top + picture->height();
    for (qsizetype i = 0; i < Links.size(); ++i) {
        if (FLinkSections.at(i) != section)
            continue;
        TLinkLabel* label = Links.at(i);
        if (x > left && x + label->width() > right) {
            x = left;
            y += LinkRowPitch;
        }
        label->move(x, y);
        bottom = std::max(bottom, y + label->height());
        x += label->width() + 8;
        FSeparators.at(i)->setGeometry(x, y + 2, 1, label->height() - 4);
        x += 9;
    }
    return bottom - top;
}

void TFrmIni::ArrangePage()
{
    const int w = width();
    const int h = height();
    const int top = Image1->isHidden() ? 0 : HeaderHeight;
    Image1->setGeometry(0, 0, w, HeaderHeight);
    imaLogo->move(w - imaLogo->width() - 20, (BottomHeight - imaLogo->height()) / 2);
    if (FBrowserShown)
        quorWebBrowserUI1->setGeometry(0, top, w, h - top);
    else
        quorWebBrowserUI1->setGeometry(-100, top, 10, h - top);
    if (Sections.isEmpty())
        return;

    // The links as designed where the page has the room; on a narrower page
    // their rows end short of its right edge, and on a lower one the sections
    // come closer (each space above a section giving the same share, down to
    // the least); the bottom panel, which holds no link, gives way last.
    const int lineWidth = std::clamp(w - PageRightMargin - SectionLeft - Sections.first()->width(), 0, LineWidth);
    QList<int> extents;
    for (int s = 0; s < Sections.size(); ++s)
        extents << FlowLinks(s, SectionTops[s], lineWidth);
    QList<int> gaps;
    int previousBottom = HeaderHeight;
    for (int s = 0; s < Sections.size(); ++s) {
        gaps << std::max(LeastSectionGap, SectionTops[s] - previousBottom);
        previousBottom = SectionTops[s] + extents.at(s);
    }
    int content = 0;
    for (int s = 0; s < Sections.size(); ++s)
        content += extents.at(s);
    const int designedGaps = std::accumulate(gaps.begin(), gaps.end(), 0);
    const int leastGaps = LeastSectionGap * static_cast<int>(gaps.size());
    const bool panelFits = HeaderHeight + content + leastGaps + LeastSectionGap <= h - BottomHeight;
    const int room = (panelFits ? h - BottomHeight : h) - HeaderHeight - content - LeastSectionGap;
    const int share = std::clamp(room - leastGaps, 0, designedGaps - leastGaps);
    int y = HeaderHeight;
    for (int s = 0; s < Sections.size(); ++s) {
        const int gap = share == designedGaps - leastGaps
                            ? gaps.at(s)
                            : LeastSectionGap + (gaps.at(s) - LeastSectionGap) * share / (designedGaps - leastGaps);
        y += gap;
        FlowLinks(s, y, lineWidth);
        y += extents.at(s);
    }
    Panel1->setGeometry(0, h - BottomHeight, w, BottomHeight);
    Panel1->setVisible(!FBrowserShown && panelFits);
}

void TFrmIni::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    ArrangePage();
}

void TFrmIni::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    if (FShowDone)
        return;
    FShowDone = true;
    // The connection test waits in an event loop of its own; it runs from the
    // main loop, not from inside the show of the page and its window.
    QTimer::singleShot(0, this, [this] {
        try {
            FormShow();
        } catch (...) {  // the page stays offline
        }
    });
}

void TFrmIni::FormShow()
{
    const QString address = StartPageAddress();
    QPointer<TFrmIni> self(this);
    const bool online = IsOnline(address);
    if (!self)
        return;  // the page was closed while the test waited
    // Where the web engine cannot run (no OpenGL on this display), the page
    // shows as offline.
    FBrowserShown = online && TquorWebBrowserUI::EngineAvailable();
    if (FBrowserShown) {
        Image1->hide();
        Panel1->hide();
        quorWebBrowserUI1->show();
        quorWebBrowserUI1->raise();
        quorWebBrowserUI1->Navigate(QUrl(address));
    } else {
        quorWebBrowserUI1->hide();
    }
    ArrangePage();
    FShowFinished = true;
}

void TFrmIni::Label1MouseMove(TLinkLabel* sender)
{
    for (TLinkLabel* label : Links) {
        label->SetFontStyle(false, false);
        label->SetFontColor(LinkColor);
    }
    sender->SetFontColor(clRed);
}

void TFrmIni::Label1MouseLeave()
{
    for (TLinkLabel* label : Links) {
        label->SetFontStyle(false, false);
        label->SetFontColor(LinkColor);
    }
}

void TFrmIni::Label1Click(TLinkLabel* sender)
{
    const QString address = LinkAddress(StartPageLinkGroups(), sender->Tag);
    if (!address.isEmpty())
        RunProgram(address);
}
