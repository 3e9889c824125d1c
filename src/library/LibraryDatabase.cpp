#include "library/LibraryDatabase.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>

#include "util/Formats.h"

Q_LOGGING_CATEGORY(lcLibrary, "lumivault.library", QtInfoMsg)

namespace {

// Day number of 1899-12-30, the origin of the library's date-times, as a Julian day.
constexpr double kJulianDayOfDateOrigin = 2415018.5;

// The schema. Names compared case-insensitively by the program (file names, snapshot names
// and types) fold ASCII case; folders and checksums compare exactly.
const char* const kSchema[] = {
    "CREATE TABLE video_files ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Filename TEXT COLLATE NOCASE,"
    " Path TEXT,"
    " Size INTEGER DEFAULT 0,"
    " File_Created REAL,"
    " File_Modified REAL,"
    " CheckSum TEXT,"
    " Processed INTEGER NOT NULL DEFAULT 0,"
    " Locked INTEGER NOT NULL DEFAULT 0,"
    " cannot_open INTEGER NOT NULL DEFAULT 0,"
    " input_date REAL,"
    " last_update REAL,"
    " error_msg TEXT DEFAULT '',"
    " error_dt REAL)",
    "CREATE INDEX video_files_filename ON video_files (Filename COLLATE NOCASE)",
    "CREATE INDEX video_files_path_filename ON video_files (Path, Filename COLLATE NOCASE)",
    "CREATE INDEX video_files_checksum ON video_files (CheckSum)",
    "CREATE TABLE video_details ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Title TEXT,"
    " VideoLength TEXT,"
    " VideoWidth INTEGER DEFAULT 0,"
    " VideoHeight INTEGER DEFAULT 0,"
    " Year TEXT,"
    " Performers TEXT,"
    " URL TEXT,"
    " rating INTEGER DEFAULT 0,"
    " starred INTEGER NOT NULL DEFAULT 0,"
    " keywords TEXT,"
    " summary TEXT,"
    " html TEXT,"
    " CheckSum TEXT,"
    " snapshots INTEGER,"
    " favorites INTEGER,"
    " frames INTEGER,"
    " input_date REAL,"
    " last_update REAL)",
    "CREATE INDEX video_details_checksum ON video_details (CheckSum)",
    "CREATE TABLE video_snapshots ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " type TEXT COLLATE NOCASE,"
    " filename TEXT COLLATE NOCASE,"
    " position TEXT,"
    " date_added REAL,"
    " comments TEXT,"
    " rating INTEGER DEFAULT 0)",
    "CREATE INDEX video_snapshots_filename ON video_snapshots (filename COLLATE NOCASE)",
    "CREATE TABLE settings ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " db_version TEXT,"
    " exe_version TEXT)",
    "INSERT INTO settings (ID, db_version, exe_version) VALUES (2, '1.0.0.50', '1.0.0.50')",
};

QString uniqueConnectionName() {
    static std::atomic_int counter{0};
    return QStringLiteral("lumivault-db-%1").arg(++counter);
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString queryError(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    QString text = e.databaseText();
    if (text.isEmpty()) text = e.text();
    return text;
}

// The file-name part of a path (after the last "/").
QString fileNamePart(const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

// A checksum binds as text: a QByteArray would bind as a blob, which never equals text.
QVariant checksumValue(const QByteArray& checksum) {
    return QString::fromLatin1(checksum);
}

QString cutErrorMessage(const QString& message) {
    if (message.size() <= LibraryDatabase::kErrorMsgMaxLength) return message;
    qsizetype n = LibraryDatabase::kErrorMsgMaxLength;
    if (message.at(n - 1).isHighSurrogate()) --n; // never split a character
    return message.left(n);
}

// The database files whose library could not be loaded (see LibraryDatabase::RefuseWrites).
std::mutex g_refusedMutex;
QSet<QString> g_refused;
std::atomic_int g_refusals{0};

QString refusalKey(const QString& filePath) {
    return QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
}

// Opens, prepares and runs a statement with the values bound in order.
bool run(QSqlQuery& q, const QString& statement, const QVariantList& args, QString* error) {
    if (!q.prepare(statement)) {
        setError(error, queryError(q));
        return false;
    }
    for (const QVariant& v : args)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(error, queryError(q));
        return false;
    }
    return true;
}

// Writes the schema into the empty file at path (one transaction) and switches it to WAL.
// Returns the reason on failure.
QString writeSchema(const QString& path) {
    QString reason;
    const QString name = uniqueConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            reason = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // 16 KB pages keep a 2 KB checksum inside its index page; with the default 4 KB
            // every index entry would spill into an overflow page of its own.
            if (!q.exec(QStringLiteral("PRAGMA page_size=16384"))) reason = queryError(q);
            if (reason.isEmpty() && !db.transaction()) reason = db.lastError().text();
            for (const char* statement : kSchema) {
                if (!reason.isEmpty()) break;
                if (!q.exec(QString::fromLatin1(statement))) reason = queryError(q);
            }
            if (reason.isEmpty() && !db.commit()) reason = db.lastError().text();
            if (!reason.isEmpty()) db.rollback();
            // The journal mode is kept in the file: every later connection uses WAL.
            if (reason.isEmpty() && !q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                reason = queryError(q);
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return reason;
}

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

QString syncFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errnoText("open");
    const bool ok = ::fsync(fd) == 0;
    const QString reason = ok ? QString() : errnoText("fsync");
    ::close(fd);
    return reason;
}

void syncFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

enum class PublishResult { Published, AlreadyThere, Failed };

// Gives the finished file at source the name target unless target exists: renameat2 with
// RENAME_NOREPLACE, else (a file system or kernel without it) a hard link, which fails just
// as atomically when the name is taken. Never a plain rename, never a copy.
PublishResult publishWithoutReplacing(const QByteArray& source, const QByteArray& target, QString* reason) {
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return PublishResult::Published;
    if (errno == EEXIST) return PublishResult::AlreadyThere;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *reason = errnoText("rename");
        return PublishResult::Failed;
    }
    if (::link(source.constData(), target.constData()) == 0) return PublishResult::Published;
    if (errno == EEXIST) return PublishResult::AlreadyThere;
    *reason = errnoText("link");
    return PublishResult::Failed;
}

// Whether the file starts with SQLite's header, i.e. is a database that a connection may
// change the journal mode of. An empty file is not: a pragma that writes would turn it into
// an empty database without tables, which every later start refuses.
bool looksLikeDatabase(const QString& path) {
    // Judged by the size, never by reading the header: closing a descriptor of the file drops
    // every POSIX lock this process holds on it, the other connections' included, and another
    // process could then take the database for unused, checkpoint it and delete the
    // write-ahead log this process goes on writing into. An empty file is the one case where
    // setting the journal mode would write (a header, making a database without tables); on
    // other files that are not databases the statement fails without writing.
    return QFileInfo(path).size() > 0;
}

// Why a database could not be created, in the user's terms where the folder tells: a
// read-only folder or a full disk is named as such (the bare error reads like a damaged
// database), and nothing was changed either way.
QString createFailureText(const QString& folder, const QString& reason) {
    const QByteArray path = QFile::encodeName(folder);
    if (::access(path.constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
        return QStringLiteral("The settings folder %1 is read-only (%2), so the library database cannot be "
                              "created in it. Nothing was changed.")
            .arg(folder, reason);
    struct statvfs space {};
    const bool full = reason.contains(QLatin1String("full"), Qt::CaseInsensitive) ||
                      reason.contains(QLatin1String("No space"), Qt::CaseInsensitive) ||
                      (::statvfs(path.constData(), &space) == 0 && space.f_bavail == 0);
    if (full)
        return QStringLiteral("The disk of the settings folder %1 is full (%2), so the library database cannot "
                              "be created in it. Nothing was changed.")
            .arg(folder, reason);
    return reason;
}

// Removes what a creator killed mid-way left: its temporary database (".Lumivault.db.XXXXXX.tmp")
// and SQLite's files beside it. Only that naming, and only files a minute old, so a creator
// still at work keeps its own.
void removeLeftoverTemps(const QFileInfo& database) {
    const QDir folder = database.absoluteDir();
    const QString prefix = QStringLiteral(".") + database.fileName() + QStringLiteral(".");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList found =
        folder.entryInfoList({prefix + QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& f : found) {
        QString rest = f.fileName().mid(prefix.size());
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (rest.endsWith(QLatin1String(suffix))) rest.chop(int(std::strlen(suffix)));
        // XXXXXX.tmp: six letters or digits, as QTemporaryFile makes them.
        static const QRegularExpression own(QStringLiteral("^[A-Za-z0-9]{6}\\.tmp$"));
        if (!own.match(rest).hasMatch() || f.lastModified().toUTC() > before) continue;
        if (QFile::remove(f.absoluteFilePath()))
            qCInfo(lcLibrary) << "removed a temporary database left by an interrupted start:" << f.fileName();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

QString LibraryDatabase::FileName() {
    return QStringLiteral("Lumivault.db");
}

QString LibraryDatabase::PathIn(const QString& settingsFolder) {
    QString folder = settingsFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + FileName();
}

bool LibraryDatabase::CreateIfMissing(const QString& filePath, QString* error) {
    const auto fail = [&](const QString& why) {
        const QString reason = createFailureText(QFileInfo(filePath).absolutePath(), why);
        setError(error, QStringLiteral("Could not install resource. ") + reason);
        qCWarning(lcLibrary) << "creating the database failed:" << reason;
        return false;
    };
    const QByteArray target = QFile::encodeName(filePath);
    removeLeftoverTemps(QFileInfo(filePath));
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) return true;

    // Every starter builds its own complete file under a name no other process uses
    // (QTemporaryFile creates it with O_EXCL) and publishes it with a rename that never
    // replaces: the first one in wins, the others throw theirs away. The database name thus
    // only ever shows a whole, checked schema. QFile::rename is not used: when its rename is
    // refused it falls back to copying over the target, truncating a database another
    // process has just put there and may already be using.
    const QFileInfo info(filePath);
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".XXXXXX.tmp"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) return fail(tmp.errorString());
    const QString tmpPath = tmp.fileName();
    tmp.close();
    const auto removeTemp = [&] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(tmpPath + QLatin1String(suffix));
    };

    QString reason = writeSchema(tmpPath);
    if (reason.isEmpty()) reason = syncFile(QFile::encodeName(tmpPath));
    if (!reason.isEmpty()) {
        removeTemp();
        return fail(reason);
    }
    const QByteArray source = QFile::encodeName(tmpPath);
    const PublishResult published = publishWithoutReplacing(source, target, &reason);
    removeTemp();
    if (published == PublishResult::Failed) return fail(reason);
    // Whoever won, the folder entry must survive a crash before anyone writes into it.
    syncFolder(QFile::encodeName(info.absolutePath()));
    return true;
}

// ---------------------------------------------------------------------------------------
// Connection

LibraryDatabase::LibraryDatabase(const QString& filePath, const QString& connectionName)
    : filePath_(filePath),
      connectionName_(connectionName.isEmpty() ? uniqueConnectionName() : connectionName) {}

LibraryDatabase::~LibraryDatabase() {
    Close();
}

QSqlDatabase LibraryDatabase::connection() const {
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // A connection opened before its file was refused is switched over at its next use.
    const int refusals = g_refusals.load();
    if (refusals != refusalsSeen_ && db.isOpen()) {
        refusalsSeen_ = refusals;
        if (WritesRefused()) QSqlQuery(db).exec(QStringLiteral("PRAGMA query_only = 1"));
    }
    return db;
}

void LibraryDatabase::RefuseWrites(const QString& filePath) {
    {
        std::lock_guard<std::mutex> lock(g_refusedMutex);
        g_refused.insert(refusalKey(filePath));
    }
    ++g_refusals;
    qCWarning(lcLibrary) << "no writes to" << filePath << "from now on: the library was not loaded";
}

bool LibraryDatabase::WritesRefusedFor(const QString& filePath) {
    if (g_refusals.load() == 0) return false;
    const QString key = refusalKey(filePath);
    std::lock_guard<std::mutex> lock(g_refusedMutex);
    return g_refused.contains(key);
}

QString LibraryDatabase::ReadOnlyText() {
    return QStringLiteral("The library was not loaded, so nothing is written to it: data that was not read "
                          "is never written over. Start the program again once the database is repaired.");
}

bool LibraryDatabase::allowed(const QString& statement, QString* error) const {
    if (!WritesRefused()) return true;
    const QStringView text = QStringView(statement).trimmed();
    if (text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) return true;
    setError(error, ReadOnlyText());
    return false;
}

bool LibraryDatabase::isOpen() const {
    return QSqlDatabase::contains(connectionName_) && connection().isOpen();
}

bool LibraryDatabase::Open(QString* error) {
    if (isOpen()) return true;
    // The driver would create a missing file; a missing database is made only by CreateIfMissing.
    if (!QFileInfo(filePath_).isFile()) {
        setError(error, QStringLiteral("Database file not found: ") + filePath_);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? QSqlDatabase::database(connectionName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(filePath_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        setError(error, db.lastError().text());
        return false;
    }
    // Best effort: on a file that is not a database these fail, and CheckDatabase says so.
    // Setting the journal mode writes, so only a file that is a database already gets it.
    QSqlQuery q(db);
    if (looksLikeDatabase(filePath_)) q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

void LibraryDatabase::Close() {
    refusalsSeen_ = -1;
    if (!QSqlDatabase::contains(connectionName_)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

int LibraryDatabase::CheckDatabase(QString* message) {
    const auto fail = [&](int code) {
        if (message)
            *message =
                QStringLiteral("Could not initialize database (code#%1). Program will now exit").arg(code);
        return code;
    };
    // SQLite takes an empty file for an empty database; for the program it is not one.
    const QFileInfo info(filePath_);
    if (!info.isFile() || info.size() == 0) return fail(101);
    if (!Open()) return fail(101);
    QSqlQuery q(connection());
    // "select 1" succeeds on any file: reading the schema proves it is a database.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next()) return fail(101);
    if (!q.exec(QStringLiteral("SELECT * FROM video_files LIMIT 1"))) return fail(102);
    return 0;
}

bool LibraryDatabase::UpgradeSchema(QString* error) {
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(video_files)"))) {
        setError(error, queryError(q));
        return false;
    }
    bool hasErrorMsg = false, hasErrorDt = false, any = false;
    while (q.next()) {
        any = true;
        const QString column = q.value(1).toString();
        hasErrorMsg |= column.compare(QLatin1String("error_msg"), Qt::CaseInsensitive) == 0;
        hasErrorDt |= column.compare(QLatin1String("error_dt"), Qt::CaseInsensitive) == 0;
    }
    q.finish();
    if (!any) {
        setError(error, QStringLiteral("no such table: video_files"));
        return false;
    }
    if (hasErrorMsg && hasErrorDt) return true;

    if (!db.transaction()) {
        setError(error, db.lastError().text());
        return false;
    }
    bool ok = true;
    if (!hasErrorMsg) {
        ok = q.exec(QStringLiteral("ALTER TABLE video_files ADD COLUMN error_msg TEXT DEFAULT ''")) &&
             q.exec(QStringLiteral("UPDATE video_files SET error_msg = '' WHERE error_msg IS NULL"));
    }
    if (ok && !hasErrorDt) ok = q.exec(QStringLiteral("ALTER TABLE video_files ADD COLUMN error_dt REAL"));
    if (!ok) {
        setError(error, queryError(q));
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        setError(error, db.lastError().text());
        db.rollback();
        return false;
    }
    qCInfo(lcLibrary) << "schema upgraded: error_msg" << !hasErrorMsg << "error_dt" << !hasErrorDt;
    return true;
}

// ---------------------------------------------------------------------------------------
// General

bool LibraryDatabase::Select(QSqlQuery& query, const QString& statement, const QVariantList& args,
                             QString* error) {
    if (!allowed(statement, error)) return false;
    query = QSqlQuery(connection());
    query.setForwardOnly(true);
    return run(query, statement, args, error);
}

bool LibraryDatabase::Exec(const QString& statement, const QVariantList& args, int* rowsAffected,
                           QString* error) {
    if (!allowed(statement, error)) return false;
    QSqlQuery q(connection());
    if (!run(q, statement, args, error)) return false;
    if (rowsAffected) *rowsAffected = q.numRowsAffected();
    return true;
}

bool LibraryDatabase::QueryInteger(const QString& statement, const QVariantList& args, qint64* value,
                                   QString* error) {
    QSqlQuery q;
    if (!Select(q, statement, args, error)) return false;
    if (value) *value = q.next() ? q.value(0).toLongLong() : 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// User frames

bool LibraryDatabase::InsertSnapshotRecord(QChar type, const QString& fileName, const QString& position,
                                           int rating, const QString& comments, qint64* id, QString* error) {
    if (!allowed(QStringLiteral("INSERT"), error)) return false;
    QSqlQuery q(connection());
    if (!run(q,
             QStringLiteral(
                 "INSERT INTO video_snapshots (type, filename, position, comments, rating, date_added)"
                 " VALUES (?, ?, ?, ?, ?, ?)"),
             {QString(type), fileName, position, comments, rating,
              Formats::DateTimeToDays(QDateTime::currentDateTime())},
             error))
        return false;
    if (id) *id = q.lastInsertId().toLongLong();
    return true;
}

DbResult LibraryDatabase::updateFirstSnapshotComment(const QString& typeCondition, const QString& fileName,
                                                     const QString& comment, QString* message) {
    int changed = 0;
    const QString statement =
        QStringLiteral("UPDATE video_snapshots SET comments = ? WHERE ID = (SELECT ID FROM video_snapshots"
                       " WHERE filename = ? AND %1 ORDER BY ID LIMIT 1)")
            .arg(typeCondition);
    if (!Exec(statement, {comment, fileName}, &changed, message)) return DbResult::Failed;
    if (changed == 0) {
        if (message) *message = QStringLiteral("Could not find snapshot: ") + fileName;
        return DbResult::NotFound;
    }
    return DbResult::Ok;
}

DbResult LibraryDatabase::UpdateSnapshotComment(const QString& fileName, const QString& comment,
                                                QString* message) {
    return updateFirstSnapshotComment(QStringLiteral("type IN ('X', 'F', 'S')"), fileName, comment, message);
}

DbResult LibraryDatabase::UpdateVideoMarkComment(const QString& fileName, const QString& comment,
                                                 QString* message) {
    return updateFirstSnapshotComment(QStringLiteral("type = 'M'"), fileName, comment, message);
}

bool LibraryDatabase::CountSnapshotRecords(const QString& name, int* count, QString* error) {
    // The filename column folds case itself; lower-casing here would lose non-ASCII matches.
    qint64 n = 0;
    if (!QueryInteger(QStringLiteral("SELECT count(*) FROM video_snapshots WHERE filename = ?"),
                      {fileNamePart(name)}, &n, error))
        return false;
    if (count) *count = int(n);
    return true;
}

bool LibraryDatabase::DeleteSnapshotRecords(const QString& name, QString* error) {
    return Exec(QStringLiteral("DELETE FROM video_snapshots WHERE filename = ?"), {fileNamePart(name)},
                nullptr, error);
}

bool LibraryDatabase::ClearAutoPositions(QString* error) {
    return Exec(QStringLiteral("UPDATE video_snapshots SET position = '' WHERE position = 'auto'"), {},
                nullptr, error);
}

// ---------------------------------------------------------------------------------------
// Video files

bool LibraryDatabase::GetCannotOpen(const QString& fileName, bool* marked, QString* error) {
    QSqlQuery q;
    if (!Select(q,
                QStringLiteral("SELECT cannot_open FROM video_files WHERE Filename = ? ORDER BY ID LIMIT 1"),
                {fileName}, error))
        return false;
    if (marked) *marked = q.next() && q.value(0).toInt() != 0;
    return true;
}

bool LibraryDatabase::setFlag(const char* column, const QString& fileName, bool value, QString* error) {
    // The column name comes from the three callers below, never from outside.
    return Exec(QStringLiteral("UPDATE video_files SET %1 = ? WHERE Filename = ?").arg(QLatin1String(column)),
                {value ? 1 : 0, fileName}, nullptr, error);
}

bool LibraryDatabase::SetLocked(const QString& fileName, bool value, QString* error) {
    return setFlag("Locked", fileName, value, error);
}

bool LibraryDatabase::SetCannotOpen(const QString& fileName, bool value, QString* error) {
    return setFlag("cannot_open", fileName, value, error);
}

bool LibraryDatabase::SetProcessed(const QString& fileName, bool value, QString* error) {
    return setFlag("Processed", fileName, value, error);
}

bool LibraryDatabase::SetFileError(const QString& message, const QString& fileName, const QString& folder,
                                   QString* error) {
    return Exec(
        QStringLiteral("UPDATE video_files SET error_msg = ?, error_dt = julianday('now', 'localtime') - %1"
                       " WHERE Filename = ? AND Path = ?")
            .arg(kJulianDayOfDateOrigin, 0, 'f', 1),
        {cutErrorMessage(message), fileName, folder}, nullptr, error);
}

bool LibraryDatabase::LoadFilesWithErrorStatus(QList<TFileWithErrorStatus>* out, QString* error) {
    QSqlQuery q;
    if (!Select(q,
                QStringLiteral("SELECT Filename, Path, Processed, Locked, cannot_open, error_msg, error_dt"
                               " FROM video_files ORDER BY Filename, ID"),
                {}, error))
        return false;
    QList<TFileWithErrorStatus> list;
    while (q.next()) {
        TFileWithErrorStatus s;
        s.FileName = q.value(0).toString();
        s.Path = q.value(1).toString();
        s.Processed = q.value(2).toInt() != 0;
        s.Locked = q.value(3).toInt() != 0;
        s.CannotOpen = q.value(4).toInt() != 0;
        s.ErrorMessage = q.value(5).toString();
        const QVariant dt = q.value(6);
        s.ErrorDateStr =
            dt.isNull()
                ? QStringLiteral("-")
                : Formats::DaysToDateTime(dt.toDouble()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        list.append(std::move(s));
    }
    if (q.lastError().isValid()) {
        setError(error, queryError(q));
        return false;
    }
    if (out) *out = std::move(list);
    return true;
}

bool LibraryDatabase::InsertVideoFile(const TVideoFile& file, qint64* id, QString* error) {
    if (!allowed(QStringLiteral("INSERT"), error)) return false;
    QSqlQuery q(connection());
    if (!run(q,
             QStringLiteral(
                 "INSERT INTO video_files (Filename, Path, Size, File_Modified, CheckSum, Processed,"
                 " Locked, cannot_open, error_msg) VALUES (?, ?, ?, ?, ?, 0, 0, 0, '')"),
             {file.FileName, file.Path, file.Size, file.DateM, checksumValue(file.ChecksumK)}, error))
        return false;
    if (id) *id = q.lastInsertId().toLongLong();
    return true;
}

// ---------------------------------------------------------------------------------------
// Videos

DbResult LibraryDatabase::UpdateVideoDetails(const TVideoEntry& e, QString* message) {
    int changed = 0;
    if (!Exec(QStringLiteral(
                  "UPDATE video_details SET VideoLength = ?, VideoWidth = ?, VideoHeight = ?, Title = ?,"
                  " Year = ?, Performers = ?, keywords = ?, URL = ?, summary = ?, html = ?, starred = ?,"
                  " rating = ? WHERE ID = (SELECT ID FROM video_details WHERE CheckSum = ?"
                  " ORDER BY ID LIMIT 1)"),
              {e.VideoLength_hhmmss, e.VideoWidth, e.VideoHeight, e.Title, e.Year, e.Performers, e.Keywords,
               e.Url, e.Summary, e.Html, e.Starred ? 1 : 0, e.Rating, checksumValue(e.VideoChecksumId)},
              &changed, message))
        return DbResult::Failed;
    if (changed == 0) {
        if (message) *message = QStringLiteral("Video not found in database");
        return DbResult::NotFound;
    }
    return DbResult::Ok;
}

bool LibraryDatabase::UpdateKeywords(const QList<KeywordsWrite>& writes, QList<bool>* found, QString* error) {
    const QString statement = QStringLiteral("UPDATE video_details SET keywords = ? WHERE CheckSum = ?");
    if (!allowed(statement, error)) return false;
    QList<bool> matched;
    matched.reserve(writes.size());
    QSqlDatabase conn = connection();
    if (!conn.transaction()) {
        setError(error, conn.lastError().text());
        return false;
    }
    {
        // One prepared statement for the batch: preparing it per row cost more than the writes.
        QSqlQuery q(conn);
        bool ok = q.prepare(statement);
        for (qsizetype i = 0; ok && i < writes.size(); ++i) {
            q.bindValue(0, writes[i].keywords);
            q.bindValue(1, checksumValue(writes[i].checksum));
            ok = q.exec();
            if (ok) matched << (q.numRowsAffected() > 0);
        }
        if (!ok) {
            setError(error, queryError(q));
            q.finish();
            conn.rollback();
            return false;
        }
    }
    if (!conn.commit()) {
        setError(error, conn.lastError().text());
        conn.rollback();
        return false;
    }
    if (found) *found = std::move(matched);
    return true;
}

bool LibraryDatabase::InsertVideoDetails(const QByteArray& checksum, const QString& title, QString* error) {
    return Exec(QStringLiteral("INSERT INTO video_details (CheckSum, Title) VALUES (?, ?)"),
                {checksumValue(checksum), title}, nullptr, error);
}
