#include "frames/engines/FfmpegPlayer.h"

#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QDateTime>
#include <QImage>

#include "frames/SwsPictures.h"
#include "frames/engines/FfmpegInput.h"
#include "frames/engines/FfmpegSound.h"
#include "frames/engines/VideoEngine.h"

namespace {

constexpr int kBytesPerFrame = FfmpegSound::kBytesPerFrame;
constexpr size_t kMaxQueuedPictures = 4;
// Video packets read ahead while the sound buffers fill (compressed, so cheap to hold); the
// pictures are decoded from them only a few at a time.
constexpr size_t kMaxQueuedPackets = 600;
constexpr AVRational kTicks{1, 10000000};

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

FfmpegPlayer::FfmpegPlayer(const QString& path, qint64 start, int volume, bool withAudio,
                           VideoSurface* surface, int64_t originPts)
    : path_(path), start_(start), volume_(volume), withAudio_(withAudio), surface_(surface),
      originPts_(originPts), position_(start) {}

FfmpegPlayer::~FfmpegPlayer() {
    Stop();
}

void FfmpegPlayer::Start() {
    // The sound output runs on a thread of its own and pulls from a ring the decode thread
    // fills, so a busy window does not starve it.
    if (withAudio_) sound_ = FfmpegSound::Open(volume_);
    if (sound_) sampleRate_ = FfmpegSound::kSampleRate;
    wallStartMs_ = nowMs();
    thread_ = std::thread([this] { Run(); });
}

void FfmpegPlayer::Stop() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    sound_.reset();
}

void FfmpegPlayer::SetVolume(int volume) {
    volume_ = volume;
    if (sound_) sound_->SetVolume(volume);
}

qint64 FfmpegPlayer::ClockPosition() const {
    if (wallAfterAudio_) return wallBase_ + (nowMs() - wallStartMs_) * 10000;
    if (audioStarted_ && sound_) return start_ + sound_->PlayedUs() * 10;
    return start_ + (nowMs() - wallStartMs_) * 10000;
}

void FfmpegPlayer::Run() {
    FfmpegInput input;
    QString error;
    input.SetLimits(QDeadlineTimer::Forever, &quit_);
    if (!input.Open(path_, QDeadlineTimer(4000), &error)) {
        qCWarning(lcFfmpeg).noquote() << "playback could not open the file:" << error;
        emit finished();
        return;
    }
    input.SetLimits(QDeadlineTimer::Forever, &quit_);
    AVFormatContext* fmt = input.Format();
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int as = sampleRate_ > 0 ? av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, vs, nullptr, 0) : -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = (int(i) == vs || int(i) == as) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const auto openDecoder = [&](int index) -> AVCodecContext* {
        if (index < 0) return nullptr;
        const AVStream* st = fmt->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!ctx) return nullptr;
        avcodec_parameters_to_context(ctx, st->codecpar);
        ctx->pkt_timebase = st->time_base;
        ctx->thread_count = 0;
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
        return ctx;
    };
    AVCodecContext* vdec = openDecoder(vs);
    AVCodecContext* adec = openDecoder(as);
    SwrContext* swr = nullptr;
    if (adec) {
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        bool ok = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, sampleRate_, &adec->ch_layout,
                                      adec->sample_fmt, adec->sample_rate, 0, nullptr) >= 0;
        // Mono goes to both speakers at its own level (the resampler would take it as a
        // centre channel, 3 dB down), as the VLC engine and other players play it.
        if (ok && adec->ch_layout.nb_channels == 1) {
            const double both[2] = {1.0, 1.0}; // left and right, each from the one channel
            ok = swr_set_matrix(swr, both, 1) >= 0;
        }
        if (!ok || swr_init(swr) < 0) {
            swr_free(&swr);
            avcodec_free_context(&adec);
        }
    }
    // Positions count from the video's first picture (the grabber's origin, so that playback
    // and grabs agree); audio and video share that origin.
    const AVStream* vst = vs >= 0 ? fmt->streams[vs] : nullptr;
    const AVRational vtb = vst ? vst->time_base : AV_TIME_BASE_Q;
    const int64_t originPts = originPts_ != AV_NOPTS_VALUE               ? originPts_
                              : vst && vst->start_time != AV_NOPTS_VALUE ? vst->start_time
                                                                         : 0;
    const int64_t originUs = av_rescale_q(originPts, vtb, AV_TIME_BASE_Q);
    // A picture's position rounds down to the 100-ns unit: it is on screen from a position
    // exactly when its time is at or before it.
    const auto videoPosition = [&](int64_t ts) {
        return av_rescale_q_rnd(ts - originPts, vtb, kTicks, AV_ROUND_DOWN);
    };
    const auto toPosition = [&](int64_t ts, AVRational tb) {
        return (av_rescale_q(ts, tb, AV_TIME_BASE_Q) - originUs) * 10;
    };
    const SwsPictures::DisplayShape shape =
        vdec ? SwsPictures::ShapeOf(fmt, fmt->streams[vs], vdec->width, vdec->height) : SwsPictures::DisplayShape{};

    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* held = av_frame_alloc(); // the last picture at or before the start, not shown yet
    bool haveHeld = false;
    SwsContext* sws = nullptr;
    std::deque<std::pair<qint64, QImage>> pictures;
    bool eof = false;
    bool audioSkipDone = false;
    bool started = !vdec; // the picture on screen at the start is known
    bool firstShown = true; // the picture at the start was shown (it is never dropped as late)

    // To the keyframe at or before the start. Demuxers without an index (MPEG-TS, MPEG-PS)
    // can land after it or on a picture that needs earlier ones: video packets count from the
    // first keyframe, and one after the start means seeking further back.
    int64_t seekUs = originUs + start_ / 10;
    int64_t backoffUs = AV_TIME_BASE;
    bool awaitingKey = vdec != nullptr;
    std::deque<AVPacket*> videoPackets; // nullptr: the end of the stream (drain the decoder)
    const auto dropVideoPackets = [&]() {
        for (AVPacket* p : videoPackets)
            av_packet_free(&p);
        videoPackets.clear();
    };
    const auto seekBack = [&](int64_t us) {
        seekUs = std::max(originUs, us);
        // The very start by bytes where timestamps may not lead there (MPEG-TS, MPEG-PS).
        int rc = -1;
        if (seekUs <= originUs && !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
            (fmt->iformat->flags & AVFMT_TS_DISCONT))
            rc = av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
        if (rc < 0) rc = av_seek_frame(fmt, -1, seekUs, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) av_seek_frame(fmt, -1, seekUs, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (vdec) avcodec_flush_buffers(vdec);
        if (adec) avcodec_flush_buffers(adec);
        awaitingKey = vdec != nullptr;
        dropVideoPackets();
        // The sound starts with the first picture: what was read before this seek goes.
        if (sound_) sound_->Clear();
        audioSkipDone = false;
    };
    seekBack(seekUs);

    const auto present = [&]() {
        if (!started) return;
        const qint64 clock = ClockPosition();
        while (!pictures.empty() && pictures.front().first <= clock) {
            auto [pos, image] = std::move(pictures.front());
            pictures.pop_front();
            if (firstShown && !pictures.empty() && pictures.front().first <= clock) continue; // late: drop
            firstShown = true;
            surface_->SetPicture(image, pos);
            position_ = pos;
            emit pictureShown(pos);
            emit positionChanged(pos);
        }
    };
    const auto startAudio = [&]() {
        if (audioStarted_ || !sound_) return;
        audioStarted_ = true;
        sound_->Begin();
    };
    // The picture on screen at the start goes first, shown from the start.
    const auto releaseHeld = [&]() {
        started = true;
        wallStartMs_ = nowMs(); // without sound the clock runs from the first picture
        firstShown = false;
        if (!haveHeld) return;
        QImage image = SwsPictures::FrameToImage(&sws, held, shape);
        if (!image.isNull()) pictures.emplace_back(start_, std::move(image));
        av_frame_unref(held);
        haveHeld = false;
    };
    const auto receiveVideo = [&]() {
        while (avcodec_receive_frame(vdec, frame) == 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const qint64 pos = ts == AV_NOPTS_VALUE ? position_.load() : videoPosition(ts);
            if (!started && pos <= start_) {
                av_frame_unref(held);
                av_frame_move_ref(held, frame);
                haveHeld = true;
                continue;
            }
            if (!started) releaseHeld();
            QImage image = SwsPictures::FrameToImage(&sws, frame, shape);
            if (!image.isNull()) pictures.emplace_back(std::max(pos, start_), std::move(image));
            av_frame_unref(frame);
        }
    };
    const auto receiveAudio = [&]() {
        while (avcodec_receive_frame(adec, frame) == 0) {
            const int64_t ts = frame->best_effort_timestamp;
            qint64 pos = ts == AV_NOPTS_VALUE ? start_ : toPosition(ts, fmt->streams[as]->time_base);
            int outSamples = swr_get_out_samples(swr, frame->nb_samples);
            QByteArray buf(outSamples * kBytesPerFrame, Qt::Uninitialized);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buf.data())};
            int got = swr_convert(swr, out, outSamples, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
            av_frame_unref(frame);
            if (got <= 0) continue;
            qint64 bytes = qint64(got) * kBytesPerFrame;
            const char* data = buf.constData();
            if (!audioSkipDone) {
                // Cut the sound before the start position so that the clock starts there.
                const qint64 skipSamples = std::max<qint64>(0, (start_ - pos) * sampleRate_ / 10000000);
                const qint64 skip = std::min<qint64>(bytes, skipSamples * kBytesPerFrame);
                data += skip;
                bytes -= skip;
                if (bytes <= 0) continue;
                audioSkipDone = true;
            }
            // The ring holds more than the loop below lets it fill; should a long frame
            // still not fit, wait for the sink while it plays, and drop only before it starts.
            for (qint64 pushed = 0;;) {
                pushed += sound_->Push(data + pushed, bytes - pushed);
                if (pushed >= bytes || quit_ || !audioStarted_) break;
                present();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    };

    // Pictures are decoded from the queued packets while fewer than kMaxQueuedPictures wait
    // (all of them until the picture at the start is found).
    const auto decodeVideo = [&]() {
        while (!videoPackets.empty() && (!started || pictures.size() < kMaxQueuedPictures)) {
            AVPacket* p = videoPackets.front();
            videoPackets.pop_front();
            avcodec_send_packet(vdec, p);
            receiveVideo();
            if (!p && !started) releaseHeld();
            av_packet_free(&p);
        }
    };

    while (!quit_) {
        // The sound starts with the first picture, so that both start at the start position.
        if (started && sound_ && sound_->Buffered() > 0) startAudio();
        present();
        decodeVideo();
        // Reading stops while the sound has enough waiting (the sink holds more), or, without
        // sound, while enough pictures wait. Video packets pile up meanwhile, so the sound is
        // never held back by pictures waiting for the sound clock.
        const bool audioFull =
            adec && started && sound_->Buffered() > qint64(sampleRate_) * kBytesPerFrame * FfmpegSound::kAheadMs / 1000;
        const bool videoFull = pictures.size() >= kMaxQueuedPictures;
        if (eof || audioFull || (videoFull && !adec) || videoPackets.size() >= kMaxQueuedPackets) {
            if (eof && pictures.empty() && videoPackets.empty() && (!adec || sound_->Buffered() == 0)) break;
            if ((eof || videoPackets.size() >= kMaxQueuedPackets) && audioStarted_ && sound_->Buffered() == 0 &&
                !wallAfterAudio_) {
                // The sound ended before the pictures (at the end of the file, or a sound track
                // that stops long before the video): the wall clock takes over from here.
                wallBase_ = ClockPosition();
                wallStartMs_ = nowMs();
                wallAfterAudio_ = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int rc = av_read_frame(fmt, pkt);
        if (rc < 0 && rc != AVERROR_EXIT && awaitingKey && seekUs > originUs) {
            seekBack(seekUs - backoffUs); // landed after the last keyframe
            backoffUs *= 2;
            continue;
        }
        if (rc < 0) {
            if (vdec) videoPackets.push_back(nullptr);
            if (adec) {
                avcodec_send_packet(adec, nullptr);
                receiveAudio();
            }
            eof = true;
            continue;
        }
        if (pkt->stream_index == vs && vdec && awaitingKey) {
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(pkt); // needs pictures from before the seek
                continue;
            }
            if (ts != AV_NOPTS_VALUE && videoPosition(ts) > start_ && seekUs > originUs) {
                av_packet_unref(pkt);
                seekBack(seekUs - backoffUs);
                backoffUs *= 2;
                continue;
            }
            awaitingKey = false;
        }
        if (pkt->stream_index == vs && vdec) {
            if (AVPacket* copy = av_packet_clone(pkt)) videoPackets.push_back(copy);
        } else if (pkt->stream_index == as && adec) {
            avcodec_send_packet(adec, pkt);
            receiveAudio();
        }
        av_packet_unref(pkt);
    }
    dropVideoPackets();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    av_frame_free(&held);
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    if (!quit_) emit finished();
}
