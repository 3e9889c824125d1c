/*
 * Writes QImage pictures as PNG files. EncodePng maps the picture's byte layout onto libpng
 * transforms and streams the output through a 256 KiB buffer to a file descriptor. SaveImageAsPng
 * wraps it in an exclusive temporary file renamed over the target, and RemoveLeftoverTempFiles
 * sweeps such names after a crash. PngEncoderQueue runs SaveImageAsPng on one worker thread, with
 * one mutex and condition variable guarding its job deque, busy flag, stop flag and failure list.
 */
#include "frames/PngWriter.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcPngWriter, "lumivault.png", QtInfoMsg)

namespace PngWriter {

namespace {

constexpr int kZlibLevel = 1;

// State shared with the libpng write callback through png_get_io_ptr; savedErrno keeps the errno
// of a failed write so the caller reports it instead of libpng's text.
struct WriteTarget {
    int fd = -1;
    QByteArray buffer;
    int savedErrno = 0;
};

// Drains the buffer with as many write calls as short writes need, retrying on EINTR; on failure
// the buffer is left uncleared and errno is saved.
bool flushTarget(WriteTarget* t) {
    const char* p = t->buffer.constData();
    qsizetype left = t->buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(t->fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            t->savedErrno = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    t->buffer.resize(0);
    return true;
}

void writeData(png_structp png, png_bytep data, png_size_t length) {
    auto* t = static_cast<WriteTarget*>(png_get_io_ptr(png));
    t->buffer.append(reinterpret_cast<const char*>(data), qsizetype(length));
    // Flushing only once 256 KiB have collected keeps the number of write calls small; a failed
    // flush becomes a libpng error, which longjmps out of encodeRows.
    if (t->buffer.size() >= (1 << 18) && !flushTarget(t)) png_error(png, "write failed");
}

void flushData(png_structp) {}

// Copies the message into the 256-byte errorText passed to png_create_write_struct, truncated if
// longer, then jumps back to the setjmp in encodeRows; it must not return.
void onError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 256, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool encodeRows(const uchar* bits, qsizetype stride, int width, int height, int colorType, bool bgr,
                bool filler, WriteTarget* target, char* errorText) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errorText, onError, onWarning);
    if (!png) {
        std::snprintf(errorText, 256, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(errorText, 256, "out of memory");
        return false;
    }
    // Any libpng error from here on lands here with a nonzero value; the structures are freed and
    // the message is already in errorText.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, target, writeData, flushData);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // bgr swaps the first and third byte of each pixel; filler drops the fourth byte of each
    // 4-byte pixel, leaving 3-byte RGB.
    if (bgr) png_set_bgr(png);
    if (filler) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(bits + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// Chooses a libpng color type and transforms for the picture's memory layout, converting only
// layouts that the cases below do not map directly, then encodes and flushes.
bool EncodePng(const QImage& source, int fd, QString* error) {
    if (source.isNull()) {
        if (error) *error = QStringLiteral("No picture to write");
        return false;
    }
    QImage image = source;
    int colorType = PNG_COLOR_TYPE_RGB;
    bool bgr = false;
    bool filler = false;
    // 32-bit pictures are 0xAARRGGBB words: B, G, R, A bytes in memory on little-endian.
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    switch (image.format()) {
    case QImage::Format_RGB888:
        break;
    case QImage::Format_RGB32:
        if (littleEndian) {
            // On little-endian, RGB32 is B, G, R and an unused byte: swapping B and R and dropping
            // the fourth byte gives RGB without converting the picture.
            bgr = filler = true;
        } else {
            image = image.convertToFormat(QImage::Format_RGB888);
        }
        break;
    case QImage::Format_ARGB32:
        if (littleEndian) {
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            bgr = true;
        } else {
            image = image.convertToFormat(QImage::Format_RGBA8888);
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        }
        break;
    case QImage::Format_RGBX8888:
        filler = true;
        break;
    case QImage::Format_RGBA8888:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    default:
        // Any other format, such as indexed or 16-bit ones, is converted to 8-bit RGBA or RGB
        // depending on whether it has alpha.
        if (image.hasAlphaChannel()) {
            image = image.convertToFormat(QImage::Format_RGBA8888);
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            image = image.convertToFormat(QImage::Format_RGB888);
        }
        break;
    }
    WriteTarget target;
    target.fd = fd;
    target.buffer.reserve(1 << 18);
    char errorText[256] = {0};
    bool ok = encodeRows(image.constBits(), image.bytesPerLine(), image.width(), image.height(), colorType,
                         bgr, filler, &target, errorText);
    // The tail below 256 KiB is still buffered after png_write_end and is written here.
    if (ok && !flushTarget(&target)) ok = false;
    if (!ok && error) {
        *error = target.savedErrno ? errnoText(target.savedErrno) : QString::fromLocal8Bit(errorText);
    }
    return ok;
}

namespace {

// Example: "temp" + "ABCDEFGHIJKLMNOPQRST" + ".png.part" is 33 bytes and matches; a lowercase
// letter or any other length does not.
bool isOwnTempName(const QByteArray& name) {
    static const QByteArray prefix("temp"), suffix(".png.part");
    if (name.size() != prefix.size() + 20 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + 20; ++i)
        if (name[i] < 'A' || name[i] > 'Z') return false;
    return true;
}

// Removes matching old files in folder and, when descend is set, in its direct subfolders, which
// are scanned with descend off.
int removeLeftoversIn(const QByteArray& folder, bool descend, time_t before) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return 0;
    int removed = 0;
    QList<QByteArray> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        // A frames folder holds millions of pictures: only names of our own pattern and
        // folders (where the file system does not say the type) cost a stat.
        const bool own = isOwnTempName(name);
        if (!own && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        // lstat does not follow links, so a link is neither a folder nor a regular file here and
        // is left alone.
        if (::lstat(path.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (descend) subfolders << path;
        } else if (own && S_ISREG(st.st_mode) && st.st_mtime < before && ::unlink(path.constData()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    // Subfolders are scanned after closedir, so only one directory stream is open at a time.
    for (const QByteArray& sub : std::as_const(subfolders))
        removed += removeLeftoversIn(sub, false, before);
    return removed;
}

} // namespace

int RemoveLeftoverTempFiles(const QString& framesPath) {
    QString root = framesPath;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty()) return 0;
    return removeLeftoversIn(QFile::encodeName(root), true, ::time(nullptr) - 60);
}

bool SaveImageAsPng(const QImage& image, const QString& path, QString* error) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Directory could not be created: ") + folder;
        return false;
    }
    // A name that no frame look-up or arrangement takes for a picture ("*.png").
    QByteArray tempPath;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the random name already exists, so no two writers
    // share a file; up to 20 names are tried, and any other error stops at once.
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        QString letters;
        for (int i = 0; i < 20; ++i)
            letters += QChar(u'A' + QRandomGenerator::global()->bounded(26));
        tempPath =
            QFile::encodeName(folder + QStringLiteral("/temp") + letters + QStringLiteral(".png.part"));
        fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Could not create a file in ") + folder + QStringLiteral(": ") +
                     errnoText(errno);
        return false;
    }
    QString encodeError;
    bool ok = EncodePng(image, fd, &encodeError);
    // A close failure is reported only when encoding succeeded, so the first error is the one
    // kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        encodeError = errnoText(errno);
    }
    // The temporary file sits in the target's folder, so rename replaces the target in one step on
    // the same file system.
    if (ok && ::rename(tempPath.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        encodeError = errnoText(errno);
    }
    if (!ok) {
        ::unlink(tempPath.constData());
        if (error) *error = QStringLiteral("Could not write ") + path + QStringLiteral(": ") + encodeError;
        qCWarning(lcPngWriter) << "cannot write" << path << encodeError;
    }
    return ok;
}

} // namespace PngWriter

PngEncoderQueue::PngEncoderQueue(int maxWaiting) : maxWaiting_(qMax(1, maxWaiting)) {
    thread_ = std::thread([this] { loop(); });
}

// The worker returns only once the queue is empty, so jobs queued before this point are still
// written before join returns.
PngEncoderQueue::~PngEncoderQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PngEncoderQueue::Enqueue(const QImage& image, const QString& path,
                              std::function<void(bool, const QString&)> done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return int(jobs_.size()) < maxWaiting_; });
    jobs_.push_back(Job{image, path, std::move(done)});
    changed_.notify_all();
}

void PngEncoderQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

QList<PngEncoderQueue::Failure> PngEncoderQueue::TakeFailures() {
    std::lock_guard lock(mutex_);
    QList<Failure> out;
    out.swap(failures_);
    return out;
}

void PngEncoderQueue::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // busy_ is set in the same locked step that takes the job, so WaitIdle never sees an
            // empty queue with no busy flag while a picture is still being written.
            busy_ = true;
        }
        changed_.notify_all();
        QString error;
        const bool ok = PngWriter::SaveImageAsPng(job.image, job.path, &error);
        job.image = QImage();
        if (job.done) job.done(ok, error);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            // The failure is recorded before busy_ clears under the same lock, so a WaitIdle that
            // returns sees it.
            if (!ok) failures_.append(Failure{job.path, error});
        }
        changed_.notify_all();
    }
}
