// The COM-like surface's data: GUID text forms, the type library's lookups, the registry file
// and the class registry of an in-process server.

#include "platform/com/com_server.h"
#include "platform/com/type_library.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zelvan;

namespace {
class NullFactory : public IClassFactoryLike {
public:
    HRESULT CreateInstance(QWidget*, IAxZelvan** control) override {
        *control = nullptr;
        return hr::E_NOTIMPL;
    }
    HRESULT LockServer(bool) override { return hr::S_OK; }
};
} // namespace

class TestCom : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("ZELVAN_REGISTRY", dir_.filePath("registry.ini").toUtf8());
    }

    void guidParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("braces") << "{4ADC1BBE-7262-4844-95C1-2440CC928A87}" << true;
        QTest::newRow("bare lower case") << "4adc1bbe-7262-4844-95c1-2440cc928a87" << true;
        QTest::newRow("html classid") << "clsid:4ADC1BBE-7262-4844-95C1-2440CC928A87" << true;
        QTest::newRow("html classid upper")
            << " CLSID:4ADC1BBE-7262-4844-95C1-2440CC928A87 " << true;
        QTest::newRow("short") << "{4ADC1BBE-7262-4844-95C1-2440CC928A8}" << false;
        QTest::newRow("not hex") << "{4ADC1BBE-7262-4844-95C1-2440CC928AZ7}" << false;
        QTest::newRow("dash misplaced") << "{4ADC1BBE7-262-4844-95C1-2440CC928A87}" << false;
        QTest::newRow("empty") << "" << false;
    }
    void guidParse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto g = Guid::parse(text);
        QCOMPARE(g.has_value(), valid);
        if (valid)
            QCOMPARE(*g, AxZelvanTypeLibrary().clsid);
    }

    void guidRoundTrip() {
        const Guid g = AxZelvanTypeLibrary().libid;
        QCOMPARE(g.toString(), QStringLiteral("{8AD7BD90-568E-43DF-A565-A256546F67B7}"));
        QCOMPARE(Guid::parse(g.toString()), g);
    }

    void propertyLookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dispid");
        QTest::addColumn<QString>("logWord");
        QTest::newRow("HttpRoot") << "HttpRoot" << 0xD9 << "httproot";
        QTest::newRow("idClient skips E5") << "idClient" << 0xE6 << "idClient";
        QTest::newRow("any case") << "basehref" << 0xDA << "basehref";
        QTest::newRow("standard") << "Caption" << int(dispid::DISPID_CAPTION) << "";
    }
    void propertyLookup() {
        QFETCH(QString, name);
        QFETCH(int, dispid);
        QFETCH(QString, logWord);
        const PropertyDesc* p = FindProperty(name);
        QVERIFY(p);
        QCOMPARE(p->dispid, dispid);
        QCOMPARE(p->logWord, logWord);
        QCOMPARE(FindProperty(dispid), p);
    }

    void unknownMembers() {
        QVERIFY(!FindProperty(0xE5));
        QVERIFY(!FindProperty(u"NoSuchProperty"));
        int custom = 0;
        for (const PropertyDesc& p : AxZelvanTypeLibrary().properties)
            custom += p.custom;
        QCOMPARE(custom, 13);
        QVERIFY(!FindProperty(u"Active")->canPut);
    }

    void registryRoundTrip() {
        const Guid clsid = AxZelvanTypeLibrary().clsid;
        QVERIFY(!ReadClassRegistration(clsid));
        QVERIFY(WriteClassRegistration({clsid, "/opt/zelvan/libaxzelvan.so", "Apartment", 0x12000,
                                        "AxZelvanProj.AxZelvan", "AxZelvan Contrôle"}));
        const auto reg = ReadClassRegistration(clsid);
        QVERIFY(reg);
        QCOMPARE(reg->libraryPath, QStringLiteral("/opt/zelvan/libaxzelvan.so"));
        QCOMPARE(reg->threadingModel, QStringLiteral("Apartment"));
        QCOMPARE(reg->miscStatus, 0x12000u);
        QVERIFY(RemoveClassRegistration(clsid));
        QVERIFY(!ReadClassRegistration(clsid));
    }

    void serverClasses() {
        ComServer server;
        NullFactory factory;
        const Guid clsid = AxZelvanTypeLibrary().clsid;
        IClassFactoryLike* got = nullptr;
        QCOMPARE(server.getClassObject(clsid, &got), hr::CLASS_E_CLASSNOTAVAILABLE);
        server.registerClass({clsid, &factory, "Apartment", 0x12000, "AxZelvanProj.AxZelvan", {}});
        QCOMPARE(server.getClassObject(clsid, &got), hr::S_OK);
        QCOMPARE(got, &factory);
        QCOMPARE(server.getClassObject(AxZelvanTypeLibrary().iid, &got),
                 hr::CLASS_E_CLASSNOTAVAILABLE);
        QVERIFY(!got);

        QVERIFY(server.canUnload());
        server.objectCreated();
        server.lock(true);
        QVERIFY(!server.canUnload());
        server.objectDestroyed();
        QVERIFY(!server.canUnload());
        server.lock(false);
        QVERIFY(server.canUnload());

        QCOMPARE(server.registerServer("/lib/libaxzelvan.so"), hr::S_OK);
        QCOMPARE(ReadClassRegistration(clsid)->libraryPath, QStringLiteral("/lib/libaxzelvan.so"));
        QCOMPARE(server.unregisterServer(), hr::S_OK);
        QVERIFY(!ReadClassRegistration(clsid));
    }
};

QTEST_GUILESS_MAIN(TestCom)
#include "test_com.moc"
