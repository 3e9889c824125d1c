/*
 * Implements the framing and field encoding of the program–worker pipe protocol. Every encoder
 * builds its payload through Writer, which fixes the stream version and writes the type byte
 * first. Frame then adds the length prefix. On the receiving side, TakeMessage cuts complete
 * payloads off a growing read buffer. TypeOf peeks at the type, and the matching decoder reads the
 * fields through Reader. A decoder succeeds only when the type byte matched and the stream read
 * every field without running out of data.
 */
#include "frames/GrabWorkerProtocol.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>

namespace GrabWorkerProtocol {
namespace {

// Streams in the protocol's format, past the type byte.
struct Writer : QDataStream {
    Writer(QByteArray* out, Type type) : QDataStream(out, QIODevice::WriteOnly) {
        // Fixed so both processes use the same serialization, whatever default the Qt build has.
        setVersion(QDataStream::Qt_6_0);
        *this << quint8(type);
    }
};

struct Reader : QDataStream {
    Reader(const QByteArray& payload, Type type, bool* ok) : QDataStream(payload) {
        setVersion(QDataStream::Qt_6_0);
        // An empty payload leaves t at 0, and no type has the value 0, so ok comes out false.
        quint8 t = 0;
        *this >> t;
        *ok = t == type;
    }
};

} // namespace

QByteArray Frame(const QByteArray& payload) {
    QByteArray out(4, Qt::Uninitialized);
    // A 300-byte payload gets the prefix bytes 00 00 01 2C in front of it.
    qToBigEndian(quint32(payload.size()), out.data());
    return out + payload;
}

bool TakeMessage(QByteArray* buffer, QByteArray* payload, bool* broken) {
    *broken = false;
    // Fewer than 4 bytes cannot hold the length yet; the caller waits for more data.
    if (buffer->size() < 4) return false;
    const quint32 length = qFromBigEndian<quint32>(buffer->constData());
    // The buffer is left as it is; the caller has to treat the stream as unusable, since no
    // message boundary can be found.
    if (length > kMaxPayload) {
        *broken = true;
        return false;
    }
    // 64-bit sums keep 4 + length from overflowing. A 10-byte buffer with length 8 needs 12 bytes,
    // so it waits.
    if (quint64(buffer->size()) < 4 + quint64(length)) return false;
    *payload = buffer->mid(4, qsizetype(length));
    // Only this message is removed; any bytes of the next one stay for the next call, so callers
    // loop until it returns false.
    buffer->remove(0, 4 + qsizetype(length));
    return true;
}

QByteArray Encode(const OpenRequest& r) {
    QByteArray out;
    // The path travels as file-name bytes, so the worker opens the same bytes that are on disk.
    Writer(&out, Open) << qint32(r.engine) << qint32(r.deadlineMs) << QFile::encodeName(r.path);
    return out;
}

QByteArray Encode(const GrabRequest& r) {
    QByteArray out;
    Writer(&out, Grab) << quint8(r.keyframe ? 1 : 0) << qint64(r.position) << qint32(r.deadlineMs);
    return out;
}

QByteArray EncodeClose() {
    QByteArray out;
    // Close carries only its type byte.
    Writer s(&out, Close);
    return out;
}

QByteArray Encode(const OpenedReply& r) {
    QByteArray out;
    Writer(&out, Opened) << r.lengthMs << qint64(r.stop) << qint32(r.size.width()) << qint32(r.size.height())
                         << quint8(r.keyframes ? 1 : 0);
    return out;
}

QByteArray EncodePicture(const QImage& image, qint64 shown) {
    // Rows are copied one at a time because QImage pads each scan line to 4 bytes. A width of 5
    // gives 15 pixel bytes in a 16-byte line, while the protocol packs rows with no padding.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int rowBytes = rgb.width() * 3;
    QByteArray pixels(qsizetype(rowBytes) * rgb.height(), Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(pixels.data() + qsizetype(y) * rowBytes, rgb.constScanLine(y), size_t(rowBytes));
    QByteArray out;
    // The QByteArray goes out with its own length before the bytes.
    Writer(&out, Picture) << qint64(shown) << qint32(rgb.width()) << qint32(rgb.height()) << pixels;
    return out;
}

QByteArray EncodeFailure(const QString& reason) {
    QByteArray out;
    Writer s(&out, Failure);
    s << reason;
    return out;
}

quint8 TypeOf(const QByteArray& payload) {
    // The type is always the first byte, because Writer writes it before any field.
    return payload.isEmpty() ? 0 : quint8(payload.at(0));
}

bool Decode(const QByteArray& payload, OpenRequest* r) {
    bool ok = false;
    Reader s(payload, Open, &ok);
    qint32 engine = 0, deadline = 0;
    QByteArray path;
    // Fields are read and stored even when the type did not match, so r is only meaningful when
    // this returns true.
    s >> engine >> deadline >> path;
    r->engine = engine;
    r->deadlineMs = deadline;
    r->path = QFile::decodeName(path);
    // The status is not Ok when the payload ended before the last field.
    return ok && s.status() == QDataStream::Ok;
}

bool Decode(const QByteArray& payload, GrabRequest* r) {
    bool ok = false;
    Reader s(payload, Grab, &ok);
    quint8 keyframe = 0;
    qint64 position = 0;
    qint32 deadline = 0;
    s >> keyframe >> position >> deadline;
    r->keyframe = keyframe != 0;
    r->position = position;
    r->deadlineMs = deadline;
    return ok && s.status() == QDataStream::Ok;
}

bool Decode(const QByteArray& payload, OpenedReply* r) {
    bool ok = false;
    Reader s(payload, Opened, &ok);
    qint64 stop = 0;
    qint32 w = 0, h = 0;
    quint8 keyframes = 0;
    // lengthMs is streamed as a double directly into the reply.
    s >> r->lengthMs >> stop >> w >> h >> keyframes;
    r->stop = stop;
    r->size = QSize(w, h);
    r->keyframes = keyframes != 0;
    return ok && s.status() == QDataStream::Ok;
}

bool DecodePicture(const QByteArray& payload, QImage* image, qint64* shown) {
    bool ok = false;
    Reader s(payload, Picture, &ok);
    qint64 pos = -1;
    qint32 w = 0, h = 0;
    QByteArray pixels;
    s >> pos >> w >> h >> pixels;
    // A 2×3 picture must come with exactly 18 bytes. Any mismatch, or a size of zero or less,
    // leaves image and shown untouched.
    if (!ok || s.status() != QDataStream::Ok || w <= 0 || h <= 0 || pixels.size() != qsizetype(w) * h * 3)
        return false;
    QImage rgb(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        memcpy(rgb.scanLine(y), pixels.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
    *image = std::move(rgb);
    *shown = pos;
    return true;
}

bool DecodeFailure(const QByteArray& payload, QString* reason) {
    bool ok = false;
    Reader s(payload, Failure, &ok);
    // Any leftover or missing bytes after the type show up in the stream status below.
    s >> *reason;
    return ok && s.status() == QDataStream::Ok;
}

} // namespace GrabWorkerProtocol
