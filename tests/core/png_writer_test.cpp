/*
 * Checks that PngWriter::SaveImageAsPng writes pictures that read back pixel for pixel in seven
 * QImage formats, creating missing folders on the way. It also checks that a failed write returns
 * false with an error text, leaves an existing target byte for byte as it was, and leaves no file
 * named temp* behind. The last test drives PngEncoderQueue: six images with callbacks and one null
 * image are queued, then WaitIdle is called. After that, the callbacks must have run in queue
 * order and TakeFailures must hand over the single failure exactly once. The pattern and leftovers
 * helpers are shared by every test.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "frames/PngWriter.h"

// The PNG frame writer: exact pictures back, and the safe replace of the target.
class PngWriterTest : public QObject {
    Q_OBJECT

    static QImage pattern(QImage::Format format, int w = 37, int h = 23) {
        // The picture is drawn in ARGB32 first so that setPixel takes plain qRgba values whatever
        // the requested format. Alpha varies only when ARGB32 itself is asked for; every other
        // format, premultiplied included, gets opaque pixels, so premultiplying loses nothing. For
        // example, pixel (3, 2) is r 21, g 22, b 6, with alpha 25 in ARGB32 and 255 otherwise.
        QImage img(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y,
                             qRgba((x * 7) & 255, (y * 11) & 255, (x * y) & 255,
                                   format == QImage::Format_ARGB32 ? (x * 5 + 10) & 255 : 255));
        // Conversion happens last, so the returned image is already in the format under test; for
        // Grayscale8 the colours collapse to grey here, which is why roundTrip compares against
        // this converted image.
        return img.convertToFormat(format);
    }

    // Any file matching temp* in the folder, hidden ones included, counts as a temporary file the
    // writer failed to remove; the tests expect an empty list.
    static QStringList leftovers(const QString& folder) {
        return QDir(folder).entryList({"temp*"}, QDir::Files | QDir::Hidden);
    }

private slots:
    // Rows cover packed 32-bit formats, a 24-bit format, the byte-ordered 8888 formats, grayscale
    // and a premultiplied format.
    void roundTrip_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("RGBX8888") << int(QImage::Format_RGBX8888);
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
        QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied);
    }
    void roundTrip() {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QImage img = pattern(QImage::Format(format));
        // Neither sub nor folder exists yet, so a successful save proves the writer creates the
        // parent folders; the comma in the name is kept as it is.
        const QString path = dir.filePath("sub/folder/a_001_p1,0000000.png");
        QString error;
        // QVERIFY2 prints the writer's error text if the save fails.
        QVERIFY2(PngWriter::SaveImageAsPng(img, path, &error), qPrintable(error));
        QImage back(path);
        QVERIFY(!back.isNull());
        QCOMPARE(back.size(), img.size());
        // Both sides are brought to ARGB32, because the PNG may load back in another format than
        // the one that was saved; only the pixel values must match.
        const QImage want = img.convertToFormat(QImage::Format_ARGB32);
        back = back.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(back.pixel(x, y), want.pixel(x, y));
        // After a successful save, no temporary file may remain next to the target.
        QVERIFY(leftovers(dir.filePath("sub/folder")).isEmpty());
    }

    // A write that fails leaves the old file as it was, leaves no temporary file, and says so.
    void failureKeepsOldTarget() {
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.png");
        QVERIFY(PngWriter::SaveImageAsPng(pattern(QImage::Format_RGB32), path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The bytes of the first good write are kept to prove later that the failed writes did not
        // touch them.
        const QByteArray before = f.readAll();
        f.close();

        QString error;
        // A null QImage must fail before the target is replaced.
        QVERIFY(!PngWriter::SaveImageAsPng(QImage(), path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        f.close();

        // The target is a folder: the rename over it fails.
        const QString folderTarget = dir.filePath("busy.png");
        // The entry inside makes busy.png a non-empty folder, so renaming the finished temporary
        // file onto that path cannot succeed.
        QVERIFY(QDir().mkpath(folderTarget + "/inside"));
        QVERIFY(!PngWriter::SaveImageAsPng(pattern(QImage::Format_RGB32), folderTarget, &error));
        // The error text must name the target that could not be written.
        QVERIFY(error.contains("busy.png"));
        QVERIFY(QFileInfo(folderTarget).isDir());
        // The temporary file lives in the target's own folder, so that folder is checked for
        // leftovers.
        QVERIFY(leftovers(dir.path()).isEmpty());
    }

    void unwritableFolderIsReported() {
        // Permission bits do not stop root, so the test would not see a failure and is skipped.
        if (::geteuid() == 0) QSKIP("root writes everywhere");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("ro")));
        ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0555);
        QString error;
        QVERIFY(!PngWriter::SaveImageAsPng(pattern(QImage::Format_RGB32), dir.filePath("ro/x.png"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("ro/x.png")));
        ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0755);
    }

    // The queue writes everything in order, reports failures, and drains on WaitIdle.
    void encoderQueue() {
        QTemporaryDir dir;
        PngEncoderQueue queue(2);
        QStringList written;
        std::mutex m;
        // Widths run from 20 to 25, so each file can be told apart; f5.png is checked for width 25
        // at the end.
        for (int i = 0; i < 6; ++i)
            queue.Enqueue(pattern(QImage::Format_RGB32, 20 + i, 10), dir.filePath(QString("f%1.png").arg(i)),
                          [&, i](bool ok, const QString&) {
                              std::lock_guard l(m);
                              if (ok) written << QString::number(i);
                          });
        // A null image with no callback must fail and show up only through TakeFailures.
        queue.Enqueue(QImage(), dir.filePath("bad.png"));
        // WaitIdle blocks until every queued write has finished, so written and the failures are
        // complete before they are read.
        queue.WaitIdle();
        // The exact order 0 to 5 shows that callbacks come back in the order the images were
        // queued.
        QCOMPARE(written, QStringList({"0", "1", "2", "3", "4", "5"}));
        const auto failures = queue.TakeFailures();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().path, dir.filePath("bad.png"));
        // TakeFailures empties the list, so a second call returns nothing.
        QVERIFY(queue.TakeFailures().isEmpty());
        QCOMPARE(QImage(dir.filePath("f5.png")).width(), 25);
    }
};

QTEST_GUILESS_MAIN(PngWriterTest)
#include "png_writer_test.moc"
