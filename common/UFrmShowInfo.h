#pragma once

// The information box: the program's only way of telling the user something.

#include "Forms.h"
#include "Graphics.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QLabel;
class QScrollArea;
class QWidget;
class TDialogKeys;
class TFrameImage;
class TFrameShape;
class TPiboSpeedButton;

class TFrmShowInfo : public TForm {
    Q_OBJECT
public:
    explicit TFrmShowInfo(QWidget* parent = nullptr);

    static constexpr int DefaultWidth = 255;
    static constexpr int DefaultHeight = 135;
    static constexpr int TitleHeight = 29;
    // The width a message may take before the box grows with it.
    static constexpr int TextRoom = 150;
    static constexpr int TextLeft = 75;
    static constexpr int TextTop = 59;
    static constexpr int ButtonTop = 94;

    TFont Font;  // the form's font, the one messages are measured with

    QWidget* Panel1;
    TFrameImage* imaTop;
    TFrameImage* imaTopCenter;
    TFrameImage* imaTopRight;
    TFrameImage* imaInfo;
    QLabel* labInfo;
    // Holds labInfo ("labInfoScroll") when the message has more lines than
    // the screen: null while the box holds them all.
    QScrollArea* scrInfo = nullptr;
    TPiboSpeedButton* psbOk;
    TPiboSpeedButton* psbClose;
    TFrameShape* Shape1;  // left border
    TFrameShape* Shape2;  // top border
    TFrameShape* Shape3;  // right border
    TFrameShape* Shape4;  // bottom border
    // Space or Enter presses the button that has the focus (OK when the box
    // opens); Enter elsewhere presses OK, Esc the close button.
    TDialogKeys* DialogKeys;

    // Shows every line of text, sized to them: the box grows with the text,
    // up to the screen's free area; a line wider than that is broken, and
    // lines beyond its height scroll. A one-line text of up to TextRoom
    // pixels leaves the box at its stored size.
    void SetInfo(const QString& text);

    void psbOkClick();

protected:
    // Places the buttons for the box's width, their top at top: at their
    // stored places in a box of the stored width, centred in a wider one.
    virtual void PlaceButtons(int top);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ArrangeFrame();
};

// The lines a message shows in font: every line of text (whatever its line
// breaks), a line wider than maxWidth pixels broken where a line may break,
// inside a word where no break fits.
QStringList MessageLines(const TFont& font, const QString& text, int maxWidth);

// Gives label (plain text, in font) every line of text as MessageLines breaks
// it, and the size those lines take. One line is TextWidthOf wide and
// TextHeightOf high, as a one-line label always was.
QSize SetMessageText(QLabel* label, const TFont& font, const QString& text, int maxWidth);

// Shows text in label at pos of its parent, every line of it (as
// SetMessageText gives them) within room: lines beyond room's height scroll,
// the label in a scroll area made in scroll (and freed again here once the
// lines fit). Returns the size the text takes on the parent.
QSize PlaceMessageText(QLabel* label, QScrollArea*& scroll, QPoint pos, const TFont& font, const QString& text,
                       QSize room);

// The part of the screen a dialog opened now may take: the opening area
// (OpeningArea) of the screen of the window it belongs to (DialogOwner),
// which it is centred on.
QRect DialogRoom();

// Shows text and waits until the user presses OK or the close button.
void ShowInfo(const QString& text);

// While it lives, the application's exception handler shows every message
// with ShowInfo, on the GUI thread (messages from worker threads are posted
// there). Both programs declare one in main, after the application object.
class TShowInfoExceptionHandler {
public:
    TShowInfoExceptionHandler();
    ~TShowInfoExceptionHandler();
    TShowInfoExceptionHandler(const TShowInfoExceptionHandler&) = delete;
    TShowInfoExceptionHandler& operator=(const TShowInfoExceptionHandler&) = delete;
};
