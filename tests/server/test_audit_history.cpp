// Who changed what: edits sent as the control sends them, then read back on the history page
// of the record, and the page's refusals.

#include "support/both_backends.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// The text between the first <name> and the next </name>; the tag must carry no attributes. With
// "<NewID>12</NewID>", a is 0 and b is 9, so mid(7, 2) gives "12". A missing element gives
// "<absent>" and not an empty string, so comparing LogItems with QString() proves the element was
// there and held nothing.
QString child(const std::string& reply, const QString& name) {
    const QString s = QString::fromStdString(reply);
    const int a = s.indexOf("<" + name + ">");
    const int b = s.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QStringLiteral("<absent>")
                          : s.mid(a + name.size() + 2, b - a - name.size() - 2);
}

// The ampersand must go first: done later, it would turn the "&lt;" already made from "<" into
// "&amp;lt;".
QString htmlEscaped(QString s) {
    return s.replace('&', "&amp;")
        .replace('<', "&lt;")
        .replace('>', "&gt;")
        .replace('"', "&quot;")
        .replace('\'', "&#39;");
}

} // namespace

class TestAuditHistory : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    std::string request(int idUser, const std::string& target) {
        return server_->get(target, idUser);
    }

    // The query goes out as given, so the caller escapes its blanks. User 0 has no session, and a
    // made-up token takes its place. The whole result is returned because the refusals are told
    // apart by their status.
    httplib::Result history(int idUser, const std::string& query) {
        return server_->getRaw((idUser ? server_->session(idUser) : std::string("/s/none/")) +
                               "history?" + query);
    }

public:
    explicit TestAuditHistory(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    // Two edits by two users: both on the page, newest first, with login, name, local time,
    // and the old and new value of each changed column, escaped.
    void editsAppearNewestFirst() {
        const QString before = server_->sql("SELECT Commentaires FROM tVehicles WHERE idVO = 106");
        // The row was read: an empty answer is no row, not an empty comment.
        QVERIFY2(!before.isEmpty() && !before.startsWith("error: "), qPrintable(before));
        QCOMPARE(
            child(request(
                      1,
                      "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                      "Commentaires='<b>A %26 B</b>',DateLivraison=#03/15/2004# where (idVO=106)"),
                  "LogItems"),
            QString());
        QCOMPARE(child(request(3, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "Commentaires='revu' where (idVO=106)"),
                       "LogItems"),
                 QString());
        // Another record's edit stays off this page.
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                                  "Commentaires='autre fiche' where (idVO=107)"),
                       "LogItems"),
                 QString());

        const auto res = history(3, "idVO=106");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QVERIFY(res->get_header_value("Content-Type").starts_with("text/html"));
        const QString page = QString::fromStdString(res->body);
        const QString salesman =
            server_->sql("SELECT Prenom || ' ' || Nom FROM tUsers WHERE idUser = 1");
        const int byAdmin = page.indexOf("admin (");
        const int bySalesman = page.indexOf("vendeur (" + htmlEscaped(salesman) + ")");
        QVERIFY2(byAdmin > 0 && bySalesman > byAdmin, qPrintable(page));
        QVERIFY(!page.contains("autre fiche"));
        QVERIFY(!page.contains("<b>A"));
        // The salesman's edit: old and new comment side by side, and the date.
        const QString salesmanPart = page.mid(bySalesman);
        QVERIFY2(salesmanPart.contains("<td>Remarques</td><td>" + htmlEscaped(before) +
                                       "</td><td>&lt;b&gt;A &amp; B&lt;/b&gt;</td>"),
                 qPrintable(salesmanPart));
        QVERIFY(salesmanPart.contains("<td>Livré le</td>"));
        QVERIFY(salesmanPart.contains("2004-03-15"));
        // The admin's: the comment the salesman left is its old value.
        QVERIFY(page.mid(byAdmin, bySalesman - byAdmin)
                    .contains("<td>&lt;b&gt;A &amp; B&lt;/b&gt;</td><td>revu</td>"));
        // When: local time, within a minute or two of now.
        const QRegularExpression when(
            "<td rowspan=\"\\d+\">(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)</td>");
        const auto m = when.match(page);
        QVERIFY2(m.hasMatch(), qPrintable(page));
        const QDateTime at = QDateTime::fromString(m.captured(1), "dd/MM/yyyy HH:mm:ss");
        QVERIFY(at.isValid());
        QVERIFY2(qAbs(at.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(m.captured(1)));
    }

    // A vehicle's history holds its cost lines; a customer's its own edits.
    void linesAndCustomers() {
        const std::string add =
            request(1, "/AxInsert?XMLC_OutputFormat=XML&SQLExecute=Insert into [tVO - Frevo] "
                       "(DateFrevo,LibelleFrevo,TypeFrevo,MontantHT, idVO, idFrevo ) Values "
                       "(#12/02/2024#,'Lavage <complet>','interne',0, 110, :NewID)");
        QCOMPARE(child(add, "LogItems"), QString());
        const std::string id = child(add, "NewID").toStdString();
        QCOMPARE(child(request(1, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update [tVO - Frevo] "
                                  "set MontantHT=85.50 where (idFrevo=" +
                                      id + ")"),
                       "LogItems"),
                 QString());
        const QString page = QString::fromStdString(history(3, "idVO=110")->body);
        QVERIFY2(page.contains("création : ligne de frais"), qPrintable(page));
        QVERIFY(page.contains("Lavage &lt;complet&gt;"));
        QVERIFY(page.contains(
            "modification : ligne de frais (idFrevo=" + QString::fromStdString(id) + ")"));
        QVERIFY(page.contains("<td>Montant HT</td>"));
        QVERIFY(page.contains("85.50"));

        const QString client = server_->sql(
            "SELECT idClient FROM tClients WHERE Concession = 'ZELVAN' ORDER BY idClient LIMIT 1");
        QCOMPARE(child(request(3, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tClients set "
                                  "CliNom='DURAND-MARTIN' where (idClient=" +
                                      client.toStdString() + ")"),
                       "LogItems"),
                 QString());
        const QString customerPage =
            QString::fromStdString(history(3, "idClient=" + client.toStdString())->body);
        QVERIFY2(customerPage.contains("<td>Nom</td>"), qPrintable(customerPage));
        QVERIFY(customerPage.contains("DURAND-MARTIN"));
        QVERIFY(!customerPage.contains("Lavage"));
    }

    // The audit row is written in the write's transaction: when it cannot be stored, the
    // write is undone and the control told so.
    void writeWithoutItsAuditRowIsUndone() {
        const QString before = server_->sql("SELECT Commentaires FROM tVehicles WHERE idVO = 109");
        // Else the comparison at the end would hold between two failed reads.
        QVERIFY2(!before.isEmpty() && !before.startsWith("error: "), qPrintable(before));
        const bool pg = backend_ == Backend::Postgres;
        QCOMPARE(
            server_->sql(pg ? "create function audit_full() returns trigger language plpgsql as"
                              " $$ begin raise exception 'journal plein'; end $$;"
                              " create trigger \"tAudit_full\" before insert on \"tAudit\""
                              " for each row execute function audit_full();"
                            : "CREATE TRIGGER tAudit_full BEFORE INSERT ON tAudit BEGIN SELECT "
                              "RAISE(ABORT, 'journal plein'); END"),
            QString());
        const std::string reply =
            request(3, "/AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                       "Commentaires='sans trace' where (idVO=109)");
        QCOMPARE(server_->sql(pg ? "drop trigger \"tAudit_full\" on \"tAudit\""
                                 : "DROP TRIGGER tAudit_full"),
                 QString());
        QVERIFY2(child(reply, "LogItem").startsWith("Journal des modifications impossible"),
                 reply.c_str());
        QCOMPARE(server_->sql("SELECT Commentaires FROM tVehicles WHERE idVO = 109"), before);
    }

    void refusals_data() {
        QTest::addColumn<int>("idUser");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("salesman") << 1 << "idVO=106" << 403
                                  << "réservé aux groupes SUPERADMINS et GERANTS";
        QTest::newRow("accounting")
            << 2 << "idVO=106" << 403 << "réservé aux groupes SUPERADMINS et GERANTS";
        QTest::newRow("other dealership's vehicle")
            << 3 << "idVO=201" << 404 << "Fiche introuvable : véhicule 201";
        QTest::newRow("other dealership's customer")
            << 3 << "idClient=41" << 404 << "Fiche introuvable : client 41";
        QTest::newRow("vehicle that never existed")
            << 3 << "idVO=987654" << 404 << "Fiche introuvable : véhicule 987654";
        QTest::newRow("no record") << 3 << "" << 400 << "history?idVO=N";
        QTest::newRow("both kinds") << 3 << "idVO=106&idClient=1" << 400 << "history?idVO=N";
        QTest::newRow("not a number") << 3 << "idVO=106 or 1=1" << 400 << "history?idVO=N";
        QTest::newRow("no session") << 0 << "idVO=106" << 403 << "Session expirée";
    }
    void refusals() {
        QFETCH(int, idUser);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, text);
        std::string q = query.toStdString();
        for (std::size_t i = 0; (i = q.find(' ', i)) != std::string::npos;)
            q.replace(i, 1, "%20");
        const auto res = history(idUser, q);
        QVERIFY(res);
        QCOMPARE(res->status, status);
        QVERIFY2(QString::fromStdString(res->body).contains(text), res->body.c_str());
    }

    // The other dealership's administrator: this one's vehicle does not exist for him, and
    // his own vehicle's page shows none of this one's writes.
    void otherDealershipAdministrator() {
        // Puts user 4 in the group the page asks for, while his session is already open. The 404
        // below, where a user outside the group gets 403, shows that the right took effect. The
        // row stays, so a test placed after this one would find him an administrator.
        QCOMPARE(server_->sql("INSERT INTO tUserGroups VALUES (4, 3)"), QString());
        QCOMPARE(history(4, "idVO=106")->status, 404);
        const auto own = history(4, "idVO=201");
        QCOMPARE(own->status, 200);
        // No test here writes to vehicle 201, so any entry on its page would have come from
        // another record.
        QVERIFY2(QString::fromStdString(own->body).contains("Aucune modification enregistrée"),
                 own->body.c_str());
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestAuditHistory)
#include "test_audit_history.moc"
