// The feedback window against a real HTTPS server on 127.0.0.1: what it posts, the reply
// rules and their messages, the thanks page and the close question.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

#include "support/HttpsTestServer.h"
#include "support/ScriptedMessages.h"
#include "update/ui/FeedbackWindow.h"

using Route = HttpsTestServer::Route;
// Registers Route with the meta-type system, so the data table can carry it in a column and QFETCH
// can read it back.
Q_DECLARE_METATYPE(HttpsTestServer::Route)

class FeedbackWindowTest : public QObject {
    Q_OBJECT
    HttpsTestServer server;

    // Built anew for each window; the user name, version text and program id set here are the
    // values that the posted form fields are compared with.
    FeedbackHooks hooks() {
        FeedbackHooks h;
        h.serviceUrl = server.url("/upgrades/feedback");
        h.userName = "tester";
        h.versionText = "3.1.0 build:412";
        h.programId = "lumivault";
        return h;
    }
    // Reads the object name of the page shown by the window's first stacked widget: the form page
    // after an error, the thanks page after an accepted reply.
    static QString page(FeedbackWindow& w) { return w.findChild<QStackedWidget*>()->currentWidget()->objectName(); }
    // The connection is removed before returning because its lambda refers to the local flag,
    // which would dangle on a later sendDone; the wait spins the event loop for up to 30 seconds.
    static bool sendAndWait(FeedbackWindow& w) {
        bool done = false;
        auto c = QObject::connect(&w, &FeedbackWindow::sendDone, [&] { done = true; });
        w.findChild<QPushButton*>("bSendFeedback")->click();
        const bool ok = QTest::qWaitFor([&] { return done; }, 30000);
        QObject::disconnect(c);
        return ok;
    }

private slots:
    // Starts the one server that all slots share; a failed start fails the whole case with the
    // server's reason.
    void initTestCase() {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.trustGlobally();
    }
    void cleanupTestCase() { server.stop(); }

    void spinner() {
        QString s = "/";
        QStringList seen;
        // Each result feeds the next call, so five steps from the slash pass through all four
        // texts and come back to the dash.
        for (int i = 0; i < 5; ++i)
            seen << (s = FeedbackWindow::NextSpinnerText(s));
        QCOMPARE(seen, QStringList({"-", "\\", "|", "/", "-"}));
        // Any text outside the cycle restarts it at the dash.
        QCOMPARE(FeedbackWindow::NextSpinnerText("x"), QStringLiteral("-"));
    }
    // The number in parentheses names the failed rule: 1 when the reply also holds error, 2 when
    // it is empty, 3 when the request fails; the ok word is matched regardless of case.
    void replies_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("message"); // empty: the thanks page
        const QString text = "An error occured while sending your feedback.\nPlease try again later. (%1)";
        QTest::newRow("ok in capitals") << Route{.body = "FEEDBACK_OK"} << "";
        QTest::newRow("both words") << Route{.body = "feedback_ok but error"} << text.arg(1);
        QTest::newRow("empty") << Route{.body = ""} << text.arg(2);
        QTest::newRow("server fails") << Route{.status = 503} << text.arg(3);
    }
    void replies() {
        QFETCH(Route, route);
        QFETCH(QString, message);
        ScriptedMessages messages;
        // Routes persist on the shared server, so each row sets its own before the window is
        // built.
        server.setRoute("/upgrades/feedback", route);
        FeedbackWindow w(hooks());
        w.show();
        w.findChild<QLineEdit*>("edName")->setText("Ann");
        QVERIFY(sendAndWait(w));
        QCOMPARE(page(w), message.isEmpty() ? QStringLiteral("TabSheetX2") : QStringLiteral("TabSheetX1"));
        QCOMPARE(messages.shown, message.isEmpty() ? QStringList() : QStringList{message});
        // Ready again, spinner stopped and hidden, texts kept.
        QVERIFY(w.findChild<QPushButton*>("bSendFeedback")->isEnabled());
        QVERIFY(w.findChild<QLineEdit*>("edName")->isEnabled());
        QVERIFY(!w.findChild<QLabel*>("Label4")->isVisible());
        QCOMPARE(w.findChild<QLineEdit*>("edName")->text(), QStringLiteral("Ann"));
    }
    // Sending with everything empty still posts the six fields, in order.
    void postsSixFieldsInOrder() {
        ScriptedMessages messages;
        server.setRoute("/upgrades/feedback", Route{.body = "feedback_ok"});
        // Drops earlier slots' traffic so that posts() holds exactly the two sends below.
        server.clearLog();
        FeedbackWindow w(hooks());
        w.show();
        QVERIFY(sendAndWait(w));
        // From the thanks page, Back returns to the form with its texts kept, so the second post
        // still sends an empty name.
        w.findChild<QPushButton*>("bBack")->click();
        w.findChild<QLineEdit*>("edEmail")->setText("ann@example.org");
        w.findChild<QPlainTextEdit*>("edComments")->setPlainText("first\nsecond");
        QVERIFY(sendAndWait(w));
        const auto posts = server.posts();
        QCOMPARE(posts.size(), 2);
        // Splits a multipart body at its boundary, taken from Content-Type with or without quotes
        // and prefixed with two dashes. A part starts two bytes past its boundary and ends two
        // bytes before the next; its header ends at the first blank line. For --B CRLF H CRLF CRLF
        // v CRLF --B-- the part is H CRLF CRLF v, giving the name from H and the value v. The
        // closing boundary has no successor, so the loop stops there.
        const auto fields = [](const HttpsTestServer::Post& p) {
            const QByteArray boundary =
                "--" + QRegularExpression("boundary=\"?([^\";]+)").match(QString::fromLatin1(p.contentType)).captured(1).toLatin1();
            QStringList out;
            qsizetype at = p.body.indexOf(boundary);
            while (at >= 0) {
                const qsizetype next = p.body.indexOf(boundary, at + boundary.size());
                if (next < 0) break;
                const QByteArray part = p.body.mid(at + boundary.size() + 2, next - at - boundary.size() - 4);
                const qsizetype split = part.indexOf("\r\n\r\n");
                const QString name =
                    QRegularExpression("name=\"([^\"]*)\"").match(QString::fromLatin1(part.left(split))).captured(1);
                out << name + "=" + QString::fromUtf8(part.mid(split + 4));
                at = next;
            }
            return out;
        };
        QCOMPARE(fields(posts[0]), QStringList({"name=", "username=tester", "email=", "comments=", "version=3.1.0 build:412",
                                                "program_id=lumivault"}));
        // The typed line break is posted as CRLF.
        QCOMPARE(fields(posts[1]), QStringList({"name=", "username=tester", "email=ann@example.org",
                                                "comments=first\r\nsecond", "version=3.1.0 build:412",
                                                "program_id=lumivault"}));
    }
    // A question asked with nothing queued in okAnswers is answered as Cancel, as the first click
    // on Close shows.
    void closeQuestion() {
        ScriptedMessages messages;
        {
            FeedbackWindow w(hooks());
            w.show();
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible()); // nothing typed: closes without asking
            QVERIFY(messages.asked.isEmpty());
        }
        FeedbackWindow w(hooks());
        w.show();
        w.findChild<QLineEdit*>("edName")->setText("Ann");
        w.findChild<QPushButton*>("bClose")->click();
        QCOMPARE(messages.asked, QStringList{"If you close the form, you will lose the comments that you entered."});
        QVERIFY(w.isVisible()); // Cancel keeps it
        // Queues OK for the next question, so the close below goes through.
        messages.okAnswers << true;
        w.close(); // the title bar's button asks the same
        QCOMPARE(messages.asked.size(), 2);
        QVERIFY(!w.isVisible());
    }
    // A plain http address on the server's port is refused before any request reaches the server,
    // and it is reported with the same rule number as a failed request.
    void plainHttpRefused() {
        ScriptedMessages messages;
        FeedbackHooks h = hooks();
        h.serviceUrl = QStringLiteral("http://127.0.0.1:%1/upgrades/feedback").arg(server.port());
        server.clearLog();
        FeedbackWindow w(h);
        w.show();
        QVERIFY(sendAndWait(w));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].endsWith("(3)"));
        QVERIFY(server.requests().isEmpty());
    }
};

#include "feedback_window_test.moc"
// Runs the slots in declaration order after initTestCase, so the server and its last route carry
// over from one slot to the next.
QTEST_MAIN(FeedbackWindowTest)
