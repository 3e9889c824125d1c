// lumivault-grab-worker: grabs pictures of one video at a time for the program's frame
// generation, so that a decoder that crashes or hangs on a file costs that file alone. It
// reads requests on stdin and writes replies on stdout in the framing of
// frames/GrabWorkerProtocol.h; anything the libraries print goes to stderr.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QtEndian>

#include "frames/GrabWorkerProtocol.h"
#include "frames/engines/VideoEngine.h"

namespace P = GrabWorkerProtocol;

namespace {

int g_out = -1; // the protocol's stdout; fd 1 itself is stderr from the start on

bool readExactly(char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(STDIN_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readMessage(QByteArray* payload) {
    QByteArray buffer(4, Qt::Uninitialized);
    if (!readExactly(buffer.data(), 4)) return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > P::kMaxPayload) return false;
    payload->resize(qsizetype(length));
    return length == 0 || readExactly(payload->data(), length);
}

void send(const QByteArray& payload) {
    const QByteArray frame = P::Frame(payload);
    const char* data = frame.constData();
    size_t left = size_t(frame.size());
    while (left > 0) {
        const ssize_t n = ::write(g_out, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(1); // the program went away
        data += n;
        left -= size_t(n);
    }
}

QDeadlineTimer deadlineOf(int ms) {
    return ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
}

// The test hook: LUMIVAULT_GRAB_WORKER_FAULT="abort:NAME", "hang:NAME" or "exit:NAME" makes
// the worker abort or hang on its first picture of the file named NAME, or exit after its
// first picture of it (on the second). Built only with LUMIVAULT_WORKER_TEST_HOOK.
struct Fault {
    QString action;
    QString name;
    int grabs = 0;

    void Check(const QString& path) {
#ifdef LUMIVAULT_WORKER_TEST_HOOK
        if (action.isEmpty() || QFileInfo(path).fileName() != name) return;
        ++grabs;
        if (action == QLatin1String("abort") && grabs == 1) std::abort();
        if (action == QLatin1String("hang") && grabs == 1)
            for (;;)
                ::pause();
        if (action == QLatin1String("exit") && grabs == 2) std::_Exit(3);
#else
        Q_UNUSED(path);
#endif
    }
};

} // namespace

int main(int argc, char** argv) {
    // Keep the protocol's pipe to ourselves: stray prints of the libraries go to stderr.
    g_out = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivault-grab-worker"));

    Fault fault;
#ifdef LUMIVAULT_WORKER_TEST_HOOK
    const QString hook = qEnvironmentVariable("LUMIVAULT_GRAB_WORKER_FAULT");
    if (const qsizetype colon = hook.indexOf(QLatin1Char(':')); colon > 0) {
        fault.action = hook.left(colon);
        fault.name = hook.mid(colon + 1);
    }
#endif

    std::unique_ptr<VideoEngine> engine;
    int engineKind = -1;
    QString openPath;
    bool niced = false;
    QByteArray payload;
    while (readMessage(&payload)) {
        switch (P::TypeOf(payload)) {
        case P::Open: {
            P::OpenRequest request;
            if (!P::Decode(payload, &request)) return 2;
            if (engine) engine->Close();
            fault.grabs = 0;
            openPath.clear();
            if (!engine || engineKind != request.engine) {
                engine.reset();
                if (request.engine == int(EngineKind::FFmpeg) || request.engine == int(EngineKind::Vlc))
                    engine = Engines::Create(EngineKind(request.engine), false);
                engineKind = request.engine;
            }
            if (!engine) {
                send(P::EncodeFailure(QStringLiteral("No video engine")));
                break;
            }
            QString error;
            if (!engine->Open(request.path, deadlineOf(request.deadlineMs), &error)) {
                if (error.isEmpty()) error = QStringLiteral("Timeout. Could not load video.");
                send(P::EncodeFailure(error));
                break;
            }
            openPath = request.path;
            P::OpenedReply reply;
            reply.lengthMs = engine->LengthMs();
            reply.stop = engine->StopPosition();
            reply.size = engine->PictureSize();
            reply.keyframes = engine->SupportsKeyframeGrabs();
            send(P::Encode(reply));
            break;
        }
        case P::Grab: {
            P::GrabRequest request;
            if (!P::Decode(payload, &request)) return 2;
            if (!engine || openPath.isEmpty()) {
                send(P::EncodeFailure(QStringLiteral("No video is open")));
                break;
            }
            fault.Check(openPath);
            // Fast batches go through whole libraries: their decoding gives way to the desktop,
            // as the grabbing threads of an in-process run do (this worker ends with the run).
            if (request.keyframe && !niced) niced = ::setpriority(PRIO_PROCESS, 0, 10) == 0;
            QString error;
            qint64 shown = -1;
            const QDeadlineTimer deadline = deadlineOf(request.deadlineMs);
            const QImage image =
                request.keyframe ? engine->GrabKeyframe(request.position, &shown, deadline, nullptr, &error)
                                 : engine->Grab(request.position, deadline, nullptr, &error);
            if (image.isNull())
                send(P::EncodeFailure(error.isEmpty() ? QStringLiteral("No picture") : error));
            else
                send(P::EncodePicture(image, shown));
            break;
        }
        case P::Close:
            if (engine) engine->Close();
            openPath.clear();
            break;
        default:
            return 2;
        }
    }
    if (engine) engine->Close();
    return 0;
}
