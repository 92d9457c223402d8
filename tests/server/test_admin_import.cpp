// The stock's import and export on the administration pages, through the real server on SQLite
// and PostgreSQL: the upload's report and what it wrote, its refusals (each leaving the
// database as it was), a body over the bound refused before it is read, and the download
// equal to the command's export.

#include "support/both_backends.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QByteArray kHeader = "N° de stock;Site;Marque;Modèle;Immat.;VIN;MEC;P.V.;Couleur;Remarques";
QByteArray line(const QByteArray& plate, const QByteArray& vin, const QByteArray& mec) {
    return "91001;LYON;RENAULT;CLIO;" + plate + ";" + vin + ";" + mec + ";12 500,50;BLANC;\n";
}

// The answer to a raw request sent in part: its head and body as far as the server wrote them
// before it closed the connection (or 5 s passed).
std::string partialRequest(int port, const std::string& head, std::size_t bodyBytesSent) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "connect failed";
    }
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string body(bodyBytesSent, 'x');
    const std::string sent = head + body;
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) {
        ::close(fd);
        return "send failed";
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0)
                answer += "\n[no close]";
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

} // namespace

class TestAdminImport : public QObject {
    Q_OBJECT

    Backend backend_;
    std::unique_ptr<ServerFixture> server_;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    std::string formToken(const std::string& session) {
        const auto res = server_->client()->Get(session + "admin/stock");
        if (!res)
            return {};
        const QRegularExpression token("name=\"jeton\" value=\"([0-9a-f]+)\"");
        return token.match(QString::fromStdString(res->body)).captured(1).toStdString();
    }

    // The import form's post as a browser sends it: the token unless told not, the file last.
    httplib::Result upload(int idUser, const QStringList& fields, const QByteArray& file,
                           bool withToken = true, const std::string& originHeader = "same") {
        const std::string session = server_->session(idUser);
        httplib::MultipartFormDataItems items;
        if (withToken)
            items.push_back({"jeton", formToken(server_->session(3)), "", ""});
        for (const QString& f : fields) {
            const QStringList kv = f.split('=');
            items.push_back({kv[0].toStdString(), kv.value(1).toStdString(), "", ""});
        }
        items.push_back({"fichier", file.toStdString(), "stock.csv", "text/csv"});
        httplib::Headers headers;
        if (!originHeader.empty())
            headers.emplace("Origin", originHeader == "same" ? origin() : originHeader);
        return server_->client()->Post(session + "admin/importer", headers, items);
    }

    // What an import may change: the vehicles, the customers and the audit.
    QString state() const {
        return server_->sql("SELECT (SELECT count(*) FROM tVehicles), (SELECT count(*) FROM"
                            " tClients), (SELECT count(*) FROM tAudit)");
    }
    QString importAudits() const {
        return server_->sql("SELECT count(*) FROM tAudit WHERE Action = 'IMPORT'");
    }

public:
    explicit TestAdminImport(Backend backend) : backend_(backend) {}

private slots:
    void initTestCase() { ZELVAN_START_SERVER(server_, backend_, QStringList()); }
    void cleanupTestCase() { server_.reset(); }

    // The administrator's upload: the report on the page, and exactly what it says written,
    // as one audited import of his.
    void imports_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("onPage");
        QTest::addColumn<QString>("written"); // the plates of the rows now in stock
        QTest::addColumn<int>("audits");
        QTest::newRow("good file, a line repeating a VIN left out")
            << QStringList{"genre=vo"}
            << QByteArray(kHeader + "\n" + line("UP-101-AA", "VFUPLOAD101", "31/12/2020") +
                          line("UP-102-AA", "VFUPLOAD102", "") +
                          line("UP-103-AA", "VFUPLOAD101", ""))
            << 200
            << QStringList{"Import terminé : 2 véhicule(s) importé(s) sur 3 ligne(s), 1 déjà en "
                           "stock laissé(s) de côté.",
                           "<h2>Déjà en stock : laissées de côté</h2>",
                           "<td class=\"number\">4</td><td>VIN</td><td>VFUPLOAD101</td>"}
            << "UP-101-AA UP-102-AA" << 1;
        QTest::newRow("a bad line refuses the file whole")
            << QStringList{"genre=vo"}
            << QByteArray(kHeader + "\n" + line("UP-201-AA", "VFUPLOAD201", "") +
                          line("UP-202-AA", "VFUPLOAD202", "<b>2020"))
            << 400
            << QStringList{"Import refusé : 1 ligne(s) invalide(s) sur 2 ; rien n'a été importé",
                           "<h2>Lignes invalides</h2>",
                           "<td class=\"number\">3</td><td>MEC</td><td>&lt;b&gt;2020</td>"}
            << "" << 0;
        QTest::newRow("dry run writes nothing")
            << QStringList{"genre=vo", "essai=1"}
            << QByteArray(kHeader + "\n" + line("UP-301-AA", "VFUPLOAD301", "")) << 200
            << QStringList{"Essai sans écriture : 1 véhicule(s) seraient importé(s) sur 1 ligne(s)"}
            << "" << 0;
        QTest::newRow("skip invalid imports the good lines")
            << QStringList{"genre=vo", "ignorer=1"}
            << QByteArray(kHeader + "\n" + line("UP-401-AA", "VFUPLOAD401", "") +
                          line("UP-402-AA", "VFUPLOAD402", "99/99/2020"))
            << 200
            << QStringList{"Import terminé : 1 véhicule(s) importé(s) sur 2 ligne(s), 1 ligne(s) "
                           "invalide(s) laissée(s) de côté.",
                           "<td class=\"number\">3</td><td>MEC</td><td>99/99/2020</td><td>date "
                           "inexistante</td>"}
            << "UP-401-AA" << 1;
    }
    void imports() {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, onPage);
        QFETCH(QString, written);
        QFETCH(int, audits);
        const QString before = state();
        const int importsBefore = importAudits().toInt();
        const auto res = upload(3, fields, file);
        QVERIFY(res);
        QTEST(res->status, "status");
        const QString page = QString::fromStdString(res->body);
        // The page escapes apostrophes as every other HTML special.
        for (const QString& text : onPage)
            QVERIFY2(page.contains(QString(text).replace("'", "&#39;")),
                     qPrintable(text + "\n" + page));
        QVERIFY2(!page.contains("<b>"), "the file's values are escaped");
        // Each row's plates are UP-N.. for its own N: the first plate of its file names them.
        const QString prefix = QString::fromLatin1(file.mid(file.indexOf("UP-"), 4));
        QCOMPARE(server_
                     ->sql("SELECT Immatriculation FROM tVehicles WHERE Immatriculation LIKE '" +
                           prefix + "%' AND Concession = 'ZELVAN' AND idOwner = 3 ORDER BY 1")
                     .replace('\n', ' '),
                 written);
        QCOMPARE(importAudits().toInt() - importsBefore, audits);
        if (audits == 0) {
            QCOMPARE(state(), before);
        } else {
            QCOMPARE(server_->sql("SELECT idUser, TableName FROM tAudit WHERE Action = 'IMPORT'"
                                  " AND NewValues LIKE '%Fichier=stock.csv%' ORDER BY idAudit"
                                  " DESC LIMIT 1"),
                     QString("3|tVehicles"));
        }
    }

    // Each refusal is a French page and leaves the database as it was.
    void refusals_data() {
        QTest::addColumn<int>("idUser");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("originHeader");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray good = kHeader + "\n" + line("UP-901-AA", "VFUPLOAD901", "");
        QTest::newRow("a salesman") << 1 << true << "same" << QStringList{"genre=vo"} << good << 403
                                    << "réservées au groupe SUPERADMINS";
        QTest::newRow("no token") << 3 << false << "same" << QStringList{"genre=vo"} << good << 403
                                  << "jeton de sécurité absent ou périmé";
        QTest::newRow("another site's page")
            << 3 << true << "http://evil.example" << QStringList{"genre=vo"} << good << 403
            << "il ne vient pas d'une page de ce serveur";
        QTest::newRow("no Origin") << 3 << true << "" << QStringList{"genre=vo"} << good << 403
                                   << "il ne vient pas d'une page de ce serveur";
        QTest::newRow("a spreadsheet's own file")
            << 3 << true << "same" << QStringList{"genre=vo"}
            << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + good << 400
            << "Ce fichier n'est pas un texte";
        QTest::newRow("no file") << 3 << true << "same" << QStringList{"genre=vo"} << QByteArray()
                                 << 400 << "Aucun fichier choisi, ou fichier vide";
        QTest::newRow("unknown kind") << 3 << true << "same" << QStringList{"genre=vx"} << good
                                      << 400 << "Genre de fiches inconnu";
    }
    void refusals() {
        QFETCH(int, idUser);
        QFETCH(bool, withToken);
        QFETCH(QString, originHeader);
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const QString before = state();
        const auto res = upload(idUser, fields, file, withToken, originHeader.toStdString());
        QVERIFY(res);
        QTEST(res->status, "status");
        QVERIFY2(QString::fromStdString(res->body).contains(message.replace("'", "&#39;")),
                 res->body.c_str());
        QCOMPARE(res->get_header_value("Content-Type"), std::string("text/html; charset=UTF-8"));
        QCOMPARE(state(), before);
    }

    // A body over its bound is answered at once, without waiting for it, and the connection
    // ends there (the rest is never read as a request); the upload's bound is its own, the
    // other requests keep the server's smaller one.
    void bodyOverItsBound_data() {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a stock file over 32 MB")
            << std::string("admin/importer") << qint64(33) * 1024 * 1024
            << "HTTP/1.1 413.*Fichier trop volumineux : 32 Mo au plus par cette page";
        QTest::newRow("a form over the server's cap")
            << std::string("AxInsert") << qint64(17) * 1024 * 1024
            << "HTTP/1.1 413.*Requête refusée \\(statut 413\\)";
    }
    void bodyOverItsBound() {
        QFETCH(std::string, path);
        QFETCH(qint64, length);
        QFETCH(QString, expected);
        const std::string head =
            "POST " + server_->session(3) + path +
            " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
            "\r\nOrigin: " + origin() +
            "\r\nContent-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
            std::to_string(length) + "\r\n\r\n";
        const QString answer = QString::fromStdString(partialRequest(server_->port(), head, 65536));
        QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption)
                     .match(answer)
                     .hasMatch(),
                 qPrintable(answer));
        QVERIFY2(answer.contains("Connection: close") && !answer.contains("[no close]"),
                 qPrintable(answer));
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
    }

    // The download is what the command's export writes, byte for byte, for SUPERADMINS only.
    void exportIsTheCommands_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("used vehicles") << "vo";
        QTest::newRow("customers") << "cl";
    }
    void exportIsTheCommands() {
        QFETCH(QString, kind);
        const QString file = server_->dir() + "/export-" + kind + ".csv";
        QProcess p;
        p.start(ZELVAN_SERVER_BIN, {"--db", server_->adminTarget(), "export", "--kind", kind,
                                    "--login", "admin", file});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        QVERIFY(written.count('\n') > 1);

        const std::string target = "admin/export?genre=" + kind.toStdString();
        const auto res = server_->client()->Get(server_->session(3) + target);
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(res->get_header_value("Content-Type"), std::string("text/csv; charset=UTF-8"));
        QCOMPARE(res->get_header_value("Content-Disposition"),
                 "attachment; filename=\"stock-" + kind.toStdString() + ".csv\"");
        QVERIFY(QByteArray::fromStdString(res->body) == written);

        const auto salesman = server_->client()->Get(server_->session(1) + target);
        QVERIFY(salesman);
        QCOMPARE(salesman->status, 403);
        QVERIFY(salesman->get_header_value("Content-Disposition").empty());
    }
};

ZELVAN_BOTH_BACKENDS_MAIN(TestAdminImport)
#include "test_admin_import.moc"
