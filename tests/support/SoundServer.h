#pragma once

#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private desktop sound server for tests and benchmarks: a pulseaudio daemon of its own on
// a socket in a temporary folder, with one null sink (the default) whose monitor is recorded.
// Start it before anything in the process touches sound: it points PULSE_SERVER at itself.
class SoundServer {
public:
    static constexpr int kRate = 48000; // recordings: mono, signed 16-bit, this rate

    SoundServer();
    ~SoundServer();

    // False with the reason when no server can be started here (no pulseaudio, no parec).
    bool Start(QString* why);
    QString Address() const; // "unix:<socket>"

    // Runs pactl against this server; its standard output (empty on failure).
    QString Pactl(const QStringList& args) const;
    // The volume percents of the streams now playing (pactl list sink-inputs), in order.
    std::vector<int> SinkInputVolumes() const;

    // Records the null sink's monitor until StopRecording. live: read as it comes through
    // this thread's event loop (for RecordingOriginMs); otherwise parec writes a file, so
    // that a busy thread here loses nothing.
    bool StartRecording(QString* why, bool live = true);
    std::vector<qint16> StopRecording();
    // Milliseconds on Clock() at which sample 0 of the last recording was played: the earliest
    // arrival of a chunk less the samples before its end (parec runs with a small latency).
    double RecordingOriginMs() const { return originMs_; }
    // The clock shared with callers for sync measurements.
    const QElapsedTimer& Clock() const { return clock_; }

private:
    QTemporaryDir dir_;
    QProcess server_;
    std::unique_ptr<QProcess> recorder_;
    QByteArray recorded_;
    double originMs_ = 0;
    QElapsedTimer clock_;
};

// Readings of a recording (mono 16-bit).
namespace SoundAnalysis {

// First sample at or after from whose level (absolute value) reaches threshold; -1 if none.
qint64 Onset(const std::vector<qint16>& s, qint64 from, int threshold);
// The end of the sound: one past the last sample at or above threshold; 0 if none.
qint64 LastSound(const std::vector<qint16>& s, int threshold);
// Frequency in Hz from the rising zero crossings of [from, to).
double ZeroCrossingFrequency(const std::vector<qint16>& s, qint64 from, qint64 to, int rate);
double Rms(const std::vector<qint16>& s, qint64 from, qint64 to);
// Drop-outs inside [from, to): runs of at least minSamples samples all below threshold (a
// 1 kHz tone crosses zero every half millisecond, so a run of a few ms is a gap).
struct Gap {
    qint64 at;
    qint64 length;
};
std::vector<Gap> Gaps(const std::vector<qint16>& s, qint64 from, qint64 to, int threshold, qint64 minSamples);

} // namespace SoundAnalysis
