/*
 * Makes and inspects test video by running the ffmpeg and ffprobe tools through
 * TestSupport::RunProgram. The clip makers build a lavfi colour source and a geq filter that
 * paints the frame number as binary blocks, and ReadFrameNumber reads those blocks back from a
 * decoded picture. Probe parses ffprobe's key=value output into ProbeInfo.
 */
#include "support/MediaFixtures.h"

#include "support/TestSupport.h"

namespace MediaFixtures {

bool RunFfmpeg(const QStringList& args, QString* error) {
    QString out, err;
    // -nostdin keeps ffmpeg from reading the terminal, "-v error" limits messages to errors, and
    // -y overwrites an existing output; error is written only on failure.
    const int rc =
        TestSupport::RunProgram("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + args, &out, &err);
    if (rc != 0 && error) *error = err;
    return rc == 0;
}

QStringList H264Encoder(int fps) {
    // The keyframe interval equals fps, so one keyframe a second, with two B-frames; CRF 18 keeps
    // the black and white blocks far from the grey band ReadFrameNumber rejects.
    return {"-c:v", "libx264", "-preset", "veryfast", "-g",       QString::number(fps),
            "-bf",  "2",       "-crf",    "18",       "-pix_fmt", "yuv420p"};
}

bool MakeNumberedClip(const QString& path, double seconds, double fps, const QStringList& encoder,
                      const QStringList& extra, QString* error) {
    const QString source = QString("color=c=black:s=160x120:r=%1:d=%2").arg(fps).arg(seconds);
    // Block b covers columns 16b to 16b+15 and is white (235) when bit b of the frame number N is
    // set, else black (16). Frame 5 (binary 101) has blocks 0 and 2 white and block 1 black; ten
    // blocks on 160 columns count up to 1023.
    const QString blocks = "geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':cb=128:cr=128";
    QStringList args{"-f", "lavfi", "-i", source};
    // extra goes after the input, so it holds output options.
    args << extra << "-vf" << blocks << encoder << path;
    return RunFfmpeg(args, error);
}

bool MakeNumberedClipOfSize(const QString& path, QSize size, double seconds, int fps, const QStringList& encoder,
                            const QStringList& extra, QString* error) {
    // The colour source makes even sizes only: an odd one is cut from the next even one.
    const QString source = QString("color=c=black:s=%1x%2:r=%3:d=%4")
                               .arg(size.width() + size.width() % 2)
                               .arg(size.height() + size.height() % 2)
                               .arg(fps)
                               .arg(seconds);
    // yuv444p before geq keeps chroma at full resolution, so the crop to an odd size is allowed. A
    // 161x121 request makes a 162x122 source and the crop keeps its top-left 161x121.
    const QString filters = QString("format=yuv444p,geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':"
                                    "cb=128:cr=128,crop=%1:%2:0:0")
                                .arg(size.width())
                                .arg(size.height());
    QStringList args{"-f", "lavfi", "-i", source};
    args << extra << "-vf" << filters << encoder << path;
    return RunFfmpeg(args, error);
}

int ReadFrameNumber(const QImage& picture) {
    if (picture.width() < 160 || picture.height() < 120) return -1;
    int value = 0;
    for (int bit = 0; bit < 10; ++bit) {
        // Samples the centre column of each block (x = 8, 24, ...) on the middle row. White at x =
        // 8 and x = 40 gives 1 | 4 = 5.
        const int gray = qGray(picture.pixel(bit * 16 + 8, picture.height() / 2));
        if (gray > 90 && gray < 170) return -1; // neither black nor white: not a block picture
        if (gray >= 170) value |= 1 << bit;
    }
    return value;
}

bool Probe(const QString& path, ProbeInfo* info) {
    QString out;
    const int rc = TestSupport::RunProgram("ffprobe",
                                           {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "format=duration,start_time:stream=width,height", "-of",
                                            "default=noprint_wrappers=1", path},
                                           &out);
    if (rc != 0) return false;
    for (const QString& line : out.split('\n')) {
        // Splits at the first "=" only; keys not listed, or missing from the output, leave the
        // matching field unchanged, and a "N/A" value reads as 0.
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "duration") info->duration = value.toDouble();
        if (key == "start_time") info->startTime = value.toDouble();
        if (key == "width") info->width = value.toInt();
        if (key == "height") info->height = value.toInt();
    }
    return true;
}

} // namespace MediaFixtures
