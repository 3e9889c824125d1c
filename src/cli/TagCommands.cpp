// Tags and details of videos: tag add|remove, details show|set.
#include "cli/CliCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "browse/VideoDetailsFields.h"
#include "browse/VideoTags.h"
#include "frames/VideoDetails.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "settings/DataLocations.h"

namespace {

// The library loaded for one command; held against the desktop program when it writes.
struct LoadedLibrary {
    // Acquire is called only for commands that write, so reads do not take the desktop program's
    // lock.
    CliSession session;
    std::unique_ptr<LibraryDatabase> db;
    Library library;

    // Returns false when the lock is refused, when the library cannot be opened, or when it opened
    // read-only. The read-only case applies whatever writes is, so details show also gets false on
    // a read-only library.
    bool open(CliContext& ctx, bool writes) {
        if (writes && !session.Acquire(ctx)) return false;
        // The database path comes from the session's context, which may have been filled in by
        // Acquire.
        db = std::make_unique<LibraryDatabase>(LibraryDatabase::PathIn(session.context.settingsFolder));
        if (!OpenCliLibrary(ctx, session.context, *db, library)) return false;
        return !session.context.libraryReadOnly;
    }
};

// A FILE argument: a path (anything with a "/") is the library's file of exactly that folder
// and name; a bare name is the one file of that name (ASCII case folded), refused when the
// library holds several.
TVideoFile* resolveFile(const Library& library, const QString& arg, QString* error) {
    if (arg.contains(u'/')) {
        // A relative path is made absolute against the working directory, and cleanPath drops "."
        // and ".." parts. This lets "./a/../b.mkv" match the stored full path.
        const QString path = QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
        if (TVideoFile* file = VideoDetails::FindFileByPath(library, path)) return file;
        *error = arg + QStringLiteral(": not in the library");
        return nullptr;
    }
    // Both a null result and an empty list count as not found.
    const std::vector<TVideoFile*>* named = library.FindVideoFilesByName(arg);
    if (!named || named->empty()) {
        *error = arg + QStringLiteral(": not in the library");
        return nullptr;
    }
    if (named->size() > 1) {
        *error = arg + QStringLiteral(": %1 files have this name; give the path").arg(named->size());
        return nullptr;
    }
    return named->front();
}

// A value on one line: backslash, tab, CR and LF written as \\, \t, \r and \n.
QString escaped(const QString& text) {
    // Backslash is escaped too, so the output decodes without ambiguity. A value holding a real
    // tab prints as \t, and one holding a backslash followed by t prints as \\t.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

int usage(CliContext& ctx, const QString& text) {
    ctx.err << text << "\n";
    return CliUsageError;
}

int runTag(CliContext& ctx) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Adds or removes a tag on the videos of the files, in one transaction "
                                     "(all of them or none).");
    parser.addHelpOption();
    parser.addPositionalArgument("add|remove", "what to do");
    parser.addPositionalArgument("TAG", "the tag (compared trimmed, ASCII letters without case)");
    parser.addPositionalArgument("FILE", "library files by path or by name", "FILE...");
    if (!parser.parse(ctx.args)) return usage(ctx, parser.errorText());
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    const QStringList args = parser.positionalArguments();
    // add or remove must match exactly in lower case, and at least one FILE must follow the tag.
    if (args.size() < 3 || (args[0] != "add" && args[0] != "remove"))
        return usage(ctx, "usage: tag add|remove TAG FILE...");
    const QString tag = args[1];
    // A tag of only spaces is refused, but the tag itself is passed on untrimmed.
    if (tag.trimmed().isEmpty()) return usage(ctx, "the tag is empty");
    if (tag.contains(u'\n') || tag.contains(u'\r')) return usage(ctx, "a tag is one line");

    // Each tag change writes, so the lock is taken before the library is read.
    LoadedLibrary loaded;
    if (!loaded.open(ctx, true)) return CliUsageError;
    QList<TVideoFile*> files;
    bool missing = false;
    // Every FILE is resolved before anything is written, and each one not found is reported. A
    // single failure then stops the command with nothing written.
    for (qsizetype i = 2; i < args.size(); ++i) {
        QString error;
        TVideoFile* file = resolveFile(loaded.library, args[i], &error);
        if (!file) {
            ctx.err << error << "\n";
            missing = true;
        }
        files << file;
    }
    if (missing) {
        ctx.err << "Nothing was written.\n";
        return CliSomeFailed;
    }
    const bool adding = args[0] == "add";
    VideoTags::ChangeReport report;
    // The one tag goes into the list to add or the list to remove, and the other list is empty.
    const bool ok = VideoTags::ApplyChange(*loaded.db, files, adding ? QStringList{tag} : QStringList{},
                                           adding ? QStringList{} : QStringList{tag}, &report);
    // Messages are printed even when the change succeeded. Any message makes the exit status
    // CliSomeFailed although the transaction was written.
    for (const QString& m : report.messages)
        ctx.err << m << "\n";
    if (!ok) {
        ctx.err << report.error << "\nNothing was written.\n";
        return CliSomeFailed;
    }
    return report.messages.isEmpty() ? CliOk : CliSomeFailed;
}

int runDetails(CliContext& ctx) {
    QCommandLineParser parser;
    QStringList columns;
    for (const auto& info : VideoDetailsFields::All())
        columns << info.column;
    parser.setApplicationDescription(
        "details show FILE: prints FIELD<TAB>VALUE lines of the file's video (backslash, tab, CR and LF "
        "in values as \\\\, \\t, \\r, \\n).\ndetails set FILE FIELD=VALUE...: writes those fields "
        "(values taken as given); rating runs from 0 (not rated) to 10, starred is 1 or 0.\nFields: " +
        columns.join(", "));
    parser.addHelpOption();
    parser.addPositionalArgument("show|set", "what to do");
    parser.addPositionalArgument("FILE", "a library file by path or by name");
    parser.addPositionalArgument("FIELD=VALUE", "for set: the fields to write", "[FIELD=VALUE...]");
    if (!parser.parse(ctx.args)) return usage(ctx, parser.errorText());
    if (parser.isSet("help")) {
        ctx.out << parser.helpText();
        return CliOk;
    }
    const QStringList args = parser.positionalArguments();
    const bool show = !args.isEmpty() && args[0] == "show";
    const bool set = !args.isEmpty() && args[0] == "set";
    // show takes exactly one FILE, set takes FILE and at least one assignment, and any other first
    // word is a usage error.
    if ((show && args.size() != 2) || (set && args.size() < 3) || (!show && !set))
        return usage(ctx, "usage: details show FILE | details set FILE FIELD=VALUE...");

    // The assignments are read whole before anything is loaded or written.
    TVideoEntry values;
    QList<QPair<VideoDetailsFields::Field, QString>> assignments;
    // Each argument is split at its first "=", so a value may itself contain "=". With eq > 0 the
    // field name cannot be empty, which refuses "=x" as well as text with no "=".
    for (qsizetype i = 2; set && i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(u'=');
        const VideoDetailsFields::FieldInfo* info = eq > 0 ? VideoDetailsFields::FindByColumn(args[i].left(eq)) : nullptr;
        if (!info)
            return usage(ctx, args[i] + ": not FIELD=VALUE with one of the fields " + columns.join(", "));
        assignments << qMakePair(info->field, args[i].mid(eq + 1));
        QString error;
        // values is only a scratch entry here, used to check each value's text before the library
        // is opened. It is replaced by the stored entry later.
        if (!VideoDetailsFields::SetText(values, info->field, args[i].mid(eq + 1), &error))
            return usage(ctx, error);
    }

    LoadedLibrary loaded;
    // Only set takes the write lock; show reads without it.
    if (!loaded.open(ctx, set)) return CliUsageError;
    QString error;
    TVideoFile* file = resolveFile(loaded.library, args[1], &error);
    if (!file) {
        ctx.err << error << "\n";
        return CliSomeFailed;
    }
    TVideoEntry* entry = loaded.library.GetVideoEntryOfFile(file);
    if (!entry) {
        ctx.err << file->FullPath() << ": no video record (the file has no checksum yet)\n";
        return CliSomeFailed;
    }
    if (show) {
        for (const auto& info : VideoDetailsFields::All())
            ctx.out << info.column << "\t" << escaped(VideoDetailsFields::Text(*entry, info.field)) << "\n";
        return CliOk;
    }
    // Starting from a copy of the stored entry keeps every field that is not named. Assignments
    // apply in order, so a field named twice keeps the last value. The return of SetText is not
    // checked on this pass.
    values = *entry;
    for (const auto& [field, text] : assignments)
        VideoDetailsFields::SetText(values, field, text);
    QString message;
    // Save receives both the stored entry and the new values, and any failure text is prefixed
    // with the file's path.
    if (VideoDetailsFields::Save(*loaded.db, *entry, values, &message) != DbResult::Ok) {
        ctx.err << file->FullPath() << ": " << message << "\n";
        return CliSomeFailed;
    }
    return CliOk;
}

// These objects add each command to the command list when the program starts.
const CliRegistrar tagReg({"tag", "tag add TAG FILE... | tag remove TAG FILE...",
                           "adds or removes a tag on the videos of those files, in one transaction", runTag});
const CliRegistrar detailsReg({"details", "details show FILE | details set FILE FIELD=VALUE...",
                               "shows or writes the details of a file's video", runDetails});

} // namespace
