#pragma once

// The real back end of the audio device layer, inside the multimedia module:
// the sinks and sources the sound server lists (PulseAudio's client library,
// which PipeWire's server answers too; ServerDefaults.h), each open stream
// played or recorded through a connection of its own to the server, on a
// thread of its own. The
// played position follows what the sound server has played out (on an
// output of long latency it holds a second or two of the stream), and
// buffers come back done on that thread once played to their end.

#include "AudioDevice.h"
#include "AudioInput.h"
#include "QtAudioDevice.h"
#include "ServerDefaults.h"

#include <QtCore/QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct TQtLiveStreams;

// The volume of each output device, by the device's own id, as the system
// and its output streams share it: a stream the server held outlives its
// system, and still reads the volume when the server lets it go on.
class TQtOutputVolumes {
public:
    TAudioVolume Of(const QByteArray& deviceKey);
    void Set(const QByteArray& deviceKey, TAudioVolume volume);

private:
    std::mutex FLock;
    std::map<QByteArray, TAudioVolume> FVolumes;
};

class TQtMultimediaAudioSystem : public TQtAudioSystem {
public:
    TQtMultimediaAudioSystem();
    // Closes every stream still open, as CloseAllStreams.
    ~TQtMultimediaAudioSystem() override;
    TQtMultimediaAudioSystem(const TQtMultimediaAudioSystem&) = delete;
    TQtMultimediaAudioSystem& operator=(const TQtMultimediaAudioSystem&) = delete;

    int OutputDeviceCount() override;
    int GetOutputDeviceCaps(int deviceId, TAudioDeviceCaps& caps) override;
    int OpenOutput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioCallback callback,
                   std::unique_ptr<TAudioOutputStream>& stream) override;
    int GetOutputVolume(int deviceId, TAudioVolume& volume) override;
    int SetOutputVolume(int deviceId, TAudioVolume volume) override;
    // The input side (QtAudioInput.cpp).
    int InputDeviceCount() override;
    int GetInputDeviceCaps(int deviceId, TAudioInputCaps& caps) override;
    int OpenInput(int deviceId, const TAudioFormat& format, bool queryOnly, TAudioInputCallback callback,
                  std::unique_ptr<TAudioInputStream>& stream) override;

    void CloseAllStreams() override;
    int LiveStreamCount() const override;
    // In QtAudioInput.cpp.
    void ObserveAnswerDeadlines(std::function<void(std::chrono::steady_clock::time_point)> observer) override;

private:
    // The server's devices: asked now; while the server does not answer in
    // time, the lists it last gave (its devices are still there: an open
    // fails with its no-answer code, not for want of a device). Without a
    // server, none. The question waits waitMs at most.
    TServerDevices Devices(int waitMs);
    // The output (input) device of a device number: aeOk, else aeNoDriver
    // without devices or aeBadDeviceId, or the no-answer code when the
    // server did not answer and listed no devices before. The outputs are
    // numbered from the server's default sink, asked anew each time: output
    // 0 is the default (as AudioDefaultDevice), the others follow in the
    // order the server lists them. The inputs are numbered in the server's
    // order; the default input (AudioDefaultDevice) is the server's default
    // source, asked anew each time (the first input when that is none of
    // them, a sink's monitor).
    int FindDevice(bool input, int deviceId, TServerDevice& device, int waitMs = QuestionWaitMs);
    // FindDevice, then aeBadFormat for a format the server does not take.
    int FindDeviceFor(bool input, int deviceId, const TAudioFormat& format, TServerDevice& device,
                      int waitMs = QuestionWaitMs);
    // The server's sinks, its default sink first.
    static std::vector<TServerDevice> OutputsFromTheDefault(const TServerDevices& devices);

    std::shared_ptr<TQtOutputVolumes> FVolumes;
    std::shared_ptr<TQtLiveStreams> FLive;  // output and input streams
    std::mutex FKnownLock;
    TServerDevices FKnown;  // the server's last answer, under FKnownLock
};
