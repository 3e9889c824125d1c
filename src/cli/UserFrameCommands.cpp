// favorites and comment: the user's favourite frames and frame comments.
#include <QCommandLineParser>

#include "cli/CliUserFrames.h"

namespace {

// One line per snapshot, favourite or comment record: type, file name, position (a "~"
// marks one read from the name), comment.
void printUserFrames(CliContext& ctx, const Library::SnapshotList& list, const QString& types) {
    // Skips null records, records with a blank file name, and records whose type letter is not in
    // types.
    for (const auto& rec : list) {
        if (!rec || rec->FileName.trimmed().isEmpty() || !types.contains(rec->SnapshotType)) continue;
        // A stored position of "auto" or an empty one is replaced by the position read from the
        // frame's file name. The "~" marks it as derived.
        QString position = rec->Position == QLatin1String("auto") ? QString() : rec->Position;
        if (position.isEmpty()) position = FrameFiles::FramePositionHms(rec->FileName) + QStringLiteral("~");
        QString comment = rec->Comments;
        // Newlines and tabs in comments become spaces so that each record stays on one
        // tab-separated line.
        comment.replace(u'\n', u' ').replace(u'\t', u' ');
        ctx.out << rec->SnapshotType << '\t' << rec->FileName << '\t' << position << '\t' << comment << '\n';
    }
}

// Failure goes to stderr prefixed with what. On success a message goes to stderr as a note and the
// path goes to stdout.
int report(CliContext& ctx, const UserFrameStore::Outcome& out, const QString& what) {
    if (!out.ok) {
        ctx.err << what << ": " << out.message << "\n";
        return CliSomeFailed;
    }
    if (!out.message.isEmpty()) ctx.err << out.message << "\n";
    if (!out.path.isEmpty()) ctx.out << out.path << "\n";
    return CliOk;
}

int runFavorites(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addPositionalArgument("ACTION", "list, add or remove");
    parser.addPositionalArgument("FRAME", "frame file or name (add, remove)");
    if (!ParseUserFrameArgs(parser, ctx)) return CliUsageError;
    const QStringList pos = parser.positionalArguments();
    const QString action = pos.value(0);
    // Help and usage are both written to stderr. Only help exits with CliOk.
    if (parser.isSet("help") || !((action == "list" && pos.size() == 1) ||
                                  ((action == "add" || action == "remove") && pos.size() == 2))) {
        ctx.err << "Usage: lumivault-cli favorites list | favorites add FRAME | favorites remove FRAME\n";
        return parser.isSet("help") ? CliOk : CliUsageError;
    }
    CliUserFrames frames;
    if (!frames.Open(ctx)) return CliUsageError;
    if (action == "list") {
        // Lists records of types F, S and X.
        printUserFrames(ctx, frames.library.snapshotsAr(), QStringLiteral("FSX"));
        return CliOk;
    }
    if (action == "add") return report(ctx, frames.store->AddFavorite(frames.FramePath(pos[1])), pos[1]);
    // remove: the frame leaves the list, whichever of its kinds put it there (S, F, X).
    const UserFrameStore::Panel panel = frames.store->DeletePanel(pos[1]);
    QString types;
    // Collects the letters of the enabled kinds among 0, 1 and 3 in the delete panel. If none is
    // enabled, the frame is not on the list.
    for (int k : {0, 1, 3})
        if (panel.enabled[k]) types += UserFrameStore::KindLetter(k);
    if (types.isEmpty()) {
        ctx.err << pos[1] << ": not in the favorites list\n";
        return CliSomeFailed;
    }
    UserFrameStore::Outcome out = frames.store->DeleteFrame(pos[1], types);
    // Clearing the path makes a successful remove print nothing on stdout.
    out.path.clear();
    return report(ctx, out, pos[1]);
}

int runComment(CliContext& ctx) {
    QCommandLineParser parser;
    parser.addOption({"type", "the record to comment: S, F, M or X (default: the comment panel's choice)", "TYPE"});
    parser.addPositionalArgument("FRAME", "frame file or name");
    parser.addPositionalArgument("TEXT", "the comment");
    if (!ParseUserFrameArgs(parser, ctx)) return CliUsageError;
    const QStringList pos = parser.positionalArguments();
    // The type is uppercased, so "s" is accepted. It must be exactly one letter that KindOf
    // recognises.
    const QString typeText = parser.value("type").toUpper();
    if (parser.isSet("help") || pos.size() != 2 || (parser.isSet("type") && (typeText.size() != 1 ||
                                                                             UserFrameStore::KindOf(typeText.at(0)) < 0))) {
        ctx.err << "Usage: lumivault-cli comment [--type S|F|M|X] FRAME TEXT\n";
        return parser.isSet("help") ? CliOk : CliUsageError;
    }
    CliUserFrames frames;
    if (!frames.Open(ctx)) return CliUsageError;
    const QString frame = frames.FramePath(pos[0]);
    const UserFrameStore::Panel panel = frames.store->CommentPanel(frame);
    QChar type;
    // An explicit type fails when the frame's comment panel does not enable it. Without --type,
    // the panel's checked kind is used. When nothing is checked, type stays a null QChar for
    // SetComment.
    if (!typeText.isEmpty()) {
        type = typeText.at(0);
        if (!panel.enabled[UserFrameStore::KindOf(type)]) {
            ctx.err << pos[0] << ": the frame has no record of type " << type << "\n";
            return CliSomeFailed;
        }
    } else if (panel.checked >= 0) {
        type = UserFrameStore::KindLetter(panel.checked);
    }
    // The multiple-instances warning is printed before writing and does not stop the comment.
    const QString multiple = frames.store->MultipleInstancesText(frame);
    if (!multiple.isEmpty()) ctx.err << multiple << "\n";
    UserFrameStore::Outcome out = frames.store->SetComment(frame, type, pos[1]);
    return report(ctx, out, pos[0]);
}

const CliRegistrar favoritesCommand({"favorites", "favorites list | add FRAME | remove FRAME",
                                     "the favourites list (snapshots, favourites, commented frames)", runFavorites});
const CliRegistrar commentCommand({"comment", "comment [--type S|F|M|X] FRAME TEXT",
                                   "sets a frame's comment as the comment panel does", runComment});

} // namespace
