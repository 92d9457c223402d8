// The same demo on SQLite and on PostgreSQL answers the same bytes: dates, amounts, booleans,
// empty values and the order of rows are the replies' texts, whatever the engine beneath.

#include "support/both_backends.h"

class TestBackendsAgree : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> sqlite_, postgres_;

private slots:
    void initTestCase() {
        ZELVAN_REQUIRE_POSTGRES();
        sqlite_ = std::make_unique<ServerFixture>();
        QVERIFY2(sqlite_->error().isEmpty(), qPrintable(sqlite_->error()));
        postgres_ = std::make_unique<ServerFixture>(QStringList(), QString(), Backend::Postgres);
        QVERIFY2(postgres_->error().isEmpty(), qPrintable(postgres_->error()));
    }
    void cleanupTestCase() {
        sqlite_.reset();
        postgres_.reset();
    }

    void sameReply_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("user");
        QTest::newRow("structure") << "/AxInfoStruct?UserConcession=ZELVAN" << 1;
        QTest::newRow("lists") << "/AxInfoEquip?UserConcession=ZELVAN" << 1;
        QTest::newRow("used vehicle with cost lines and photos")
            << "/AxInfoVO?idTVO=101&UserID=1" << 1;
        QTest::newRow("management vehicle") << "/AxInfoVO?idTVO=167&UserID=1" << 1;
        QTest::newRow("new vehicle") << "/AxInfoVO?idTVO=140&UserID=1" << 1;
        QTest::newRow("empty record") << "/AxInfoVO?idTVO=-2&UserID=1" << 1;
        QTest::newRow("customer with actions") << "/AxInfoCL?idClient=4&UserID=1" << 1;
        QTest::newRow("other dealership's vehicle") << "/AxInfoVO?idTVO=201&UserID=4" << 4;
        QTest::newRow("search by number") << "/AxQuery?SQL=Select idtVO, NVO, PrixVente, MEC, "
                                             "PremiereMain from (select * from TVO VO"
                                             " where Site='LYON') VO where NVO > 24010 order by NVO"
                                          << 1;
        QTest::newRow("search without case")
            << "/AxQuery?SQL=Select idtVO, InfoMarque from (select * from TVO VO) VO"
               " where InfoMarque like 'ren%25' order by NVO desc"
            << 1;
        QTest::newRow("search ordered by a column with empty values")
            << "/AxQuery?SQL=Select idtVO, Immatriculation from (select * from TVN VO) VO"
               " order by Immatriculation"
            << 1;
        QTest::newRow("refused statement")
            << "/AxUpdate?SQLExecute=Update tVehicles set NVO=1 where 1=1" << 1;
    }
    void sameReply() {
        QFETCH(QString, target);
        QFETCH(int, user);
        const std::string t = target.toStdString();
        const QString a = QString::fromStdString(sqlite_->get(t, user));
        QVERIFY2(!a.contains("<LogItem>") || target.contains("AxUpdate"), qPrintable(a));
        QCOMPARE(QString::fromStdString(postgres_->get(t, user)), a);
    }

    // The sheets print the same words and amounts (the time they were printed aside).
    void sameSheet_data() {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("user");
        QTest::newRow("sales sheet") << "idVO=101"
                                     << "VO - Fiche Commerciale" << 1;
        QTest::newRow("margin sheet") << "idVO=104"
                                      << "VO - Feuille de Marge" << 2;
        QTest::newRow("new vehicle sheet") << "idVO=140"
                                           << "VN - Fiche Commerciale" << 1;
        QTest::newRow("customer sheet") << "idClient=4"
                                        << "Fiche Profid" << 1;
    }
    void sameSheet() {
        QFETCH(QString, select);
        QFETCH(QString, name);
        QFETCH(int, user);
        const std::string target = "ReportPDF?rptSelect=" + select.toStdString() + "&rptName=" +
                                   QString(QUrl::toPercentEncoding(name)).toStdString();
        QStringList texts;
        for (const ServerFixture* s : {sqlite_.get(), postgres_.get()}) {
            auto res = s->client()->Get(s->session(user) + target);
            QVERIFY(res);
            QVERIFY2(res->status == 200 && res->body.starts_with("%PDF"), res->body.c_str());
            QProcess text;
            text.start("pdftotext", {"-layout", "-", "-"});
            text.write(res->body.data(), qint64(res->body.size()));
            text.closeWriteChannel();
            QVERIFY(text.waitForFinished(30000));
            texts << QString::fromUtf8(text.readAllStandardOutput())
                         .remove(QRegularExpression("\\d\\d/\\d\\d/\\d{4} (à )?\\d\\d[:h]\\d\\d"));
        }
        QVERIFY(texts[0].size() > 200);
        QCOMPARE(texts[1], texts[0]);
    }
};

ZELVAN_PG_MAIN(TestBackendsAgree)
#include "test_backends_agree.moc"
