/*
 * Runs a private PulseAudio daemon in a temporary folder with a null sink named lvnull, and points
 * the process at it through PULSE_* environment variables so anything played lands there. Start
 * must succeed before Pactl, SinkInputVolumes or recording are used. StartRecording runs parec on
 * the sink's monitor, either collecting its output live with arrival times or writing it to a
 * file; StopRecording ends it and returns 16-bit mono samples. The SoundAnalysis functions then
 * measure onsets, silences, loudness and pitch on those samples.
 */
#include "support/SoundServer.h"

#include <cmath>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

SoundServer::SoundServer() {
    // The clock times live chunks, from which originMs_ is derived.
    clock_.start();
}

SoundServer::~SoundServer() {
    // The recorder is stopped before the daemon it records from.
    if (recorder_) StopRecording();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // A daemon that ignores the terminate request for 5 s is killed.
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
}

QString SoundServer::Address() const {
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

bool SoundServer::Start(QString* why) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    // why must point to a string; every failure path writes the reason there.
    if (daemon.isEmpty() || pactl.isEmpty() || parec.isEmpty()) {
        *why = QStringLiteral("pulseaudio, pactl or parec is not installed");
        return false;
    }
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // Everything the daemon and its clients keep goes into the temporary folder; no session
    // bus, no autospawned or shared server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every folder the daemon and its clients use points at the temporary folder.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        env.insert(QString::fromLatin1(name), dir_.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
    // -n: no default configuration (no hardware probing); a root user runs it too.
    server_.start(daemon, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                           QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                           QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                               dir_.filePath(QStringLiteral("native")),
                           QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=lvnull rate=48000"),
                           QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!server_.waitForStarted(5000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        return false;
    }
    // Set only after the daemon started, so this process and the children it starts use the
    // private server.
    qputenv("PULSE_SERVER", Address().toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", dir_.path().toLocal8Bit());
    qputenv("PULSE_STATE_PATH", dir_.path().toLocal8Bit());
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A daemon that exited stops the wait at once, and the log explains why.
        if (server_.state() == QProcess::NotRunning) break;
        // The null sink being the default means the modules loaded and the socket answers.
        if (Pactl({QStringLiteral("get-default-sink")}).trimmed() == "lvnull") return true;
        QThread::msleep(50);
    }
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(log.readAll()).right(400);
    return false;
}

QString SoundServer::Pactl(const QStringList& args) const {
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + Address()} + args);
    // A timeout, a crash or a non-zero exit returns empty text.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::vector<int> SoundServer::SinkInputVolumes() const {
    // "	Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: ..."
    std::vector<int> out;
    // The lazy ".*?" takes the first percentage on each Volume line, the front-left channel: 30 in
    // the example above. Each sink input has its own line.
    static const QRegularExpression line(QStringLiteral("^\\s*Volume:.*?(\\d+)%"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(Pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}));
    while (it.hasNext())
        out.push_back(it.next().captured(1).toInt());
    return out;
}

bool SoundServer::StartRecording(QString* why, bool live) {
    recorded_.clear();
    // A huge value so the first std::min below always replaces it.
    originMs_ = 1e300;
    recorder_ = std::make_unique<QProcess>();
    QProcess* rec = recorder_.get();
    const QString file = dir_.filePath(QStringLiteral("recording.raw"));
    QFile::remove(file);
    if (!live) rec->setStandardOutputFile(file);
    if (live) QObject::connect(rec, &QProcess::readyReadStandardOutput, rec, [this, rec] {
        // Milliseconds since construction, measured when each chunk arrives.
        const double now = double(clock_.nsecsElapsed()) / 1e6;
        recorded_ += rec->readAllStandardOutput();
        // Two bytes per sample: s16le, one channel.
        const double samples = double(recorded_.size() / 2);
        // The arrival time minus the length of all audio received so far estimates when sample 0
        // was recorded; the minimum over all chunks keeps the estimate with the least delay. If
        // kRate is 48000, 4800 samples received at 1000 ms give 900 ms.
        originMs_ = std::min(originMs_, now - samples * 1000.0 / kRate);
    });
    rec->start(QStringLiteral("parec"),
               {QStringLiteral("--server=") + Address(), QStringLiteral("--device=lvnull.monitor"),
                QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    if (!rec->waitForStarted(5000)) {
        *why = QStringLiteral("parec did not start");
        recorder_.reset();
        return false;
    }
    // Wait for the stream to run before anything plays.
    const QDeadlineTimer deadline(5000);
    if (live) {
        // 2 * kRate / 20 bytes are kRate / 20 samples, a twentieth of a second of audio.
        while (recorded_.size() < 2 * kRate / 20 && !deadline.hasExpired())
            rec->waitForReadyRead(100);
    } else {
        while (QFileInfo(file).size() < 2 * kRate / 20 && !deadline.hasExpired())
            QThread::msleep(20);
        // In file mode the samples are read by StopRecording; this mark makes the check below
        // pass.
        recorded_ = "-";
    }
    if (recorded_.isEmpty()) {
        *why = QStringLiteral("parec records nothing");
        return false;
    }
    return true;
}

std::vector<qint16> SoundServer::StopRecording() {
    std::vector<qint16> samples;
    if (!recorder_) return samples;
    // Picks up the last live output; disconnecting first stops the slot from appending it a second
    // time.
    recorder_->waitForReadyRead(50);
    recorder_->disconnect();
    recorded_ += recorder_->readAllStandardOutput();
    recorder_->terminate();
    if (!recorder_->waitForFinished(5000)) {
        recorder_->kill();
        recorder_->waitForFinished(5000);
    }
    recorder_.reset();
    QFile file(dir_.filePath(QStringLiteral("recording.raw")));
    // Opens only in file mode, since StartRecording removed the file otherwise; then the file
    // replaces the mark.
    if (file.open(QIODevice::ReadOnly)) recorded_ = file.readAll(); // the file mode
    // An odd trailing byte is dropped.
    samples.resize(size_t(recorded_.size() / 2));
    memcpy(samples.data(), recorded_.constData(), samples.size() * 2);
    return samples;
}

namespace SoundAnalysis {

qint64 Onset(const std::vector<qint16>& s, qint64 from, int threshold) {
    // Returns the index of the first sample at or after from whose magnitude reaches threshold, or
    // -1.
    for (qint64 i = std::max<qint64>(from, 0); i < qint64(s.size()); ++i)
        if (std::abs(int(s[size_t(i)])) >= threshold) return i;
    return -1;
}

qint64 LastSound(const std::vector<qint16>& s, int threshold) {
    for (qint64 i = qint64(s.size()) - 1; i >= 0; --i)
        if (std::abs(int(s[size_t(i)])) >= threshold) return i + 1;
    return 0;
}

double ZeroCrossingFrequency(const std::vector<qint16>& s, qint64 from, qint64 to, int rate) {
    // from starts at least at 1 because each step compares with the sample before it.
    from = std::max<qint64>(from, 1);
    to = std::min<qint64>(to, qint64(s.size()));
    // Less than a hundredth of a second of samples gives 0.
    if (to - from < rate / 100) return 0;
    qint64 first = -1, last = -1, count = 0;
    for (qint64 i = from; i < to; ++i) {
        // Only rising crossings count, one per cycle.
        if (s[size_t(i - 1)] < 0 && s[size_t(i)] >= 0) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2) return 0;
    // count crossings span count - 1 whole cycles over last - first samples. A 440 Hz tone at
    // 48000 a second crosses about every 109.1 samples, so 11 crossings span 1091 samples and give
    // 10 * 48000 / 1091 ≈ 440.
    return double(count - 1) * rate / double(last - first);
}

double Rms(const std::vector<qint16>& s, qint64 from, qint64 to) {
    from = std::max<qint64>(from, 0);
    to = std::min<qint64>(to, qint64(s.size()));
    // An empty or inverted range after clamping gives 0.
    if (to <= from) return 0;
    double sum = 0;
    for (qint64 i = from; i < to; ++i)
        sum += double(s[size_t(i)]) * s[size_t(i)];
    return std::sqrt(sum / double(to - from));
}

std::vector<Gap> Gaps(const std::vector<qint16>& s, qint64 from, qint64 to, int threshold, qint64 minSamples) {
    std::vector<Gap> gaps;
    from = std::max<qint64>(from, 0);
    to = std::min<qint64>(to, qint64(s.size()));
    qint64 run = 0;
    for (qint64 i = from; i < to; ++i) {
        if (std::abs(int(s[size_t(i)])) < threshold) {
            ++run;
            continue;
        }
        // A run of quiet samples at least minSamples long becomes a gap of its start and length.
        if (run >= minSamples) gaps.push_back({i - run, run});
        run = 0;
    }
    // A quiet run reaching the end of the range is closed at to, so trailing silence counts as a
    // gap too.
    if (run >= minSamples) gaps.push_back({to - run, run});
    return gaps;
}

} // namespace SoundAnalysis
