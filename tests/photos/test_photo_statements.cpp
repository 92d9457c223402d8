// Photo names and the photo link statements: exact texts, and nothing built from input that
// is not an idVO or a photo name.

#include "photos/photo_statements.h"

#include <QTest>

using namespace zelvan;

class TestPhotoStatements : public QObject {
    Q_OBJECT

private slots:
    void photoName_data() {
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("padded") << "1234" << 5 << "V0001234-05";
        QTest::newRow("seven digits") << "1234567" << 10 << "V1234567-10";
        QTest::newRow("eight digits not cut") << "12345678" << 3 << "V12345678-03";
        QTest::newRow("number above 99 not cut") << "1234" << 123 << "V0001234-123";
    }
    void photoName() {
        QFETCH(QString, idVO);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(PhotoName(idVO, number), name);
        QVERIFY(IsPhotoName(name));
    }

    void thumbnailName_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("thumbnail");
        QTest::newRow("photo file") << "V0001234-05.jpg"
                                    << "V0001234-05m.jpg";
        QTest::newRow("upper case") << "V0001234-05.JPG"
                                    << "V0001234-05m.jpg";
        QTest::newRow("every occurrence") << "a.jpg.Jpg"
                                          << "am.jpgm.jpg";
        QTest::newRow("no .jpg") << "photo.jpeg"
                                 << "photo.jpeg";
    }
    void thumbnailName() {
        QFETCH(QString, photo);
        QFETCH(QString, thumbnail);
        QCOMPARE(ThumbnailName(photo), thumbnail);
    }

    void isPhotoName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("photo name") << "V0001234-05" << true;
        QTest::newRow("letters of both cases") << "aZ-09" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("quote") << "V1'--" << false;
        QTest::newRow("blank") << "V1 2" << false;
        QTest::newRow("accented letter") << "Vé1" << false;
        QTest::newRow("arabic digit") << QString::fromUtf8("V\u0663") << false;
        QTest::newRow("file extension") << "V1.jpg" << false;
        QTest::newRow("underscore") << "V1_2" << false;
        QTest::newRow("percent escape") << "V%27" << false;
    }
    void isPhotoName() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(IsPhotoName(name), accepted);
    }

    void statements_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("idVO");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sql");
        QTest::newRow("link insert")
            << "insert"
            << "1234"
            << "V0001234-05"
            << "INSERT INTO [tVO - Liens Images] (idImage, idVO, NumImage, NomImage, DateImage)"
               " VALUES (:NewID, 1234, 5, 'V0001234-05', '2024-03-07 14:05:09')";
        QTest::newRow("link delete")
            << "delete"
            << "1234"
            << "V0001234-05"
            << "Delete * From [tVO - Liens Images] where idVO=1234 and NomImage='V0001234-05'";
        QTest::newRow("default") << "default"
                                 << "1234"
                                 << "V0001234-05"
                                 << "Update tVehicles set NomImage='V0001234-05' where idVO=1234";
        QTest::newRow("no default") << "default"
                                    << "1234"
                                    << ""
                                    << "Update tVehicles set NomImage=NULL where idVO=1234";

        const QString name = QStringLiteral("V0001234-05");
        for (const char* kind : {"insert", "delete", "default"}) {
            const QByteArray k(kind);
            QTest::newRow((k + ", idVO empty").constData()) << kind << "" << name << "";
            QTest::newRow((k + ", idVO not digits").constData()) << kind << "1 or 1" << name << "";
            QTest::newRow((k + ", idVO negative").constData()) << kind << "-1" << name << "";
            QTest::newRow((k + ", name with quote").constData()) << kind << "1234"
                                                                 << "x' or '1'='1"
                                                                 << "";
        }
        QTest::newRow("insert, name empty") << "insert"
                                            << "1234"
                                            << ""
                                            << "";
        QTest::newRow("delete, name empty") << "delete"
                                            << "1234"
                                            << ""
                                            << "";
    }
    void statements() {
        QFETCH(QString, kind);
        QFETCH(QString, idVO);
        QFETCH(QString, name);
        QFETCH(QString, sql);
        QString got;
        if (kind == u"insert")
            got = PhotoLinkInsert(idVO, 5, name, QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
        else if (kind == u"delete")
            got = PhotoLinkDelete(idVO, name);
        else
            got = DefaultPhotoUpdate(idVO, name);
        QCOMPARE(got, sql);
    }

    void insertNeedsADate() {
        QVERIFY(PhotoLinkInsert("1234", 5, "V0001234-05", QDateTime()).isEmpty());
    }

    void defaultAfterDelete_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        const QStringList three{"V01-01", "V01-02", "V01-03"};
        QTest::newRow("not the default") << three << "V01-02"
                                         << "V01-03"
                                         << "V01-03";
        QTest::newRow("first deleted, second follows") << three << "V01-01"
                                                       << "V01-01"
                                                       << "V01-02";
        QTest::newRow("middle deleted, first follows") << three << "V01-02"
                                                       << "V01-02"
                                                       << "V01-01";
        QTest::newRow("only photo") << QStringList{"V01-01"} << "V01-01"
                                    << "V01-01"
                                    << "";
        QTest::newRow("no default before") << three << "V01-01"
                                           << ""
                                           << "";
        QTest::newRow("unnamed item skipped") << QStringList{"", "V01-01", "V01-02"} << "V01-01"
                                              << "V01-01"
                                              << "V01-02";
        QTest::newRow("nothing deleted") << three << ""
                                         << ""
                                         << "";
    }
    void defaultAfterDelete() {
        QFETCH(QStringList, names);
        QFETCH(QString, deleted);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QCOMPARE(DefaultAfterDelete(names, deleted, current), next);
    }
};

QTEST_APPLESS_MAIN(TestPhotoStatements)
#include "test_photo_statements.moc"
