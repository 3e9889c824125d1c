#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Test media made at test time with the ffmpeg tool.
namespace MediaFixtures {

// Runs ffmpeg (quiet, overwriting) with these arguments; false with its messages in error.
bool RunFfmpeg(const QStringList& args, QString* error = nullptr);

// A clip whose every picture shows its frame number (from 0) as ten luminance blocks,
// 160x120 at fps pictures a second. encoder: arguments naming the codec and its settings.
// extra: arguments placed before the output name (format, offsets, audio mapping).
bool MakeNumberedClip(const QString& path, double seconds, double fps, const QStringList& encoder,
                      const QStringList& extra = {}, QString* error = nullptr);

// The same numbered clip at any size (odd sizes too: pass an encoder with a 4:4:4 format).
bool MakeNumberedClipOfSize(const QString& path, QSize size, double seconds, int fps, const QStringList& encoder,
                            const QStringList& extra = {}, QString* error = nullptr);

// H.264 with B-frames and a keyframe every second (the usual clip of the tests).
QStringList H264Encoder(int fps);

// The frame number a picture of MakeNumberedClip shows; -1 when it shows none.
int ReadFrameNumber(const QImage& picture);

// ffprobe's readings of a file: container duration and start time, in seconds.
struct ProbeInfo {
    double duration = 0;
    double startTime = 0;
    int width = 0;
    int height = 0;
};
bool Probe(const QString& path, ProbeInfo* info);

} // namespace MediaFixtures
