#pragma once

#include <functional>

#include "frames/engines/VideoEngine.h"

// An engine without a file behind it, for testing the code above the engines: its pictures
// carry their own position in their first pixels, and its open can be slowed down or failed.
class FakeEngine : public VideoEngine {
    Q_OBJECT
public:
    explicit FakeEngine(QObject* parent = nullptr) : VideoEngine(parent) {}

    // What the next opens do.
    double lengthMs = 60000;
    QSize pictureSize{64, 48};
    int openDelayMs = 0;                        // the open takes this long (the deadline still applies)
    QString openError;                          // non-empty: the open fails with this text
    bool grabsHang = false;                     // grabs and seeks never deliver a picture
    std::function<void(const QString&)> onOpen; // called when an open starts
    int openCount = 0;

    static QImage MakePicture(qint64 position, QSize size);
    // The position a picture of MakePicture carries; -1 when it carries none.
    static qint64 DecodePosition(const QImage& picture);

    EngineKind Kind() const override { return EngineKind::Fake; }
    bool Open(const QString& path, QDeadlineTimer deadline, QString* error) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    QString FileName() const override { return path_; }
    double LengthMs() const override { return open_ ? lengthMs : 0.0; }
    qint64 StopPosition() const override { return open_ ? qint64(lengthMs * 10000) : 0; }
    QSize PictureSize() const override { return open_ ? pictureSize : QSize(); }
    QImage Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                QString* error) override;
    void Seek(qint64 position) override;
    qint64 Position() const override { return position_; }
    void Play() override { playing_ = true; }
    void Pause() override { playing_ = false; }
    bool IsPlaying() const override { return playing_; }
    void SetVolume(int volume) override { volume_ = volume; }
    int Volume() const override { return volume_; }

private:
    bool open_ = false;
    bool playing_ = false;
    QString path_;
    qint64 position_ = 0;
    int volume_ = 50;
};
