// The library database: creation, start-up checks, schema upgrade, and every data-access
// statement with hostile file names, checking exactly which rows each one touches.
#include <latch>
#include <mutex>
#include <thread>

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "support/LibraryFixtures.h"
#include "util/Formats.h"

using namespace LibraryFixtures;

namespace {

// Tests LibraryDatabase against real SQLite files in a temporary folder: creating a database only
// when missing, removing a killed creator's stale temporary files, racing creators, the start-up
// check codes, the schema upgrade that adds the error columns, and the statements that set flags,
// errors, snapshot comments and video details. init gives every test function a freshly created,
// opened, checked and upgraded database in db_, and cleanup closes it before the next init removes
// the file. Statement tests fill the tables with HostileNames() rows through the LibraryFixtures
// helpers, snapshot the affected columns with Rows before and after a call, and use changedIds to
// prove exactly which row IDs the call touched.
QString upperAscii(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 32);
    return r;
}

QStringList columnsOf(LibraryDatabase& db, const QString& table) {
    QStringList names;
    QSqlQuery q(db.connection());
    // Column 1 of each table_info row is the column name, so the list keeps the table's declared
    // column order.
    q.exec("PRAGMA table_info(" + table + ")");
    while (q.next())
        names << q.value(1).toString();
    return names;
}

QString schemaText(LibraryDatabase& db) {
    QStringList parts;
    QSqlQuery q(db.connection());
    // Ordered by name so two calls on an unchanged schema give identical text, which the upgrade
    // test compares.
    q.exec("SELECT sql FROM sqlite_master ORDER BY name");
    while (q.next())
        parts << q.value(0).toString();
    return parts.join('\n');
}

// Makes a database whose video_files lacks the given error columns, with one row in it.
void makeOldDatabase(const QString& path, bool withErrorMsg, bool withErrorDt) {
    // Starts from a current database and swaps only video_files for a hand-written older form, so
    // the rest of the schema is what CheckDatabase accepts.
    QVERIFY(LibraryDatabase::CreateIfMissing(path));
    LibraryDatabase db(path);
    QVERIFY(db.Open());
    QSqlQuery q(db.connection());
    QVERIFY(q.exec("DROP TABLE video_files"));
    QString sql =
        "CREATE TABLE video_files (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename TEXT COLLATE NOCASE,"
        " Path TEXT, Size INTEGER, File_Created REAL, File_Modified REAL, CheckSum TEXT,"
        " Processed INTEGER NOT NULL DEFAULT 0, Locked INTEGER NOT NULL DEFAULT 0,"
        " cannot_open INTEGER NOT NULL DEFAULT 0, input_date REAL, last_update REAL";
    if (withErrorMsg) sql += ", error_msg TEXT DEFAULT ''";
    if (withErrorDt) sql += ", error_dt REAL";
    QVERIFY2(q.exec(sql + ")"), qPrintable(q.lastError().text()));
    // One row with the error columns unset, to see what the upgrade fills into rows that already
    // exist.
    QVERIFY(q.exec("INSERT INTO video_files (Filename, Path, Size) VALUES ('a.avi', '/v/', 10)"));
}

} // namespace

class LibraryDatabaseTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The same path in dir_ for every test function; init deletes and recreates the file there.
    QString dbPath_;
    // Replaced in each init and reset in cleanup, so its connection is closed before the next init
    // removes the file.
    std::unique_ptr<LibraryDatabase> db_;

    // Per hostile name: its rows in folders A and B, an upper-case variant in C, and decoys.
    struct FileRows {
        // IDs of the name's rows in folders A and B and of its upper-case variant in C.
        qint64 inA = 0, inB = 0, variantInC = 0;
    };
    const QString folderA_ = "/videos/a/";
    // Quotes, a semicolon and SQL text in the folder check that paths reach the statements only as
    // data.
    const QString folderB_ = "/videos/b'; DROP TABLE video_files; --/";
    // Upper case and LIKE and glob wildcard characters, so a pattern match or a case-folded folder
    // match would show up as extra changed rows.
    const QString folderC_ = "/videos/C%_*/";

    QMap<QString, FileRows> fillFiles() {
        QMap<QString, FileRows> rows;
        int seed = 1;
        for (const QString& name : HostileNames()) {
            FileRows r;
            r.inA = InsertFileRow(*db_, name, folderA_, 100, FakeChecksum(100, seed++));
            r.inB = InsertFileRow(*db_, name, folderB_, 100, FakeChecksum(100, seed++));
            r.variantInC = InsertFileRow(*db_, upperAscii(name), folderC_, 100, FakeChecksum(100, seed++));
            rows.insert(name, r);
        }
        // A decoy in folder A whose name matches none of the hostile names; no statement below may
        // change it.
        InsertFileRow(*db_, "unrelated.avi", folderA_, 5, FakeChecksum(5, 999));
        return rows;
    }

    // IDs of video_files rows whose column differs between two snapshots of the table.
    static QSet<qint64> changedIds(const QList<QVariantList>& before, const QList<QVariantList>& after) {
        QSet<qint64> ids;
        // Rows are paired by position, so both snapshots must list the same rows in the same
        // order; extra rows of the longer list are ignored, and column 0 must be the ID.
        for (int i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i]) ids.insert(before[i][0].toLongLong());
        return ids;
    }

    static void addNames() {
        QTest::addColumn<QString>("name");
        // One data row per hostile name, tagged with the name itself.
        for (const QString& n : HostileNames())
            QTest::newRow(qPrintable(n)) << n;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        dbPath_ = LibraryDatabase::PathIn(dir_.path());
        // dir_ lives across all test functions, so the previous database is removed and
        // CreateIfMissing builds a new one.
        QFile::remove(dbPath_);
        QVERIFY(LibraryDatabase::CreateIfMissing(dbPath_));
        db_ = std::make_unique<LibraryDatabase>(dbPath_);
        QVERIFY(db_->Open());
        // 0 means every start-up check passed; only then is the schema upgraded.
        QCOMPARE(db_->CheckDatabase(), 0);
        QVERIFY(db_->UpgradeSchema());
    }
    void cleanup() { db_.reset(); }

    void createsCompleteDatabaseWithoutLeftovers() {
        // Hidden files are listed too, so a dot-named temporary file left by creation would fail
        // the comparison; SQLite's WAL and shared-memory files are allowed.
        QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll("Lumivault.db-wal");
        files.removeAll("Lumivault.db-shm");
        QCOMPARE(files, QStringList{"Lumivault.db"});

        QCOMPARE(columnsOf(*db_, "video_files"),
                 QStringList({"ID", "Filename", "Path", "Size", "File_Created", "File_Modified", "CheckSum",
                              "Processed", "Locked", "cannot_open", "input_date", "last_update", "error_msg",
                              "error_dt"}));
        QCOMPARE(columnsOf(*db_, "video_details"),
                 QStringList({"ID", "Title", "VideoLength", "VideoWidth", "VideoHeight", "Year", "Performers",
                              "URL", "rating", "starred", "keywords", "summary", "html", "CheckSum",
                              "snapshots", "favorites", "frames", "input_date", "last_update"}));
        QCOMPARE(columnsOf(*db_, "video_snapshots"),
                 QStringList({"ID", "type", "filename", "position", "date_added", "comments", "rating"}));
        // Exactly one settings row, with ID 2 and both version fields set.
        QCOMPARE(Rows(*db_, "settings", {"ID", "db_version", "exe_version"}),
                 QList<QVariantList>({{2, "1.0.0.50", "1.0.0.50"}}));

        QSqlQuery q(db_->connection());
        // The new database uses write-ahead logging, which is why -wal and -shm files may sit
        // beside it.
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QString("wal"));

        // Sizes of 2 GiB and far more survive the round trip.
        const qint64 big = 5'000'000'000'000LL;
        const qint64 id = InsertFileRow(*db_, "big.mkv", "/v/", big, FakeChecksum(big, 1));
        qint64 stored = 0;
        QVERIFY(db_->QueryInteger("SELECT Size FROM video_files WHERE ID = ?", {id}, &stored));
        QCOMPARE(stored, big);

        // The searched columns are indexed.
        QVERIFY(q.exec("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL") &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 5);
    }

    void createLeavesExistingFileAlone() {
        const QString path = dir_.path() + "/existing.db";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not touched");
        f.close();
        // CreateIfMissing returns true for a file that exists and leaves even non-database content
        // unchanged.
        QVERIFY(LibraryDatabase::CreateIfMissing(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not touched"));
    }

    // A creator killed mid-way leaves its temporary database: the next start removes it once
    // it is a minute old, with SQLite's files beside it, and nothing else of that folder.
    void leftoverTemporaryDatabasesRemoved() {
        const QString folder = dir_.path() + "/leftovers/";
        QVERIFY(QDir().mkpath(folder));
        // The stale pair follows the leftover pattern: a dot, the database name, six characters
        // and .tmp, with SQLite's journal file beside it.
        const QStringList stale{".Lumivault.db.aB3xY9.tmp", ".Lumivault.db.aB3xY9.tmp-journal"};
        // Each kept name breaks one rule: the first is fresh, the second has seven characters in
        // the middle, the third lacks the leading dot, the fourth has another database name.
        const QStringList kept{".Lumivault.db.Qw12er.tmp", ".Lumivault.db.notours.tmp", "Lumivault.db.aB3xY9.tmp",
                               ".Other.db.aB3xY9.tmp"};
        // An hour old, well past the one-minute limit.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString& name : stale + kept) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            if (name != kept.first()) { // the first kept one is fresh: a creator at work
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
                f.close();
            }
        }
        for (int start = 0; start < 2; ++start) { // missing, then existing database
            QVERIFY(LibraryDatabase::CreateIfMissing(folder + "Lumivault.db"));
            // Stale files go on both starts, and every kept file survives both.
            for (const QString& name : stale)
                QVERIFY2(!QFileInfo::exists(folder + name), qPrintable(name));
            for (const QString& name : kept)
                QVERIFY2(QFileInfo::exists(folder + name), qPrintable(name));
        }
    }

    // Opening an empty file (what a crash or a copy in progress leaves) must not write a
    // database header into it: that would make a database without tables, refused with
    // code 102 by every later start, where the empty file is only code 101.
    void openNeverTurnsAnEmptyFileIntoADatabase() {
        const QString path = dir_.path() + "/empty.db";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The second start shows the first left the file at zero bytes, so it is still code 101
        // and never 102.
        for (int start = 0; start < 2; ++start) {
            LibraryDatabase db(path);
            QVERIFY(db.Open());
            QCOMPARE(db.CheckDatabase(), 101);
            db.Close();
            QCOMPARE(QFileInfo(path).size(), 0);
        }
    }

    // Many creators at once (threads released together, closer than processes can be): each
    // one finds the whole schema afterwards, none fails, none leaves a temporary file, and the
    // file never changes once it is there.
    void concurrentCreatorsAllFindTheSchema() {
        // Eight threads over thirty rounds, each round in its own folder, so every round races on
        // a file that does not exist yet.
        constexpr int kThreads = 8;
        QStringList failures;
        std::mutex failuresLock;
        for (int round = 0; round < 30; ++round) {
            const QString path = dir_.path() + QStringLiteral("/race-%1/Lumivault.db").arg(round);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            // The latch holds every thread until all eight arrive, so their CreateIfMissing calls
            // start together.
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    QString error, message;
                    const bool created = LibraryDatabase::CreateIfMissing(path, &error);
                    // Each thread names its own connection, since Qt connections used from
                    // different threads need distinct names.
                    LibraryDatabase db(path, QStringLiteral("race-%1-%2").arg(round).arg(t));
                    const int check = db.CheckDatabase(&message);
                    // QVERIFY would only return from the lambda, so failures are gathered under
                    // the mutex and reported once every thread has joined.
                    if (!created || check != 0) {
                        std::lock_guard lock(failuresLock);
                        failures << QStringLiteral("round %1 thread %2: %3 %4 %5")
                                        .arg(round)
                                        .arg(t)
                                        .arg(error)
                                        .arg(check)
                                        .arg(message);
                    }
                });
            for (auto& t : threads)
                t.join();
            // After each round only the database and SQLite's own files may remain, with no
            // creator's temporary file.
            QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll("Lumivault.db-wal");
            left.removeAll("Lumivault.db-shm");
            QCOMPARE(left, QStringList{"Lumivault.db"});
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

    void createFailureIsReported() {
        QString error;
        // The folder does not exist, so creation fails and the reason comes back through error.
        QVERIFY(!LibraryDatabase::CreateIfMissing(dir_.path() + "/no/such/folder/Lumivault.db", &error));
        QVERIFY2(error.startsWith("Could not install resource. "), qPrintable(error));
    }

    void startupChecks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("good database") << "good" << 0;
        // Random, empty, missing and text files all get code 101: nothing SQLite can use as a
        // database.
        QTest::newRow("random bytes") << "random" << 101;
        QTest::newRow("empty file") << "empty" << 101;
        QTest::newRow("missing file") << "missing" << 101;
        QTest::newRow("text file") << "text" << 101;
        // A real SQLite file that lacks video_files gets its own code, 102.
        QTest::newRow("database without video_files") << "notable" << 102;
    }
    void startupChecks() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        const QString path = dir_.path() + "/check-" + kind + ".db";
        if (kind == "good") {
            QVERIFY(LibraryDatabase::CreateIfMissing(path));
        } else if (kind == "random" || kind == "empty" || kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "random") {
                QByteArray bytes(8192, '\0');
                // A fixed seed gives the same bytes on every run.
                QRandomGenerator gen(42);
                for (char& c : bytes)
                    c = char(gen.generate());
                f.write(bytes);
            } else if (kind == "text") {
                f.write("select 1;\nThis is a text file, not a database.\n");
            }
        } else if (kind == "notable") {
            LibraryDatabase other(path);
            // An empty file first, which Open leaves empty; the CREATE TABLE then makes it a
            // database whose only table is 'something'.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(other.Open());
            QVERIFY(other.Exec("CREATE TABLE something (x)"));
        }
        LibraryDatabase db(path);
        QString message;
        QCOMPARE(db.CheckDatabase(&message), code);
        // Every failure code comes with this message, the code written into it.
        if (code)
            QCOMPARE(message,
                     QString("Could not initialize database (code#%1). Program will now exit").arg(code));
        if (kind == "missing") QVERIFY(!QFileInfo::exists(path)); // a check never creates the file
    }

    void upgradeSchema_data() {
        QTest::addColumn<bool>("withErrorMsg");
        QTest::addColumn<bool>("withErrorDt");
        // Each row drops error_msg, error_dt, both or neither from the old table.
        QTest::newRow("missing error_msg") << false << true;
        QTest::newRow("missing error_dt") << true << false;
        QTest::newRow("missing both") << false << false;
        QTest::newRow("missing none") << true << true;
    }
    void upgradeSchema() {
        QFETCH(bool, withErrorMsg);
        QFETCH(bool, withErrorDt);
        const QString path = dir_.path() + "/old.db";
        QFile::remove(path);
        makeOldDatabase(path, withErrorMsg, withErrorDt);
        LibraryDatabase db(path);
        QVERIFY(db.Open());
        QCOMPARE(db.CheckDatabase(), 0);
        QString error;
        // Must succeed whichever columns are missing; error holds the reason on failure.
        QVERIFY2(db.UpgradeSchema(&error), qPrintable(error));
        const QStringList columns = columnsOf(db, "video_files");
        // Each column exactly once: the upgrade adds what is missing and never a second copy.
        QCOMPARE(columns.count("error_msg"), 1);
        QCOMPARE(columns.count("error_dt"), 1);
        // The row that was there gets an empty message, not a null one.
        QCOMPARE(Rows(db, "video_files", {"ID", "error_msg"}).value(0).value(1).isNull(), false);
        QCOMPARE(Rows(db, "video_files", {"ID", "error_msg"}).value(0).value(1).toString(), QString());

        // A second upgrade must leave the schema text identical.
        const QString schemaAfterFirst = schemaText(db);
        QVERIFY(db.UpgradeSchema());
        QCOMPARE(schemaText(db), schemaAfterFirst);
        // SetFileError writes the added columns, so it succeeds only after a working upgrade.
        QVERIFY(db.SetFileError("it failed", "a.avi", "/v/"));
    }

    void upgradeSchemaPassesOtherErrorsOn() {
        const QString path = dir_.path() + "/no-files-table.db";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        LibraryDatabase db(path);
        QVERIFY(db.Open());
        QString error;
        // The empty file has no video_files table, so the upgrade must fail and give a reason
        // instead of reporting success.
        QVERIFY(!db.UpgradeSchema(&error));
        QVERIFY(!error.isEmpty());
    }

    // SetLocked, SetCannotOpen and SetProcessed change every row of that name in any folder
    // (ASCII case folded) and nothing else; GetCannotOpen reads the same rows.
    void flagsChangeSameNamedRowsInEveryFolder_data() { addNames(); }
    void flagsChangeSameNamedRowsInEveryFolder() {
        QFETCH(QString, name);
        const auto rows = fillFiles();
        const FileRows r = rows.value(name);
        // Every row with this name in any folder and ASCII case, and no other row.
        const QSet<qint64> expected{r.inA, r.inB, r.variantInC};

        struct Flag {
            const char* column;
            // Pointer to the member setter, so one loop runs the same checks on all three flags.
            bool (LibraryDatabase::*set)(const QString&, bool, QString*);
        };
        const Flag flags[] = {{"Locked", &LibraryDatabase::SetLocked},
                              {"cannot_open", &LibraryDatabase::SetCannotOpen},
                              {"Processed", &LibraryDatabase::SetProcessed}};
        for (const Flag& flag : flags) {
            const QStringList cols{"ID", flag.column};
            const auto before = Rows(*db_, "video_files", cols);
            // Setting true turns exactly the expected IDs to 1 and leaves every other row at 0.
            QVERIFY((db_.get()->*flag.set)(name, true, nullptr));
            const auto after = Rows(*db_, "video_files", cols);
            QCOMPARE(changedIds(before, after), expected);
            for (const auto& row : after)
                QCOMPARE(row[1].toInt(), expected.contains(row[0].toLongLong()) ? 1 : 0);
            // Clearing through the upper-case name must restore the earlier snapshot exactly,
            // which shows the match folds case.
            QVERIFY((db_.get()->*flag.set)(upperAscii(name), false, nullptr));
            QCOMPARE(Rows(*db_, "video_files", cols), before);
        }

        // Starts true so the call has to write false: the loop above left the flag cleared.
        bool marked = true;
        QVERIFY(db_->GetCannotOpen(name, &marked));
        QVERIFY(!marked);
        QVERIFY(db_->SetCannotOpen(name, true));
        QVERIFY(db_->GetCannotOpen(upperAscii(name), &marked));
        QVERIFY(marked);
        // A file without a row is not marked.
        QVERIFY(db_->GetCannotOpen(name + ".not-in-library", &marked));
        QVERIFY(!marked);
    }

    // SetFileError changes only the row in its folder (compared exactly), cuts the message.
    void fileErrorChangesOnlyItsFolder_data() { addNames(); }
    void fileErrorChangesOnlyItsFolder() {
        QFETCH(QString, name);
        const auto rows = fillFiles();
        const QStringList cols{"ID", "error_msg", "error_dt"};
        const auto before = Rows(*db_, "video_files", cols);

        // Prefix plus 300 accented letters is longer than 200 characters; the stored text must be
        // its first 200 QString characters.
        const QString message = "Can't open '" + name + "'; " + QString(300, QChar(u'é'));
        QVERIFY(db_->SetFileError(message, name, folderB_));
        const auto after = Rows(*db_, "video_files", cols);
        QCOMPARE(changedIds(before, after), QSet<qint64>{rows.value(name).inB});
        for (const auto& row : after) {
            if (row[0].toLongLong() != rows.value(name).inB) continue;
            QCOMPARE(row[1].toString(), message.left(200));
            QVERIFY(!row[2].isNull());
            // Both sides are in days, so 1/24 is one hour.
            QVERIFY(qAbs(row[2].toDouble() - Formats::DateTimeToDays(QDateTime::currentDateTime())) <
                    1.0 / 24); // within the hour
        }

        // Folders are compared exactly: another spelling of the folder changes nothing.
        QVERIFY(db_->SetFileError("x", name, upperAscii(folderB_)));
        QVERIFY(db_->SetFileError("x", name, "/videos/"));
        QCOMPARE(Rows(*db_, "video_files", cols), after);

        QList<TFileWithErrorStatus> status;
        // One status entry per video_files row; rows never given an error show '-' as their date.
        QVERIFY(db_->LoadFilesWithErrorStatus(&status));
        QCOMPARE(status.size(), after.size());
        int withDate = 0;
        for (const auto& s : status) {
            if (s.ErrorDateStr != "-") {
                ++withDate;
                QCOMPARE(s.Path, folderB_);
                QCOMPARE(s.ErrorMessage, message.left(200));
                QVERIFY(QDateTime::fromString(s.ErrorDateStr, "yyyy-MM-dd hh:mm:ss.zzz").isValid());
            }
        }
        QCOMPARE(withDate, 1);
        // The upper-case variant in C is found by its full path and folds to the same name.
        const TFileWithErrorStatus* found = FindFileStatus(folderC_ + upperAscii(name), status);
        QVERIFY(found);
        QCOMPARE(Library::FoldName(found->FileName), Library::FoldName(name));
    }

    // The snapshot statements: comments by type, counting and deleting by name.
    void snapshotStatements_data() { addNames(); }
    void snapshotStatements() {
        QFETCH(QString, name);
        // The decoy differs from the image only in the middle part, so it must never match.
        const QString image = name + "_000_p1,0000000.png";
        const QString decoy = name + "_001_p2,0000000.png";
        QMap<QString, qint64> ids;
        for (const char* type : {"M", "S", "F", "X"})
            ids[type] = InsertSnapshotRow(*db_, type, image);
        const qint64 decoyId = InsertSnapshotRow(*db_, "S", decoy, "", "keep");
        // The same image name in upper case; the count and the delete below take it too.
        const qint64 otherCaseId = InsertSnapshotRow(*db_, "S", upperAscii(image), "", "");
        const QStringList cols{"ID", "comments"};

        auto before = Rows(*db_, "video_snapshots", cols);
        QCOMPARE(db_->UpdateSnapshotComment(image, "it's \"fine\""), DbResult::Ok);
        auto after = Rows(*db_, "video_snapshots", cols);
        QCOMPARE(changedIds(before, after), QSet<qint64>{ids["S"]}); // the first S/F/X row only

        before = after;
        // The mark comment is found through the upper-case name and goes only to the M row.
        QCOMPARE(db_->UpdateVideoMarkComment(upperAscii(image), "mark'"), DbResult::Ok);
        after = Rows(*db_, "video_snapshots", cols);
        QCOMPARE(changedIds(before, after), QSet<qint64>{ids["M"]});

        QString message;
        // An unknown name returns NotFound with a message naming it, and no row changes.
        QCOMPARE(db_->UpdateSnapshotComment(image + "x", "c", &message), DbResult::NotFound);
        QCOMPARE(message, "Could not find snapshot: " + image + "x");
        QCOMPARE(db_->UpdateVideoMarkComment(decoy, "c", &message), DbResult::NotFound);
        QCOMPARE(Rows(*db_, "video_snapshots", cols), after);

        int count = -1;
        // The folder part plays no role: the four rows of the image plus the upper-case row give 4
        // + 1 = 5, and the decoy is not counted.
        QVERIFY(db_->CountSnapshotRecords("/some/folder/" + upperAscii(image), &count));
        QCOMPARE(count, 5);
        QVERIFY(db_->DeleteSnapshotRecords("/some/folder/" + image));
        const auto left = Rows(*db_, "video_snapshots", {"ID"});
        // Only the decoy remains after the delete.
        QCOMPARE(left, QList<QVariantList>{{decoyId}});
        Q_UNUSED(otherCaseId);

        qint64 newId = 0;
        // Type as a char, position as text and rating 0; the new ID comes back for the comparison
        // below.
        QVERIFY(db_->InsertSnapshotRecord('M', image, "00:01:02", 0, "c'", &newId));
        QCOMPARE(Rows(*db_, "video_snapshots", {"ID", "type", "filename", "position", "comments", "rating"})
                     .last(),
                 QVariantList({newId, "M", image, "00:01:02", "c'", 0}));
    }

    void videoDetailsStatements_data() { addNames(); }
    void videoDetailsStatements() {
        QFETCH(QString, name);
        const QByteArray sum = FakeChecksum(1234, 7);
        // Two rows share the checksum sum, and a third has another one.
        const qint64 first = InsertVideoRow(*db_, sum, "first");
        const qint64 second = InsertVideoRow(*db_, sum, "duplicate row");
        const qint64 other = InsertVideoRow(*db_, FakeChecksum(1234, 8), "other");
        TVideoEntry e;
        e.VideoChecksumId = sum;
        e.Title = name;
        e.Keywords = "tag'1, " + name;
        // SQL text inside a value must be stored exactly as written.
        e.Performers = "' OR '1'='1";
        e.VideoLength_hhmmss = "01:02:03";
        e.VideoWidth = 640;
        e.VideoHeight = 480;
        e.Rating = 3;
        e.Starred = true;
        QCOMPARE(db_->UpdateVideoDetails(e), DbResult::Ok);
        const auto rows =
            Rows(*db_, "video_details",
                 {"ID", "Title", "keywords", "Performers", "VideoLength", "VideoWidth", "starred"});
        // Only the first row with the checksum is updated; the duplicate and the other video keep
        // their titles.
        QCOMPARE(rows[0], QVariantList({first, name, e.Keywords, e.Performers, "01:02:03", 640, 1}));
        QCOMPARE(rows[1][1].toString(), QString("duplicate row"));
        QCOMPARE(rows[2][1].toString(), QString("other"));
        Q_UNUSED(second);
        Q_UNUSED(other);

        // Checksums compare exactly: a lower-case variant is another video.
        e.VideoChecksumId = sum.toLower();
        QString message;
        // A checksum with no exact match gives NotFound and this message.
        QCOMPARE(db_->UpdateVideoDetails(e, &message), DbResult::NotFound);
        QCOMPARE(message, QString("Video not found in database"));
    }
};

QTEST_GUILESS_MAIN(LibraryDatabaseTest)
#include "library_database_test.moc"
