// The control's COM-like surface: dispatch by DISPID and by name, COM booleans, status codes,
// events to a sink, the class factory and the four entry points of the library.
#include "control_forms.h"
#include "net/write_log.h"
#include "platform/com/registry_file.h"
#include "platform/com/type_library.h"
#include "shell/axzelvan.h"
#include "shell/axzelvan_object.h"
#include "shell/library_path.h"
#include "shell_test_env.h"

#include <QFile>
#include <QFont>
#include <QTest>

using namespace zelvan;

namespace {

struct CountingSink : IAxZelvanEvents {
    int paints = 0, destroys = 0;
    void OnActivate() override {}
    void OnClick() override {}
    void OnCreate() override {}
    void OnDblClick() override {}
    void OnDestroy() override { ++destroys; }
    void OnDeactivate() override {}
    void OnKeyPress(std::int16_t&) override {}
    void OnPaint() override { ++paints; }
};

QVariant comBool(VARIANT_BOOL b) {
    return QVariant::fromValue<VARIANT_BOOL>(b);
}

IClassFactoryLike* classFactory() {
    IClassFactoryLike* factory = nullptr;
    const Guid clsid = AxZelvanTypeLibrary().clsid;
    return Succeeded(DllGetClassObject(&clsid, &factory)) ? factory : nullptr;
}

} // namespace

class TestComSurface : public QObject {
    Q_OBJECT
private slots:
    void init() { env_ = std::make_unique<ShellTestEnv>(); }
    void cleanup() { env_.reset(); }

    void putThenGet_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("custom text, any case")
            << "basehref" << QVariant("http://h/") << QVariant("http://h/");
        QTest::newRow("label-held idClient") << "idClient" << QVariant("5") << QVariant("5");
        QTest::newRow("bool true is -1") << "Visible" << QVariant(true) << comBool(VARIANT_TRUE);
        QTest::newRow("COM false")
            << "KeyPreview" << comBool(VARIANT_FALSE) << comBool(VARIANT_FALSE);
        QTest::newRow("bool from text") << "Enabled" << QVariant("False") << comBool(VARIANT_FALSE);
        QTest::newRow("caption") << "Caption" << QVariant("Fiche") << QVariant("Fiche");
        QTest::newRow("colour as BGR") << "Color" << QVariant(0x0000FF) << QVariant(0x0000FF);
        QTest::newRow("enumeration") << "AxBorderStyle" << QVariant(2) << QVariant(2);
        QTest::newRow("stored only") << "SnapBuffer" << QVariant(7) << QVariant(7);
    }
    void putThenGet() {
        QFETCH(QString, name);
        QFETCH(QVariant, written);
        AxZelvanObject control;
        QCOMPARE(control.PutPropertyByName(name, written), hr::S_OK);
        DISPID id = 0;
        QCOMPARE(control.GetIDOfName(name, &id), hr::S_OK);
        QVariant value;
        QCOMPARE(control.GetProperty(id, &value), hr::S_OK);
        QTEST(value, "read");
    }

    void errorCodes_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("dispid");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("unused DISPID 0xE5")
            << "get" << 0xE5 << QVariant() << int(hr::DISP_E_MEMBERNOTFOUND);
        QTest::newRow("put a get-only property")
            << "put" << 0xD1 << QVariant(true) << int(hr::DISP_E_MEMBERNOTFOUND);
        QTest::newRow("bool from nonsense")
            << "put" << 0xC9 << QVariant("maybe") << int(hr::DISP_E_TYPEMISMATCH);
        QTest::newRow("text from nothing")
            << "put" << 0xDA << QVariant() << int(hr::DISP_E_TYPEMISMATCH);
        QTest::newRow("enumeration out of range")
            << "put" << 0xCC << QVariant(7) << int(hr::E_INVALIDARG);
        QTest::newRow("font from text") << "put" << int(dispid::DISPID_FONT) << QVariant("Arial")
                                        << int(hr::DISP_E_TYPEMISMATCH);
        QTest::newRow("by reference, not a font")
            << "putref" << int(dispid::DISPID_CAPTION) << QVariant("x")
            << int(hr::DISP_E_MEMBERNOTFOUND);
        QTest::newRow("font by reference")
            << "putref" << int(dispid::DISPID_FONT) << QVariant(QFont("Sans", 11)) << int(hr::S_OK);
    }
    void errorCodes() {
        QFETCH(QString, op);
        QFETCH(int, dispid);
        QFETCH(QVariant, value);
        AxZelvanObject control;
        HRESULT h = hr::S_OK;
        if (op == "get")
            h = control.GetProperty(dispid, &value);
        else if (op == "put")
            h = control.PutProperty(dispid, value);
        else
            h = control.PutPropertyRef(dispid, value);
        QTEST(int(h), "expected");
    }

    void unknownName() {
        AxZelvanObject control;
        DISPID id = 0;
        QCOMPARE(control.GetIDOfName(QStringLiteral("Nope"), &id), hr::DISP_E_UNKNOWNNAME);
        QCOMPARE(control.PutPropertyByName(QStringLiteral("Nope"), QStringLiteral("x")),
                 hr::DISP_E_UNKNOWNNAME);
    }

    // A log that cannot be written refuses no property: the value is stored, the write
    // succeeds, and the failure is kept to be told.
    void unwritableLogRefusesNothing() {
        AxZelvanObject control;
        QFile blocker(env_->path(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TakeLogFailure(); // what an earlier case left untold
        qputenv("Windir", blocker.fileName().toUtf8());
        const HRESULT h =
            control.PutPropertyByName(QStringLiteral("UserSite"), QStringLiteral("LYON"));
        qunsetenv("Windir");
        QCOMPARE(h, hr::S_OK);
        QVariant value;
        QCOMPARE(control.GetPropertyByName(QStringLiteral("UserSite"), &value), hr::S_OK);
        QCOMPARE(value.toString(), QStringLiteral("LYON"));
        QVERIFY(TakeLogFailure().startsWith(QStringLiteral("Impossible d'écrire le journal ")));
    }

    void idReadsTheRecordOnScreen() {
        AxZelvanObject control;
        QCOMPARE(control.PutPropertyByName(QStringLiteral("idTVO"), QStringLiteral("101")),
                 hr::S_OK);
        control.control()->form()->LbIdTVO->setText(QStringLiteral("102")); // the user browsed on
        QVariant value;
        QCOMPARE(control.GetPropertyByName(QStringLiteral("idTVO"), &value), hr::S_OK);
        QCOMPARE(value.toString(), QStringLiteral("102"));
    }

    void eventsReachTheSink() {
        CountingSink sink;
        {
            AxZelvanObject control;
            QCOMPARE(control.EventSinkChanged(&sink), hr::S_OK);
            control.control()->form()->PanelSplash->hide(); // it covers the whole form
            control.Widget()->show();
            QTRY_VERIFY(sink.paints > 0);
        }
        QCOMPARE(sink.destroys, 1);
    }

    void classObject_data() {
        QTest::addColumn<QString>("clsid");
        QTest::addColumn<int>("expected");
        QTest::newRow("AxZelvan") << AxZelvanTypeLibrary().clsid.toString() << int(hr::S_OK);
        QTest::newRow("the interface is no class")
            << AxZelvanTypeLibrary().iid.toString() << int(hr::CLASS_E_CLASSNOTAVAILABLE);
    }
    void classObject() {
        QFETCH(QString, clsid);
        const Guid guid = *Guid::parse(clsid);
        IClassFactoryLike* factory = nullptr;
        QTEST(int(DllGetClassObject(&guid, &factory)), "expected");
        QCOMPARE(factory != nullptr, Succeeded(DllGetClassObject(&guid, &factory)));
        QCOMPARE(DllGetClassObject(nullptr, &factory), hr::E_POINTER);
    }

    void unloadFollowsObjectsAndLocks() {
        IClassFactoryLike* factory = classFactory();
        QVERIFY(factory);
        QCOMPARE(DllCanUnloadNow(), hr::S_OK);
        IAxZelvan* control = nullptr;
        QCOMPARE(factory->CreateInstance(nullptr, &control), hr::S_OK);
        QVERIFY(control && control->Widget());
        QCOMPARE(DllCanUnloadNow(), hr::S_FALSE);
        delete control;
        QCOMPARE(DllCanUnloadNow(), hr::S_OK);
        QCOMPARE(factory->LockServer(true), hr::S_OK);
        QCOMPARE(DllCanUnloadNow(), hr::S_FALSE);
        QCOMPARE(factory->LockServer(false), hr::S_OK);
        QCOMPARE(DllCanUnloadNow(), hr::S_OK);
    }

    void hostWindowGoesFirst() {
        IAxZelvan* control = nullptr;
        auto* host = new QWidget;
        QCOMPARE(classFactory()->CreateInstance(host, &control), hr::S_OK);
        QCOMPARE(control->Widget()->parentWidget(), host);
        delete host; // takes the control's window with it
        QVariant value;
        QCOMPARE(control->GetPropertyByName(QStringLiteral("BaseHRef"), &value), hr::E_UNEXPECTED);
        delete control;
        QCOMPARE(DllCanUnloadNow(), hr::S_OK);
    }

    void registration() {
        QCOMPARE(DllRegisterServer(), hr::S_OK);
        const std::optional<ClassRegistration> reg =
            ReadClassRegistration(AxZelvanTypeLibrary().clsid);
        QVERIFY(reg);
        QCOMPARE(reg->libraryPath, OwnLibraryPath());
        QVERIFY(QFileInfo(reg->libraryPath).isFile());
        QCOMPARE(reg->threadingModel, QStringLiteral("Apartment"));
        QCOMPARE(reg->miscStatus, 0x12000u);
        QCOMPARE(DllUnregisterServer(), hr::S_OK);
        QVERIFY(!ReadClassRegistration(AxZelvanTypeLibrary().clsid));
    }

private:
    std::unique_ptr<ShellTestEnv> env_;
};

QTEST_MAIN(TestComSurface)
#include "test_com_surface.moc"
