// Written values against their column's type, on a running server and both backends: text in
// number, amount, date and yes/no columns is refused with its French reason and changes no
// table; the forms the control sends (bare numbers, quoted French amounts, #mm/dd/yyyy# dates,
// True / False, NULL and empty text) are stored as the values they write.

#include "support/both_backends.h"

#include <QtTest>

namespace {

const QString kUpd = "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=";
const QString kIns = "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=";

QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

} // namespace

class TestColumnTypes : public QObject {
    Q_OBJECT
    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    QString dump() const { return server_->rowsDump(); }

    std::string request(const QString& target) const {
        std::string t;
        for (QChar ch : target)
            t += ch == ' '   ? std::string("%20")
                 : ch == '#' ? std::string("%23")
                 : ch == '%' ? std::string("%25")
                             : QString(ch).toStdString();
        auto res = server_->client()->Get(server_->session(1) + t.substr(1));
        return res ? res->body : std::string("<no reply>");
    }

public:
    explicit TestColumnTypes(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() {
        ZELVAN_START_SERVER(server_, backend_, QStringList());
        // Rights to every field, so that only the values decide.
        QCOMPARE(server_->sql("DELETE FROM tUserGroups WHERE idUser = 1"), QString());
        QCOMPARE(server_->sql("INSERT INTO tUserGroups (idUser, idGroup) SELECT 1, idGroup FROM "
                              "tGroups WHERE GroupName IN ('VENDEURS', 'COMPTA', 'SUPERADMINS')"),
                 QString());
    }
    void cleanupTestCase() { server_.reset(); }

    // clang-format off
    void refused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");

        const QString amount = "montant attendu (par exemple 12 500,50)";
        const QString date = "date attendue (jj/mm/aaaa)";
        const QString whole = "nombre entier attendu";
        const QString yesNo = "oui ou non attendu";
        QTest::newRow("text in an amount and a date") << kUpd + "Update tVehicles set PrixVente='Z',MEC='Z' where (idVO=101)" << amount;
        QTest::newRow("text in a date") << kUpd + "Update tVehicles set MEC='Z' where (idVO=101)" << date;
        QTest::newRow("text in a number") << kUpd + "Update tVehicles set NVO='1O1' where (idVO=101)" << whole;
        QTest::newRow("a decimal in a number") << kUpd + "Update tVehicles set KMS=12.5 where (idVO=101)" << whole;
        QTest::newRow("a date in a number") << kUpd + "Update tVehicles set KMS=#01/02/2024# where (idVO=101)" << whole;
        QTest::newRow("a date in an amount") << kUpd + "Update tVehicles set PrixVente=#01/02/2024# where (idVO=101)" << amount;
        QTest::newRow("an amount of three decimals") << kUpd + "Update tVehicles set PrixVente='12,505' where (idVO=101)" << "montant à plus de deux décimales";
        QTest::newRow("a number in a date") << kUpd + "Update tVehicles set MEC=20240102 where (idVO=101)" << date;
        QTest::newRow("a day that does not exist") << kUpd + "Update tVehicles set MEC='31/02/2024' where (idVO=101)" << "date inexistante";
        QTest::newRow("a number in yes/no") << kUpd + "Update tVehicles set PremiereMain=5 where (idVO=101)" << yesNo;
        QTest::newRow("text in yes/no") << kUpd + "Update tVehicles set PremiereMain='peut-être' where (idVO=101)" << yesNo;
        QTest::newRow("text in a customer's date") << kUpd + "Update tClients set CliDateNaissance='hier' where (idClient=1)" << date;
        QTest::newRow("text in a cost line's amount") << kIns + "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) Values (#01/02/2024#,'interne', 'beaucoup', 101, :NewID)" << amount;
        QTest::newRow("text in a cost line's date") << kIns + "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) Values ('hier','interne', 10, 101, :NewID)" << date;
        QTest::newRow("text in a list's index") << kIns + "Insert into ListRubrics (RubricType, RubricIndex, RubricItem, RubricText) Values ('ENERGIE', 'un', '..', 'Hydrogène')" << whole;
    }
    // clang-format on
    void refused() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        const QString before = dump();
        const std::string reply = request(target);
        const QString log = child(reply, "LogItem");
        QVERIFY2(log.startsWith("Instruction refusée : la colonne «"), reply.c_str());
        QVERIFY2(log.contains(reason), reply.c_str());
        QCOMPARE(dump(), before);
    }

    // clang-format off
    void accepted_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("stored"); // a condition the written row meets afterwards

        const QString vo = "SELECT count(*) FROM tVehicles WHERE idVO = 101 AND ";
        QTest::newRow("bare amount") << kUpd + "Update tVehicles set PrixVente=12500.5 where (idVO=101)" << vo + "PrixVente = 12500.5";
        QTest::newRow("quoted French amount") << kUpd + "Update tVehicles set PrixVente='12 500,40' where (idVO=101)" << vo + "PrixVente = 12500.4";
        QTest::newRow("quoted amount with a point") << kUpd + "Update tVehicles set PrixVente='-7.5' where (idVO=101)" << vo + "PrixVente = -7.5";
        QTest::newRow("whole amount") << kUpd + "Update tVehicles set PrixVente=9000 where (idVO=101)" << vo + "PrixVente = 9000";
        QTest::newRow("NULL amount") << kUpd + "Update tVehicles set PrixVente=NULL where (idVO=101)" << vo + "PrixVente IS NULL";
        QTest::newRow("empty text is no amount") << kUpd + "Update tVehicles set PrixVente='' where (idVO=101)" << vo + "PrixVente IS NULL";
        QTest::newRow("control's date") << kUpd + "Update tVehicles set MEC=#12/31/2023# where (idVO=101)" << vo + "MEC = '2023-12-31'";
        QTest::newRow("quoted French date") << kUpd + "Update tVehicles set MEC='01/02/2022' where (idVO=101)" << vo + "MEC = '2022-02-01'";
        QTest::newRow("empty text is no date") << kUpd + "Update tVehicles set MEC='' where (idVO=101)" << vo + "MEC IS NULL";
        QTest::newRow("bare number") << kUpd + "Update tVehicles set KMS=12000 where (idVO=101)" << vo + "KMS = 12000";
        QTest::newRow("quoted number with blanks") << kUpd + "Update tVehicles set KMS='15 000' where (idVO=101)" << vo + "KMS = 15000";
        QTest::newRow("True") << kUpd + "Update tVehicles set PremiereMain=True where (idVO=101)" << vo + "PremiereMain = TRUE";
        QTest::newRow("False") << kUpd + "Update tVehicles set PremiereMain=False where (idVO=101)" << vo + "PremiereMain = FALSE";
        QTest::newRow("-1 is yes") << kUpd + "Update tVehicles set PremiereMain=-1 where (idVO=101)" << vo + "PremiereMain = TRUE";
        QTest::newRow("a bare number in a text column") << kUpd + "Update tClients set CliCP=75001 where (idClient=1)" << "SELECT count(*) FROM tClients WHERE idClient = 1 AND CliCP = '75001'";
        QTest::newRow("cost line of a quoted amount") << kIns + "Insert into [tVO - Frevo] (DateFrevo, TypeFrevo, MontantHT, idVO, idFrevo ) Values (#01/02/2024#,'interne', '12,5', 101, :NewID)" << "SELECT count(*) FROM \"tVO - Frevo\" WHERE idVO = 101 AND MontantHT = 12.5 AND DateFrevo = '2024-01-02'";
    }
    // clang-format on
    void accepted() {
        QFETCH(QString, target);
        QFETCH(QString, stored);
        const std::string reply = request(target);
        QVERIFY2(child(reply, "LogItems").isEmpty() && child(reply, "LogItem") == "<absent>",
                 reply.c_str());
        QCOMPARE(server_->sql(stored), QString("1"));
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestColumnTypes)
#include "test_column_types.moc"
