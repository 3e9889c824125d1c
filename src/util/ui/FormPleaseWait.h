#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The "Please wait" window of a long operation: a spinner, two status lines and "Cancel".
// It refuses every close request until CloseX() is called.
class FormPleaseWait : public QDialog {
    Q_OBJECT
public:
    explicit FormPleaseWait(QWidget* parent);

    // Advances the spinner: "/", "-", "\", "|" and round again.
    void StepIt();
    void setStatus(const QString& line1, const QString& line2);
    // Permits the close, then closes.
    void CloseX();
    // Puts the window in the middle of its parent's client area.
    void centreInParent();

    int stepId() const { return stepId_; }
    QLabel* lblRotationProgress = nullptr;
    QLabel* lblStatus1 = nullptr;
    QLabel* lblStatus2 = nullptr;
    QPushButton* bCancel = nullptr;

signals:
    // "Cancel" was pressed (the button disables itself).
    void cancelPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int stepId_ = 0;
    bool closeAllowed_ = false;
};
