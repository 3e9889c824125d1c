#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The pipe protocol between the program and lumivault-grab-worker (see docs/ARCHITECTURE.md).
//
// Every message is a 4-byte big-endian length N followed by N bytes of payload. The payload is
// a QDataStream (Qt 6.0 format, big-endian) holding a quint8 type and that type's fields:
//
//   program -> worker                       worker -> program
//   1 Open   qint32 engine, qint32          11 Opened  double lengthMs, qint64 stop,
//            deadlineMs (-1 none),                     qint32 width, qint32 height,
//            QByteArray path (file name                quint8 keyframe grabs supported
//            bytes as on disk)
//   2 Grab   quint8 keyframe, qint64        12 Picture qint64 shown (-1 exact grabs),
//            position, qint32 deadlineMs               qint32 width, qint32 height,
//   3 Close  (no reply)                                QByteArray RGB bytes, 3 per pixel,
//                                                      rows packed
//                                           13 Failure QString reason
//
// Open and Grab get exactly one reply each; the worker handles one message at a time.
namespace GrabWorkerProtocol {

enum Type : quint8 { Open = 1, Grab = 2, Close = 3, Opened = 11, Picture = 12, Failure = 13 };

// Larger lengths are a broken stream (an 8K RGB picture is 100 MB).
inline constexpr quint32 kMaxPayload = 256u * 1024u * 1024u;

// The length prefix and payload of one message.
QByteArray Frame(const QByteArray& payload);
// Takes the first complete message off buffer into payload; false while it is incomplete or
// when the length is impossible (*broken is set then).
bool TakeMessage(QByteArray* buffer, QByteArray* payload, bool* broken);

struct OpenRequest {
    int engine = 0;
    int deadlineMs = -1;
    QString path;
};
struct GrabRequest {
    bool keyframe = false;
    qint64 position = 0;
    int deadlineMs = -1;
};
struct OpenedReply {
    double lengthMs = 0;
    qint64 stop = 0;
    QSize size;
    bool keyframes = false;
};

QByteArray Encode(const OpenRequest& r);
QByteArray Encode(const GrabRequest& r);
QByteArray EncodeClose();
QByteArray Encode(const OpenedReply& r);
QByteArray EncodePicture(const QImage& image, qint64 shown);
QByteArray EncodeFailure(const QString& reason);

// The message type of a payload; 0 when it is empty.
quint8 TypeOf(const QByteArray& payload);
bool Decode(const QByteArray& payload, OpenRequest* r);
bool Decode(const QByteArray& payload, GrabRequest* r);
bool Decode(const QByteArray& payload, OpenedReply* r);
bool DecodePicture(const QByteArray& payload, QImage* image, qint64* shown);
bool DecodeFailure(const QByteArray& payload, QString* reason);

} // namespace GrabWorkerProtocol
