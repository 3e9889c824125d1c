// String, search-word and sorted-list helpers.
#include <QtTest>

#include "util/Strings.h"

using namespace Strings;

class StringsTest : public QObject {
    Q_OBJECT
private slots:
    // Only ASCII letters change case, so À and à stay as they are. TrimText strips control
    // characters such as \x01 along with blanks. LastPos is 1-based and returns 0 when there is no
    // match: "bc" last starts at index 4, which gives 5.
    void asciiCaseOnly() {
        QCOMPARE(LowerAscii(QString::fromUtf8("ÀBc-Z")), QString::fromUtf8("Àbc-z"));
        QCOMPARE(UpperAscii(QString::fromUtf8("àbC")), QString::fromUtf8("àBC"));
        QCOMPARE(TrimText(QString("\t a b\r\n\x01")), QString("a b"));
        QVERIFY(ContainsNoCase("Blue CAR", "car"));
        QCOMPARE(LastPos("abcabc", "bc"), 5);
        QCOMPARE(LastPos("abc", "x"), 0);
    }

    // Empty text gives an empty list, not one empty item. Empty pieces are kept, including a
    // trailing one after the last comma. The delimiter may be several characters long, and trim
    // strips blanks around each piece.
    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty text") << ""
                                    << "," << false << QStringList();
        QTest::newRow("empty items kept") << "a,,b,"
                                          << "," << false << QStringList({"a", "", "b", ""});
        QTest::newRow("trimmed") << " a <FF> b "
                                 << "<FF>" << true << QStringList({"a", "b"});
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(bool, trim);
        QFETCH(QStringList, items);
        QCOMPARE(Split(text, delimiter, trim), items);
    }

    // Quotes group words, and a doubled quote inside a group gives one quote character. Runs of
    // separators and empty groups produce no items, and an unclosed group runs to the end of the
    // text.
    void splitQuoted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("group") << "a \"b c\" d" << QStringList({"a", "b c", "d"});
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\" x" << QStringList({"say \"hi\"", "x"});
        QTest::newRow("blanks dropped") << "   a    b  " << QStringList({"a", "b"});
        QTest::newRow("empty group dropped") << "\"\" a" << QStringList({"a"});
        QTest::newRow("unclosed group") << "a \"b c" << QStringList({"a", "b c"});
    }
    void splitQuoted() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitQuoted(text, u' '), items);
    }

    // CR, LF and CRLF each count as one break. A final break adds no empty line, yet a lone "\n"
    // gives one empty line.
    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("final break adds nothing") << "a\r\n" << QStringList({"a"});
        QTest::newRow("mixed breaks") << "a\rb\nc\r\n\r\nd" << QStringList({"a", "b", "c", "", "d"});
        QTest::newRow("only a break") << "\n" << QStringList({""});
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(text), lines);
    }

    // Every plain word must appear, ignoring case, and a word starting with '-' must not. A lone
    // "-" and a blank word are ignored, so no words at all matches any text.
    void searchWords_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("plain") << QStringList({"car", "-red"}) << "blue car" << true;
        QTest::newRow("excluded") << QStringList({"car", "-red"}) << "red car" << false;
        QTest::newRow("case folded") << QStringList({"CAR"}) << "Blue Car" << true;
        QTest::newRow("missing word") << QStringList({"car", "boat"}) << "car" << false;
        QTest::newRow("no words") << QStringList() << "x" << true;
        QTest::newRow("lone dash") << QStringList({"-", " "}) << "x" << true;
    }
    void searchWords() {
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(MatchSearchWords(words, text), match);
    }

    // The sort ignores case. FindInSorted also ignores case and returns -1 for a name before the
    // first entry ("aaa"), after the last ("echo") or in an empty list. IndexOfLine and
    // RemoveLines compare trimmed lines without case, and RemoveLines drops every match.
    void sortedLists() {
        QStringList list = {"delta", "Alpha", "charlie", "Bravo"};
        SortStrings(list);
        QCOMPARE(list, QStringList({"Alpha", "Bravo", "charlie", "delta"}));
        QCOMPARE(FindInSorted(list, "CHARLIE"), 2);
        QCOMPARE(FindInSorted(list, "alpha"), 0);
        QCOMPARE(FindInSorted(list, "echo"), -1);
        QCOMPARE(FindInSorted(list, "aaa"), -1);
        QCOMPARE(FindInSorted({}, "x"), -1);
        QCOMPARE(IndexOfLine({"x", " Bravo "}, "bravo"), 1);
        QStringList lines = {"a", " A ", "b"};
        RemoveLines(lines, "a", true);
        QCOMPARE(lines, QStringList({"b"}));
    }

    // PadZeros pads on the left up to the width, and PadBlanks never cuts a longer text.
    // FormatBraces replaces by index and allows repeats. An inserted "{1}" is not scanned again,
    // so "{0}{1}" with "{1}","x" gives "{1}x".
    void padAndBraces() {
        QCOMPARE(PadZeros("7", 3), QString("007"));
        QCOMPARE(PadBlanks("1234", 3), QString("1234"));
        QCOMPARE(FormatBraces("{0} of {1}, {0}", {3, "ten"}), QString("3 of ten, 3"));
        QCOMPARE(FormatBraces("{0}{1}", {"{1}", "x"}), QString("{1}x"));
    }
};

QTEST_GUILESS_MAIN(StringsTest)
#include "strings_test.moc"
