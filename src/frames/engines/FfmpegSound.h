#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QIODevice>

class QAudioSink;
class QObject;
class QThread;

// Audio waiting for the sound card: the decode thread writes, the audio sink pulls. A fixed
// ring of bytes; Push never blocks and never grows it (the decoder stops reading when full).
class AudioRing : public QIODevice {
    Q_OBJECT
public:
    explicit AudioRing(qint64 capacity);

    // Appends as much as fits; returns the bytes taken.
    qint64 Push(const char* data, qint64 size);
    void Clear();
    qint64 Buffered() const;
    qint64 Capacity() const { return qint64(data_.size()); }
    // Bytes read by the sink since the ring was opened, and when the last read happened
    // (steady clock, microseconds) with how many bytes it took.
    struct ReadMark {
        qint64 consumed = 0;
        qint64 atUs = 0;
        qint64 lastRead = 0;
    };
    ReadMark LastRead() const;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex mutex_;
    std::vector<char> data_;
    size_t head_ = 0; // next byte to read
    size_t fill_ = 0;
    ReadMark mark_;
};

// The FFmpeg player's sound output: a thread of its own owns the QAudioSink, which pulls from
// a ring the decoder fills, so a busy window cannot starve the sound card. The sink's own
// buffer holds kSinkBufferMs of sound (the sound server's target); the decoder keeps about
// kAheadMs more in the ring, whose room (kRingMs) leaves slack for long frames and for
// sound read before the first picture.
class FfmpegSound {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = kChannels * 2; // interleaved 16-bit stereo
    static constexpr int kSinkBufferMs = 400;
    static constexpr int kAheadMs = 500;
    static constexpr int kRingMs = 2000;

    // nullptr when there is no sound output device.
    static std::unique_ptr<FfmpegSound> Open(int volume);
    ~FfmpegSound();

    // Decoded sound; as much as fits (the caller waits while Free() is short).
    qint64 Push(const char* data, qint64 size) { return ring_.Push(data, size); }
    void Clear() { ring_.Clear(); }
    qint64 Buffered() const { return ring_.Buffered(); }
    qint64 Free() const { return ring_.Capacity() - ring_.Buffered(); }

    // Starts the sink pulling (once); the played time counts from here.
    void Begin();
    bool Begun() const { return begun_; }
    void SetVolume(int volume);

    // Microseconds of sound heard since Begin: what the sink read minus what still waits in
    // the sound server's buffer, advanced between the sink's reads by the time elapsed (at
    // most the length of the last read).
    qint64 PlayedUs() const;

private:
    FfmpegSound();

    AudioRing ring_;
    QThread* thread_ = nullptr;
    QObject* home_ = nullptr; // lives on thread_: the sink's calls run through it
    QAudioSink* sink_ = nullptr; // created, used and deleted on thread_ only
    std::atomic_bool begun_{false};
    std::atomic<qint64> latencyBytes_{-1}; // the sink's buffer once started
};
