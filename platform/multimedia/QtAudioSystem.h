#pragma once

// The real back end of the audio device layer, inside the multimedia module:
// the devices Qt Multimedia lists, each open stream played or recorded
// through a connection of its own to the sound server (PulseAudio's client
// library, which PipeWire's server answers too), on a thread of its own. The
// played position follows what the sound server has played out (on an
// output of long latency it holds a second or two of the stream), and
// buffers come back done on that thread once played to their end.

#include "AudioDevice.h"
#include "AudioInput.h"
#include "QtAudioDevice.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QAudioDevice;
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
    // The output (input) device of a device number: aeOk, else aeNoDriver
    // without devices or aeBadDeviceId. The default input is the sound
    // server's default source, asked anew each time. The outputs are
    // numbered from the system's default output, asked anew each time:
    // output 0 is the default (as AudioDefaultDevice), the others follow in
    // the order Qt lists them.
    static int FindDevice(bool input, int deviceId, QAudioDevice& device);
    // FindDevice, then aeBadFormat for a format the device does not take.
    static int FindDeviceFor(bool input, int deviceId, const TAudioFormat& format, QAudioDevice& device);
    // Qt's default output (the first when Qt marks none), as FindDeviceFor,
    // without asking the server.
    static int QtDefaultOutputFor(const TAudioFormat& format, QAudioDevice& device);
    // Whether device takes format.
    static bool FormatFits(const TAudioFormat& format, const QAudioDevice& device);
    // The device deviceId among devices; the default is defaultDevice() or,
    // when there is none, the first.
    static bool PickDevice(const QList<QAudioDevice>& devices, const std::function<QAudioDevice()>& defaultDevice,
                           int deviceId, QAudioDevice& device);
    // Qt's outputs, the server's default sink first.
    static QList<QAudioDevice> OutputsFromTheDefault();

    std::shared_ptr<TQtOutputVolumes> FVolumes;
    std::shared_ptr<TQtLiveStreams> FLive;  // output and input streams
};
