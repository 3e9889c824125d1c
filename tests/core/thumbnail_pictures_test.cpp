// Thumbnail pictures: decoding by extension with the error picture, the fit modes with
// Lanczos scaling, safe PNG writing, and the per-width cache with its freshness rule.
#include <QtTest>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "browse/Pictures.h"
#include "frames/SwsPictures.h"
#include "browse/ThumbnailLoader.h"
#include "library/FrameFiles.h"

using Pictures::FitMode;

namespace {

QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
    return img;
}

void SetMTime(const QString& path, const QDateTime& t) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

} // namespace

class ThumbnailPicturesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void badPicturesGiveTheErrorPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("garbage png") << QByteArray("not a png at all") << "bad.png";
        QTest::newRow("truncated png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "cut.PNG";
        QTest::newRow("empty jpeg") << QByteArray() << "empty.jpg";
    }
    void badPicturesGiveTheErrorPicture() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString path = dir_.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QImage img = Pictures::LoadPictureByExtension(path);
        QCOMPARE(img.size(), QSize(64, 64));
        QCOMPARE(img, Pictures::ErrorPicture());
        // The frame loader's fit keeps it at its own size (not enlarged).
        QCOMPARE(Pictures::LoadPictureFitted(path, QSize(105, 105), FitMode::FitHeight).size(),
                 QSize(64, 64));
    }

    void otherExtensions() {
        QCOMPARE(Pictures::LoadPictureByExtension(dir_.filePath("x.gif")).size(), QSize(100, 100));
        QString error;
        QVERIFY(Pictures::LoadPictureByExtension(dir_.filePath("missing.bmp"), &error).isNull());
    }

    void fitSizes_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("height: 1080p to 105") << QSize(1920, 1080) << QSize(105, 105) << 1 << QSize(186, 105);
        QTest::newRow("height: small kept") << QSize(80, 60) << QSize(105, 105) << 1 << QSize(80, 60);
        QTest::newRow("centre: wide") << QSize(1920, 1080) << QSize(250, 250) << 3 << QSize(250, 140);
        QTest::newRow("centre: tall") << QSize(480, 960) << QSize(250, 250) << 3 << QSize(125, 250);
        QTest::newRow("centre: small kept") << QSize(100, 50) << QSize(250, 250) << 3 << QSize(100, 50);
        QTest::newRow("stretch") << QSize(1920, 1080) << QSize(55, 55) << 4 << QSize(55, 55);
    }
    void fitSizes() {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(int, mode);
        QFETCH(QSize, expected);
        QCOMPARE(Pictures::FittedSize(picture, box, FitMode(mode)), expected);
        const QImage fitted =
            Pictures::FitPicture(Gradient(picture.width(), picture.height()), box, FitMode(mode));
        QCOMPARE(fitted.size(), FitMode(mode) == FitMode::FitAndCentre ? box : expected);
    }

    void lanczosKeepsThePicture() {
        const QImage src = Gradient(1920, 1080);
        const QImage out = Pictures::ScaleLanczos(src, QSize(192, 108));
        QCOMPARE(out.size(), QSize(192, 108));
        // A smooth gradient stays a gradient: corners keep their colours within a few steps.
        QVERIFY(qAbs(qRed(out.pixel(0, 0)) - 0) <= 4);
        QVERIFY(qAbs(qRed(out.pixel(191, 0)) - 255) <= 4);
        QVERIFY(qAbs(qGreen(out.pixel(0, 107)) - 255) <= 4);
        QVERIFY(qAbs(qBlue(out.pixel(96, 54)) - 128) <= 2);
        // Centred mode: black margins above and below a wide picture.
        const QImage centred = Pictures::FitPicture(src, QSize(250, 250), FitMode::FitAndCentre);
        QCOMPARE(centred.pixel(125, 10), qRgb(0, 0, 0));
        QVERIFY(centred.pixel(125, 125) != qRgb(0, 0, 0));
    }

    // Every width resamples inside its buffers, from and to widths that are not a multiple
    // of libswscale's block size, Qt's own pictures (rows padded to 4 bytes only) and
    // sub-pictures that share their rows with a wider one (run under AddressSanitizer too).
    void lanczosAnyWidth_data() {
        QTest::addColumn<int>("width");
        for (int w : {1, 3, 200, 321, 426, 428, 636, 854, 1366}) QTest::addRow("%d", w) << w;
    }
    void lanczosAnyWidth() {
        QFETCH(int, width);
        const QImage wide = Gradient(width + 7, 61);
        const QImage src = wide.copy(0, 0, width, 61);
        const QImage shared(wide.constBits(), width, 61, wide.bytesPerLine(), wide.format());
        for (const QImage& from : {src, shared, src.convertToFormat(QImage::Format_RGB888)}) {
            for (const QSize to : {QSize(426, 240), QSize(width * 2 + 1, 37), QSize(std::max(1, width / 3), 9)}) {
                const QImage out = Pictures::ScaleLanczos(from, to);
                QCOMPARE(out.size(), to);
                // The gradient stays: dark red on the left, half red in the middle.
                if (width < 8) continue;
                QVERIFY(qRed(out.pixel(0, 0)) <= 40);
                QVERIFY(qAbs(qRed(out.pixel(to.width() / 2, 0)) - 128) <= 24);
            }
        }
    }

    // Decoded pictures of every width convert inside their buffers: padded frames as the
    // decoders make them and frames whose rows are packed tight (run under valgrind by
    // `make asan-test`: libswscale's own writes are not seen by AddressSanitizer).
    void frameConversionAnyWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("format");
        for (int w : {1, 3, 200, 321, 426, 428, 636, 854, 1366}) {
            QTest::addRow("%d yuv420p", w) << w << int(AV_PIX_FMT_YUV420P);
            QTest::addRow("%d yuv444p", w) << w << int(AV_PIX_FMT_YUV444P);
        }
    }
    void frameConversionAnyWidth() {
        QFETCH(int, width);
        QFETCH(int, format);
        const int height = 240;
        for (bool tight : {false, true}) {
            AVFrame* frame = av_frame_alloc();
            frame->format = format;
            frame->width = width;
            frame->height = height;
            QVERIFY(av_frame_get_buffer(frame, tight ? 1 : 64) >= 0);
            for (int p = 0; p < 3; ++p) {
                const int rows = p && format == AV_PIX_FMT_YUV420P ? (height + 1) / 2 : height;
                std::memset(frame->data[p], p ? 128 : 200, size_t(frame->linesize[p]) * rows);
            }
            SwsContext* context = nullptr;
            SwsPictures::DisplayShape shape;
            shape.coded = shape.stretched = QSize(width, height);
            const QImage image = SwsPictures::FrameToImage(&context, frame, shape);
            sws_freeContext(context);
            av_frame_free(&frame);
            QCOMPARE(image.size(), QSize(width, height));
            QVERIFY(qAbs(qGray(image.pixel(width - 1, height - 1)) - 200) <= 30);
        }
    }

    void saveReplacesSafely() {
        const QString target = dir_.filePath("out/sub/picture.png");
        QVERIFY(Pictures::SaveImageAsPng(Gradient(40, 30), target));
        QVERIFY(Pictures::SaveImageAsPng(Gradient(20, 10), target));
        QCOMPARE(QImage(target).size(), QSize(20, 10));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir_.filePath("out/sub")).entryList(QDir::Files), QStringList({"picture.png"}));
        QString error;
        QVERIFY(!Pictures::SaveImageAsPng(QImage(), target, &error));
        QCOMPARE(QImage(target).size(), QSize(20, 10));
    }

    void cachePathAndFreshness() {
        const QString framesPath = dir_.filePath("lib/zr_frames/");
        const QString frame = framesPath + "cl/clip.mp4" + FrameFiles::FrameSuffix(1, 10'000'000);
        QVERIFY(Pictures::SaveImageAsPng(Gradient(640, 360), frame));
        const QString cache = FrameFiles::ThumbnailCachePath(frame, framesPath, 250);
        QCOMPARE(cache, dir_.filePath("lib/zr_frames_cache_250/cl/") + QFileInfo(frame).fileName());

        // First showing: scaled from the frame and written to the cache at box size.
        bool outside = true;
        QImage first = VideoLoader::LoadCachedFrame(frame, framesPath, QSize(250, 250), &outside);
        QVERIFY(!outside);
        QCOMPARE(first.size(), QSize(250, 250));
        QVERIFY(QFileInfo::exists(cache));
        QCOMPARE(QImage(cache).size(), QSize(250, 250));

        // A fresh cache copy is used as it is: mark it so we can tell.
        QImage marked = QImage(cache).convertToFormat(QImage::Format_RGB32);
        marked.setPixel(0, 0, qRgb(255, 0, 255));
        QVERIFY(Pictures::SaveImageAsPng(marked, cache));
        SetMTime(frame, QDateTime::currentDateTime().addSecs(-60));
        SetMTime(cache, QDateTime::currentDateTime().addSecs(-30));
        QCOMPARE(VideoLoader::LoadCachedFrame(frame, framesPath, QSize(250, 250)).pixel(0, 0),
                 qRgb(255, 0, 255));

        // A frame touched after its cache copy is scaled again and the copy rewritten.
        SetMTime(frame, QDateTime::currentDateTime().addSecs(-10));
        QVERIFY(VideoLoader::LoadCachedFrame(frame, framesPath, QSize(250, 250)).pixel(0, 0) !=
                qRgb(255, 0, 255));
        QVERIFY(QImage(cache).pixel(0, 0) != qRgb(255, 0, 255));
        QVERIFY(QFileInfo(cache).lastModified() > QFileInfo(frame).lastModified());

        // Another width has its own folder.
        VideoLoader::LoadCachedFrame(frame, framesPath, QSize(150, 150));
        QVERIFY(
            QFileInfo::exists(dir_.filePath("lib/zr_frames_cache_150/cl/") + QFileInfo(frame).fileName()));

        // A frame outside the frames folder is shown without a cache.
        const QString loose = dir_.filePath("elsewhere/clip.mp4_001_p1,0000000.png");
        QVERIFY(Pictures::SaveImageAsPng(Gradient(64, 36), loose));
        QCOMPARE(VideoLoader::LoadCachedFrame(loose, framesPath, QSize(250, 250), &outside).size(),
                 QSize(250, 250));
        QVERIFY(outside);
    }
};

QTEST_GUILESS_MAIN(ThumbnailPicturesTest)
#include "thumbnail_pictures_test.moc"
