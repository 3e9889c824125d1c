/*
 * Maps each video detail field to its database column, page caption and control name, and converts
 * between a TVideoEntry's members and the text shown in the page's boxes. All() holds a table in
 * enum order, and Info() depends on that order by indexing it with the enum's value. FindByColumn
 * looks up a column name without ASCII case. SetText parses and range-checks the numeric fields
 * before touching the entry. Save writes a whole set of values through the database and only then
 * copies them into the in-memory entry.
 */
#include "browse/VideoDetailsFields.h"

#include "library/Records.h"
#include "util/Strings.h"

namespace VideoDetailsFields {

const QList<FieldInfo>& All() {
    // The rows must stay in the enum's order, one per enumerator: Info() indexes by int(field), so
    // a row added out of place returns another field's info.
    static const QList<FieldInfo> fields = {
        {Field::Title, QStringLiteral("Title"), QStringLiteral("Title:"), QStringLiteral("edVideoTitle")},
        {Field::Year, QStringLiteral("Year"), QStringLiteral("Year"), QStringLiteral("edVideoYear")},
        {Field::VideoLength, QStringLiteral("VideoLength"), QStringLiteral("Video length"),
         QStringLiteral("edVideoLength")},
        {Field::VideoWidth, QStringLiteral("VideoWidth"), QStringLiteral("Video width"),
         QStringLiteral("edVideoWidth")},
        {Field::VideoHeight, QStringLiteral("VideoHeight"), QStringLiteral("Video height"),
         QStringLiteral("edVideoHeight")},
        {Field::Rating, QStringLiteral("rating"), QStringLiteral("Video rating"), QStringLiteral("edVideoRating")},
        {Field::Starred, QStringLiteral("starred"), QStringLiteral("Starred"), QStringLiteral("edVideoStarred")},
        {Field::Keywords, QStringLiteral("keywords"), QStringLiteral("Tags and keywords"),
         QStringLiteral("edVideoKeywords")},
        {Field::Summary, QStringLiteral("summary"), QStringLiteral("Description"),
         QStringLiteral("edVideoSummary")},
        {Field::Performers, QStringLiteral("Performers"), QStringLiteral("Actors"),
         QStringLiteral("edVideoPerformers")},
        {Field::Html, QStringLiteral("html"), QStringLiteral("HTML"), QStringLiteral("edVideoHtml")},
        {Field::Url, QStringLiteral("url"), QStringLiteral("URL"), QStringLiteral("edVideoUrl")},
    };
    return fields;
}

const FieldInfo& Info(Field field) {
    // Needs a declared Field value; int(field) is its row in the table.
    return All()[int(field)];
}

const FieldInfo* FindByColumn(const QString& column) {
    // Both sides are lowered, so "RATING" and "Rating" both find the rating field.
    const QString key = Strings::LowerAscii(column);
    for (const FieldInfo& info : All())
        if (Strings::LowerAscii(info.column) == key) return &info;
    return nullptr;
}

QString Text(const TVideoEntry& e, Field field) {
    switch (field) {
    case Field::Title: return e.Title;
    case Field::Year: return e.Year;
    case Field::VideoLength: return e.VideoLength_hhmmss;
    // Numbers become plain decimal text, the form readWhole reads back.
    case Field::VideoWidth: return QString::number(e.VideoWidth);
    case Field::VideoHeight: return QString::number(e.VideoHeight);
    case Field::Rating: return QString::number(e.Rating);
    case Field::Starred: return e.Starred ? QStringLiteral("1") : QStringLiteral("0");
    case Field::Keywords: return e.Keywords;
    case Field::Summary: return e.Summary;
    case Field::Performers: return e.Performers;
    case Field::Html: return e.Html;
    case Field::Url: return e.Url;
    }
    // Reached only for a value outside the declared enumerators.
    return QString();
}

namespace {

// A whole number in [low, high] written in decimal digits (blanks around allowed).
bool readWhole(const QString& text, int low, int high, int* value) {
    const QString t = text.trimmed();
    // More than ten characters is refused before conversion, so toLongLong sees at most ten
    // digits, which fit in qlonglong; the range check then rejects anything above high.
    if (t.isEmpty() || t.size() > 10) return false;
    // Only ASCII digits pass, so signs, points and inner blanks fail: " 42 " reads 42, while "-1"
    // and "4 2" do not.
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Comparing as qlonglong before the cast keeps values above int's range from wrapping.
    if (!ok || v < low || v > high) return false;
    *value = int(v);
    return true;
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

} // namespace

bool SetText(TVideoEntry& e, Field field, const QString& text, QString* error) {
    // The caption names the box in errors, e.g. rating text "11" gives: Video rating: "11" is not
    // a whole number from 0 to 10.
    const QString& caption = Info(field).caption;
    int n = 0;
    switch (field) {
    // Text fields are stored as given, untrimmed, and never fail.
    case Field::Title: e.Title = text; return true;
    case Field::Year: e.Year = text; return true;
    case Field::VideoLength: e.VideoLength_hhmmss = text; return true;
    case Field::VideoWidth:
    case Field::VideoHeight:
        // Width and height share the check; the conditional below picks which member gets n.
        if (!readWhole(text, 0, 1'000'000, &n)) {
            setError(error, QStringLiteral("%1: \"%2\" is not a whole number of pixels. Nothing was saved.")
                                .arg(caption, text));
            return false;
        }
        (field == Field::VideoWidth ? e.VideoWidth : e.VideoHeight) = n;
        return true;
    case Field::Rating:
        if (!readWhole(text, 0, kMaxRating, &n)) {
            setError(error, QStringLiteral("%1: \"%2\" is not a whole number from 0 to %3 (0: not rated). "
                                           "Nothing was saved.")
                                .arg(caption, text)
                                .arg(kMaxRating));
            return false;
        }
        e.Rating = n;
        return true;
    case Field::Starred:
        // Only "0" or "1", with blanks around allowed, are accepted; "2" or "yes" fail.
        if (!readWhole(text, 0, 1, &n)) {
            setError(error, QStringLiteral("%1: \"%2\" is neither 1 (starred) nor 0. Nothing was saved.")
                                .arg(caption, text));
            return false;
        }
        e.Starred = n == 1;
        return true;
    case Field::Keywords: e.Keywords = text; return true;
    case Field::Summary: e.Summary = text; return true;
    case Field::Performers: e.Performers = text; return true;
    case Field::Html: e.Html = text; return true;
    case Field::Url: e.Url = text; return true;
    }
    // Reached only for a value outside the enumerators; the entry is left untouched.
    return false;
}

DbResult Save(LibraryDatabase& db, TVideoEntry& entry, const TVideoEntry& values, QString* message) {
    TVideoEntry written = values;
    // written takes entry's checksum, so that checksum chooses the row written.
    written.VideoChecksumId = entry.VideoChecksumId;
    const DbResult result = db.UpdateVideoDetails(written, message);
    // On failure entry is not touched, so the page still shows the stored values.
    if (result != DbResult::Ok) return result;
    // Only the detail fields are copied; every other member of entry keeps its value.
    entry.VideoLength_hhmmss = written.VideoLength_hhmmss;
    entry.VideoWidth = written.VideoWidth;
    entry.VideoHeight = written.VideoHeight;
    entry.Title = written.Title;
    entry.Year = written.Year;
    entry.Performers = written.Performers;
    entry.Keywords = written.Keywords;
    entry.Url = written.Url;
    entry.Rating = written.Rating;
    entry.Starred = written.Starred;
    entry.Summary = written.Summary;
    entry.Html = written.Html;
    return DbResult::Ok;
}

} // namespace VideoDetailsFields
