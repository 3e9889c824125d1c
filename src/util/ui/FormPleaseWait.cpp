/*
 * Builds a window-modal wait dialog with a spinner label that StepIt advances one character at a
 * time, and a second status line elided in the middle to fit the label's maximum width. Closing
 * depends on closeAllowed_: closeEvent and reject refuse until CloseX sets it, so Escape and the
 * window manager cannot dismiss the dialog. An event filter on the parent re-centres the dialog
 * whenever the parent moves or resizes. CloseX removes that filter before it closes the dialog.
 */
#include "util/ui/FormPleaseWait.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/ui/WindowCentring.h"

FormPleaseWait::FormPleaseWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormPleaseWait"));
    setWindowTitle(QStringLiteral("Please wait"));
    setWindowModality(Qt::WindowModal);

    lblRotationProgress = new QLabel(QStringLiteral("/"), this);
    lblRotationProgress->setObjectName(QStringLiteral("lblRotationProgress"));
    // The width is fixed at two 'W' advances, so the row does not shift as the spinner's
    // characters change width.
    lblRotationProgress->setFixedWidth(lblRotationProgress->fontMetrics().horizontalAdvance(u'W') * 2);
    lblStatus1 = new QLabel(QStringLiteral("Working"), this);
    lblStatus1->setObjectName(QStringLiteral("lblStatus1"));
    lblStatus2 = new QLabel(QStringLiteral("Working"), this);
    lblStatus2->setObjectName(QStringLiteral("lblStatus2"));
    for (QLabel* l : {lblRotationProgress, lblStatus1, lblStatus2})
        l->setTextFormat(Qt::PlainText);
    // A long folder path must not widen the window past the screen.
    lblStatus2->setMinimumWidth(360);
    lblStatus2->setMaximumWidth(520);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // With autoDefault off, Cancel does not become the default button, so pressing Enter does not
    // cancel.
    bCancel->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblStatus1);
    texts->addWidget(lblStatus2);
    auto* row = new QHBoxLayout;
    row->addWidget(lblRotationProgress, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(bCancel, &QPushButton::clicked, this, [this] {
        // Disabling the button first means a second click cannot emit cancelPressed again.
        bCancel->setEnabled(false);
        emit cancelPressed();
    });
    if (parent) parent->installEventFilter(this);
}

void FormPleaseWait::StepIt() {
    static const char* const kSpinner[] = {"/", "-", "\\", "|"};
    // stepId_ runs 0 to 3 and wraps, so after "|" (3) the spinner shows "/" again.
    stepId_ = (stepId_ + 1) % 4;
    lblRotationProgress->setText(QString::fromLatin1(kSpinner[stepId_]));
}

void FormPleaseWait::setStatus(const QString& line1, const QString& line2) {
    lblStatus1->setText(line1);
    const QString elided =
        lblStatus2->fontMetrics().elidedText(line2, Qt::ElideMiddle, lblStatus2->maximumWidth());
    lblStatus2->setText(elided);
}

void FormPleaseWait::CloseX() {
    closeAllowed_ = true;
    // The filter is removed before close(), so a parent moving later no longer reaches this
    // dialog.
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    close();
}

void FormPleaseWait::centreInParent() {
    if (parentWidget()) CentreWindowOver(this, parentWidget());
}

void FormPleaseWait::closeEvent(QCloseEvent* event) {
    if (closeAllowed_)
        event->accept();
    else
        event->ignore();
}

void FormPleaseWait::reject() {
    // Escape and the window manager's close go through here: only CloseX() may close.
    if (closeAllowed_) QDialog::reject();
}

bool FormPleaseWait::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's own moves and resizes re-centre the dialog; every event is still passed
    // on.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        centreInParent();
    return QDialog::eventFilter(watched, event);
}
