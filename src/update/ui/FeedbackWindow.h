#pragma once

#include <QDialog>
#include <QString>

#include "update/Feedback.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

// What the feedback window sends besides the user's texts.
struct FeedbackHooks {
    QString serviceUrl; // the feedback service's https address
    QString userName;   // Feedback::LoginName()
    QString versionText;
    QString programId;  // Feedback::ProgramId()
    int timeoutMs = 90000;
};

// The feedback window: name, e-mail and comments, sent to the feedback service in one multipart
// POST while a spinner turns; a thanks page on success, a message otherwise. Two pages with
// hidden tabs. Closing the entry page with text typed asks first. Shown modally by its caller.
class FeedbackWindow : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackWindow(const FeedbackHooks& hooks, QWidget* parent = nullptr);

    bool sending() const;
    // The spinner's next text: "-", "\", "|", "/", then "-" again; anything else gives "-".
    static QString NextSpinnerText(const QString& text);

signals:
    // A request has ended and the window is ready again.
    void sendDone();

public slots:
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void send();
    void onSent(Feedback::Verdict verdict, const QString& error);
    void setInputsEnabled(bool enabled);

    FeedbackHooks hooks_;
    FeedbackSender* sender_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* edName_ = nullptr;
    QLineEdit* edEmail_ = nullptr;
    QPlainTextEdit* edComments_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QPushButton* bSendFeedback_ = nullptr;
    QPushButton* bClose_ = nullptr;
    QPushButton* bBack_ = nullptr;
    QPushButton* bClose2_ = nullptr;
    QTimer* timerRotate_ = nullptr;
};
