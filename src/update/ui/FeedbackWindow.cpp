/*
 * Builds the two-page feedback dialog and runs one send at a time. send disables the inputs,
 * starts the spinner and hands the built fields to a FeedbackSender that is created on first use.
 * onSent switches to the thanks page or shows a message, then re-enables the inputs and emits
 * sendDone. reject asks before typed text is lost, and done cancels any send before the dialog
 * closes, so the close paths shown all stop a pending request.
 */
#include "update/ui/FeedbackWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "util/Messages.h"

FeedbackWindow::FeedbackWindow(const FeedbackHooks& hooks, QWidget* parent) : QDialog(parent), hooks_(hooks) {
    setObjectName(QStringLiteral("FormFeedback"));
    setWindowTitle(QStringLiteral("Brenic Software Feedback"));
    // The window stays above other windows while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    auto* entry = new QWidget(pages_);
    entry->setObjectName(QStringLiteral("TabSheetX1"));
    auto* v = new QVBoxLayout(entry);
    edName_ = new QLineEdit(entry);
    edName_->setObjectName(QStringLiteral("edName"));
    edEmail_ = new QLineEdit(entry);
    edEmail_->setObjectName(QStringLiteral("edEmail"));
    edComments_ = new QPlainTextEdit(entry);
    edComments_->setObjectName(QStringLiteral("edComments"));
    // Tab moves focus to the next control instead of typing a tab into the comments.
    edComments_->setTabChangesFocus(true);
    const auto addField = [&](const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, entry);
        l->setBuddy(field);
        v->addWidget(l);
        v->addWidget(field);
    };
    addField(QStringLiteral("Name (optional)"), edName_);
    addField(QStringLiteral("Email (optional)"), edEmail_);
    addField(QStringLiteral("Comments, problems suggestions"), edComments_);
    auto* bottom = new QHBoxLayout;
    label3_ = new QLabel(QStringLiteral("Sending Feedback"), entry);
    label3_->setObjectName(QStringLiteral("Label3"));
    label4_ = new QLabel(QStringLiteral("/"), entry);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setTextFormat(Qt::PlainText);
    // The label is at least one "W" wide, so the changing spinner characters do not shift the
    // buttons.
    label4_->setMinimumWidth(label4_->fontMetrics().horizontalAdvance(u'W'));
    label3_->hide();
    label4_->hide();
    bSendFeedback_ = new QPushButton(QStringLiteral("Send"), entry);
    bSendFeedback_->setObjectName(QStringLiteral("bSendFeedback"));
    // As the default button, Send is triggered by Enter in the name and e-mail fields.
    bSendFeedback_->setDefault(true);
    bClose_ = new QPushButton(QStringLiteral("Close"), entry);
    bClose_->setObjectName(QStringLiteral("bClose"));
    // With autoDefault off, Close does not take over Enter when it gets focus.
    bClose_->setAutoDefault(false);
    bottom->addWidget(label3_);
    bottom->addWidget(label4_);
    bottom->addStretch(1);
    bottom->addWidget(bSendFeedback_);
    bottom->addWidget(bClose_);
    v->addLayout(bottom);
    pages_->addWidget(entry);

    auto* thanks = new QWidget(pages_);
    thanks->setObjectName(QStringLiteral("TabSheetX2"));
    auto* t = new QVBoxLayout(thanks);
    auto* big = new QLabel(QStringLiteral("Thank you for your feedback"), thanks);
    QFont f = big->font();
    // The thanks headline is 1.8 times the normal size, in bold.
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    big->setFont(f);
    t->addStretch(1);
    t->addWidget(big, 0, Qt::AlignHCenter);
    t->addWidget(new QLabel(QStringLiteral("If necessary someone will contact you back"), thanks), 0, Qt::AlignHCenter);
    t->addWidget(new QLabel(QStringLiteral("Brenic Software"), thanks), 0, Qt::AlignHCenter);
    t->addStretch(1);
    auto* tb = new QHBoxLayout;
    bBack_ = new QPushButton(QStringLiteral("<< Back"), thanks);
    bBack_->setObjectName(QStringLiteral("bBack"));
    bBack_->setAutoDefault(false);
    bClose2_ = new QPushButton(QStringLiteral("Close"), thanks);
    bClose2_->setObjectName(QStringLiteral("bClose2"));
    tb->addWidget(bBack_);
    tb->addStretch(1);
    tb->addWidget(bClose2_);
    t->addLayout(tb);
    pages_->addWidget(thanks);

    timerRotate_ = new QTimer(this);
    timerRotate_->setObjectName(QStringLiteral("TimerRotate"));
    // At 100 ms per step, the four spinner characters make a full turn every 0.4 s.
    timerRotate_->setInterval(100);
    connect(timerRotate_, &QTimer::timeout, this, [this] { label4_->setText(NextSpinnerText(label4_->text())); });

    connect(bSendFeedback_, &QPushButton::clicked, this, &FeedbackWindow::send);
    connect(bClose_, &QPushButton::clicked, this, &FeedbackWindow::reject);
    connect(bBack_, &QPushButton::clicked, this, [this] {
        pages_->setCurrentIndex(0);
        // Going back makes Send the default again, since the thanks page made its own Close button
        // the default.
        bSendFeedback_->setDefault(true);
        edName_->setFocus();
    });
    // This calls the base reject directly, skipping the question that the override asks on the
    // entry page.
    connect(bClose2_, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    resize(460, 420);
    setFixedSize(size());
}

QString FeedbackWindow::NextSpinnerText(const QString& text) {
    static const QStringList steps = {QStringLiteral("-"), QStringLiteral("\\"), QStringLiteral("|"), QStringLiteral("/")};
    const qsizetype at = steps.indexOf(text);
    // Text not in the list gives index -1 and so "-". "/" at index 3 wraps to (3 + 1) % 4 = 0,
    // which is "-" again.
    return at < 0 ? steps[0] : steps[(at + 1) % steps.size()];
}

bool FeedbackWindow::sending() const {
    // sender_ stays null until the first send.
    return sender_ && sender_->isRunning();
}

void FeedbackWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing puts the cursor in the name field.
    edName_->setFocus();
}

void FeedbackWindow::setInputsEnabled(bool enabled) {
    // Close stays enabled during a send, so the user can still leave, and done then cancels the
    // request.
    for (QWidget* w : std::initializer_list<QWidget*>{bSendFeedback_, edName_, edEmail_, edComments_})
        w->setEnabled(enabled);
}

void FeedbackWindow::send() {
    // Clicks or Enter presses while a request runs are ignored.
    if (sending()) return;
    setInputsEnabled(false);
    timerRotate_->start();
    label3_->show();
    label4_->show();
    // The sender is created and connected once, then reused for later sends, so onSent runs once
    // per request.
    if (!sender_) {
        sender_ = new FeedbackSender(this);
        sender_->setTimeout(hooks_.timeoutMs);
        connect(sender_, &FeedbackSender::finished, this, &FeedbackWindow::onSent);
    }
    sender_->send(hooks_.serviceUrl,
                  Feedback::BuildFields(edName_->text(), edEmail_->text(), edComments_->toPlainText(), hooks_.userName,
                                        hooks_.versionText, hooks_.programId));
}

void FeedbackWindow::onSent(Feedback::Verdict verdict, const QString& error) {
    if (verdict == Feedback::Verdict::Thanks) {
        pages_->setCurrentIndex(1);
        bClose2_->setDefault(true);
        bClose2_->setFocus();
    } else {
        // The technical error goes only to the log; the user sees the verdict's message.
        if (!error.isEmpty()) qInfo("Feedback not sent: %s", qPrintable(error));
        Messages::ShowInfo(Feedback::MessageFor(verdict));
    }
    setInputsEnabled(true);
    timerRotate_->stop();
    label3_->hide();
    label4_->hide();
    // This signal is emitted on success and on failure alike, after the window is usable again.
    emit sendDone();
}

void FeedbackWindow::reject() {
    // Escape, "Close" and the title bar's close button (QDialog::closeEvent calls this): on the
    // thanks page at once; on the entry page after asking when something was typed.
    if (pages_->currentIndex() == 1 || (edName_->text().isEmpty() && edEmail_->text().isEmpty() &&
                                        edComments_->toPlainText().isEmpty())) {
        QDialog::reject();
        return;
    }
    // Cancel on the question keeps the dialog open with its text.
    if (Messages::AskOkCancel(QStringLiteral("If you close the form, you will lose the comments that you entered.")))
        QDialog::reject();
}

void FeedbackWindow::done(int result) {
    // Every close goes through done, so a running send is cancelled before the dialog ends.
    if (sender_) sender_->cancel();
    QDialog::done(result);
}
