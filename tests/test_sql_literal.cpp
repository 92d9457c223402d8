#include "formats/sql_literal.h"

#include <QDate>
#include <QTest>

using namespace zelvan;

class TestSqlLiteral : public QObject {
    Q_OBJECT

private slots:
    void formatSqlText_data();
    void formatSqlText();
    void parseDayMonthYear_data();
    void parseDayMonthYear();
    void formatSqlDate_data();
    void formatSqlDate();
    void isPlainNumber_data();
    void isPlainNumber();
};

// clang-format off
void TestSqlLiteral::formatSqlText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("single quote doubled") << "O'Brien" << "'O''Brien'";
    QTest::newRow("ampersand, blanks trimmed") << "  A & B  " << "'A %26 B'";
    QTest::newRow("angle brackets") << "<b>" << "'%3Cb%3E'";
    QTest::newRow("double quote") << "say \"hi\"" << "'say %22hi%22'";
    QTest::newRow("CR LF") << "ab\r\ncd" << "'ab-cd'";
    QTest::newRow("lone CR") << "ab\rcd" << "'ab-cd'";
    QTest::newRow("lone LF kept") << "ab\ncd" << "'ab\ncd'";
    QTest::newRow("CR CR LF") << "a\r\r\nb" << "'a--b'";
    QTest::newRow("LF CR") << "a\n\rb" << "'a\n-b'";
    // The server decodes %XX in the whole statement: a typed "%" must reach it as "%25".
    QTest::newRow("per cent") << "100%" << "'100%25'";
    QTest::newRow("per cent before hex digits") << "50%41 B" << "'50%2541 B'";
    QTest::newRow("typed escape text") << "fin %26" << "'fin %2526'";
    QTest::newRow("per cent next to escaped characters") << "%&\"%" << "'%25%26%22%25'";
    QTest::newRow("quote next to escaped") << "'&'" << "'''%26'''";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("blanks only") << "   " << "''";
    QTest::newRow("control characters trimmed") << "\t\x01 ab\x1f\n" << "'ab'";
    QTest::newRow("non-breaking space kept")
        << QString(QChar(0xA0)) + "ab" + QChar(0xA0) << "'" + QString(QChar(0xA0)) + "ab"
                                                             + QChar(0xA0) + "'";
    QTest::newRow("inner blanks kept") << "a  b" << "'a  b'";
}
// clang-format on

void TestSqlLiteral::formatSqlText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(FormatSqlText(text), expected);
}

// clang-format off
void TestSqlLiteral::parseDayMonthYear_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected"); // invalid: does not parse

    const QDate today(2026, 6, 15);
    const QDate none;
    QTest::newRow("four-digit year") << "31/12/2005" << today << QDate(2005, 12, 31);
    QTest::newRow("one-digit day and month") << "1/2/2005" << today << QDate(2005, 2, 1);
    QTest::newRow("zero-padded") << "01/02/2005" << today << QDate(2005, 2, 1);
    QTest::newRow("leap day") << "29/02/2004" << today << QDate(2004, 2, 29);
    QTest::newRow("day zero of the date system") << "30/12/1899" << today << QDate(1899, 12, 30);
    QTest::newRow("two-digit year, window start") << "1/1/76" << today << QDate(1976, 1, 1);
    QTest::newRow("two-digit year, window end") << "1/1/75" << today << QDate(2075, 1, 1);
    QTest::newRow("two-digit year 00") << "1/1/00" << today << QDate(2000, 1, 1);
    QTest::newRow("window follows today")
        << "1/1/29" << QDate(2080, 1, 1) << QDate(2129, 1, 1);
    QTest::newRow("missing year") << "31/12" << today << QDate(2026, 12, 31);
    QTest::newRow("surrounding blanks") << " \t31/12/2005  " << today << QDate(2005, 12, 31);
    QTest::newRow("time hh:mm ignored") << "31/12/2005 10:30" << today << QDate(2005, 12, 31);
    QTest::newRow("time hh:mm:ss ignored")
        << "31/12/2005 23:59:59" << today << QDate(2005, 12, 31);

    QTest::newRow("day and month out of range") << "32/13/2005" << today << none;
    QTest::newRow("no such day") << "29/02/2005" << today << none;
    QTest::newRow("month first") << "12/31/2005" << today << none;
    QTest::newRow("day zero") << "0/1/2005" << today << none;
    QTest::newRow("empty") << "" << today << none;
    QTest::newRow("blanks only") << "   " << today << none;
    QTest::newRow("dash separators") << "31-12-2005" << today << none;
    QTest::newRow("ISO form") << "2005-12-31" << today << none;
    QTest::newRow("three-digit year") << "31/12/205" << today << none;
    QTest::newRow("three-digit day") << "031/12/2005" << today << none;
    QTest::newRow("day only") << "31" << today << none;
    QTest::newRow("trailing text") << "31/12/2005x" << today << none;
    QTest::newRow("trailing separator") << "31/12/" << today << none;
    QTest::newRow("time out of range") << "31/12/2005 24:00" << today << none;
    QTest::newRow("time hours only") << "31/12/2005 10" << today << none;
    QTest::newRow("two blanks before time") << "31/12/2005  10:30" << today << none;
    QTest::newRow("other script's digits")
        << QString::fromUtf8("\u0663\u0661/\u0661\u0662/\u0662\u0660\u0660\u0665") << today
        << none;
}
// clang-format on

void TestSqlLiteral::parseDayMonthYear() {
    QFETCH(QString, text);
    QFETCH(QDate, today);
    QFETCH(QDate, expected);

    const std::optional<QDate> parsed = ParseDayMonthYear(text, today);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
    }
}

// clang-format off
void TestSqlLiteral::formatSqlDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("date") << "31/12/2005" << "#12/31/2005#";
    QTest::newRow("month and day padded") << "1/2/2005" << "#02/01/2005#";
    QTest::newRow("year padded") << "1/1/0005" << "#01/01/0005#";
    QTest::newRow("time not written") << "31/12/2005 10:30" << "#12/31/2005#";
    QTest::newRow("empty") << "" << "NULL";
    QTest::newRow("invalid date") << "32/13/2005" << "NULL";
    QTest::newRow("unparsable") << "abc" << "NULL";
    QTest::newRow("empty date mask text") << "//" << "NULL";
    QTest::newRow("day zero") << "30/12/1899" << "NULL";
    QTest::newRow("day after day zero") << "31/12/1899" << "#12/31/1899#";
}
// clang-format on

void TestSqlLiteral::formatSqlDate() {
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(FormatSqlDate(text), expected);
}

// clang-format off
void TestSqlLiteral::isPlainNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("zero") << "0" << true;
    QTest::newRow("negative") << "-12" << true;
    QTest::newRow("plus sign") << "+5" << true;
    QTest::newRow("decimal") << "-0.50" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("sign only") << "+" << false;
    QTest::newRow("no fraction digits") << "1." << false;
    QTest::newRow("no integer digits") << ".5" << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("two signs") << "--1" << false;
    QTest::newRow("exponent") << "1e5" << false;
    QTest::newRow("comma separator") << "1,5" << false;
    QTest::newRow("leading blank") << " 1" << false;
    QTest::newRow("trailing line feed") << "12\n" << false;
    QTest::newRow("other script's digit") << QString(QChar(0x0663)) << false;
    QTest::newRow("statement") << "1; Delete * From VO" << false;
}
// clang-format on

void TestSqlLiteral::isPlainNumber() {
    QFETCH(QString, text);
    QFETCH(bool, expected);

    QCOMPARE(IsPlainNumber(text), expected);
}

QTEST_APPLESS_MAIN(TestSqlLiteral)
#include "test_sql_literal.moc"
