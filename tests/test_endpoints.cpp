// The endpoint catalogue: every URL of the protocol and the reply folder.

#include "net/endpoints.h"

#include <QRegularExpression>
#include <QTest>

using namespace zelvan;

class TestEndpoints : public QObject {
    Q_OBJECT

private slots:
    void urls_data() {
        const QString base = QStringLiteral("http://srv:8080/");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("record")
            << Endpoint::InfoVO(base, "125", "7")
            << "http://srv:8080/AxInfoVO?XMLC_OutputFormat=XML&idTVO=125&UserID=7";
        QTest::newRow("customer")
            << Endpoint::InfoCL(base, "12", "7")
            << "http://srv:8080/AxInfoCL?XMLC_OutputFormat=XML&idClient=12&UserID=7";
        QTest::newRow("equipment")
            << Endpoint::InfoEquip(base, "3")
            << "http://srv:8080/AxInfoEquip?XMLC_OutputFormat=XML&UserConcession=3";
        QTest::newRow("structure")
            << Endpoint::InfoStruct(base, "3")
            << "http://srv:8080/AxInfoStruct?XMLC_OutputFormat=XML&UserConcession=3";
        QTest::newRow("update")
            << Endpoint::Update(base, "Delete * From tVO Where idVO=1")
            << "http://srv:8080/AxUpdate?XMLC_OutputFormat=XML&RequestKey=K&SQLExecute=Delete * "
               "From tVO Where idVO=1";
        QTest::newRow("insert")
            << Endpoint::Insert(base, "Insert Into tVO (idVO) Values (:NewID)")
            << "http://srv:8080/AxInsert?XMLC_OutputFormat=XML&RequestKey=K&SQLExecute=Insert Into "
               "tVO (idVO) Values (:NewID)";
        QTest::newRow("photo upload") << Endpoint::InsertPost() << "AxInsert?RequestKey=K";
        QTest::newRow("update, key given")
            << Endpoint::Update(base, "x", "00ff00ff00ff00ff00ff00ff00ff00ff")
            << "http://srv:8080/AxUpdate?XMLC_OutputFormat=XML&RequestKey=K&SQLExecute=x";
        QTest::newRow("photo upload, key given")
            << Endpoint::InsertPost("00ff00ff00ff00ff00ff00ff00ff00ff") << "AxInsert?RequestKey=K";
        QTest::newRow("query")
            << Endpoint::Query(base, "Select * From TVO")
            << "http://srv:8080/AxQuery?XMLC_OutputFormat=XML&SQL=Select * From TVO";
        QTest::newRow("report")
            << Endpoint::ReportPdf(base, "idVO", "125", "VO - Fiche Commerciale")
            << "http://srv:8080/ReportPDF?rptSelect=idVO=125&rptName=VO - Fiche Commerciale";
        QTest::newRow("customer report")
            << Endpoint::ReportPdf(base, "idClient", "12", "Fiche Profid")
            << "http://srv:8080/ReportPDF?rptSelect=idClient=12&rptName=Fiche Profid";
        QTest::newRow("photo") << Endpoint::Image("http://srv:8080/photos/", "VO125_1")
                               << "http://srv:8080/photos/VO125_1.jpg";
    }
    void urls() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        static const QRegularExpression key(QStringLiteral("RequestKey=[0-9a-f]{32}(?=&|$)"));
        QCOMPARE(url.replace(key, QStringLiteral("RequestKey=K")), expected);
    }

    // Each write its own key: a repeat of one is a resend, never a second write.
    void writesCarryFreshKeys() {
        QSet<QString> keys;
        for (int i = 0; i < 100; ++i)
            keys.insert(Endpoint::NewRequestKey());
        QCOMPARE(keys.size(), 100);
        QVERIFY(Endpoint::Update(QString(), QStringLiteral("x")) !=
                Endpoint::Update(QString(), QStringLiteral("x")));
        const QString given = QStringLiteral("00ff00ff00ff00ff00ff00ff00ff00ff");
        QVERIFY(Endpoint::Insert(QString(), QStringLiteral("x"), given)
                    .contains(QStringLiteral("RequestKey=") + given));
        QVERIFY(Endpoint::InsertPost(given).endsWith(given));
    }

    void replyFolder_data() {
        QTest::addColumn<QByteArray>("temp");
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("TEMP first") << QByteArray("/t1") << QByteArray("/t2") << "/t1/XmlVO.xml";
        QTest::newRow("TMPDIR next") << QByteArray() << QByteArray("/t2") << "/t2/XmlVO.xml";
        QTest::newRow("then /tmp") << QByteArray() << QByteArray() << "/tmp/XmlVO.xml";
    }
    void replyFolder() {
        QFETCH(QByteArray, temp);
        QFETCH(QByteArray, tmpdir);
        QFETCH(QString, expected);
        temp.isEmpty() ? qunsetenv("TEMP") : qputenv("TEMP", temp);
        tmpdir.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
        QCOMPARE(ReplyFilePath(ReplyFile::VO), expected);
    }
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "test_endpoints.moc"
