/*
 * Turns decoded libavcodec frames into QImage pictures and rescales QImages, both through
 * libswscale. ShapeOf works out a stream's displayed size and turn once; FrameToImage then
 * converts each frame to RGB32 at that size and turns it. NewPicture supplies the 64-byte aligned,
 * zero-padded buffers that both conversions read from and write into.
 */
#include "frames/SwsPictures.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

namespace SwsPictures {

namespace {

constexpr int kAlign = 64;
constexpr qint64 kMaxPictureBytes = qint64(1) << 31; // QImage's own limit

// Example: a 1000-pixel RGB32 row of 4000 bytes gets a 4032-byte stride.
qint64 alignedStride(int width, int bytesPerPixel) {
    return (qint64(width) * bytesPerPixel + kAlign - 1) / kAlign * kAlign;
}

// A frame whose planes libswscale may read as it likes: the decoder's own frames are padded,
// anything else (rows not aligned) is copied into a padded frame first.
bool isPadded(const AVFrame* frame) {
    // Checks the planes up to the first null pointer: every row length and start address must be a
    // multiple of 32.
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->data[i]; ++i) {
        if (frame->linesize[i] % 32 != 0 || reinterpret_cast<uintptr_t>(frame->data[i]) % 32 != 0)
            return false;
    }
    return true;
}

void freeBuffer(void* data) {
    av_free(data);
}

} // namespace

DisplayShape ShapeOf(AVFormatContext* format, AVStream* stream, int width, int height) {
    DisplayShape shape;
    shape.coded = QSize(width, height);
    shape.stretched = shape.coded;
    if (width <= 0 || height <= 0) return shape;
    const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
    // Example: 720x576 with a 16:15 sample ratio is shown 768 wide; the height is never changed.
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
        const int64_t w = av_rescale(width, sar.num, sar.den);
        // A ratio far outside anything real is ignored rather than making a huge picture.
        if (w >= 1 && w <= int64_t(width) * 8 && w * 8 >= width) shape.stretched.setWidth(int(w));
    }
    if (stream) {
        const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (matrix) {
            // The matrix states the counter-clockwise turn; players turn the picture back.
            const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (std::isfinite(angle)) {
                // Rounded to a quarter turn and brought into 0 to 359: a stated turn of 90 gives
                // angle -90, then -90 % 360 is -90 and becomes 270.
                int turn = int(std::lround(angle / 90.0)) * 90 % 360;
                if (turn < 0) turn += 360;
                shape.rotation = turn;
            }
        }
    }
    return shape;
}

QImage NewPicture(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Formats under a byte per pixel, such as the 1-bit ones, get no picture.
    if (depth % 8 != 0) return {};
    const qint64 stride = alignedStride(width, depth / 8);
    const qint64 bytes = stride * (qint64(height) + 1) + kAlign; // a spare row and a little
    if (stride > INT_MAX || bytes > kMaxPictureBytes) return {};
    auto* data = static_cast<uchar*>(av_malloc(size_t(bytes)));
    if (!data) return {};
    // libswscale reads whole blocks of a source row: the bytes past its pixels are defined.
    const qint64 used = qint64(width) * (depth / 8);
    for (int y = 0; y < height; ++y) std::memset(data + stride * y + used, 0, size_t(stride - used));
    std::memset(data + stride * height, 0, size_t(bytes - stride * height));
    // The QImage owns the buffer and frees it with av_free through freeBuffer when its last copy
    // goes.
    return QImage(data, width, height, qsizetype(stride), format, freeBuffer, data);
}

QImage FrameToImage(SwsContext** context, const AVFrame* frame, const DisplayShape& shape) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return {};
    // The stretched size applies only to frames of the size the shape was made for; a frame of any
    // other size keeps its own size.
    const QSize out = shape.coded == QSize(frame->width, frame->height) ? shape.stretched
                                                                         : QSize(frame->width, frame->height);
    *context = sws_getCachedContext(*context, frame->width, frame->height, AVPixelFormat(frame->format),
                                    out.width(), out.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
    if (!*context) return {};
    // Only BT.709 gets its own coefficients, everything else the defaults; input is full range
    // only when the frame says JPEG range, output always full range.
    const int cs = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    sws_setColorspaceDetails(*context, sws_getCoefficients(cs), frame->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    const AVFrame* source = frame;
    AVFrame* copy = nullptr;
    // Unaligned frames are copied into a 64-byte aligned frame so libswscale reads only memory it
    // may read.
    if (!isPadded(frame)) {
        copy = av_frame_alloc();
        if (!copy) return {};
        copy->format = frame->format;
        copy->width = frame->width;
        copy->height = frame->height;
        if (av_frame_get_buffer(copy, kAlign) < 0) {
            av_frame_free(&copy);
            return {};
        }
        for (AVBufferRef* buffer : copy->buf)
            if (buffer) std::memset(buffer->data, 0, buffer->size); // the padding is read too
        if (av_frame_copy(copy, frame) < 0) {
            av_frame_free(&copy);
            return {};
        }
        source = copy;
    }
    QImage image = NewPicture(out.width(), out.height(), QImage::Format_RGB32);
    if (!image.isNull()) {
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        // A scale that writes no rows gives a null picture; the copy is freed on every path from
        // here.
        if (sws_scale(*context, source->data, source->linesize, 0, source->height, dst, dstStride) <= 0)
            image = QImage();
    }
    av_frame_free(&copy);
    if (image.isNull() || shape.rotation == 0) return image;
    // Turned by rotation degrees into a new picture; width and height swap for 90 and 270.
    return image.transformed(QTransform().rotate(shape.rotation));
}

QImage Scale(const QImage& image, QSize size, int flags) {
    if (image.isNull() || size.width() < 1 || size.height() < 1) return {};
    // ARGB32 and RGB32 are scaled as they are, any other format as ARGB32; RGB32's unused byte
    // takes the alpha byte's place.
    const QImage::Format format = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                                      ? image.format()
                                      : QImage::Format_ARGB32;
    // ARGB32 is 0xAARRGGBB in a native 32-bit word: B, G, R, A in memory on little-endian.
    const AVPixelFormat pixels =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    // Both sides use padded buffers from NewPicture, so the source rows are copied in first.
    QImage source = NewPicture(image.width(), image.height(), format);
    QImage out = NewPicture(size.width(), size.height(), format);
    if (source.isNull() || out.isNull()) return {};
    {
        const QImage converted = image.format() == format ? image : image.convertToFormat(format);
        const size_t rowBytes = size_t(image.width()) * 4;
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(source.scanLine(y), converted.constScanLine(y), rowBytes);
    }
    // A fresh context per call, freed after the single scale; flags picks the libswscale scaling
    // method.
    SwsContext* ctx = sws_getContext(source.width(), source.height(), pixels, size.width(), size.height(), pixels,
                                     flags, nullptr, nullptr, nullptr);
    if (!ctx) return {};
    const uint8_t* srcData[4] = {source.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(source.bytesPerLine()), 0, 0, 0};
    uint8_t* dstData[4] = {out.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(ctx, srcData, srcStride, 0, source.height(), dstData, dstStride);
    sws_freeContext(ctx);
    return rows > 0 ? out : QImage();
}

} // namespace SwsPictures
