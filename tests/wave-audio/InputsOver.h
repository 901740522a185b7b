#pragma once

// What the wave-in tests share: an audio system over another.

#include "AudioDevice.h"
#include "AudioInput.h"

#include <memory>
#include <utility>

// A test system over another: every call goes on to it; one made from it
// changes what it does with input streams (OpenInput).
class TInputsOver : public TAudioSystem {
public:
    explicit TInputsOver(TAudioSystem& system) : FSystem(system) {}
    int OutputDeviceCount() override { return FSystem.OutputDeviceCount(); }
    int GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps) override
    {
        return FSystem.GetOutputDeviceCaps(deviceId, caps);
    }
    int OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                   std::unique_ptr<TAudioOutputStream>& stream) override
    {
        return FSystem.OpenOutput(deviceId, format, queryOnly, std::move(callback), stream);
    }
    int GetOutputVolume(int deviceId, TAudioVolume& volume) override { return FSystem.GetOutputVolume(deviceId, volume); }
    int SetOutputVolume(int deviceId, TAudioVolume volume) override { return FSystem.SetOutputVolume(deviceId, volume); }
    int InputDeviceCount() override { return FSystem.InputDeviceCount(); }
    int GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps) override
    {
        return FSystem.GetInputDeviceCaps(deviceId, caps);
    }

protected:
    TAudioSystem& FSystem;
};
