// The user's groups from the record reply against the tokens of fields and commands.

#include "view/data_rights.h"

#include <QTest>

using namespace zelvan;

// Checks how the group names in a record reply decide whether a token grants a right. UserGroups
// takes the names out of the reply's XML, and GetDataRights looks for one of them between the
// semicolons of a token such as ;COMPTA;PROFID;. Qt Test runs rights once per row of rights_data,
// while the other slots cover a reply without groups and the rule for editing a warranty.
class TestDataRights : public QObject {
    Q_OBJECT

private slots:
    void rights_data() {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("granted");
        QTest::newRow("USER_ prefix") << "<GName>USER_COMPTA</GName>"
                                      << ";COMPTA;" << true;
        QTest::newRow("upper-cased") << "<GName>Compta</GName>"
                                     << ";COMPTA;" << true;
        QTest::newRow("longer name") << "<GName>COMPTABLE</GName>"
                                     << ";COMPTA;" << false;
        // A name has to fill the whole space between two semicolons. ADMINS is the tail of
        // SUPERADMINS and SUPER its head, so a plain substring search would wrongly grant this row
        // and the next.
        QTest::newRow("name that ends another") << "<GName>ADMINS</GName>"
                                                << ";SUPERADMINS;" << false;
        QTest::newRow("name that starts another") << "<GName>SUPER</GName>"
                                                  << ";SUPERADMINS;" << false;
        QTest::newRow("one of two") << "<GName>PROFID</GName>"
                                    << ";COMPTA;PROFID;" << true;
        QTest::newRow("prefix any case") << "<GName>user_profid</GName>"
                                         << ";PROFID;" << true;
        QTest::newRow("empty token, no empty group") << "<GName>VENDEURS</GName>"
                                                     << ";;" << false;
        // Taking the USER_ prefix off leaves an empty name, and that does match the empty token
        // ;;.
        QTest::newRow("empty token, USER_ alone") << "<GName>USER_</GName>"
                                                  << ";;" << true;
        QTest::newRow("second group") << "<GName>VENDEURS</GName><GName>USER_SUPERADMINS</GName>"
                                      << ";SUPERADMINS;" << true;
    }
    void rights() {
        QFETCH(QString, names);
        QFETCH(QString, token);
        QFETCH(bool, granted);
        const QString reply =
            "<AxInfoVO><tVO><NVO>1</NVO></tVO><GNames>" + names + "</GNames></AxInfoVO>";
        QCOMPARE(GetDataRights(UserGroups(reply), token), granted);
    }

    void noGroupsGrantNothing() {
        QVERIFY(UserGroups("<AxInfoVO><tVO/></AxInfoVO>").isEmpty());
        QVERIFY(!GetDataRights({}, ";;"));
    }

    void warranty() {
        // A filled date blocks editing only while the first argument is false: the same 01/02/2024
        // passes with true and is refused with false.
        QVERIFY(WarrantyEditable(true, "01/02/2024"));
        QVERIFY(WarrantyEditable(false, ""));
        QVERIFY(!WarrantyEditable(false, "01/02/2024"));
    }
};

QTEST_APPLESS_MAIN(TestDataRights)
#include "test_data_rights.moc"
