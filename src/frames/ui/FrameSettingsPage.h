#pragma once

#include <QDoubleSpinBox>
#include <QWidget>

#include "frames/CapturePlan.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// A real-valued spin edit that shows its value without trailing zeros ("60", "1.5").
class RealSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit RealSpinEdit(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
};

// The settings page "Frames generation": how many frames a videostrip gets. The values live
// for the session only (they are not among the stored settings) and every start begins with
// the defaults.
class FrameSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit FrameSettingsPage(QWidget* parent = nullptr);

    // The page's current values.
    CaptureSettings captureSettings() const;

    QRadioButton* rbCaptureRate_DurationSeconds = nullptr;
    RealSpinEdit* edCaptureSeconds = nullptr;
    QComboBox* cbCaptureSeconds = nullptr;
    QRadioButton* rbCaptureRate_ExactFrames = nullptr;
    RealSpinEdit* edCaptureFrames = nullptr;
    QRadioButton* rbCaptureRate_Logarithmic = nullptr;
    // Fast strips: the nearest keyframes instead of the exact planned pictures.
    QCheckBox* cbFastKeyframes = nullptr;
    QCheckBox* cbGrabWorkers = nullptr;
    // Files a batch takes at once (1 to 8, default the number of cores).
    QSpinBox* sbGrabJobs = nullptr;

signals:
    // Any control changed; carries the new values.
    void changed(const CaptureSettings& settings);
};
