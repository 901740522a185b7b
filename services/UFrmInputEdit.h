#pragma once

// The one-line input dialog.

#include "UFrmModel.h"

#include <QtCore/QString>

class QLabel;
class QLineEdit;
class QScrollArea;
class TPiboSpeedButton;

class TFrmInputEdit : public TFrmModel {
    Q_OBJECT
public:
    explicit TFrmInputEdit(QWidget* parent = nullptr);

    static constexpr int DefaultWidth = 268;
    static constexpr int DefaultHeight = 171;
    static constexpr int FrameLeft = 18;
    static constexpr int FrameTop = 24;
    static constexpr int FrameWidth = 233;
    static constexpr int FrameHeight = 63;
    static constexpr int PromptLeft = 32;
    static constexpr int PromptTop = 18;

    TFrameShape* Shape1;
    QLabel* labInputCaption;
    // Holds the prompt when it has more lines than the screen.
    QScrollArea* scrInputCaption = nullptr;
    TFrameImage* imaInputBG;
    QLineEdit* ediInput;
    TPiboSpeedButton* ppsbOk;
    TPiboSpeedButton* ppsbCancel;

    // Shows every line of the prompt: long lines are broken to the frame's
    // width, and the dialog grows by the lines below the first.
    void SetInputCaption(const QString& prompt);

    void ppsbOkClick();
    void ppsbCancelClick();
};

// Asks for one line of text. The field starts with text; afterwards text holds
// the field's content whatever button was pressed, and modalResult is 1 for OK
// and 2 otherwise.
void ShowInputEdit(const QString& title, const QString& prompt, QString& text, int& modalResult);
