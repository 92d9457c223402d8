// The history page of a record with more changes than a page holds and a photo link, on SQLite
// and PostgreSQL: pages of 50 with links both ways, the screen's captions, a photo link as one
// line, and the frame of the administration pages.

#include "support/both_backends.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

class TestHistoryPage : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString history(const std::string& query, int* status = nullptr) {
        const auto res = server_->client()->Get(server_->session(3) + "history?" + query);
        if (status)
            *status = res ? res->status : 0;
        return res ? QString::fromStdString(res->body) : QString();
    }

    static int entries(const QString& page) {
        return static_cast<int>(page.count("modification : véhicule") +
                                page.count("création : lien de photo"));
    }

public:
    explicit TestHistoryPage(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        // Vehicle 101: 60 mileage changes by the administrator, the first one also of a column
        // the screen has no caption for, then a photo linked.
        QStringList rows;
        for (int i = 1; i <= 60; ++i)
            rows << QString("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                            " OldValues, NewValues) VALUES ('2024-01-01 10:00:%1', 3, 'UPDATE',"
                            " 'tVehicles', 'idVO=101', 'idVO=101\nKMS=%2\nidOwner=1\n',"
                            " 'KMS=%3\nidOwner=%4\n')")
                        .arg(i % 60, 2, 10, QChar('0'))
                        .arg(1000 + i - 1)
                        .arg(1000 + i)
                        .arg(i == 1 ? 2 : 1);
        rows << "INSERT INTO tAudit (At, idUser, Action, TableName, RowKey, OldValues,"
                " NewValues) VALUES ('2024-01-02 09:00:00', 3, 'INSERT', 'tVO - Liens Images',"
                " 'idImage=9001', '', 'idImage=9001\nidVO=101\nNumImage=4\n"
                "NomImage=V0000101-04\nDateImage=2024-01-02 09:00:00\n')";
        for (const QString& row : rows)
            QCOMPARE(server_->sql(row), QString());
    }
    void cleanupTestCase() { server_.reset(); }

    // Newest first, 50 a page: the first has "Suivant" only, the second the 11 left and
    // "Précédent" only; past the end, nothing but the way back.
    void pagesOfFifty_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::newRow("first") << "idVO=101" << 50 << ""
                               << "idVO=101&amp;page=2";
        QTest::newRow("second") << "idVO=101&page=2" << 11 << "idVO=101&amp;page=1"
                                << "";
        QTest::newRow("past the end") << "idVO=101&page=9" << 0 << "idVO=101&amp;page=8"
                                      << "";
    }
    void pagesOfFifty() {
        QFETCH(QString, query);
        int status = 0;
        const QString page = history(query.toStdString(), &status);
        QCOMPARE(status, 200);
        QTEST(entries(page), "count");
        QFETCH(QString, previous);
        QFETCH(QString, next);
        const QRegularExpression previousLink("href=\"history\\?([^\"]*)\">Précédent</a>");
        const QRegularExpression nextLink("href=\"history\\?([^\"]*)\">Suivant</a>");
        QCOMPARE(previousLink.match(page).captured(1), previous);
        QCOMPARE(nextLink.match(page).captured(1), next);
    }

    // Each entry once across the pages: the oldest change is on the second, the newest on the
    // first.
    void pagesDoNotOverlap() {
        const QString first = history("idVO=101"), second = history("idVO=101&page=2");
        QVERIFY(first.contains("<td>1059</td><td>1060</td>"));
        QVERIFY(!second.contains("<td>1059</td><td>1060</td>"));
        QVERIFY(second.contains("<td>1000</td><td>1001</td>"));
        QVERIFY(!first.contains("<td>1000</td><td>1001</td>"));
    }

    // The screen's caption of the column for a used vehicle; the column's name where none.
    void captions() {
        const QString page = history("idVO=101&page=2");
        QVERIFY2(page.contains("<td>Kms</td><td>1000</td>"), qPrintable(page));
        QVERIFY(!page.contains("<td>KMS</td>"));
        QVERIFY(page.contains("<td>idOwner</td><td>1</td><td>2</td>"));
    }

    // The photo link is one line, naming the picture, not its five columns.
    void photoLinkIsOneLine() {
        const QString page = history("idVO=101");
        const QRegularExpression entry("création : lien de photo[^<]*</td><td>Photo</td>"
                                       "<td><i>vide</i></td><td>photo n° 4 \\(V0000101-04\\)"
                                       "</td></tr>");
        QVERIFY2(entry.match(page).hasMatch(), qPrintable(page));
        QVERIFY(page.contains("création : lien de photo (idImage=9001)</td><td>Photo</td>"));
        QVERIFY(!page.contains("<td>NumImage</td>"));
        QVERIFY(!page.contains("<td>DateImage</td>"));
    }

    // The frame of the administration pages, with the way back to them.
    void frame() {
        const QString page = history("idVO=101");
        QVERIFY(page.contains("<header><span class=\"app\">Zelvan — Historique</span>"));
        QVERIFY(page.contains("<a href=\"admin/comptes\">Administration</a>"));
        QVERIFY(page.contains("<style>"));
    }

    void badPages_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("zero") << "idVO=101&page=0";
        QTest::newRow("not a number") << "idVO=101&page=2x";
        QTest::newRow("twice") << "idVO=101&page=1&page=2";
        QTest::newRow("negative") << "idVO=101&page=-1";
    }
    void badPages() {
        QFETCH(QString, query);
        int status = 0;
        const QString page = history(query.toStdString(), &status);
        QCOMPARE(status, 400);
        QVERIFY2(page.contains("Page de l&#39;historique : un nombre à partir de 1."),
                 qPrintable(page));
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestHistoryPage)
#include "test_history_page.moc"
