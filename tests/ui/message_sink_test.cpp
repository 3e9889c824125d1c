// The desktop's message boxes: which button a question preselects, and infos and errors from
// worker threads, which must never make the worker wait for the window thread.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "util/ui/WidgetMessageSink.h"

namespace {

// Presses Return on the next modal message box (its default button) and notes which
// standard button that was.
void answerWithDefault(QMessageBox::StandardButton* pressed) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pressed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *pressed = box->standardButton(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
        timer->deleteLater();
    });
    timer->start();
}

QList<QMessageBox*> notices() {
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->objectName() == "noticeBox" && box->isVisible())
            out << box;
    return out;
}

} // namespace

class MessageSinkTest : public QObject {
    Q_OBJECT
private slots:
    // A question about a step that cannot be taken back preselects "No"; others "Yes".
    void questionsPreselect_data() {
        QTest::addColumn<bool>("risky");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<int>("answer");
        QTest::newRow("ordinary") << false << int(QMessageBox::Yes) << int(MessageAnswer::Yes);
        QTest::newRow("cannot be undone") << true << int(QMessageBox::No) << int(MessageAnswer::No);
    }
    void questionsPreselect() {
        QFETCH(bool, risky);
        QFETCH(int, preselected);
        QFETCH(int, answer);
        WidgetMessageSink sink;
        QMessageBox::StandardButton pressed = QMessageBox::NoButton;
        answerWithDefault(&pressed);
        const MessageAnswer got =
            risky ? sink.askYesNoCancelDefaultNo("Remove from disk?") : sink.askYesNoCancel("Go on?");
        QCOMPARE(int(pressed), preselected);
        QCOMPARE(int(got), answer);
    }

    // A worker's info or error returns at once, while the window thread is busy (here: waiting
    // for that very worker, as at shut-down); the window shows them later, blocking nothing.
    void workerMessagesDoNotWait() {
        WidgetMessageSink sink;
        QThread* worker = QThread::create([&sink] {
            sink.showInfo("The worker has news", false);
            sink.showError("The worker failed");
            sink.showError("The worker failed"); // the same text again: one box
        });
        worker->start();
        const bool returned = worker->wait(QDeadlineTimer(30000));
        if (!returned) { // let a blocking call through, its boxes closed, so the test can end
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    QTest::keyClick(modal, Qt::Key_Return);
            });
            closer.start(10);
            while (!worker->wait(10))
                QCoreApplication::processEvents();
        }
        delete worker;
        QVERIFY(returned);
        QTRY_COMPARE(notices().size(), 2);
        QStringList texts;
        for (QMessageBox* box : notices()) {
            QVERIFY(!box->isModal());
            texts << box->text();
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{"The worker failed", "The worker has news"}));
        for (QMessageBox* box : notices())
            box->close();
        QTRY_VERIFY(notices().isEmpty());
    }
};

QTEST_MAIN(MessageSinkTest)
#include "message_sink_test.moc"
