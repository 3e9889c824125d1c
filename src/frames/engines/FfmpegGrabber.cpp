#include "frames/engines/FfmpegGrabber.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "frames/SwsPictures.h"

namespace {

constexpr int64_t kNoTime = INT64_MIN;
constexpr int kSmallPicturePixels = 640 * 480;
// Steps back (1, 2, 4 ... s) before a grab decodes from the very start.
constexpr int kMaxSeekRetries = 6;
// Longer stated lengths are checked against the last picture in the file's tail.
constexpr int64_t kMaxStatedDurationUs = int64_t(31) * 24 * 3600 * AV_TIME_BASE;
constexpr int64_t kTailBytes = 8 << 20;
// A target this far past the last picture of a file that states a longer length is not shown
// by that picture: the file was cut short. (Sound may outlast the picture by less.)
constexpr int64_t kTruncatedGapSeconds = 5;

int64_t frameTime(const AVFrame* f) {
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) return f->best_effort_timestamp;
    return f->pts != AV_NOPTS_VALUE ? f->pts : kNoTime;
}

} // namespace

FfmpegGrabber::FfmpegGrabber()
    : pkt_(av_packet_alloc()), frame_(av_frame_alloc()), candidate_(av_frame_alloc()),
      lastOut_(av_frame_alloc()) {}

FfmpegGrabber::~FfmpegGrabber() {
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    av_frame_free(&candidate_);
    av_frame_free(&lastOut_);
    if (dec_) avcodec_free_context(&dec_);
    if (sws_) sws_freeContext(sws_);
}

bool FfmpegGrabber::Open(const QString& path, QDeadlineTimer deadline, QString* error) {
    if (!input_.Open(path, deadline, error)) return false;
    AVFormatContext* fmt = input_.Format();

    // The best video stream that is a real video (cover pictures are not).
    stream_ = -1;
    const AVCodec* codec = nullptr;
    const int best = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (best >= 0 && !(fmt->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        stream_ = best;
    } else {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* s = fmt->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                stream_ = int(i);
                codec = avcodec_find_decoder(s->codecpar->codec_id);
                break;
            }
        }
    }
    if (stream_ < 0 || !codec) {
        if (error) *error = QStringLiteral("Could not render file (2)");
        return false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream* st = fmt->streams[stream_];
    tbNum_ = st->time_base.num;
    tbDen_ = st->time_base.den;
    startTicks_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    durationUs_ = fmt->duration > 0  ? fmt->duration
                  : st->duration > 0 ? av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q)
                                     : 0;
    if (durationUs_ <= 0) {
        if (error) *error = QStringLiteral("Could not render file (duration=0)");
        return false;
    }
    endTicks_ = st->duration > 0 ? startTicks_ + st->duration
                                 : startTicks_ + av_rescale_q(durationUs_, AV_TIME_BASE_Q, st->time_base);
    AVRational rate =
        st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        fps_ = av_q2d(rate);
        frameTicks_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), st->time_base));
    }

    dec_ = avcodec_alloc_context3(codec);
    if (!dec_ || avcodec_parameters_to_context(dec_, st->codecpar) < 0) {
        if (error) *error = QStringLiteral("Could not render file (2)");
        return false;
    }
    dec_->pkt_timebase = st->time_base;
    // After a seek that did not land on a keyframe, show nothing rather than a broken picture.
    dec_->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
    // Frame threads cost extra CPU and slow tiny pictures down: one thread for those.
    dec_->thread_count = dec_->width * dec_->height <= kSmallPicturePixels ? 1 : 0;
    if (avcodec_open2(dec_, codec, nullptr) < 0) {
        if (error) *error = QStringLiteral("Could not render file (2)");
        return false;
    }
    shape_ = SwsPictures::ShapeOf(fmt, st, dec_->width, dec_->height);
    size_ = shape_.Shown();
    // A stated length beyond any real recording (a damaged or crafted header; its 100-ns count
    // may not even fit 64 bits) is replaced by the time of the last picture the file holds.
    if (durationUs_ > kMaxStatedDurationUs) {
        const int64_t last = LastPacketTime(deadline);
        if (last == kNoTime || last < startTicks_ ||
            av_rescale(last - startTicks_, int64_t(tbNum_) * AV_TIME_BASE, tbDen_) > kMaxStatedDurationUs) {
            if (error) *error = QStringLiteral("Could not render file (duration out of range)");
            return false;
        }
        qCWarning(lcFfmpeg).noquote() << "stated length" << durationUs_ / AV_TIME_BASE << "s is out of range; the file holds"
                                      << av_rescale(last - startTicks_, tbNum_, tbDen_) << "s";
        endTicks_ = last + frameTicks_;
        durationUs_ = std::max<int64_t>(1, av_rescale(endTicks_ - startTicks_, int64_t(tbNum_) * AV_TIME_BASE, tbDen_));
        if (!SeekTo(startTicks_)) {
            if (error) *error = QStringLiteral("Could not render file (2)");
            return false;
        }
    }
    // The demuxer stands at the start of the file: decoding from here is in order. Positions
    // count from the first picture, which may lie after the stream's start time.
    live_ = true;
    drained_ = false;
    input_.SetLimits(deadline, nullptr);
    QString firstError;
    if (GrabOnce(startTicks_ - 1, false, deadline, &firstError) != Outcome::Picture) {
        if (error)
            *error = input_.TimedOut() ? QStringLiteral("Timeout. Could not load video.")
                                       : QStringLiteral("Could not render file (2)");
        return false;
    }
    if (frameTime(candidate_) != kNoTime) startTicks_ = frameTime(candidate_);
    return true;
}

int64_t FfmpegGrabber::LastPacketTime(QDeadlineTimer deadline) {
    AVFormatContext* fmt = input_.Format();
    input_.SetLimits(deadline, nullptr);
    const int64_t size = avio_size(fmt->pb);
    if (size <= 0 || av_seek_frame(fmt, stream_, std::max<int64_t>(0, size - kTailBytes), AVSEEK_FLAG_BYTE) < 0)
        return kNoTime;
    int64_t last = kNoTime;
    while (av_read_frame(fmt, pkt_) >= 0) {
        if (pkt_->stream_index == stream_) {
            const int64_t t = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
            if (t != AV_NOPTS_VALUE) last = std::max(last, t);
        }
        av_packet_unref(pkt_);
    }
    return input_.Interrupted() ? kNoTime : last;
}

void FfmpegGrabber::ResetDecoderState() {
    if (dec_) avcodec_flush_buffers(dec_);
    av_frame_unref(candidate_);
    av_frame_unref(lastOut_);
    haveCandidate_ = haveLastOut_ = false;
    pending_.clear();
    lastSentDts_ = kNoTime;
    live_ = true;
    drained_ = false;
    needKey_ = true;
    ptsSeen_ = false;
}

bool FfmpegGrabber::SeekTo(int64_t ticks) {
    ResetDecoderState();
    ++stats_.seeks;
    AVFormatContext* fmt = input_.Format();
    int rc = -1;
    // To the very start by bytes where the format allows it: a timestamp seek there can land
    // inside the first picture's data in formats without an index (MPEG-TS).
    if (ticks <= startTicks_ && !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
        (fmt->iformat->flags & AVFMT_TS_DISCONT))
        rc = av_seek_frame(fmt, stream_, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) rc = av_seek_frame(fmt, stream_, ticks, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = avformat_seek_file(fmt, stream_, INT64_MIN, ticks, ticks, 0);
    if (rc < 0) rc = av_seek_frame(fmt, stream_, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) live_ = false;
    return rc >= 0;
}

QImage FfmpegGrabber::Grab(qint64 position, QDeadlineTimer deadline, const std::atomic_bool* cancel,
                           QString* error) {
    stats_ = {};
    if (!dec_) {
        if (error) *error = QStringLiteral("No video is open");
        return {};
    }
    input_.SetLimits(deadline, cancel);
    const int64_t target = startTicks_ + av_rescale_rnd(std::max<qint64>(0, position), tbDen_,
                                                        int64_t(tbNum_) * 10000000, AV_ROUND_DOWN);
    Outcome outcome = GrabOnce(target, allowSkip_, deadline, error);
    if (outcome == Outcome::Retry) {
        live_ = false; // a skipped picture was wanted after all: decode everything from a seek
        outcome = GrabOnce(target, false, deadline, error);
    }
    if (outcome != Outcome::Picture) return {};
    QImage image = ToImage(candidate_);
    if (image.isNull() && error) *error = QStringLiteral("Could not convert the picture");
    return image;
}

QImage FfmpegGrabber::GrabKeyframe(qint64 position, qint64* shown, QDeadlineTimer deadline,
                                   const std::atomic_bool* cancel, QString* error) {
    stats_ = {};
    const auto fail = [&](const QString& text) {
        if (error) *error = text;
        return QImage();
    };
    if (!dec_) return fail(QStringLiteral("No video is open"));
    input_.SetLimits(deadline, cancel);
    AVFormatContext* fmt = input_.Format();
    AVStream* st = fmt->streams[stream_];
    if (avformat_index_get_entries_count(st) <= 0) return fail(QStringLiteral("The file has no keyframe index"));
    const int64_t target = startTicks_ + av_rescale_rnd(std::max<qint64>(0, position), tbDen_,
                                                        int64_t(tbNum_) * 10000000, AV_ROUND_DOWN);
    // The keyframe at or before the target, or the next one when it is closer and still inside
    // the video. Index times of some demuxers are decode times; the picture's own time is
    // read from the decoder below.
    // Index times are decode times in some demuxers (MP4): pictures are shown a reorder delay
    // later. The first entry against the first picture gives that delay.
    const AVIndexEntry* firstEntry = avformat_index_get_entry(st, 0);
    const int64_t delay = firstEntry ? std::max<int64_t>(0, startTicks_ - firstEntry->timestamp) : 0;
    const int64_t indexTarget = target - delay;
    const int before = av_index_search_timestamp(st, indexTarget, AVSEEK_FLAG_BACKWARD);
    const int after = av_index_search_timestamp(st, indexTarget, 0);
    const AVIndexEntry* key = before >= 0 ? avformat_index_get_entry(st, before) : nullptr;
    const AVIndexEntry* next = after >= 0 ? avformat_index_get_entry(st, after) : nullptr;
    if (next && (!key || (next->timestamp - indexTarget < indexTarget - key->timestamp &&
                          (endTicks_ <= 0 || next->timestamp + delay < endTicks_))))
        key = next;
    if (!key) return fail(QStringLiteral("The file has no keyframe index"));
    const int64_t keyTicks = key->timestamp;
    // Demuxers seek by their own idea of time (MP4's edit lists shift it), and may land on the
    // keyframe before the one chosen: the chosen one is known by its place in the file.
    const int64_t keyPos = key->pos;

    ResetDecoderState();
    live_ = false; // the next exact grab seeks again
    ++stats_.seeks;
    if (av_seek_frame(fmt, stream_, keyTicks, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(fmt, stream_, INT64_MIN, keyTicks, keyTicks, 0) < 0)
        return fail(QStringLiteral("Could not seek to the keyframe"));
    // The first keyframe packet of the stream from there, decoded alone: nothing after it.
    for (;;) {
        const int rc = av_read_frame(fmt, pkt_);
        if (rc < 0) {
            if (input_.Interrupted())
                return fail(deadline.hasExpired() ? QStringLiteral("Timeout while reading the picture")
                                                  : QStringLiteral("Canceled"));
            return fail(QStringLiteral("The video ended before a keyframe"));
        }
        const bool wanted = pkt_->stream_index == stream_ && (pkt_->flags & AV_PKT_FLAG_KEY) &&
                            (keyPos < 0 || pkt_->pos < 0 || pkt_->pos >= keyPos);
        if (!wanted) {
            av_packet_unref(pkt_);
            continue;
        }
        ++stats_.packetsSent;
        const int sent = avcodec_send_packet(dec_, pkt_);
        av_packet_unref(pkt_);
        if (sent < 0) return fail(QStringLiteral("Could not decode the keyframe: ") + AvErrorText(sent));
        break;
    }
    avcodec_send_packet(dec_, nullptr);
    drained_ = true;
    const int got = avcodec_receive_frame(dec_, frame_);
    if (got < 0) return fail(QStringLiteral("Could not decode the keyframe: ") + AvErrorText(got));
    ++stats_.picturesDecoded;
    const int64_t pts = frameTime(frame_);
    if (shown) {
        const int64_t ticks = pts == kNoTime ? keyTicks - startTicks_ : pts - startTicks_;
        *shown = std::max<int64_t>(0, av_rescale_rnd(ticks, int64_t(tbNum_) * 10000000, tbDen_, AV_ROUND_UP));
    }
    QImage image = ToImage(frame_);
    av_frame_unref(frame_);
    if (image.isNull()) return fail(QStringLiteral("Could not convert the picture"));
    return image;
}

bool FfmpegGrabber::ReceiveFrames(int64_t target, bool settled, int64_t targetPts, bool* done) {
    for (;;) {
        const int rc = avcodec_receive_frame(dec_, frame_);
        if (rc < 0) return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
        ++stats_.picturesDecoded;
        int64_t t = frameTime(frame_);
        // A picture whose packet had no time, in a stream whose packets carry times (MPEG-PS
        // leaves them out of many pictures), follows the one before it: the decoder's guess
        // comes from the time of a later packet. The first one after a seek has no time.
        if (frame_->pts == AV_NOPTS_VALUE && ptsSeen_) {
            t = frameTicks_ > 0 && haveLastOut_ && frameTime(lastOut_) != kNoTime ? frameTime(lastOut_) + frameTicks_
                                                                                 : kNoTime;
            frame_->best_effort_timestamp = t == kNoTime ? AV_NOPTS_VALUE : t;
        }
        if (t != kNoTime) pending_.erase(pending_.begin(), pending_.upper_bound(t));
        av_frame_unref(lastOut_);
        av_frame_move_ref(lastOut_, frame_);
        haveLastOut_ = true;
        if (t == kNoTime && !haveCandidate_) {
            // The first picture after a seek without a time may lie after the target.
            av_frame_ref(candidate_, lastOut_);
            haveCandidate_ = true;
            overshot_ = true;
        } else if (t == kNoTime || t <= target) {
            av_frame_unref(candidate_);
            av_frame_ref(candidate_, lastOut_);
            haveCandidate_ = true;
            if (settled && t != kNoTime && t >= targetPts) *done = true;
        } else {
            // Pictures come out in time order: the one on screen at the target is already held.
            // When none is, decoding began after the target: the caller seeks further back,
            // unless the target lies before the first picture and this one is shown.
            if (!haveCandidate_) {
                av_frame_ref(candidate_, lastOut_);
                haveCandidate_ = true;
                overshot_ = true;
            }
            *done = true;
        }
    }
}

FfmpegGrabber::Outcome FfmpegGrabber::GrabOnce(int64_t target, bool allowSkip, QDeadlineTimer deadline,
                                               QString* error) {
    AVFormatContext* fmt = input_.Format();
    AVStream* st = fmt->streams[stream_];
    const auto fail = [&](const QString& text) {
        if (error) *error = text;
        return Outcome::Failed;
    };
    const auto interrupted = [&]() {
        if (!input_.Interrupted()) return false;
        if (error)
            *error = deadline.hasExpired() ? QStringLiteral("Timeout while reading the picture")
                                           : QStringLiteral("Canceled");
        return true;
    };

    // Continue in the stream being decoded when the target lies ahead of it and a seek
    // would not land closer; otherwise seek to the keyframe at or before the target.
    bool seek = !live_ || drained_;
    if (!seek && haveLastOut_ && frameTime(lastOut_) != kNoTime && frameTime(lastOut_) > target) seek = true;
    if (!seek) {
        const int64_t here = lastSentDts_ != kNoTime ? lastSentDts_ : startTicks_;
        const int ki = av_index_search_timestamp(st, target, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* key = ki >= 0 ? avformat_index_get_entry(st, ki) : nullptr;
        if (key)
            seek = key->timestamp > here;
        else
            seek = target - here > av_rescale(5, tbDen_, tbNum_); // no index: seek when over 5 s ahead
    }
    // The picture held and the one after it already bracket the target.
    if (!seek && haveCandidate_ && haveLastOut_ && frameTime(candidate_) != kNoTime &&
        frameTime(lastOut_) != kNoTime && frameTime(candidate_) <= target && target < frameTime(lastOut_))
        return Outcome::Picture;

    int64_t targetPts = kNoTime; // the time of the picture on screen at the target, once known
    bool settled = false;        // a packet decoded after the target was read
    bool done = false;

    // Decoding after a seek starts at a keyframe at or before the target. Demuxers without an
    // index (MPEG-TS, MPEG-PS) land anywhere: on a picture that needs earlier ones (skipped
    // up to the next keyframe, never decoded into a broken picture) or after the target
    // (seek again further back, each step twice as far, at last from the very start).
    int64_t seekTicks = target;
    int64_t backoff = av_rescale(1, tbDen_, tbNum_);
    int seekRetries = 0;
    const auto seekAt = [&](int64_t ticks) {
        seekTicks = ticks;
        targetPts = kNoTime;
        settled = done = false;
        return SeekTo(ticks);
    };
    const auto stepBack = [&]() {
        ++seekRetries;
        backoff *= 2;
        return seekAt(seekRetries > kMaxSeekRetries ? startTicks_ : std::max(startTicks_, seekTicks - backoff / 2));
    };
    if (seek) {
        if (!seekAt(target)) return fail(QStringLiteral("Could not set position"));
    } else {
        av_frame_unref(candidate_);
        haveCandidate_ = false;
        if (haveLastOut_ && (frameTime(lastOut_) == kNoTime || frameTime(lastOut_) <= target)) {
            av_frame_ref(candidate_, lastOut_);
            haveCandidate_ = true;
        }
        for (int64_t t : pending_)
            if (t <= target) targetPts = std::max(targetPts, t);
        if (haveCandidate_ && frameTime(candidate_) != kNoTime)
            targetPts = std::max(targetPts, frameTime(candidate_));
        settled = lastSentDts_ != kNoTime && lastSentDts_ > target;
        done = haveCandidate_ && settled && frameTime(candidate_) >= targetPts;
    }
    overshot_ = false;
    bool skippedAny = false;
    int64_t skipLimit = kNoTime;
    if (allowSkip && frameTicks_ > 0) {
        const int64_t last = endTicks_ > startTicks_ ? endTicks_ - frameTicks_ : target;
        skipLimit = std::min(target, last) - 2 * frameTicks_;
    }

    for (;;) {
        // Nothing at or before the target came out: decoding began after it.
        if (overshot_ && seekTicks > startTicks_) {
            overshot_ = false;
            if (!stepBack()) return fail(QStringLiteral("Could not set position"));
        }
        if (done) break;
        if (interrupted()) {
            live_ = false;
            return Outcome::Failed;
        }
        int rc = av_read_frame(fmt, pkt_);
        if (rc == AVERROR_EXIT || (rc < 0 && input_.Interrupted())) {
            live_ = false;
            interrupted();
            return Outcome::Failed;
        }
        if (rc < 0 && (needKey_ || !haveCandidate_)) {
            if (seekTicks > startTicks_) {
                // The seek landed after the last keyframe: nothing decodable follows.
                if (!stepBack()) return fail(QStringLiteral("Could not set position"));
                continue;
            }
            if (needKey_ && keyFlags_) {
                // Not one packet marked as a keyframe from the start on: trust them all.
                keyFlags_ = false;
                if (!seekAt(startTicks_)) return fail(QStringLiteral("Could not set position"));
                continue;
            }
        }
        if (rc < 0) {
            // End of file (or a damaged tail): the last picture decoded is the one on screen.
            avcodec_send_packet(dec_, nullptr);
            ReceiveFrames(target, true, kNoTime, &done);
            drained_ = true;
            done = true;
            // A file cut short (copied or written while it was read): its pictures end well
            // before a target inside the length it states. Its last picture is not the one there.
            const int64_t last = haveCandidate_ ? frameTime(candidate_) : kNoTime;
            if (!overshot_ && last != kNoTime && target < endTicks_ &&
                target - last > av_rescale(kTruncatedGapSeconds, tbDen_, tbNum_))
                return fail(QStringLiteral("No picture could be decoded at this position: the file ends at %1 s")
                                .arg(double(av_rescale(last - startTicks_, int64_t(tbNum_) * 1000, tbDen_)) / 1000));
            continue;
        }
        if (pkt_->stream_index != stream_) {
            av_packet_unref(pkt_);
            continue;
        }
        const int64_t ts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
        const int64_t dts = pkt_->dts != AV_NOPTS_VALUE ? pkt_->dts : pkt_->pts;
        if (needKey_) {
            if (keyFlags_ && !(pkt_->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(pkt_); // needs pictures from before the seek
                continue;
            }
            if (ts != AV_NOPTS_VALUE && ts > target && seekTicks > startTicks_) {
                av_packet_unref(pkt_);
                if (!stepBack()) return fail(QStringLiteral("Could not set position"));
                continue;
            }
            needKey_ = false;
        }
        if (ts != AV_NOPTS_VALUE && ts <= target) targetPts = std::max(targetPts, ts);
        if (dts != AV_NOPTS_VALUE && dts > target) settled = true;
        const bool skip = skipLimit != kNoTime && !settled && ts != AV_NOPTS_VALUE && ts < skipLimit;
        dec_->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        skippedAny = skippedAny || skip;
        if (pkt_->pts != AV_NOPTS_VALUE) ptsSeen_ = true;
        rc = avcodec_send_packet(dec_, pkt_);
        if (rc == AVERROR(EAGAIN)) {
            ReceiveFrames(target, settled, targetPts, &done);
            rc = avcodec_send_packet(dec_, pkt_);
        }
        av_packet_unref(pkt_);
        ++stats_.packetsSent;
        if (ts != AV_NOPTS_VALUE) pending_.insert(ts);
        if (dts != AV_NOPTS_VALUE) lastSentDts_ = dts;
        ReceiveFrames(target, settled, targetPts, &done);
    }
    dec_->skip_frame = AVDISCARD_DEFAULT;
    if (!haveCandidate_) return fail(QStringLiteral("No picture could be decoded"));
    const int64_t got = frameTime(candidate_);
    if (skippedAny && targetPts != kNoTime && got != kNoTime && got < targetPts) return Outcome::Retry;
    return Outcome::Picture;
}

QImage FfmpegGrabber::ToImage(const AVFrame* f) {
    return SwsPictures::FrameToImage(&sws_, f, shape_);
}
