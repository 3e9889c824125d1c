#include "library/LibrarySession.h"

#include <QFileInfo>
#include <QThread>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"

namespace LibrarySession {

bool PrepareDatabase(LibraryDatabase& db, QString* message, int* code) {
    const auto result = [&](int c, const QString& text) {
        if (code) *code = c;
        if (message && c != 0) *message = text;
        return c == 0;
    };
    QString createError;
    if (!LibraryDatabase::CreateIfMissing(db.filePath(), &createError))
        qCWarning(lcLibrary) << createError; // the checks below decide
    QString checkMessage;
    const int check = db.CheckDatabase(&checkMessage);
    if (check != 0) {
        // No file made: why it could not be made is the whole story (a read-only folder is
        // not a damaged database).
        if (!createError.isEmpty() && !QFileInfo::exists(db.filePath())) return result(check, createError);
        if (!createError.isEmpty()) checkMessage = createError + QLatin1Char('\n') + checkMessage;
        return result(check, checkMessage);
    }
    QString upgradeError;
    if (!db.UpgradeSchema(&upgradeError))
        return result(103, QStringLiteral("Could not upgrade the database: ") + upgradeError);
    return result(0, QString());
}

LibraryLoadReport LoadOnWorkerThread(const QString& dbPath, Library& library,
                                     const LibraryLoader::StageCallback& stage) {
    LibraryLoadReport report;
    QThread* thread = QThread::create([&] {
        LibraryDatabase db(dbPath);
        if (!db.Open(&report.error)) return;
        report = LibraryLoader::Load(db, library, stage);
    });
    thread->setObjectName(QStringLiteral("TThreadLoadLibrary"));
    thread->start();
    thread->wait();
    delete thread;
    return report;
}

QString LoadFailedText(const QString& error) {
    return QStringLiteral("The library could not be loaded: %1\n"
                          "It stays read-only until the program is started again, so that nothing is "
                          "written over what was not loaded.")
        .arg(error);
}

void ApplyLoadReport(AppContext& context, LibraryLoadReport& report) {
    if (report.ok) return;
    context.libraryReadOnly = true;
    // Every writer of this process (rename, remove, generation, the player's details, user
    // frames, tags) goes through a connection to this file, which from now on refuses to write.
    LibraryDatabase::RefuseWrites(LibraryDatabase::PathIn(context.settingsFolder));
    report.messages.prepend(LoadFailedText(report.error));
    qCWarning(lcLibrary) << "library load failed:" << report.error;
}

bool Open(AppContext& context, LibraryDatabase& db, Library& library, QString* error, QStringList* messages,
          const LibraryLoader::StageCallback& stage) {
    if (!PrepareDatabase(db, error)) return false;
    LibraryLoadReport report = LoadOnWorkerThread(db.filePath(), library, stage);
    ApplyLoadReport(context, report);
    if (messages) *messages += report.messages;
    return true;
}

} // namespace LibrarySession
