// The search and browsing statement, and the reading of its one-row reply.

#include "search/record_search.h"

#include <QTest>

using namespace zelvan;

namespace {
SearchInput vehicle(int direction, SearchMode mode, const QString& text) {
    SearchInput in;
    in.direction = direction;
    in.mode = mode;
    in.searchText = text;
    in.recordKind = QStringLiteral("_TVO");
    in.userConcession = QStringLiteral("ZELVAN");
    in.site = QStringLiteral("LYON");
    return in;
}

const QString kColumns =
    QStringLiteral("Select NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation from ");
const QString kScope = QStringLiteral(" and (Concession='ZELVAN') and (Site='LYON') order by ");
} // namespace

class TestRecordSearch : public QObject {
    Q_OBJECT

private slots:
    void normalizeRegistration_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("current form, bare, lower case") << "jc073ox"
                                                        << "JC-073-OX";
        QTest::newRow("current form with blanks") << " jc 073 ox "
                                                  << "JC-073-OX";
        QTest::newRow("current form as stored") << "JC-073-OX"
                                                << "JC-073-OX";
        QTest::newRow("older form, bare") << "1234ab69"
                                          << "1234 AB 69";
        QTest::newRow("older form with dashes") << "123-abc-75"
                                                << "123 ABC 75";
        QTest::newRow("older form, Corsica") << "45 ax 2a"
                                             << "45 AX 2A";
        QTest::newRow("older form, overseas") << "12ab974"
                                              << "12 AB 974";
        QTest::newRow("neither form: upper-cased only") << "ab-1'2"
                                                        << "AB-1'2";
        QTest::newRow("a start of registration") << "jc0"
                                                 << "JC0";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizeRegistration() {
        QFETCH(QString, typed);
        QTEST(NormalizeRegistration(typed), "stored");
    }

    void statement_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("sql");
        QTest::newRow("next number")
            << 1 << 1 << "24000"
            << "" << kColumns + "(select * from TVO VO ) where (NVO>24000)" + kScope + "NVO";
        QTest::newRow("previous number, descending")
            << -1 << 1 << "-5"
            << "" << kColumns + "(select * from TVO VO ) where (NVO<-5)" + kScope + "NVO desc";
        QTest::newRow("empty search from 0")
            << 0 << 1 << ""
            << "" << kColumns + "(select * from TVO VO ) where (NVO>=0)" + kScope + "NVO";
        QTest::newRow("number that is text")
            << 0 << 1 << "12A"
            << "" << kColumns + "(select * from TVO VO ) where (NVO>='12A')" + kScope + "NVO";
        QTest::newRow("registration with a quote")
            << 0 << 2 << "AB-1'2"
            << ""
            << kColumns + "(select * from TVO VO ) where (Immatriculation>='AB-1''2')" + kScope +
                   "Immatriculation";
        QTest::newRow("registration that reads as a number")
            << 1 << 2 << "123"
            << ""
            << kColumns + "(select * from TVO VO ) where (Immatriculation>'123')" + kScope +
                   "Immatriculation";
        QTest::newRow("host filter naming the key")
            << 1 << 1 << "7"
            << "where xxIDxx < 30000"
            << kColumns + "(select * from TVO VO where NVO < 30000) where (NVO>7)" + kScope + "NVO";
    }
    void statement() {
        QFETCH(int, direction);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, where);
        QFETCH(QString, sql);
        SearchInput in = vehicle(direction, static_cast<SearchMode>(mode), text);
        in.whereClause = where;
        QCOMPARE(SearchStatement(in), sql);
    }

    void customerStatement() {
        SearchInput in = vehicle(1, SearchMode::Number, QStringLiteral("24000"));
        in.customer = true;
        in.customerName = QStringLiteral("O'BRIEN");
        in.recordKind = QStringLiteral("_TCL");
        QCOMPARE(SearchStatement(in),
                 QStringLiteral(
                     "Select idClient from (select * from TCL VO ) where (CliNom>'O''BRIEN')") +
                     kScope + "CliNom");
    }

    void reply_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("key");
        const QString row =
            "<NVO>24010</NVO><idtVO>105</idtVO><InfoMarque>PEUGEOT</InfoMarque>"
            "<InfoVersion>308 &amp; co</InfoVersion><Immatriculation>AA-1</Immatriculation>";
        QTest::newRow("next row") << 1 << false << "24000" << row << ""
                                  << "105"
                                  << "24010";
        QTest::newRow("exact match") << 0 << false << "24010" << row << ""
                                     << "105"
                                     << "24010";
        QTest::newRow("no exact match shows the nearest")
            << 0 << false << "24005" << row << "24005 non trouvé..."
            << "105"
            << "24010";
        QTest::newRow("after the last") << 1 << false << "24238"
                                        << "<idtVO>0</idtVO>"
                                        << "Dernier enregistrement..."
                                        << ""
                                        << "";
        QTest::newRow("before the first") << -1 << false << "24000"
                                          << "<idtVO>0</idtVO>"
                                          << "Premier enregistrement..."
                                          << ""
                                          << "";
        QTest::newRow("customer row") << 1 << true << "0"
                                      << "<idClient>7</idClient>"
                                      << ""
                                      << "7"
                                      << "";
        QTest::newRow("no customer after") << 1 << true << "0"
                                           << "<idtVO>0</idtVO>"
                                           << "Dernier enregistrement..."
                                           << ""
                                           << "";
    }
    void reply() {
        QFETCH(int, direction);
        QFETCH(bool, customer);
        QFETCH(QString, text);
        QFETCH(QString, row);
        QFETCH(QString, outcome);
        QFETCH(QString, found);
        QFETCH(QString, key);
        SearchInput in = vehicle(direction, SearchMode::Number, text);
        in.customer = customer;
        const SearchResult result = ReadSearchReply(
            "<AxQuery><LogItems></LogItems><AXQuery>" + row + "</AXQuery></AxQuery>", in);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.foundId, found);
        QCOMPARE(result.row, !found.isEmpty());
        QCOMPARE(result.keyValue, key);
        if (!customer && result.row) {
            QCOMPARE(result.info1, QStringLiteral("PEUGEOT"));
            QCOMPARE(result.info2, QStringLiteral("308 & co"));
            QCOMPARE(result.info3, QStringLiteral("AA-1"));
        }
    }
};

QTEST_APPLESS_MAIN(TestRecordSearch)
#include "test_record_search.moc"
