/*
 * Runs translation training over an audio player that the screen creates itself and hands to the
 * transport through an adapter. Sentence texts are looked up by play-queue position, which ItemOf
 * turns into an item of the player, while the reload, selection and positioning steps work on the
 * player directly. Those steps use FPlayer without a null check, so CreatePlayer has to run before
 * them. Player events come back through callbacks that capture the screen, which is why the
 * destructor detaches them before deleting.
 */
#include "UFrmTranslateTrain.h"

#include "ProgramFolder.h"
#include "UPiboAudioPlay.h"

#include <QtCore/QFile>

TFrmTranslateTrain::TFrmTranslateTrain(QWidget* parent) : TTranslateScreen(parent, false) {}

TFrmTranslateTrain::~TFrmTranslateTrain()
{
    // The player goes first: its events reach into the screen.
    if (FPlayer) {
        FPlayer->OnPlayProgress = nullptr;
        FPlayer->OnPlayIndexChange = nullptr;
        FPlayer->OnPlayOver = nullptr;
        FPlayer->OnPlayFailed = nullptr;
        // The transport lets go of the player before the delete, so that it is not left holding a
        // dead object.
        Transport()->SetPlayer(nullptr);
        delete FPlayer;
        FPlayer = nullptr;
    }
    // The sound ended with the player: the main window may resize again.
    SystemPara.IsPlaying = false;
}

QString TFrmTranslateTrain::AddClipPath()
{
    return ProgramFolder() + QStringLiteral("temp/PiboTempAddSentence.mp3");
}

void TFrmTranslateTrain::CreatePlayer()
{
    FPlayer = new TPiboAudioPlay(panContain);
    FPlayer->setGeometry(panContain->rect());
    FPlayer->SetHasOscope(true);
    FPlayer->SetDownEnabled(false);
    FPlayer->SetPlayType(ptSelect);
    FPlayer->OnPlayIndexChange = [](QObject*, int) {};
    FPlayer->OnPlayProgress = [this](QObject*, int playTime) { Transport()->Progress(playTime); };
    // End and failure both go through RunGuarded, but only the end reaches PlayOver; a failure is
    // passed on as a plain state change.
    FPlayer->OnPlayOver = [this](QObject*) { RunGuarded([this] { Transport()->PlayOver(); }); };
    FPlayer->OnPlayFailed = [this](QObject*) { RunGuarded([this] { Transport()->StateChange(); }); };
    FPlayer->show();
    Transport()->SetPlayer(MakeTransportPlayer(FPlayer));
}

int TFrmTranslateTrain::ItemOf(int index) const
{
    // Index is a queue position, not an item: with queue {4, 7} and 6 items, 0 gives 4 and 1 gives
    // -1, because 7 lies outside the list.
    if (!FPlayer || index < 0 || index >= FPlayer->PlayQueue().size())
        return -1;
    const int item = FPlayer->PlayQueue().at(index);
    return item >= 0 && item < FPlayer->Count() ? item : -1;
}

int TFrmTranslateTrain::SentenceCount() const
{
    return FPlayer ? FPlayer->Count() : 0;
}

QString TFrmTranslateTrain::EnglishOf(int index) const
{
    const int item = ItemOf(index);
    return item < 0 ? QString() : FPlayer->AudioLrcItems().at(item).English;
}

QString TFrmTranslateTrain::ChinaOf(int index) const
{
    const int item = ItemOf(index);
    return item < 0 ? QString() : FPlayer->AudioLrcItems().at(item).China;
}

QString TFrmTranslateTrain::PlayerFileName() const
{
    return FPlayer ? FPlayer->FileName() : QString();
}

void TFrmTranslateTrain::StopForReload()
{
    if (FPlayer->IsPlaying() || FPlayer->IsPaused())
        FPlayer->Stop();
}

void TFrmTranslateTrain::OpenPlayerFile()
{
    FPlayer->OpenWithLrc(MediaFile());
}

void TFrmTranslateTrain::ReloadSentences()
{
    FPlayer->LoadLrc(FPlayer->FileName(), false);
}

void TFrmTranslateTrain::SelectOnly(int index)
{
    for (int q = 0; q < FPlayer->Count(); ++q)
        FPlayer->SetSelected(q, false);
    FPlayer->SetPlayQueueIndex(index);
    FPlayer->SetSelected(index, true);
}

void TFrmTranslateTrain::PositionAtSentence()
{
    if (FPlayer->IsPlaying() || FPlayer->IsPaused())
        FPlayer->Stop();
    FPlayer->SeekSentenceStart();
}

QString TFrmTranslateTrain::MakeClip(int index)
{
    const QString path = AddClipPath();
    // The clip of an earlier sentence goes first, so a failed save cannot pass off old sound as
    // this one's; the path is returned even when no file was written.
    QFile::remove(path);
    const int item = ItemOf(index);
    // A clip that could not be made leaves the sentence without its sound.
    if (item >= 0)
        FPlayer->SaveSentenceMp3(item, ProgramFolder() + QStringLiteral("temp/"),
                                 QStringLiteral("PiboTempAddSentence.mp3"));
    return path;
}

void TFrmTranslateTrain::RemoveClip(const QString& path)
{
    QFile::remove(path);
}

void TFrmTranslateTrain::StopClicked()
{
    FPlayer->SetPlayQueueIndex(0);
}

void TFrmTranslateTrain::ContainResized()
{
    panContainResize();
}

void TFrmTranslateTrain::panContainResize()
{
    // A resize before the player exists does nothing; the waveform is refreshed once the new size
    // is set.
    if (FPlayer) {
        FPlayer->setGeometry(panContain->rect());
        FPlayer->RefreshOscope();
    }
}
