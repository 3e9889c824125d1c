#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Text helpers whose exact rules the rest of the program relies on (search words, sorted
// look-ups, line splitting as the settings files need it).
namespace Strings {

// Change only the 26 ASCII letters.
QString LowerAscii(const QString& text);
QString UpperAscii(const QString& text);

// Removes blanks and control characters (everything up to U+0020) at both ends.
QString TrimText(const QString& text);

bool Contains(const QString& text, const QString& part);
bool ContainsNoCase(const QString& text, const QString& part);
bool StartsWith(const QString& text, const QString& part);
// 1-based position of the last occurrence, 0 when none.
int LastPos(const QString& text, const QString& part);
QString ReplaceAll(const QString& text, const QString& oldPart, const QString& newPart);

// Splits at every occurrence of the delimiter; empty items are kept (n delimiters give
// n + 1 items), an empty text gives none.
QStringList Split(const QString& text, const QString& delimiter, bool trimItems);

// Splits at a delimiter character, honouring double-quoted groups ("" inside a group is one
// quote); items empty after trimming are dropped. A null delimiter means the list separator.
QStringList SplitQuoted(const QString& text, QChar delimiter);

// Lines as a text-file reader sees them: CR, LF and CR LF all end a line, a final line break
// adds no empty line, an empty text has no lines.
QStringList SplitLines(const QString& text);

// True when every word occurs in the text and no "-word" does (ASCII case folded).
bool MatchSearchWords(const QStringList& words, const QString& text);

// Locale comparison with case ignored: -1, 0 or 1.
int CompareTextLocale(const QString& a, const QString& b);
void SortStrings(QStringList& list);
// Index of the item equal to text (ASCII case folded) in a list sorted by CompareTextLocale;
// -1 when none.
int FindInSorted(const QStringList& list, const QString& text);
// Index of the first line equal to text once both are lower-cased and trimmed; -1 when none.
int IndexOfLine(const QStringList& list, const QString& text);
// Removes every line equal to text after trimming (and ASCII lower-casing when asked).
void RemoveLines(QStringList& list, const QString& text, bool ignoreCase);

QString PadZeros(const QString& text, int width);
QString PadBlanks(const QString& text, int width);
// Replaces every "{0}", "{1}", ... with the text form of the value with that index.
QString FormatBraces(const QString& text, const QVariantList& values);

} // namespace Strings
