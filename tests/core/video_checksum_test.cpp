// The video checksum: exact text for short, ordinary and huge files, locale independence,
// non-regular files, and summing on several threads at once.
#include <clocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include "library/VideoChecksum.h"
#include "support/LibraryFixtures.h"

using namespace LibraryFixtures;

namespace {

// The 1,000 sample bytes a checksum should hold for a pattern file: the given sample starts,
// each sample as much of the file as exists from there (at most 200 bytes), zeros otherwise.
QByteArray expectedSamples(qint64 size, const QList<qint64>& starts) {
    // Five slots of 200 bytes, all zero to start. A start of -1 leaves its slot zero; otherwise
    // the slot takes the pattern bytes from that start until the file ends or 200 are copied: 199
    // bytes from 0 fill 199 and leave the last byte zero.
    QByteArray samples(1000, '\0');
    for (int k = 0; k < 5; ++k) {
        if (starts[k] < 0) continue;
        for (qint64 i = 0; i < 200 && starts[k] + i < size; ++i)
            samples[k * 200 + i] = char(Pattern(starts[k] + i));
    }
    return samples;
}

} // namespace

// One folder for all cases; files are named by size or purpose, so cases do not overwrite each
// other's files.
class VideoChecksumTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void exactText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("sizeText");
        QTest::addColumn<QList<qint64>>("starts"); // -1: the sample reads nothing
        QTest::addColumn<QString>("message");
        // Shorter than one sample: the whole file goes into each sample starting at 0.
        QTest::newRow("100 bytes") << qint64(100) << QByteArray("             100")
                                   << QList<qint64>{0, -1, -1, -1, -1} << "Could only read 100 out of 1000";
        // Four samples each read all 199 bytes and the fifth reads none: 4 × 199 = 796, which the
        // message reports; 200 bytes fill all five.
        QTest::newRow("199 bytes") << qint64(199) << QByteArray("             199")
                                   << QList<qint64>{0, 0, 0, 0, -1} << "Could only read 796 out of 1000";
        QTest::newRow("200 bytes") << qint64(200) << QByteArray("             200")
                                   << QList<qint64>{0, 0, 0, 0, 0} << "";
        QTest::newRow("1,000 bytes") << qint64(1000) << QByteArray("           1,000")
                                     << QList<qint64>{160, 320, 480, 640, 800} << "";
        // Start k is k·((size − 200) / 5) + k·((size − 200) % 5) / 5 in whole numbers: 1,234,367 /
        // 5 = 246,873 remainder 2, so start 3 is 740,619 + 1, and start 5, 1,234,367, ends at the
        // last byte.
        QTest::newRow("1,234,567 bytes") << qint64(1234567) << QByteArray("       1,234,567")
                                         << QList<qint64>{246873, 493746, 740620, 987493, 1234367} << "";
    }
    void exactText() {
        QFETCH(qint64, size);
        QFETCH(QByteArray, sizeText);
        QFETCH(QList<qint64>, starts);
        QFETCH(QString, message);
        const QString path = dir_.filePath(QString("f%1.bin").arg(size));
        QVERIFY(WritePatternFile(path, size));
        QString got;
        const QByteArray sum = ComputeVideoChecksum(path, &got);
        // 2019 = 16 characters of size, " - " and 2000 hex digits for the 1000 sample bytes.
        QCOMPARE(sum.size(), 2019);
        QCOMPARE(sum.left(19), sizeText + " - ");
        // The samples appear as upper-case hex.
        QCOMPARE(sum.mid(19), expectedSamples(size, starts).toHex().toUpper());
        QCOMPARE(got, message);
        // Equal content, equal checksum; one more byte changes it.
        const QString copy = path + ".copy";
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(ComputeVideoChecksum(copy), sum);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::Append));
        f.write("x");
        f.close();
        // One more byte changes at least the size text, so the checksum differs.
        QVERIFY(ComputeVideoChecksum(copy) != sum);
    }

    void onlySampledBytesCount() {
        const QString path = dir_.filePath("4mb.bin");
        const qint64 size = 4 * 1024 * 1024;
        QVERIFY(WritePatternFile(path, size));
        const QByteArray sum = ComputeVideoChecksum(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Samples start at k = 1, so the first 200 bytes never reach the checksum.
        f.write(QByteArray(200, 'z')); // the first 200 bytes are never sampled
        f.flush();
        QCOMPARE(ComputeVideoChecksum(path), sum);
        // For 4,194,304 bytes: 4,194,104 / 5 = 838,820 remainder 4, so the third start is
        // 2,516,460 + 12 / 5 = 2,516,462.
        const qint64 third = 3 * ((size - 200) / 5) + 3 * ((size - 200) % 5) / 5;
        // Byte 2,516,661 is still inside that sample, so changing it must change the checksum.
        f.seek(third + 199); // the last byte of the third sample
        f.write("z");
        f.flush();
        QVERIFY(ComputeVideoChecksum(path) != sum);
    }

    void sparseTerabyteFile() {
        const QString path = dir_.filePath("sparse.bin");
        const qint64 size = 1'000'000'000'000LL;
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // The file is made sparse by setting its size, with no data written.
        if (::ftruncate(fd, size) != 0) {
            ::close(fd);
            QSKIP("the file system refuses a sparse file of 10^12 bytes");
        }
        // A marker at the start of each sample and one byte before it (never sampled).
        const qint64 step = (size - 200) / 5; // 199,999,999,960
        for (int k = 1; k <= 5; ++k) {
            const char marker = char(0xA0 + k);
            QCOMPARE(::pwrite(fd, &marker, 1, k * step), ssize_t(1));
            QCOMPARE(::pwrite(fd, "\xFF", 1, k * step - 1), ssize_t(1));
        }
        ::close(fd);
        QString message;
        const QByteArray sum = ComputeVideoChecksum(path, &message);
        QCOMPARE(message, QString());
        // The 17-character size text is longer than 16 and gets no padding.
        QCOMPARE(sum.left(20), QByteArray("1,000,000,000,000 - "));
        QByteArray samples(1000, '\0');
        for (int k = 1; k <= 5; ++k)
            samples[(k - 1) * 200] = char(0xA0 + k);
        // Each sample holds its marker and then zeros read from the holes; no byte written just
        // before a sample start appears.
        QCOMPARE(sum.mid(20), samples.toHex().toUpper());
        // Removed at once so the large sparse file does not stay in the shared folder until the
        // test ends.
        QFile::remove(path);
    }

    void sizeTextIgnoresLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German, '.' grouping") << "de_DE";
        QTest::newRow("French, blank grouping") << "fr_FR";
        QTest::newRow("Swiss, apostrophe grouping") << "de_CH";
        QTest::newRow("Hindi, lakh grouping") << "hi_IN";
    }
    // Both the Qt default locale and the C library locale are changed, and both are put back
    // before any check, since a failed check returns at once and would leave them changed for
    // later cases.
    void sizeTextIgnoresLocale() {
        QFETCH(QString, locale);
        const QString path = dir_.filePath("locale.bin");
        QVERIFY(WritePatternFile(path, 1234567));
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QByteArray cLocale = QByteArray(setlocale(LC_ALL, nullptr));
        setlocale(LC_ALL, (locale + ".UTF-8").toLatin1().constData()); // may be missing; then C stays
        const QByteArray sum = ComputeVideoChecksum(path);
        setlocale(LC_ALL, cLocale.constData());
        QLocale::setDefault(before);
        QCOMPARE(sum.left(19), QByteArray("       1,234,567 - "));
        // Sizes longer than 16 characters keep every comma group and get no padding.
        QCOMPARE(ChecksumSizeText(1234567890123LL), QByteArray("1,234,567,890,123"));
        // Under 1,000 there is no comma; the text is still padded to 16.
        QCOMPARE(ChecksumSizeText(999), QByteArray("             999"));
    }

    void nonRegularFilesGiveNothingAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo without writer") << "fifo";
        QTest::newRow("character device") << "device";
        QTest::newRow("unreadable file") << "unreadable";
    }
    // Each kind is made in the shared folder, except the device, which uses /dev/zero.
    void nonRegularFilesGiveNothingAtOnce() {
        QFETCH(QString, kind);
        QString path = dir_.filePath("special-" + kind);
        if (kind == "empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "device") {
            path = "/dev/zero";
        } else if (kind == "unreadable") {
            if (::geteuid() == 0) QSKIP("root reads every file");
            QVERIFY(WritePatternFile(path, 5000));
            // Only write permission for the owner is left, so the file exists but cannot be opened
            // for reading.
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        }
        QElapsedTimer timer;
        timer.start();
        QString message;
        // Unlike a short read, these give an empty checksum and an empty message.
        QCOMPARE(ComputeVideoChecksum(path, &message), QByteArray());
        QCOMPARE(message, QString());
        // A fifo with no writer and an endless device must neither block nor be read to the end:
        // the call must return within 5 s.
        QVERIFY(timer.elapsed() < 5000);
    }

    // A regular file that gives fewer bytes than its size promises (sysfs states 4096 bytes
    // and delivers a few dozen): no checksum, with the count in the message.
    void shortReadGivesNothing() {
        const QString path = "/sys/kernel/mm/transparent_hugepage/enabled";
        struct stat st {};
        // Skipped unless the path is a regular file that states at least 1000 bytes.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size < 1000)
            QSKIP("no sysfs file that states more bytes than it gives");
        QString message;
        QCOMPARE(ComputeVideoChecksum(path, &message), QByteArray());
        QVERIFY2(message.startsWith("Could only read "), qPrintable(message));
    }

    void sumsOnManyThreadsAtOnce() {
        QList<QString> paths;
        QList<QByteArray> expected;
        for (int i = 0; i < 12; ++i) {
            const QString path = dir_.filePath(QString("t%1.bin").arg(i));
            // Sizes run from 150, shorter than one sample, up to 87,259 bytes.
            QVERIFY(WritePatternFile(path, 150 + i * 7919)); // short and ordinary files mixed
            paths << path;
            // The expected checksums are computed one at a time before any thread runs.
            expected << ComputeVideoChecksum(path);
        }
        QList<QString> many;
        QList<QByteArray> manyExpected;
        // 40 rounds of 12 files give 480 jobs, so threads often read the same file at once.
        for (int round = 0; round < 40; ++round) {
            many += paths;
            manyExpected += expected;
        }
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        // blockingMapped keeps the input order, so results compare position by position with the
        // expected list.
        const QList<QByteArray> got = QtConcurrent::blockingMapped(
            &pool, many, [](const QString& p) { return ComputeVideoChecksum(p); });
        QCOMPARE(got, manyExpected);
    }
};

QTEST_GUILESS_MAIN(VideoChecksumTest)
#include "video_checksum_test.moc"
