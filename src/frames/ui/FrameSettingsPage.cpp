/*
 * Builds the session-only "Frames generation" settings controls and turns their state into a
 * CaptureSettings value. The constructor lays out three capture-rate choices with their inputs: an
 * interval in seconds or minutes, an exact frame count, or logarithmic. Below them come the
 * fast-keyframe and helper-process check boxes, the files-at-once spin box and two fixed read-only
 * notes. Every change to the rate buttons, the two numeric edits or the unit combo emits changed
 * with a fresh captureSettings() snapshot. The check boxes and the jobs spin box emit nothing, so
 * whoever starts a batch reads them from the page. RealSpinEdit is the double spin box used for
 * both numeric edits.
 */
#include "frames/ui/FrameSettingsPage.h"

#include <limits>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "frames/GenerationRun.h"
#include "frames/GenerationSetup.h"

namespace {

// A read-only note of fixed lines.
QPlainTextEdit* note(const QStringList& lines, const QString& name) {
    // Each entry of lines becomes its own row of text, because the entries are joined with
    // newlines.
    auto* edit = new QPlainTextEdit(lines.join(QLatin1Char('\n')));
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setBackgroundVisible(false);
    // A transparent Base colour, together with no frame and no background, makes the edit look
    // like plain label text on the page.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    // The height fits the text: one line spacing per entry, plus one spare line, plus 8 pixels.
    // For example, 5 entries at a spacing of 16 pixels give 16 * 6 + 8 = 104 pixels.
    const int lineHeight = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(lineHeight * (int(lines.size()) + 1) + 8);
    return edit;
}

} // namespace

RealSpinEdit::RealSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    // Two decimals let a value such as 1.5 minutes be entered, while the arrows step by whole
    // units.
    setDecimals(2);
    setSingleStep(1);
    // No upper bound worth the name: a frame count or an interval beyond 32 bits is refused
    // when a batch starts.
    setMaximum(std::numeric_limits<qint32>::max());
    setMinimumWidth(90);
}

QString RealSpinEdit::textFromValue(double value) const {
    // FloatingPointShortest prints the fewest digits that read back as the same value, so 60.00
    // shows as "60" and 1.50 as "1.5". The group separator is then removed, so 12345 shows as
    // "12345" and not "12,345".
    QString text = locale().toString(value, 'f', QLocale::FloatingPointShortest);
    text.remove(locale().groupSeparator());
    return text;
}

FrameSettingsPage::FrameSettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameSettingsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;

    // Row 0 is the interval mode. The combo's item 0 is seconds and item 1 is minutes, which
    // captureSettings maps to captureUnitItem.
    rbCaptureRate_DurationSeconds = new QRadioButton(QStringLiteral("Capture one frame at every"));
    rbCaptureRate_DurationSeconds->setObjectName(QStringLiteral("rbCaptureRate_DurationSeconds"));
    edCaptureSeconds = new RealSpinEdit;
    edCaptureSeconds->setObjectName(QStringLiteral("edCaptureSeconds"));
    // A zero interval can be typed here. The values are validated only when a batch is checked
    // (see GenerationArea::checkBatch).
    edCaptureSeconds->setMinimum(0);
    edCaptureSeconds->setValue(60);
    cbCaptureSeconds = new QComboBox;
    cbCaptureSeconds->setObjectName(QStringLiteral("cbCaptureSeconds"));
    cbCaptureSeconds->addItems({QStringLiteral("seconds"), QStringLiteral("minutes")});
    cbCaptureSeconds->setCurrentIndex(0);
    grid->addWidget(rbCaptureRate_DurationSeconds, 0, 0);
    grid->addWidget(edCaptureSeconds, 0, 1);
    grid->addWidget(cbCaptureSeconds, 0, 2);

    rbCaptureRate_ExactFrames = new QRadioButton(QStringLiteral("Capture exactly"));
    rbCaptureRate_ExactFrames->setObjectName(QStringLiteral("rbCaptureRate_ExactFrames"));
    edCaptureFrames = new RealSpinEdit;
    edCaptureFrames->setObjectName(QStringLiteral("edCaptureFrames"));
    // The range is 3 to CapturePlan::kMaxExactFrames, the same constant the tooltip quotes. The
    // spin box clamps typed values into this range.
    edCaptureFrames->setMinimum(3);
    edCaptureFrames->setMaximum(CapturePlan::kMaxExactFrames);
    edCaptureFrames->setToolTip(QStringLiteral("From 3 to %1 frames").arg(CapturePlan::kMaxExactFrames));
    edCaptureFrames->setValue(15);
    grid->addWidget(rbCaptureRate_ExactFrames, 1, 0);
    grid->addWidget(edCaptureFrames, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("frames")), 1, 2);

    rbCaptureRate_Logarithmic = new QRadioButton(QStringLiteral("Automatic / Logarithmic"));
    rbCaptureRate_Logarithmic->setObjectName(QStringLiteral("rbCaptureRate_Logarithmic"));
    // Logarithmic is the starting choice, so a fresh page yields Mode::Logarithmic.
    rbCaptureRate_Logarithmic->setChecked(true);
    grid->addWidget(rbCaptureRate_Logarithmic, 2, 0, 1, 3);
    // The empty column 3 takes the spare width, which keeps columns 0 to 2 at their natural size.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    cbFastKeyframes = new QCheckBox(QStringLiteral("Fast (nearest keyframe)"));
    cbFastKeyframes->setObjectName(QStringLiteral("cbFastKeyframes"));
    cbFastKeyframes->setToolTip(QStringLiteral(
        "Each frame is the keyframe nearest its planned position, decoded alone, and is named with its own\n"
        "position, so playing it starts at the picture shown. Much faster on large libraries; the frames are\n"
        "not evenly spaced. FFmpeg engine only: with VLC, and for files without a keyframe index, the\n"
        "exact frames are taken."));
    layout->addWidget(cbFastKeyframes);
    cbGrabWorkers = new QCheckBox(QStringLiteral("Decode in separate processes"));
    cbGrabWorkers->setObjectName(QStringLiteral("cbGrabWorkers"));
    cbGrabWorkers->setChecked(true);
    cbGrabWorkers->setToolTip(QStringLiteral(
        "Frames are taken by helper processes: a video that crashes or hangs the decoder costs that file alone\n"
        "(it is left locked with the reason) and the batch goes on. Off: decoding runs inside the program."));
    layout->addWidget(cbGrabWorkers);
    auto* jobsRow = new QHBoxLayout;
    auto* jobsLabel = new QLabel(QStringLiteral("Files at once:"));
    sbGrabJobs = new QSpinBox;
    sbGrabJobs->setObjectName(QStringLiteral("sbGrabJobs"));
    // The upper bound comes from GenerationRun::kMaxJobs and the start value from
    // GenerationSetup::DefaultJobs(). QSpinBox clamps that start value into the range.
    sbGrabJobs->setRange(1, GenerationRun::kMaxJobs);
    sbGrabJobs->setValue(GenerationSetup::DefaultJobs());
    sbGrabJobs->setToolTip(QStringLiteral(
        "How many files a batch works on at once, each with a decoder of its own (default: the number of\n"
        "cores). Decoding inside the program with VLC always takes one file at a time."));
    jobsLabel->setBuddy(sbGrabJobs);
    jobsRow->addWidget(jobsLabel);
    jobsRow->addWidget(sbGrabJobs);
    jobsRow->addStretch(1);
    layout->addLayout(jobsRow);
    layout->addSpacing(12);

    layout->addWidget(note({QStringLiteral("Changes to frame generation parameters are only valid in the "
                                           "current session."),
                            QStringLiteral("(i.e. they are not saved)")},
                           QStringLiteral("memoFramesSession")));
    layout->addWidget(note(
        {QStringLiteral("Any new settings you specify, will only have effect on new files."),
         QStringLiteral("To use the new settings on a completed file you will need to force regeneration "
                        "of a videostrip."),
         QStringLiteral("To do this right click on the file from the main files view and select generate "
                        "frames."),
         QStringLiteral("To apply the new settings in multiple files, select 'Tools > Re-generate frames' "
                        "from the main "),
         QStringLiteral("menu.")},
        QStringLiteral("memoFramesNewFiles")));
    layout->addStretch(1);

    // Only the three rate buttons, the two edits and the unit combo are wired. Each emission
    // carries a full snapshot, so a listener replaces its copy instead of merging.
    auto emitChanged = [this] { emit changed(captureSettings()); };
    for (QRadioButton* b :
         {rbCaptureRate_DurationSeconds, rbCaptureRate_ExactFrames, rbCaptureRate_Logarithmic})
        connect(b, &QRadioButton::toggled, this, [emitChanged](bool on) {
            if (on) emitChanged();
        });
    connect(edCaptureSeconds, &QDoubleSpinBox::valueChanged, this, emitChanged);
    connect(edCaptureFrames, &QDoubleSpinBox::valueChanged, this, emitChanged);
    connect(cbCaptureSeconds, &QComboBox::currentIndexChanged, this, emitChanged);
}

CaptureSettings FrameSettingsPage::captureSettings() const {
    CaptureSettings s;
    // Tested in this order, as the plan does.
    if (rbCaptureRate_DurationSeconds->isChecked())
        s.mode = CaptureSettings::Mode::Interval;
    else if (rbCaptureRate_ExactFrames->isChecked())
        s.mode = CaptureSettings::Mode::ExactFrames;
    else
        s.mode = CaptureSettings::Mode::Logarithmic;
    // Both numbers are copied whatever the mode, so each mode's entry survives switching to
    // another mode.
    s.captureSeconds = edCaptureSeconds->value();
    // Index 0 (seconds) gives 0, and any other index (minutes) gives 1.
    s.captureUnitItem = cbCaptureSeconds->currentIndex() == 0 ? 0 : 1;
    s.captureFrames = edCaptureFrames->value();
    return s;
}
