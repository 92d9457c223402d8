// A vehicle's photos put in a new order (AxImageOrder) on a running server and both backends:
// the photos keep the numbers they had between them, given out in the new order, the first
// becomes the default photo, every changed row is audited and the record reply lists them in
// that order; a request key runs it once; a refused order changes no table.

#include "support/both_backends.h"

#include <QtTest>

#include <memory>

namespace {

const QString kOrder = "/AxImageOrder?XMLC_OutputFormat=XML";

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

QString photoName(int idVO, int n) {
    return QString("V%1-%2").arg(idVO, 7, 10, QChar('0')).arg(n, 2, 10, QChar('0'));
}

// Links of `idVO` named after `names` (their number in the name) with the numbers given.
QStringList links(int idVO, const QList<int>& names, const QList<int>& numbers) {
    QStringList sql;
    for (qsizetype i = 0; i < names.size(); ++i)
        sql << QString("INSERT INTO \"tVO - Liens Images\" (idImage, idVO, NumImage, NomImage, "
                       "DateImage) VALUES (%1, %2, %3, '%4', '2024-11-2%5 10:00:00')")
                   .arg(idVO * 100 + i)
                   .arg(idVO)
                   .arg(numbers[i])
                   .arg(photoName(idVO, names[i]))
                   .arg(i);
    return sql;
}

QString images(int idVO, const QList<int>& names) {
    QStringList list;
    for (int n : names)
        list << photoName(idVO, n);
    return "&idVO=" + QString::number(idVO) + "&Images=" + list.join(',');
}

} // namespace

class TestImageOrder : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString dump() const { return server_->rowsDump(); }
    // "name:number" of the vehicle's links as the record reply orders them.
    QString stored(int idVO) const {
        return server_->sql(QString("SELECT NomImage || ':' || NumImage FROM \"tVO - Liens "
                                    "Images\" WHERE idVO = %1 ORDER BY NumImage, idImage")
                                .arg(idVO));
    }
    QString defaultPhoto(int idVO) const {
        return server_->sql(QString("SELECT NomImage FROM tVehicles WHERE idVO = %1").arg(idVO));
    }
    std::string sendOrder(const QString& query) const {
        return server_->get((kOrder + query).toStdString());
    }
    int audits() const { return server_->sql("SELECT count(*) FROM tAudit").toInt(); }
    void setGroups(const QString& groups) {
        QCOMPARE(server_->sql("DELETE FROM tUserGroups WHERE idUser = 1"), QString());
        for (const QString& g : groups.split(';'))
            QCOMPARE(server_->sql("INSERT INTO tUserGroups (idUser, idGroup) SELECT 1, idGroup "
                                  "FROM tGroups WHERE GroupName = '" +
                                  g + "'"),
                     QString());
    }

public:
    explicit TestImageOrder(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }
    void init() { setGroups("VENDEURS"); }

    // clang-format off
    void orderStored_data() {
        QTest::addColumn<int>("idVO");
        QTest::addColumn<QList<int>>("names");    // the photos' names, by their number
        QTest::addColumn<QList<int>>("numbers");  // their NumImage as stored
        QTest::addColumn<QString>("defaultName"); // the vehicle's NomImage before; "" for NULL
        QTest::addColumn<QList<int>>("order");    // the names in their new order
        QTest::addColumn<QString>("expected");    // "name:number" after, in the reply's order
        QTest::addColumn<int>("changedRows");     // audited rows

        QTest::newRow("numbers with gaps, the last first") << 120 << QList<int>{2, 5, 7} << QList<int>{2, 5, 7} << "V0000120-02" << QList<int>{7, 2, 5} << "V0000120-07:2\nV0000120-02:5\nV0000120-05:7" << 4;
        QTest::newRow("the first kept, the others swapped") << 121 << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << "V0000121-01" << QList<int>{1, 3, 2} << "V0000121-01:1\nV0000121-03:2\nV0000121-02:3" << 2;
        QTest::newRow("the order as it is") << 122 << QList<int>{1, 2} << QList<int>{1, 2} << "V0000122-01" << QList<int>{1, 2} << "V0000122-01:1\nV0000122-02:2" << 0;
        QTest::newRow("equal numbers of older data") << 123 << QList<int>{1, 2} << QList<int>{1, 1} << "V0000123-01" << QList<int>{2, 1} << "V0000123-02:1\nV0000123-01:2" << 2;
        QTest::newRow("no default photo before") << 124 << QList<int>{1, 2} << QList<int>{1, 2} << "" << QList<int>{1, 2} << "V0000124-01:1\nV0000124-02:2" << 1;
    }
    // clang-format on
    void orderStored() {
        QFETCH(int, idVO);
        QFETCH(QList<int>, names);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, defaultName);
        QFETCH(QList<int>, order);
        QFETCH(QString, expected);
        QFETCH(int, changedRows);
        for (const QString& statement : links(idVO, names, numbers))
            QCOMPARE(server_->sql(statement), QString());
        QCOMPARE(server_->sql(QString("UPDATE tVehicles SET NomImage = %1 WHERE idVO = %2")
                                  .arg(defaultName.isEmpty() ? "NULL" : "'" + defaultName + "'")
                                  .arg(idVO)),
                 QString());
        const int before = audits();

        const std::string reply = sendOrder(images(idVO, order));
        QVERIFY2(child(reply, "LogItems").isEmpty(), reply.c_str());
        QCOMPARE(stored(idVO), expected);
        QCOMPARE(defaultPhoto(idVO), photoName(idVO, order.front()));
        QCOMPARE(audits(), before + changedRows);
        QCOMPARE(server_->sql(QString("SELECT count(*) FROM tAudit WHERE idAudit > (SELECT "
                                      "max(idAudit) - %1 FROM tAudit) AND (Action <> 'UPDATE' "
                                      "OR idUser <> 1 OR RowKey <> 'idVO=%2')")
                                  .arg(changedRows)
                                  .arg(idVO)),
                 QStringLiteral("0"));
        // The record reply lists them in that order.
        const QString info = QString::fromStdString(server_->get(
            "/AxInfoVO?XMLC_OutputFormat=XML&idTVO=" + std::to_string(idVO) + "&UserID=1"));
        qsizetype at = 0;
        for (int n : order) {
            const qsizetype next = info.indexOf("<NomImage>" + photoName(idVO, n) + "<", at);
            QVERIFY2(next > at, qPrintable(photoName(idVO, n)));
            at = next;
        }
    }

    // The history page tells the move of each photo, with its name.
    void historyTellsTheMove() {
        for (const QString& statement : links(125, {1, 2}, {1, 2}))
            QCOMPARE(server_->sql(statement), QString());
        QCOMPARE(child(sendOrder(images(125, {2, 1})), "LogItems"), QString());
        const auto page = server_->getRaw(server_->session(3) + "history?idVO=125");
        QVERIFY(page);
        QCOMPARE(page->status, 200);
        const QString html = QString::fromStdString(page->body);
        QVERIFY2(html.contains("photo n° 2 (V0000125-02)") &&
                     html.contains("photo n° 1 (V0000125-02)") &&
                     html.contains("photo n° 1 (V0000125-01)") &&
                     html.contains("photo n° 2 (V0000125-01)"),
                 qPrintable(html));
    }

    // A request key runs the order once: sent again it answers as the first time without
    // writing, and with another order it is refused.
    void requestKeyRunsItOnce() {
        for (const QString& statement : links(126, {1, 2, 3}, {1, 2, 3}))
            QCOMPARE(server_->sql(statement), QString());
        const QString key = "&RequestKey=0123456789abcdef0123456789abcdef";
        const std::string first = sendOrder(key + images(126, {3, 1, 2}));
        QVERIFY2(child(first, "LogItems").isEmpty(), first.c_str());
        // Meanwhile another order: the resend must not undo it.
        QCOMPARE(child(sendOrder(images(126, {2, 3, 1})), "LogItems"), QString());
        const QString after = dump();
        QCOMPARE(sendOrder(key + images(126, {3, 1, 2})), first);
        QCOMPARE(dump(), after);
        const std::string other = sendOrder(key + images(126, {1, 2, 3}));
        QVERIFY2(child(other, "LogItem").contains("autre instruction"), other.c_str());
        QCOMPARE(dump(), after);
        QCOMPARE(stored(126), QString("V0000126-02:1\nV0000126-03:2\nV0000126-01:3"));
    }

    // clang-format off
    void refusedOrderChangesNothing_data() {
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("refusal");

        // Vehicle 127 has the photos 1, 2 and 3; 128 has photo 1; 201 is another dealership's.
        QTest::newRow("profid, no photo right") << "PROFID" << images(127, {3, 1, 2}) << "Droits insuffisants";
        QTest::newRow("no group at all") << "" << images(127, {3, 1, 2}) << "Droits insuffisants";
        QTest::newRow("a photo of another vehicle") << "VENDEURS" << "&idVO=127&Images=V0000127-03,V0000128-01,V0000127-01,V0000127-02" << "n'est pas un cliché de ce véhicule";
        QTest::newRow("another vehicle's photo in place of one") << "VENDEURS" << "&idVO=127&Images=V0000127-03,V0000128-01,V0000127-01" << "n'est pas un cliché de ce véhicule";
        QTest::newRow("a photo left out") << "VENDEURS" << images(127, {3, 1}) << "a changé depuis son affichage";
        QTest::newRow("no photo at all") << "VENDEURS" << "&idVO=127&Images=" << "a changé depuis son affichage";
        QTest::newRow("a photo twice") << "VENDEURS" << images(127, {3, 1, 2, 3}) << "deux fois";
        QTest::newRow("another dealership's vehicle") << "VENDEURS" << images(201, {1}) << "introuvable";
        QTest::newRow("no such vehicle") << "VENDEURS" << images(99999, {1}) << "introuvable";
        QTest::newRow("a name that is no photo name") << "VENDEURS" << "&idVO=127&Images=V0000127-03,V0000127-01'--,V0000127-02" << "lettres, chiffres";
        QTest::newRow("an empty name") << "VENDEURS" << "&idVO=127&Images=V0000127-03,,V0000127-01,V0000127-02" << "lettres, chiffres";
        QTest::newRow("no vehicle") << "VENDEURS" << "&Images=V0000127-03" << "idVO";
        QTest::newRow("a vehicle that is no number") << "VENDEURS" << "&idVO=127 OR 1=1&Images=V0000127-03" << "idVO";
        QTest::newRow("two vehicles") << "VENDEURS" << "&idVO=127&idVO=128&Images=V0000127-03" << "idVO";
        QTest::newRow("two lists") << "VENDEURS" << images(127, {3, 1, 2}) + "&Images=V0000127-01" << "une liste Images";
        QTest::newRow("a key that is no key") << "VENDEURS" << "&RequestKey=xyz" + images(127, {3, 1, 2}) << "Clé de requête illisible";
    }
    // clang-format on
    void refusedOrderChangesNothing() {
        QFETCH(QString, groups);
        QFETCH(QString, query);
        QFETCH(QString, refusal);
        if (server_->sql("SELECT count(*) FROM \"tVO - Liens Images\" WHERE idVO = 127") == "0") {
            for (const QString& statement :
                 links(127, {1, 2, 3}, {1, 2, 3}) + links(128, {1}, {1}) + links(201, {1}, {1}))
                QCOMPARE(server_->sql(statement), QString());
        }
        setGroups(groups);
        const QString before = dump();
        const std::string reply = sendOrder(query);
        QVERIFY2(child(reply, "LogItem").contains(refusal), reply.c_str());
        QCOMPARE(dump(), before);
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestImageOrder)
#include "test_image_order.moc"
