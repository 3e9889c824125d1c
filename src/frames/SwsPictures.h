#pragma once

#include <QImage>
#include <QSize>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwsContext;

// Every conversion through libswscale goes through here. Its vector code reads and writes
// whole blocks past the last pixel of a row (and past the last row), so the pictures it
// touches live in buffers laid out the way it expects: each row starts on a 64-byte boundary,
// the row length is a multiple of 64 bytes and a spare row follows the last one.
namespace SwsPictures {

// How a player shows a video's pictures: stretched by the sample aspect ratio to the display
// width, then turned by the display matrix (a multiple of 90 degrees, clockwise).
struct DisplayShape {
    QSize coded;     // the decoder's picture size
    QSize stretched; // after the sample aspect ratio, before turning
    int rotation = 0; // 0, 90, 180 or 270, clockwise
    // The size as shown: stretched, turned.
    QSize Shown() const { return rotation % 180 ? stretched.transposed() : stretched; }
};

// The shape of a stream's pictures as the ffmpeg tool reports it: width times the sample
// aspect ratio (the container's, else the codec's), turned by the stream's display matrix.
DisplayShape ShapeOf(AVFormatContext* format, AVStream* stream, int width, int height);

// A new picture in a padded buffer (freed when the last copy of the image goes); null when
// the size is not usable or there is no memory.
QImage NewPicture(int width, int height, QImage::Format format);

// A decoded picture as a player shows it, in RGB32: converted (and stretched) through the
// cached context in *context, then turned. Null on failure.
QImage FrameToImage(SwsContext** context, const AVFrame* frame, const DisplayShape& shape);

// Resamples a 32-bit picture to size with flags (SWS_LANCZOS...): the source is copied into
// a padded buffer first, so libswscale reads nothing beyond it. Null on failure.
QImage Scale(const QImage& image, QSize size, int flags);

} // namespace SwsPictures
