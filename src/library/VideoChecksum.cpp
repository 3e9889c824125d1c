#include "library/VideoChecksum.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "util/Paths.h"

namespace {

constexpr int kSampleSize = 200;
constexpr int kSamples = 5;
constexpr int kBufferSize = kSampleSize * kSamples;

// Reads up to count bytes at offset; returns the number read (short only at end of file or on
// an error).
qint64 readAt(int fd, char* buffer, qint64 count, qint64 offset) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

} // namespace

QByteArray ChecksumSizeText(qint64 size) {
    const QByteArray digits = QByteArray::number(size);
    QByteArray grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 16);
    const qsizetype first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - first) % 3 == 0) grouped.append(',');
        grouped.append(digits.at(i));
    }
    if (grouped.size() < 16) grouped.prepend(QByteArray(16 - grouped.size(), ' '));
    return grouped;
}

QByteArray ComputeVideoChecksum(const QString& path, QString* message) {
    if (path.isEmpty()) return {};
    const QByteArray native = Paths::EncodeName(path);
    struct stat st {};
    // Look before opening: opening a FIFO or a device could block or have side effects.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    // The name may have been swapped for something else between stat and open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return {};
    }
    const qint64 size = st.st_size;

    char buffer[kBufferSize] = {};
    qint64 total = 0;
    qint64 expected = 0;                    // what the size promises
    const qint64 last = size - kSampleSize; // last position where a whole sample fits
    if (last >= 0) {
        for (int k = 1; k <= kSamples; ++k) {
            // floor(k * last / 5) without overflowing for the largest sizes
            const qint64 offset = k * (last / kSamples) + k * (last % kSamples) / kSamples;
            total += readAt(fd, buffer + (k - 1) * kSampleSize, kSampleSize, offset);
            expected += kSampleSize;
        }
    } else {
        // A file shorter than one sample: a sample whose start truncates to 0 (and always the
        // first) holds the whole file; the others read nothing and stay zero.
        const qint64 missing = -last;
        for (int k = 1; k <= kSamples; ++k) {
            if (k == 1 || k * missing < kSamples) {
                total += readAt(fd, buffer + (k - 1) * kSampleSize, size, 0);
                expected += size;
            }
        }
    }
    ::close(fd);

    if (total != kBufferSize && message)
        *message = QStringLiteral("Could only read %1 out of %2").arg(total).arg(kBufferSize);
    // Fewer bytes than the size promises (a read error, a file cut short meanwhile, a file
    // system that states a size it does not deliver): the zeros left in the buffer would be
    // taken for the file's identity, so there is no checksum.
    if (total < expected) return {};

    QByteArray result = ChecksumSizeText(size);
    result.reserve(result.size() + 3 + 2 * kBufferSize);
    result.append(" - ");
    result.append(QByteArray::fromRawData(buffer, kBufferSize).toHex().toUpper());
    return result;
}
