#include "UFrmInputEdit.h"

#include "UFrmShowInfo.h"
#include "UPiboComponent.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <memory>

TFrmInputEdit::TFrmInputEdit(QWidget* parent) : TFrmModel(parent)
{
    SetClientSize(DefaultWidth, DefaultHeight);

    Shape1 = new TFrameShape(Panel6);
    Shape1->PenColor = 15380224;
    Shape1->setGeometry(FrameLeft, FrameTop, FrameWidth, FrameHeight);

    labInputCaption = new QLabel(Panel6);
    labInputCaption->setObjectName(QStringLiteral("labInputCaption"));
    labInputCaption->setTextFormat(Qt::PlainText);
    labInputCaption->setAutoFillBackground(true);
    labInputCaption->move(PromptLeft, PromptTop);

    imaInputBG = new TFrameImage(Panel6);
    imaInputBG->Picture.SetTransparent(true);
    imaInputBG->LoadPicture(QStringLiteral("InputEditBG"));
    imaInputBG->move(35, 43);

    ediInput = new QLineEdit(Panel6);
    ediInput->setObjectName(QStringLiteral("ediInput"));
    ediInput->setFrame(false);
    ediInput->setGeometry(43, 46, 186, 17);

    ppsbOk = NewTextButton(Panel6, QStringLiteral("ppsbOk"), QStringLiteral("确定"), 77, 102,
                           [this]() { ppsbOkClick(); });

    ppsbCancel = NewTextButton(Panel6, QStringLiteral("ppsbCancel"), QStringLiteral("取消"), 165, 102,
                               [this]() { ppsbCancelClick(); });
    // Enter in the field confirms, as pressing OK does.
    DialogKeys->DefaultButton = ppsbOk;

    ediInput->setFocus();
}

void TFrmInputEdit::SetInputCaption(const QString& prompt)
{
    // The prompt stands on the frame's top edge and may take the frame's
    // width but the indent on both sides; every further line of it moves the
    // field and the buttons down, and the dialog grows by as much.
    const TFont font;
    const int lineHeight = TextHeightOf(font, prompt);
    const int maxWidth = FrameWidth - 2 * (PromptLeft - FrameLeft);
    const int maxHeight = std::max(lineHeight, DialogRoom().height() - (DefaultHeight - lineHeight));
    const QSize shown = PlaceMessageText(labInputCaption, scrInputCaption, QPoint(PromptLeft, PromptTop), font,
                                         prompt, QSize(maxWidth, maxHeight));
    const int extra = std::max(0, shown.height() - lineHeight);
    SetClientSize(DefaultWidth, DefaultHeight + extra);
    Shape1->setGeometry(FrameLeft, FrameTop, FrameWidth, FrameHeight + extra);
    imaInputBG->move(35, 43 + extra);
    ediInput->move(43, 46 + extra);
    ppsbOk->move(77, 102 + extra);
    ppsbCancel->move(165, 102 + extra);
}

void TFrmInputEdit::ppsbOkClick()
{
    SetModalResult(mrOk);
}

void TFrmInputEdit::ppsbCancelClick()
{
    SetModalResult(mrCancel);
}

void ShowInputEdit(const QString& title, const QString& prompt, QString& text, int& modalResult)
{
    const TOwnedForm<TFrmInputEdit> form;
    form->SetTitle(title);
    form->SetInputCaption(prompt);
    form->ediInput->setText(text);
    const int result = form->ShowModal();
    // Gone with the window it belonged to: cancelled, the text as it was.
    if (!form.get()) {
        modalResult = mrCancel;
        return;
    }
    text = form->ediInput->text();
    modalResult = result == mrOk ? mrOk : mrCancel;
}
