/*
 * Text helpers with fixed rules: ASCII-only case changes, trimming of everything up to U+0020,
 * case-sensitive search and replace, and splitting at strings, at quoted delimiters and at line
 * breaks. Further helpers cover search words, locale-collated sorting with a matching binary
 * search, line look-ups, padding and one-pass "{n}" formatting. LowerAscii and TrimText feed most
 * of the others, so their rules decide how searches and look-ups fold case and blanks.
 * FindInSorted needs a list ordered by SortStrings, or by the same CompareTextLocale order.
 */
#include "util/Strings.h"

#include <algorithm>

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

namespace Strings {

QString LowerAscii(const QString& text) {
    QString r = text;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return r;
}

QString UpperAscii(const QString& text) {
    QString r = text;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return r;
}

QString TrimText(const QString& text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    // Each end stops at the first character above U+0020, so an all-blank text gives an empty
    // string.
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

bool Contains(const QString& text, const QString& part) {
    return text.contains(part, Qt::CaseSensitive);
}

bool ContainsNoCase(const QString& text, const QString& part) {
    // Only ASCII letters are folded, so "É" still differs from "é".
    return LowerAscii(text).contains(LowerAscii(part), Qt::CaseSensitive);
}

bool StartsWith(const QString& text, const QString& part) {
    return text.startsWith(part, Qt::CaseSensitive);
}

int LastPos(const QString& text, const QString& part) {
    // An empty part gives 0, like no match. Otherwise -1 for none becomes 0 and index 0 becomes
    // position 1, so "." in "a.b.c" gives 4.
    if (part.isEmpty()) return 0;
    return int(text.lastIndexOf(part, -1, Qt::CaseSensitive) + 1);
}

QString ReplaceAll(const QString& text, const QString& oldPart, const QString& newPart) {
    // An empty oldPart returns the text unchanged.
    if (oldPart.isEmpty()) return text;
    QString r = text;
    return r.replace(oldPart, newPart, Qt::CaseSensitive);
}

QStringList Split(const QString& text, const QString& delimiter, bool trimItems) {
    QStringList items;
    if (text.isEmpty()) return items;
    // An empty delimiter keeps the whole text as one item, and "a,,b" split at "," gives "a", "",
    // "b".
    items = delimiter.isEmpty() ? QStringList{text} : text.split(delimiter, Qt::KeepEmptyParts);
    if (trimItems)
        for (QString& s : items)
            s = TrimText(s);
    return items;
}

QStringList SplitQuoted(const QString& text, QChar delimiter) {
    if (delimiter.isNull()) {
        // Qt has no locale list separator; "," unless the locale writes decimals with ",".
        delimiter = QLocale().decimalPoint() == QStringLiteral(",") ? u';' : u',';
    }
    QStringList items;
    // The appended delimiter makes the loop flush the last item like every other.
    const QString s = text + delimiter;
    QString item;
    bool inGroup = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            // Inside a group a doubled quote is one literal quote; any other quote toggles
            // grouping. With "," as delimiter, a"b,c"d gives the single item ab,cd.
            if (inGroup && i + 1 < s.size() && s[i + 1] == u'"') {
                item += u'"';
                ++i;
            } else {
                inGroup = !inGroup;
            }
        } else if (c == delimiter && !inGroup) {
            const QString t = TrimText(item);
            // Quote characters never reach item, so "" with nothing between them yields an empty
            // item, which is dropped.
            if (!t.isEmpty()) items << t;
            item.clear();
        } else {
            item += c;
        }
    }
    if (inGroup) {
        // An unclosed group runs to the end of the text (the appended delimiter included).
        if (item.endsWith(delimiter)) item.chop(1);
        const QString t = TrimText(item);
        if (!t.isEmpty()) items << t;
    }
    return items;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF is taken as one break, and a lone CR or LF also ends a line; "a\r\n\nb" gives
            // "a", "", "b".
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    // Text after the last break becomes a line; a trailing break leaves start equal to n, so no
    // empty line is added.
    if (start < n) lines << text.mid(start);
    return lines;
}

// Each word is a plain substring test, and negative words reject at once. A lone "-" and blank
// words are ignored, so an empty word list matches any text.
bool MatchSearchWords(const QStringList& words, const QString& text) {
    const QString t = TrimText(LowerAscii(text));
    QStringList positive;
    for (const QString& w0 : words) {
        const QString w = TrimText(LowerAscii(w0));
        if (w.startsWith(u'-')) {
            const QString rest = w.mid(1);
            if (!rest.isEmpty() && t.contains(rest)) return false;
        } else if (!w.isEmpty()) {
            positive << w;
        }
    }
    for (const QString& w : positive)
        if (!t.contains(w)) return false;
    return true;
}

int CompareTextLocale(const QString& a, const QString& b) {
    // Each thread builds its own collator once and reuses it without locking.
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    // Collator results of any size are reduced to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void SortStrings(QStringList& list) {
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return CompareTextLocale(a, b) < 0; });
}

int FindInSorted(const QStringList& list, const QString& text) {
    qsizetype lo = 0;
    qsizetype hi = list.size();
    // lo ends at the first item collating after text, so lo - 1 is the last item collating equal
    // or before it.
    while (lo < hi) { // first position whose item is greater than text
        const qsizetype mid = (lo + hi) / 2;
        if (CompareTextLocale(list[mid], text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return -1;
    const qsizetype cand = lo - 1;
    // The collator ignores case and may call different strings equal, so the candidate is
    // confirmed with ASCII folding; only that last candidate is tested.
    return LowerAscii(list[cand]) == LowerAscii(text) ? int(cand) : -1;
}

int IndexOfLine(const QStringList& list, const QString& text) {
    // This uses full Unicode toLower, unlike the ASCII folding elsewhere here.
    const QString t = TrimText(text).toLower();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (TrimText(list[i]).toLower() == t) return int(i);
    return -1;
}

void RemoveLines(QStringList& list, const QString& text, bool ignoreCase) {
    const QString t = ignoreCase ? LowerAscii(TrimText(text)) : TrimText(text);
    list.removeIf([&](const QString& line) {
        const QString l = ignoreCase ? LowerAscii(TrimText(line)) : TrimText(line);
        return l == t;
    });
}

QString PadZeros(const QString& text, int width) {
    // Width counts UTF-16 units, and longer text is returned without truncation.
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

QString PadBlanks(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

QString FormatBraces(const QString& text, const QVariantList& values) {
    // One pass, so a value that itself holds "{1}" is not replaced again.
    static const QRegularExpression re(QStringLiteral(R"(\{(\d+)\})"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const qsizetype index = m.captured(1).toLongLong();
        // An index with no value leaves its "{n}" in place, because last is not advanced past it.
        if (index >= values.size()) continue;
        out += text.mid(last, m.capturedStart() - last) + values[index].toString();
        last = m.capturedEnd();
    }
    // Text after the last replaced placeholder is appended as is; "{0} of {1}" with 3 and 7 gives
    // "3 of 7".
    return out + text.mid(last);
}

} // namespace Strings
