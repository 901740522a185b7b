/*
 * Records by driving an inner device whose output is an inner wave file, with the recorder itself
 * linked behind that file. The constructor builds the chain and hooks the inner components'
 * events, which are passed on under the recorder's own name. Starting and stopping go to the
 * device, and a closing or changing file stops it as well. The stop event is held back until the
 * device has really closed, with FStopOwed bridging the gap when a close is already under way.
 */
#include "MMWRec.h"

#include "Forms.h"
#include "SndWaveIO.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstddef>
#include <cstring>
#include <utility>

TSndWaveRecorder::TSndWaveRecorder(QObject* owner) : TSndDSPComponent(owner)
{
    FWaveFile = std::make_unique<TSndWaveFile>();
    FWaveFile->Wave()->SetFileMustExist(false);
    FWaveFile->OnChange = [this](QObject*) {
        // Set until OnChanged arrives; SetPWaveFormat() ignores formats in between, so the
        // changing wave can't reconfigure the device.
        FUpdating = true;
        Stop();
        if (OnChange)
            OnChange(this);
    };
    FWaveFile->OnChanged = [this](QObject*) { FUpdating = false; };
    // A full disk or a failed write closes the file: the recording ends.
    FWaveFile->OnClose = [this](QObject*) { Stop(); };

    FWaveIn = std::make_unique<TSndWaveIn>();
    FWaveIn->SetOutput(FWaveFile.get());
    FWaveIn->OnOpen = [this](QObject*) {
        if (OnStart)
            OnStart(this);
    };
    FWaveIn->OnStop = [this](QObject*) {
        FWaveIn->Close();
        // A stop made by a close under way (the device's Close stops first)
        // leaves the device open here: the file is finished by that close,
        // and the recorder's stop is told once it is done.
        if (FWaveIn->State() & dsOpened) {
            FStopOwed = true;
            return;
        }
        TellStop();
    };
    FWaveIn->OnClose = [this](QObject*) {
        // The exchange clears the flag before the event goes out, so one owed stop is told once.
        if (std::exchange(FStopOwed, false))
            TellStop();
    };
    FWaveIn->OnPause = [this](QObject*) {
        if (OnPause)
            OnPause(this);
    };
    FWaveIn->OnRestart = [this](QObject*) {
        if (OnRestart)
            OnRestart(this);
    };
    FWaveIn->OnBufferReady = [this](QObject*, TSndWaveHdr* hdr) {
        if (OnData)
            OnData(this, hdr);
    };

    // The input is linkable just for this one link to the inner file and is closed to others again
    // afterwards.
    SetInputLinkable(true);
    FWaveFile->SetOutput(this);
    SetInputLinkable(false);
}

TSndWaveRecorder::~TSndWaveRecorder()
{
    // A recording still running ends quietly.
    FDestroyingRecorder = true;
    // The file's handlers go before Stop(), since they would call back into the recorder. The
    // device's OnStop stays until the recording has ended, because it closes the device;
    // TellStop() keeps quiet meanwhile.
    FWaveFile->OnChange = nullptr;
    FWaveFile->OnChanged = nullptr;
    FWaveFile->OnClose = nullptr;
    Stop();
    FWaveIn->OnStop = nullptr;
    FWaveIn->OnClose = nullptr;
    // The device first: a close it still owes ends the file.
    delete FWaveIn.release();
    FWaveFile.reset();
}

std::int32_t TSndWaveRecorder::GetBufferSize() const
{
    // The device is missing while the constructor is still building the file and once the
    // destructor has released it; the base's value serves then.
    return FWaveIn ? FWaveIn->BufferSize() : TSndDSPComponent::GetBufferSize();
}

void TSndWaveRecorder::SetBufferSize(std::int32_t value)
{
    if (FWaveIn)
        FWaveIn->SetBufferSize(value);
    else
        TSndDSPComponent::SetBufferSize(value);
}

void TSndWaveRecorder::SetTimeFormat(TSndTimeFormats value)
{
    FWaveIn->SetTimeFormat(value);
    Wave()->SetTimeFormat(value);
}

QString TSndWaveRecorder::InputFormat() const
{
    const TWaveFormatEx* format = FWaveIn->GetPWaveFormat();
    QString tag;
    QString details;
    if (!format || !GetFormatNames(format, tag, details))
        return QStringLiteral("Unknown");
    return tag + QLatin1Char(' ') + details;
}

void TSndWaveRecorder::SetInputFormat(const QString&)
{
    // A message box needs a QApplication; under a plain QCoreApplication the call does nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::information(DialogOwner(), QCoreApplication::applicationName(),
                                 QStringLiteral("This is a read-only property, please use SelectFormat."),
                                 QMessageBox::Ok);
}

void TSndWaveRecorder::TellStop()
{
    if (OnStop && !FDestroyingRecorder)
        OnStop(this);
}

void TSndWaveRecorder::Start()
{
    if ((GetState() & dsStarted) || Wave()->FileName().isEmpty())
        return;
    FStopOwed = false;
    // Taken before the device starts, because GetPosition() adds it to the device's own count
    // while recording.
    FEarlierLength = Wave()->GetPosition();
    FWaveIn->Start();
}

void TSndWaveRecorder::Stop()
{
    if (!FWaveIn)
        return;
    FWaveIn->Stop();
    FWaveIn->Close();
}

std::int64_t TSndWaveRecorder::GetPosition()
{
    if (FWaveIn->State() & dsOpened) {
        const std::int64_t position = FWaveIn->GetPosition();
        // With 5000 units in the wave at the start and 1200 recorded, this gives 6200 when
        // appending and 1200 when overwriting.
        return OverwriteExisting() ? position : position + FEarlierLength;
    }
    return OverwriteExisting() ? 0 : Wave()->GetPosition();
}

void TSndWaveRecorder::SetPWaveFormat(const TWaveFormatEx* format)
{
    SetPWaveFormat(format, static_cast<std::size_t>(FormatSize(format)));
}

void TSndWaveRecorder::SetPWaveFormat(const TWaveFormatEx* format, std::size_t blockSize)
{
    if (FUpdating)
        return;
    if (FWaveIn && format) {
        // The block must hold the fixed part before FormatSize() may read the format, and then the
        // extra bytes that the format announces.
        if (blockSize < sizeof(TWaveFormatEx) || static_cast<std::size_t>(FormatSize(format)) > blockSize)
            FWaveIn->Error(LoadResStr(89));
        const TWaveFormatEx* own = FWaveIn->GetPWaveFormat();
        const std::int32_t size = FormatSize(format);
        // A PCM record has no extra bytes: its size field is not compared.
        const std::size_t compared =
            format->wFormatTag == WAVE_FORMAT_PCM ? offsetof(TWaveFormatEx, cbSize) : static_cast<std::size_t>(size);
        const bool differs = !own || FormatSize(own) != size || std::memcmp(own, format, compared) != 0;
        if (differs) {
            // The format stops here and isn't handed to the base. One equal to the device's falls
            // through to the base below, so the device isn't set again to what it has.
            FWaveIn->SetPWaveFormat(format, blockSize);
            return;
        }
    }
    TSndDSPComponent::SetPWaveFormat(format);
}
