/*
 * Lets the learner type a whole lesson into one editor and checks it as a single answer against
 * the player's sentences. The constructor makes the editor and its spell checker; FormShow creates
 * the player and opens the lesson. Each load of a file or its subtitles is followed by ResetTest,
 * which rebuilds CheckRes from the sentences now held. The submit button fills CheckRes from the
 * editor and hands it to the dialog.
 */
#include "UFreeDictation.h"

#include "OffWindowThread.h"
#include "UDataOperaterFun.h"
#include "UDictationCheck.h"
#include "UDictationFiles.h"
#include "UFrmFreeCheck.h"
#include "UPiboVideoClass.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr TColor EditorColor = 16775405;
constexpr TColor ActiveLineColor = 16641751;

TTransportOptions FreeOptions()
{
    TTransportOptions options;
    options.HasAgain = true;
    return options;
}

} // namespace

// video also serves as the splitterStrip argument, so the audio screen has a strip of fixed height
// and no splitter.
TFreeDictationScreen::TFreeDictationScreen(QWidget* parent, bool video)
    : TDictationScreen(parent, video, video, PpfExtension, FreeOptions())
{
    ShowCheckDialog = [](const TSingleCheckTotalRes& res, const QStringList& typedLines) {
        const TOwnedForm<TFrmFreeCheck> dialog;
        // The dialog borrows res by address; that holds because ShowModal returns before this
        // function does.
        dialog->CheckRes = &res;
        dialog->TypedLines = typedLines;
        dialog->ShowModal();
    };
    panGridClient = new QWidget(this);
    panGridClient->setObjectName(QStringLiteral("panGridClient"));
    auto* client = new QVBoxLayout(panGridClient);
    client->setContentsMargins(0, 0, 0, 0);
    TDictationEditorSetup setup;
    setup.Gutter = true;
    setup.OneAndHalf = true;
    setup.Color = EditorColor;
    setup.ActiveBackground = ActiveLineColor;
    rdeEdit = MakeDictationEditor(panGridClient, setup);
    rdeEditWidget = EditorWidget(rdeEdit);
    rdeEditWidget->setObjectName(QStringLiteral("rdeEdit"));
    client->addWidget(rdeEditWidget);
    FLayout->addWidget(panGridClient, 1);
    // Needs the editor made above. The word lists are opened later, in FormShow.
    sscSpellCheck = MakeDictationSpellCheck(rdeEdit);
    AddBottomBar();
    // Stop goes back to the first sentence and stays stopped. The video
    // player's jump to the first sentence would play again from there when
    // every sentence plays, so the video screen only moves its index.
    FTransport->OnStopped = [this] {
        if (FVideo)
            FVideoPlayer->GotoSentence(0);
        else
            FTransport->Player()->SetPlayQueueIndex(0);
    };
}

// The player has to exist before OpenMedia uses it. It gets no index callback, since this screen
// has no rows to follow the playing sentence.
void TFreeDictationScreen::FormShow()
{
    CreatePlayer(nullptr);
    OpenMedia();
    FTransport->RefreshButtons();
    rdeEditWidget->setFocus();
    OpenSpellLists();
    FormResize();
    FTransport->ppsbEnglishClick();
    FTransport->ppsbChinaClick();
    ChainTabOrder({rdeEditWidget});
}

void TFreeDictationScreen::OpenMedia()
{
    // Loads the sentences first, because ResetTest reads them from the player.
    OpenPlayerFile();
    ResetTest();
    FTransport->ResetForFile();
}

// Before the screen is shown there is no player to stop; FormShow will open FMediaFile then. The
// typed text is kept.
void TFreeDictationScreen::ReloadFile()
{
    RunGuarded([this] {
        if (!Shown())
            return;
        StopPlayer();
        OpenMedia();
        FTransport->RefreshButtons();
        rdeEditWidget->setFocus();
    });
}

// Only the sentences are read again: the media stays open, and neither the transport's file state
// nor the focus is reset.
void TFreeDictationScreen::ReloadSubtitle()
{
    RunGuarded([this] {
        if (!Shown())
            return;
        StopPlayer();
        ReloadSentences();
        ResetTest();
        FTransport->RefreshButtons();
    });
}

void TFreeDictationScreen::FormResize()
{
    FTransport->LayoutBar();
}

void TFreeDictationScreen::ResetTest()
{
    // The whole lesson's text is joined off the window's thread.
    const QString fileName = QFileInfo(PlayerFileName()).fileName();
    const TEnglishReader english = EnglishLinesReader();
    TSingleCheckTotalRes res;
    // The work refers to locals of this method, and res is moved right afterwards, so
    // RunOffWindowThread must not return before it is done. CheckRes itself is only touched on the
    // calling thread.
    RunOffWindowThread([&] { ResetFreeTest(res, fileName, english.Count, english.Line); });
    TSingleCheckTotalRes old = std::exchange(CheckRes, std::move(res));
    if (old.Items.size() >= LongListPieces)
        FreeOffWindowThread(std::move(old));
}

void TFreeDictationScreen::CheckAll()
{
    CheckAllFree(CheckRes, QFileInfo(PlayerFileName()).fileName(), EditorLines(rdeEdit), labTime->text());
}

// The clock is not stopped, so the learner can go on typing and submit again.
void TFreeDictationScreen::PiboSpeedButton1Click()
{
    const QStringList lines = EditorLines(rdeEdit);
    CheckAll();
    if (ShowCheckDialog)
        ShowCheckDialog(CheckRes, lines);
}

void TFreeDictationScreen::sbClearClick()
{
    // Stopping and starting the timer begins a fresh interval, so the first second after clearing
    // has its full length.
    Timer->stop();
    labTime->setText(QStringLiteral("00:00:00"));
    Timer->start();
    ResetTest();
    ClearEditor(rdeEdit);
}

bool TFreeDictationScreen::ExportAnswers(const QString& path)
{
    return WriteDictationFile(path, SystemPara.FilePath, EditorLines(rdeEdit));
}

void TFreeDictationScreen::RestoreAnswers(const QStringList& lines)
{
    // The last argument is true for the first line only: three lines pass true, false, false. An
    // empty list adds nothing.
    for (int i = 0; i < lines.size(); ++i)
        AddEditorLine(rdeEdit, lines[i], i == 0);
}
