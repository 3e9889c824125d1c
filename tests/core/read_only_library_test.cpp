// A library that could not be loaded is never written, whoever writes: rename, remove (also
// from disk), the rescan's rename, the frame generation, the player's marks and details, and
// a query made directly on a connection are all refused; the database file, the video files
// and their frames stay byte for byte as they were, and the player still opens the video.
#include <functional>

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include "frames/GenerationRun.h"
#include "frames/OpenVideo.h"
#include "frames/engines/FakeEngine.h"
#include "library/LibrarySession.h"
#include "scan/FileOperations.h"
#include "support/GenerationFixtures.h"
#include "support/MergeFixtures.h"

using MergeFixtures::ScriptedDecider;
using MergeFixtures::World;
using Writer = std::function<void(World&, ScriptedDecider&)>;
Q_DECLARE_METATYPE(Writer)

namespace {

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Everything a writer could change: the database file, the videos and their frames.
QStringList state(World& w) {
    QStringList out;
    const QString dbPath = LibraryDatabase::PathIn(w.context.settingsFolder);
    out << "db " + fileHash(dbPath) << "wal " + QString::number(QFileInfo(dbPath + "-wal").size());
    for (const QString& name : {QString("A/alpha.avi"), QString("A/beta.avi")})
        out << name + " " + fileHash(w.lib(name));
    out << QDir(w.lib("A")).entryList(QDir::Files);
    out << w.framesOf("alpha.avi") << w.framesOf("renamed.avi");
    return out;
}

} // namespace

class ReadOnlyLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void writersAreRefused_data() {
        QTest::addColumn<Writer>("writer");
        QTest::newRow("rename") << Writer([](World& w, ScriptedDecider& d) {
            FileOperationHooks hooks;
            hooks.decider = &d;
            FileOperations ops(w.library, w.db(), w.context, hooks);
            QCOMPARE(ops.RenameVideo(w.record("A/alpha.avi"), "renamed.avi"),
                     FileOperations::RenameResult::Refused);
        });
        QTest::newRow("rename found by the rescan") << Writer([](World& w, ScriptedDecider& d) {
            FileOperationHooks hooks;
            hooks.decider = &d;
            FileOperations ops(w.library, w.db(), w.context, hooks);
            QVERIFY(!ops.ApplyRenameToLibrary("alpha.avi", "renamed.avi", w.record("A/alpha.avi")));
        });
        QTest::newRow("remove from library and disk") << Writer([](World& w, ScriptedDecider& d) {
            FileOperationHooks hooks;
            hooks.decider = &d;
            FileOperations ops(w.library, w.db(), w.context, hooks);
            QCOMPARE(ops.RemoveFiles({w.record("A/alpha.avi")}, true), 0);
            QVERIFY(!ops.RemoveFileFromLibrary(w.record("A/beta.avi"), true, true));
            QVERIFY(w.record("A/alpha.avi") && w.record("A/beta.avi"));
        });
        QTest::newRow("frame generation") << Writer([](World& w, ScriptedDecider&) {
            GenerationOptions o;
            o.databasePath = LibraryDatabase::PathIn(w.context.settingsFolder);
            o.framesPath = w.context.framesPath;
            auto script = std::make_shared<GenerationFixtures::EngineScript>();
            o.createEngine = [script] {
                return std::make_unique<GenerationFixtures::ScriptedEngine>(script);
            };
            o.plan = GenerationFixtures::EvenPlan(3);
            GenerationRun run(w.context, o);
            const GenerationSummary summary = run.Run({w.lib("A/alpha.avi")});
            QCOMPARE(summary.processed, 0);
            QCOMPARE(summary.failures, QStringList{LibraryDatabase::ReadOnlyText()});
            QCOMPARE(script->opens.load(), 0);
        });
        // The player opens and shows the video, without its marks and details.
        QTest::newRow("player details") << Writer([](World& w, ScriptedDecider&) {
            FakeEngine engine;
            engine.pictureSize = QSize(320, 240);
            OpenVideo video(&engine, &w.library, &w.db(), w.context.settingsFolder);
            QVERIFY(video.LoadVideo(w.lib("A/alpha.avi")));
            QVERIFY(engine.IsOpen());
            video.CloseLoadedVideo();
        });
        QTest::newRow("direct queries") << Writer([](World& w, ScriptedDecider&) {
            QString error;
            QVERIFY(!w.db().Exec("UPDATE video_files SET Size = 1", {}, nullptr, &error));
            QCOMPARE(error, LibraryDatabase::ReadOnlyText());
            QVERIFY(!w.db().SetProcessed("alpha.avi", false));
            QSqlQuery q(w.db().connection());
            QVERIFY(!q.exec("DELETE FROM video_files"));
            // A connection opened afterwards, on any thread, refuses as well.
            LibraryDatabase other(LibraryDatabase::PathIn(w.context.settingsFolder));
            QVERIFY(other.Open());
            QVERIFY(other.WritesRefused());
            QSqlQuery o(other.connection());
            QVERIFY(!o.exec("UPDATE video_details SET Title = 'x'"));
            QVERIFY(!other.Exec("INSERT INTO video_files (Filename) VALUES ('x.avi')"));
            // Reading still works.
            qint64 rows = 0;
            QVERIFY(other.QueryInteger("SELECT count(*) FROM video_files", {}, &rows));
            QCOMPARE(rows, qint64(2));
        });
    }

    void writersAreRefused() {
        QFETCH(Writer, writer);
        World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1, 4096));
        QVERIFY(w.writeVideo("A/beta.avi", 2, 5000));
        QVERIFY(w.track("A/alpha.avi"));
        QVERIFY(w.track("A/beta.avi"));
        QVERIFY(!w.addFrame("alpha.avi", 1).isEmpty());
        // A table the load needs is gone: the start-up checks pass, the load fails.
        QVERIFY(w.db().Exec("DROP TABLE video_snapshots"));
        QVERIFY(w.db().Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        QStringList messages;
        QString error;
        QVERIFY(LibrarySession::Open(w.context, w.db(), w.library, &error, &messages));
        QVERIFY(w.context.libraryReadOnly);
        QVERIFY(w.db().WritesRefused());
        QVERIFY(w.record("A/alpha.avi")); // the file rows were read before the failure
        const QStringList before = state(w);

        ScriptedDecider decider;
        decider.answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
        writer(w, decider);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(decider.asked, QStringList()); // refused before anything is asked
        QCOMPARE(state(w), before);
    }
};

QTEST_GUILESS_MAIN(ReadOnlyLibraryTest)
#include "read_only_library_test.moc"
