/*
 * Sound output for decoded 16-bit stereo PCM. AudioRing is a fixed byte ring under a mutex: the
 * decode thread fills it with Push, and a QAudioSink drains it through readData. Open creates a
 * thread with a QObject living on it, and the sink is created, started, given its volume and
 * destroyed only through invokeMethod on that object. Begin starts the sink once, and PlayedUs
 * derives the heard time from the bytes the sink took minus its buffer, advanced by the steady
 * clock since the last read.
 */
#include "frames/engines/FfmpegSound.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>

#include "frames/engines/PlayerVolume.h"

namespace {

// A steady clock, so that changes to the wall clock do not move the played time.
qint64 steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 48000 frames × 4 bytes gives 192000 bytes per second.
constexpr qint64 kBytesPerSecond = qint64(FfmpegSound::kSampleRate) * FfmpegSound::kBytesPerFrame;

} // namespace

// The capacity is at least 1, so the modulo arithmetic below never divides by zero.
AudioRing::AudioRing(qint64 capacity) : data_(size_t(std::max<qint64>(capacity, 1))) {}

qint64 AudioRing::Push(const char* data, qint64 size) {
    bool wasEmpty;
    size_t n;
    {
        std::lock_guard lock(mutex_);
        // n is capped at the free room, and a negative size counts as 0. For example, with
        // capacity 10, head 6, fill 2 and a push of 5 bytes, tail is 8 and first is 2: 2 bytes
        // land at 8–9 and 3 at 0–2.
        n = std::min(size_t(std::max<qint64>(size, 0)), data_.size() - fill_);
        const size_t tail = (head_ + fill_) % data_.size();
        const size_t first = std::min(n, data_.size() - tail);
        memcpy(data_.data() + tail, data, first);
        memcpy(data_.data(), data + first, n - first);
        // The emptiness test is made under the lock, but readyRead is emitted after the lock is
        // released.
        wasEmpty = fill_ == 0;
        fill_ += n;
    }
    // A sink that found the ring empty stops pulling until it hears of new data (queued to
    // the sound thread).
    if (wasEmpty && n > 0) emit readyRead();
    return qint64(n);
}

void AudioRing::Clear() {
    std::lock_guard lock(mutex_);
    // mark_ is kept, so consumed goes on counting across a Clear.
    head_ = 0;
    fill_ = 0;
}

qint64 AudioRing::Buffered() const {
    std::lock_guard lock(mutex_);
    return qint64(fill_);
}

AudioRing::ReadMark AudioRing::LastRead() const {
    std::lock_guard lock(mutex_);
    return mark_;
}

qint64 AudioRing::bytesAvailable() const {
    // The QIODevice buffer is empty because the ring is opened Unbuffered.
    return Buffered() + QIODevice::bytesAvailable();
}

qint64 AudioRing::readData(char* data, qint64 maxSize) {
    std::lock_guard lock(mutex_);
    // For example, with capacity 10, head 8, fill 5 and maxSize 4, bytes 8–9 are read and then
    // 0–1, leaving head at 2 and fill at 1.
    const size_t n = std::min(size_t(std::max<qint64>(maxSize, 0)), fill_);
    const size_t first = std::min(n, data_.size() - head_);
    memcpy(data, data_.data() + head_, first);
    memcpy(data + first, data_.data(), n - first);
    head_ = (head_ + n) % data_.size();
    fill_ -= n;
    // Empty reads leave the mark unchanged, so the time since the last real read keeps growing.
    if (n > 0) {
        mark_.consumed += qint64(n);
        mark_.atUs = steadyUs();
        mark_.lastRead = qint64(n);
    }
    return qint64(n);
}

// 192000 × 2000 / 1000 gives a ring of 384000 bytes.
FfmpegSound::FfmpegSound() : ring_(kBytesPerSecond * kRingMs / 1000) {}

std::unique_ptr<FfmpegSound> FfmpegSound::Open(int volume) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    std::unique_ptr<FfmpegSound> sound(new FfmpegSound);
    // Unbuffered: QIODevice would otherwise read ahead 16 KB at a time, and the clock counts
    // what the sink took.
    sound->ring_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sound->thread_ = new QThread;
    sound->thread_->setObjectName(QStringLiteral("ffmpeg-sound"));
    sound->home_ = new QObject;
    sound->home_->moveToThread(sound->thread_);
    sound->thread_->start(QThread::TimeCriticalPriority);
    FfmpegSound* self = sound.get();
    // Blocking waits for the sink to exist, so sink_ is set before Open returns.
    QMetaObject::invokeMethod(
        sound->home_,
        [self, device, volume] {
            QAudioFormat format;
            format.setSampleRate(kSampleRate);
            format.setChannelCount(kChannels);
            format.setSampleFormat(QAudioFormat::Int16);
            self->sink_ = new QAudioSink(device, format);
            // 192000 × 400 / 1000 gives 76800 bytes.
            self->sink_->setBufferSize(int(kBytesPerSecond * kSinkBufferMs / 1000));
            self->sink_->setVolume(PlayerVolume::Gain(volume));
        },
        Qt::BlockingQueuedConnection);
    return sound;
}

FfmpegSound::~FfmpegSound() {
    if (!thread_) return;
    // The sink is stopped and deleted on its own thread before that thread quits, while ring_ is
    // still alive for its reads.
    QMetaObject::invokeMethod(
        home_,
        [this] {
            if (!sink_) return;
            sink_->stop();
            delete sink_;
            sink_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete home_;
    delete thread_;
}

void FfmpegSound::Begin() {
    // exchange makes Begin one-shot, even when it is called from several threads.
    if (begun_.exchange(true)) return;
    QMetaObject::invokeMethod(
        home_,
        [this] {
            if (!sink_) return;
            // Pull mode: the sink reads ring_ through readData on this thread.
            sink_->start(&ring_);
            // What the sound server keeps buffered ahead of the speaker once it plays.
            latencyBytes_ = sink_->bufferSize();
        },
        Qt::QueuedConnection);
}

void FfmpegSound::SetVolume(int volume) {
    QMetaObject::invokeMethod(
        home_,
        [this, volume] {
            if (sink_) sink_->setVolume(PlayerVolume::Gain(volume));
        },
        Qt::QueuedConnection);
}

qint64 FfmpegSound::PlayedUs() const {
    const qint64 latency = latencyBytes_;
    // latencyBytes_ stays -1 until Begin's queued call has run, so the played time is 0 until
    // then.
    if (latency < 0) return 0;
    const AudioRing::ReadMark mark = ring_.LastRead();
    // For example, 268800 bytes consumed minus a 76800-byte buffer leaves 192000 heard, which is 1
    // s.
    const qint64 heard = mark.consumed - latency;
    if (heard <= 0) return 0; // the server is still filling its buffer
    // The extra time since the last read is capped at that read's length. For example, a read of
    // 19200 bytes allows at most 100000 µs, so 30 ms after it the result is 1000000 + 30000 µs.
    const qint64 since = std::clamp<qint64>(steadyUs() - mark.atUs, 0, mark.lastRead * 1000000 / kBytesPerSecond);
    return heard * 1000000 / kBytesPerSecond + since;
}
