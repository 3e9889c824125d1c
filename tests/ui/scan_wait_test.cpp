// The library scan with its wait window: texts, the spinner, closing only through CloseX,
// its place in the middle of the main window (or the screen), and "Cancel" giving an empty
// list.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "util/ui/FormPleaseWait.h"
#include "scan/ui/ScanLibraryPathsRun.h"
#include "support/ScanFixtures.h"

class ScanWaitTest : public QObject {
    Q_OBJECT
private slots:
    void waitWindowTextsAndClose() {
        QMainWindow main;
        main.resize(800, 600);
        main.show();
        FormPleaseWait wait(&main);
        QCOMPARE(wait.windowTitle(), QString("Please wait"));
        QCOMPARE(wait.lblRotationProgress->text(), QString("/"));
        QCOMPARE(wait.lblStatus1->text(), QString("Working"));
        QCOMPARE(wait.lblStatus2->text(), QString("Working"));
        QCOMPARE(wait.bCancel->text(), QString("Cancel"));
        QStringList spins;
        // Four StepIt calls from the initial "/" give "-", "\", "|" and then "/" again, so the
        // spinner cycles through four frames and ends on the frame it started with.
        for (int i = 0; i < 4; ++i) {
            wait.StepIt();
            spins << wait.lblRotationProgress->text();
        }
        QCOMPARE(spins, (QStringList{"-", "\\", "|", "/"}));

        wait.show();
        // While the window is shown, close() returns false and Escape leaves it visible; only
        // CloseX hides it, as checked at the end.
        QVERIFY(!wait.close());
        QTest::keyClick(&wait, Qt::Key_Escape);
        QVERIFY(wait.isVisible());
        // The spy is attached before the click so that it counts the one cancelPressed emission;
        // the click also disables the button, so Cancel cannot be pressed a second time.
        QSignalSpy cancel(&wait, &FormPleaseWait::cancelPressed);
        wait.bCancel->click();
        QCOMPARE(cancel.size(), 1);
        QVERIFY(!wait.bCancel->isEnabled());
        wait.CloseX();
        QVERIFY(!wait.isVisible());
    }

    // The wait window sits in the middle of the main window, or of the screen when there is no
    // main window (never at the screen's corner).
    void waitWindowIsCentred() {
        // Manhattan distance in pixels; the tolerance of 2 used below allows for integer rounding
        // of the two centre points.
        auto distance = [](QPoint a, QPoint b) { return (a - b).manhattanLength(); };
        QMainWindow main;
        main.setGeometry(170, 120, 700, 500);
        main.show();
        // Waiting until the main window is exposed means its position has been applied before its
        // global centre is read.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        FormPleaseWait wait(&main);
        wait.centreInParent();
        wait.show();
        QVERIFY(distance(wait.geometry().center(), main.mapToGlobal(main.rect().center())) <= 2);
        // It follows the main window.
        main.move(260, 180);
        // QTRY_VERIFY polls, because the wait window may catch up with the moved main window only
        // after move() returns.
        QTRY_VERIFY(distance(wait.geometry().center(), main.mapToGlobal(main.rect().center())) <= 2);
        wait.CloseX();

        FormPleaseWait alone(nullptr);
        alone.centreInParent();
        alone.show();
        // The reference point is the centre of the primary screen's available area, not its full
        // geometry.
        const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY(distance(alone.geometry().center(), screen) <= 2);
        alone.CloseX();
    }

    void scanRunReportsFilesOrNothingOnCancel() {
        QTemporaryDir tmp;
        // Thirty files, each in its own subfolder d0 to d29, so the scan has to go into subfolders
        // to reach the count of 30 checked below.
        for (int i = 0; i < 30; ++i)
            QVERIFY(ScanFixtures::WriteFile(QFile::encodeName(tmp.path() + QString("/d%1/v.avi").arg(i))));
        const QList<LibraryPathRow> rows{LibraryPathRow{tmp.path() + "/", {}, {}, true}};
        QMainWindow main;
        main.show();
        // Starting the flag at true shows that start() clears it; the check after start would fail
        // if the flag were left unchanged.
        std::atomic_bool flagCancelPressed{true}; // cleared by the run's start
        {
            ScanLibraryPathsRun run(&main, rows, &flagCancelPressed);
            QSignalSpy done(&run, &ScanLibraryPathsRun::finished);
            run.start();
            QVERIFY(!flagCancelPressed);
            QVERIFY(run.waitWindow() && run.waitWindow()->isVisible());
            QVERIFY(done.wait(10000));
            QCOMPARE(done[0][0].value<TFileTypeList>().size(), 30);
            QCOMPARE(done[0][1].toBool(), false);
            // Once the scan has finished, the wait window is either gone or hidden.
            QVERIFY(!run.waitWindow() || !run.waitWindow()->isVisible());
        }
        {
            ScanLibraryPathsRun run(&main, rows, &flagCancelPressed);
            QSignalSpy done(&run, &ScanLibraryPathsRun::finished);
            run.start();
            // Cancel on the run's own wait window sets the shared flag straight away, and the run
            // then reports an empty list with the cancelled value true.
            run.waitWindow()->bCancel->click();
            QVERIFY(flagCancelPressed);
            QVERIFY(done.wait(10000));
            QVERIFY(done[0][0].value<TFileTypeList>().isEmpty());
            QCOMPARE(done[0][1].toBool(), true);
        }
    }
};

QTEST_MAIN(ScanWaitTest)
#include "scan_wait_test.moc"
