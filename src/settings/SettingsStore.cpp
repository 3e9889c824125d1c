/*
 * Holds the approved settings entries in memory, checks each value before storing it, and reads
 * and writes both the settings file and the window position in the session file. load fills
 * values_ from the sections whose entry names appear in the file. Each setter runs a refusal check
 * through accept, which records or clears a refusal per entry. save will not write after a failed
 * load or while any refusal stands; otherwise it writes buildLines in approved order. The
 * placement methods work on the session file on their own, and first fold a legacy positions file
 * into it.
 */
#include "settings/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "settings/DataLocations.h"
#include "util/Strings.h"
#include "util/TextFiles.h"

Q_LOGGING_CATEGORY(lcSettings, "lumivault.settings", QtInfoMsg)

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPositionSection = QStringLiteral("Form Position and Size");

// Control names of older program versions, renamed in the whole text on load.
const QList<QPair<QString, QString>>& oldNames() {
    // Every occurrence of an old name anywhere in the loaded text, in values as well as headers,
    // is replaced before sections are read.
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("ed_generate_directory"), QStringLiteral("edGenerateDirectory")},
        {QStringLiteral("ed_generate_filename"), QStringLiteral("edGenerateFilename")},
    };
    return names;
}

QString toStored(const QString& text) {
    // Rejoins the pieces Strings::SplitLines yields with CR LF, the line separator that values_
    // holds.
    return Strings::SplitLines(text).join(kCrLf);
}

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    // Counts the C0 controls below 0x20 plus DEL and the C1 range 0x7f to 0x9f; a tab (0x09)
    // counts too.
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// The text with its control characters written out ("\n", "\x1b"), to show in a message.
QString shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool hasControl(const QString& text, bool lineBreaksAllowed) {
    for (const QChar c : text)
        if (isControl(c) && !(lineBreaksAllowed && (c == u'\r' || c == u'\n'))) return true;
    return false;
}

QString controlRefusal(const QString& what, const QString& text) {
    return QStringLiteral("%1 \"%2\" contains a line break or another control character, which the "
                          "settings file cannot keep")
        .arg(what, shown(text));
}

} // namespace

QString SettingsStore::ValueRefusal(const QString& entry, const QString& text) {
    const ApprovedProperty* p = FindApproved(entry);
    // List-view entries are judged per decoded cell, not as raw text, so the row markers that join
    // the cells are not themselves refused.
    if (p && p->listView) return ListViewRowsRefusal(SettingsFormat::DecodeListViewRows(text));
    // Lines and Items entries may hold line breaks between lines; an unapproved entry (p null) is
    // treated as a single-line value.
    const bool lines = p && (p->property == QStringLiteral("Lines") || p->property == QStringLiteral("Items"));
    if (!hasControl(text, lines)) return {};
    return controlRefusal(QStringLiteral("The value of %1").arg(entry), text);
}

QString SettingsStore::ListViewRowsRefusal(const QList<ListViewRow>& rows) {
    for (const ListViewRow& row : rows) {
        QStringList cells = row.subItems;
        cells.prepend(row.caption);
        // Cell 0 is the caption, reported as the folder name; the first faulty cell found ends the
        // check.
        for (int i = 0; i < cells.size(); ++i) {
            const QString what = i == 0 ? QStringLiteral("The folder name") : QStringLiteral("The row text");
            if (hasControl(cells[i], false)) return controlRefusal(what, cells[i]);
            // A cell holding a marker would split into extra parts when DecodeListViewRows reads
            // it back.
            for (const QString& marker : {QStringLiteral("<FF>"), QStringLiteral("<caption>")})
                if (cells[i].contains(marker))
                    return QStringLiteral("%1 \"%2\" contains \"%3\", which the settings file uses between the "
                                          "parts of a row")
                        .arg(what, cells[i], marker);
        }
    }
    return {};
}

bool SettingsStore::accept(const QString& entry, const QString& refusal) {
    if (refusal.isEmpty()) {
        // An accepted value clears any earlier refusal of the same entry, which is what lets
        // save() write again.
        refused_.remove(entry);
        return true;
    }
    refused_.insert(entry, refusal);
    qCWarning(lcSettings).noquote() << "Refused:" << refusal;
    return false;
}


SettingsStore::SettingsStore(const QString& folder)
    : folder_(folder.isEmpty() ? DataLocations::GetSettingsFolder() : folder) {
    // folder_ is joined to file names by plain concatenation, so it must end in a slash.
    if (!folder_.endsWith(u'/')) folder_ += u'/';
}

const QList<ApprovedProperty>& SettingsStore::ApprovedProperties() {
    // Built once on the first call; its order is the order in which buildLines writes the entries.
    static const QList<ApprovedProperty> list = [] {
        const QStringList entries = {
            SettingsKeys::FramesPath,       SettingsKeys::GenerateDirectory,
            SettingsKeys::GenerateFilename, SettingsKeys::GenerateFramesEditor,
            SettingsKeys::SlideshowDelay,   SettingsKeys::Volume,
            SettingsKeys::MonitorPaths,     SettingsKeys::Columns,
            SettingsKeys::VideoExtensions,  SettingsKeys::MediaPlayerPath,
            SettingsKeys::VirtualDubPath,   SettingsKeys::VideoRenderingMode,
            SettingsKeys::TagsList,
            SettingsKeys::UpdateServiceUrl, SettingsKeys::FeedbackServiceUrl,
            SettingsKeys::SupportForumsUrl,
        };
        QList<ApprovedProperty> out;
        for (const QString& e : entries) {
            const QStringList parts = e.split(u'.');
            // Each key is split at its dots and the first two pieces become control and property,
            // e.g. "edVolume.Value" gives edVolume and Value; only MonitorPaths is a list view.
            out << ApprovedProperty{e, parts[0], parts[1], e == SettingsKeys::MonitorPaths};
        }
        return out;
    }();
    return list;
}

const ApprovedProperty* SettingsStore::FindApproved(const QString& entry) {
    for (const ApprovedProperty& p : ApprovedProperties())
        if (p.entry == entry) return &p;
    return nullptr;
}

bool SettingsStore::load(QString* error) {
    const QString path = settingsFilePath();
    // values_ is cleared before reading, so after a failed read nothing from an earlier load
    // remains.
    values_.clear();
    loadFailed_ = false;
    // Checked before the read, so first-run detection does not depend on what the read does.
    fileExisted_ = QFileInfo::exists(path);
    QStringList lines;
    try {
        lines = TextFiles::ReadFromFile_s_5x(path, TextFiles::kSettingsRetryWaitMs);
    } catch (const TextFiles::FileError& e) {
        // This flag blocks save() until a later load succeeds, so a file that could not be read is
        // not overwritten.
        loadFailed_ = true;
        if (error) *error = e.message();
        qCWarning(lcSettings) << e.message();
        return false;
    }
    QString text = lines.join(kCrLf);
    for (const auto& [from, to] : oldNames())
        text.replace(from, to, Qt::CaseSensitive);
    lines = Strings::SplitLines(text);
    for (const ApprovedProperty& p : ApprovedProperties()) {
        // A plain substring test over the whole text: any mention of the entry counts, and with no
        // matching header the stored value is empty.
        if (!text.contains(p.entry)) continue; // the control keeps its design value
        values_.insert(p.entry, SettingsFormat::Unescape(SettingsFormat::GetSection(lines, p.entry)));
    }
    lastLoadedFileDt_ = QFileInfo(path).lastModified();
    return true;
}

QStringList SettingsStore::buildLines() const {
    QStringList lines;
    for (const ApprovedProperty& p : ApprovedProperties()) {
        if (!values_.contains(p.entry)) continue;
        const QString& v = values_[p.entry];
        lines << u'[' + p.entry + u']';
        // Value and ItemIndex hold a single number that never starts with "[", so they are written
        // without the ">" prefix; e.g. Volume 0.5 gives "[edVolume.Value]" then "0.50000".
        if (p.property == QStringLiteral("Value") || p.property == QStringLiteral("ItemIndex"))
            lines << v;
        else
            lines << SettingsFormat::Escape(v);
    }
    return lines;
}

bool SettingsStore::save(QString* error) {
    const QString path = settingsFilePath();
    const QString failed = QStringLiteral("Saving to ") + path + QStringLiteral(" FAILED");
    // Checks run in this order: failed load, standing refusals, then the write; the first two
    // write nothing.
    if (loadFailed_) {
        if (error)
            *error = failed + QStringLiteral(": the settings file could not be read, so it is left as it is");
        return false;
    }
    if (!refused_.isEmpty()) {
        if (error) *error = failed + QStringLiteral(": ") + refusals().join(QStringLiteral("; ")) +
                            QStringLiteral(". Nothing was written.");
        return false;
    }
    QString why;
    if (!TextFiles::SaveStringListRetry(buildLines(), path, TextFiles::kSettingsRetryWaitMs, &why)) {
        if (error) *error = failed + QStringLiteral(": ") + why;
        qCWarning(lcSettings) << failed << why;
        return false;
    }
    const QFileInfo info(path);
    // Taken before the size check, so it reflects the write just made even when that write is then
    // reported as failed.
    lastLoadedFileDt_ = info.lastModified();
    // An empty file after the write counts as a failure and gets the bare message with no reason.
    if (info.size() == 0) {
        if (error) *error = failed;
        return false;
    }
    fileExisted_ = true;
    return true;
}

QString SettingsStore::value(const QString& entry, const QString& fallback) const {
    if (!values_.contains(entry)) return fallback;
    // Callers get "\n" between lines, while values_ holds CR LF.
    return Strings::SplitLines(values_[entry]).join(u'\n');
}

bool SettingsStore::setValue(const QString& entry, const QString& text) {
    if (!accept(entry, ValueRefusal(entry, text))) return false;
    values_.insert(entry, toStored(text));
    return true;
}

QStringList SettingsStore::lines(const QString& entry) const {
    return Strings::SplitLines(values_.value(entry));
}

bool SettingsStore::setLines(const QString& entry, const QStringList& lines) {
    QString refusal;
    for (const QString& line : lines)
        if (refusal.isEmpty() && hasControl(line, false))
            refusal = controlRefusal(QStringLiteral("A line of %1").arg(entry), line);
    if (!accept(entry, refusal)) return false;
    values_.insert(entry, lines.join(kCrLf));
    return true;
}

double SettingsStore::numberValue(const QString& entry, double fallback) const {
    if (!values_.contains(entry)) return fallback;
    // A stored text that is not a number yields 0, not fallback; fallback applies only to a
    // missing entry.
    return SettingsFormat::ParseValue(values_[entry]);
}

void SettingsStore::setNumberValue(const QString& entry, double v) {
    // No refusal check is made here, as FormatValue output holds no control character.
    values_.insert(entry, SettingsFormat::FormatValue(v));
}

int SettingsStore::itemIndex(const QString& entry, int fallback) const {
    if (!values_.contains(entry)) return fallback;
    // Likewise an unparsable stored index gives -1, not fallback.
    return SettingsFormat::ParseItemIndex(values_[entry]);
}

void SettingsStore::setItemIndex(const QString& entry, int index) {
    values_.insert(entry, QString::number(index));
}

QList<ListViewRow> SettingsStore::listViewRows(const QString& entry) const {
    return SettingsFormat::DecodeListViewRows(values_.value(entry));
}

bool SettingsStore::setListViewRows(const QString& entry, const QList<ListViewRow>& rows) {
    if (!accept(entry, ListViewRowsRefusal(rows))) return false;
    // Kept unescaped like every other value; Escape happens on save.
    values_.insert(entry, SettingsFormat::Unescape(SettingsFormat::EncodeListViewRows(rows)));
    return true;
}

void SettingsStore::migrateLegacyPositions() {
    const QString legacy = folder_ + LegacyPositionsFileName();
    if (!QFileInfo::exists(legacy)) return;
    try {
        const QString old = TextFiles::ReadTextFromFile_s_5x(legacy, TextFiles::kSettingsRetryWaitMs);
        QStringList lines = TextFiles::ReadFromFile_s_5x(sessionFilePath(), TextFiles::kSettingsRetryWaitMs);
        // The migrated section is put on top, so if the session file already had one, GetSection's
        // first-match lookup reads the migrated one.
        lines.insert(0, u'[' + kPositionSection + u']');
        lines.insert(1, old);
        // The legacy file is removed only after the session file was written; a read error leaves
        // both files untouched.
        if (TextFiles::SaveStringListRetry(lines, sessionFilePath())) QFile::remove(legacy);
    } catch (const TextFiles::FileError& e) {
        qCWarning(lcSettings) << e.message();
    }
}

WindowPlacement SettingsStore::loadWindowPlacement() {
    migrateLegacyPositions();
    QStringList lines;
    try {
        lines = TextFiles::ReadFromFile_s_5x(sessionFilePath(), TextFiles::kSettingsRetryWaitMs);
    } catch (const TextFiles::FileError& e) {
        qCWarning(lcSettings) << e.message();
    }
    // After a read error lines stays empty, so the result is a placement marked empty.
    return SettingsFormat::ParsePlacement(SettingsFormat::GetSection(lines, kPositionSection));
}

bool SettingsStore::saveWindowPlacement(const QRect& normalGeometry, bool maximized, const QRect& workArea,
                                        QString* error) {
    const QString line = SettingsFormat::FormatPlacement(normalGeometry, maximized, workArea);
    // An off-screen position writes nothing and still reports success.
    if (line.isEmpty()) return true;
    QStringList lines;
    try {
        lines = TextFiles::ReadFromFile_s_5x(sessionFilePath(), TextFiles::kSettingsRetryWaitMs);
    } catch (const TextFiles::FileError& e) {
        // Only the position lives in this file; starting it afresh loses nothing else.
        qCWarning(lcSettings) << e.message();
    }
    // Only the first section of that name is replaced; other sections of the session file are
    // kept.
    SettingsFormat::SetSection(lines, kPositionSection, {line});
    QString why;
    if (!TextFiles::SaveStringListRetry(lines, sessionFilePath(), TextFiles::kSettingsRetryWaitMs, &why)) {
        if (error)
            *error = QStringLiteral("Saving to ") + sessionFilePath() + QStringLiteral(" FAILED: ") + why;
        return false;
    }
    return true;
}
