/*
 * Turns the information box into a question by adding a cancel button and sending the close button
 * down the same path. The two buttons keep fixed places at the default width and are centred as a
 * pair in a wider box.
 */
#include "UFrmShowQuestionInfo.h"

#include "UFrmModel.h"
#include "UPiboComponent.h"

#include <memory>

namespace {
constexpr int ButtonGap = 5;
}

TFrmShowQuestionInfo::TFrmShowQuestionInfo(QWidget* parent) : TFrmShowInfo(parent)
{
    psbOk->move(45, ButtonTop);

    ppsbCancel = NewTextButton(Panel1, QStringLiteral("ppsbCancel"), QStringLiteral("取消"), 133, 94,
                               [this]() { ppsbCancelClick(); });

    psbClose->OnClick = [this]() { ppsbCancelClick(); };
    // Tab goes OK, cancel, then the close button.
    setTabOrder(psbOk, ppsbCancel);
    setTabOrder(ppsbCancel, psbClose);
}

void TFrmShowQuestionInfo::PlaceButtons(int top)
{
    // The pair centred with a gap between them in a widened box.
    if (width() > DefaultWidth) {
        const int buttons = psbOk->Width() + ppsbCancel->Width();
        // Two buttons of 80 in a box 400 wide start at (400 - 160 - 5) / 2.0 = 117.5 before
        // rounding; an integer division would lose the half.
        psbOk->move(RoundHalfEven((width() - buttons - ButtonGap) / 2.0), top);
        ppsbCancel->move(psbOk->Left() + psbOk->Width() + ButtonGap, top);
    } else {
        psbOk->move(45, top);
        ppsbCancel->move(133, top);
    }
    // Counted from the right edge, so the close button follows when the box widens.
    psbClose->SetLeft(width() - psbClose->Width() - 10);
}

void TFrmShowQuestionInfo::ppsbCancelClick()
{
    SetModalResult(mrCancel);
}

bool ShowQuestionInfo(const QString& text)
{
    const TOwnedForm<TFrmShowQuestionInfo> form;
    form->SetInfo(text);
    return form->ShowModal() == mrOk;
}
