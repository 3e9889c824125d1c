#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// One row of a stored list view: check state, caption and sub-items in column order.
struct ListViewRow {
    bool checked = false;
    bool selected = false; // only the older "caption#checked#selected" form carries it
    QString caption;
    QStringList subItems;

    bool operator==(const ListViewRow&) const = default;
};

// Where and how big the main window was; `empty` when the session file had no position.
struct WindowPlacement {
    bool empty = true;
    bool maximized = false;
    QRect rect; // meaningful when neither empty nor maximized (width/height 0: keep current)
};

// The text rules of the settings and session files: line escaping, sections, list-view rows,
// number values and the window position line. Pure functions, no files.
namespace SettingsFormat {

// ">" before every line so no value line can look like a header and blank lines survive.
QString Escape(const QString& s);
QString Unescape(const QString& s);

// The value lines after the first line exactly "[" + entry + "]", non-empty ones only, up to
// the next line beginning with "["; joined with CR LF and trimmed. Empty when no header.
QString GetSection(const QStringList& lines, const QString& entry);
// Replaces the lines after the header up to the next "[" line (blank lines included) with
// valueLines; a missing header is appended with its lines.
void SetSection(QStringList& lines, const QString& entry, const QStringList& valueLines);

// Row lines of a list view, escaped: "<checked>1<caption>C<FF>sub1<FF>sub2".
QString EncodeListViewRows(const QList<ListViewRow>& rows);
// From an unescaped value; also reads the older "caption#checked#selected" form.
QList<ListViewRow> DecodeListViewRows(const QString& value);

// A real value: rounded to single precision, fixed with a point and 5 decimals ("2.50000").
QString FormatValue(double v);
// Parsed with a point whatever the locale; 0 when it is not a number.
double ParseValue(const QString& text, bool* ok = nullptr);
// An item index: the number, or -1 when empty or not a number.
int ParseItemIndex(const QString& text);

// Session line "left,top,width,height,Normal|Max". A maximised window is stored as the work
// area less 1/16 of its width and 1/8 of its height on each side. Returns an empty text when
// the position must not be saved (left or top below -100).
QString FormatPlacement(const QRect& normalGeometry, bool maximized, const QRect& workArea);
// Reads the session line; a first or second item that is not an integer or is below -100
// counts as maximised.
WindowPlacement ParsePlacement(const QString& value);

} // namespace SettingsFormat
