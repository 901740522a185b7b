#pragma once

// Information boxes answered as they show, for the video player's tests.

#include "TestSupport.h"
#include "UFrmShowInfo.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>

// Answers every information box with OK and keeps its texts, while it lives;
// each box is waited for up to timeoutMs.
class TAnsweredInfoBoxes {
public:
    explicit TAnsweredInfoBoxes(int timeoutMs) { Arm(FState, nullptr, timeoutMs); }
    ~TAnsweredInfoBoxes() { FState->Active = false; }
    TAnsweredInfoBoxes(const TAnsweredInfoBoxes&) = delete;
    TAnsweredInfoBoxes& operator=(const TAnsweredInfoBoxes&) = delete;
    QStringList Texts() const { return FState->Texts; }

private:
    struct TState {
        QStringList Texts;
        bool Active = true;
    };
    // Watches for the next box; handled is the box answered last, which may
    // still be on its way out.
    static void Arm(const std::shared_ptr<TState>& state, QWidget* handled, int timeoutMs)
    {
        QPointer<QWidget> last(handled);
        WhenModalShown(
            [state, last, timeoutMs](QWidget* modal) {
                if (!state->Active)
                    return;
                auto* form = qobject_cast<TFrmShowInfo*>(modal);
                if (form && form != last) {
                    state->Texts << form->labInfo->text();
                    form->psbOkClick();
                }
                Arm(state, modal, timeoutMs);
            },
            timeoutMs);
    }
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};
