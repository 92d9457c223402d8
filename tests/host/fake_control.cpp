// A stand-in control library for testing zelvan-host: it exports the four entry points, keeps
// the configuration properties, and appends each write ("Name=Value") to the file named by
// $FAKE_CONTROL_JOURNAL so a test can see what the host wrote and in which order. Once
// thirteen writes have arrived it "starts": it creates a field at run time, sets its outcome
// label and hides its splash, as the control does. BaseHRef steers the ending:
//   "fail:TEXT"   the record is shown with the outcome TEXT
//   "stuck:TEXT"  the outcome TEXT is set and the splash stays (a start-up that stopped)
// It also journals "ZELVAN_PASSWORD visible" when that variable reaches the control's process.
// Built a second time with FAKE_WITHOUT_CLASS_OBJECT, it lacks DllGetClassObject.

#include "platform/com/dispatch.h"
#include "platform/com/registry_file.h"
#include "platform/com/type_library.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

using namespace zelvan;

namespace {

void journal(const QString& line) {
    QFile f(qEnvironmentVariable("FAKE_CONTROL_JOURNAL"));
    if (!f.fileName().isEmpty() && f.open(QIODevice::Append | QIODevice::Text))
        f.write((line + u'\n').toUtf8());
}

class FakeControl final : public IAxZelvan {
public:
    explicit FakeControl(QWidget* parent) : form_(new QWidget(parent)) {
        form_->resize(640, 480);
        tabs_ = new QTabWidget(form_);
        tabs_->setObjectName(QStringLiteral("Tabs"));
        for (const char* name : {"Sheet01", "Sheet02"}) {
            auto* sheet = new QWidget;
            sheet->setObjectName(QLatin1String(name));
            tabs_->addTab(sheet, QLatin1String(name));
        }
        outcome_ = new QLabel(form_);
        outcome_->setObjectName(QStringLiteral("LbDebugInfo0"));
        splash_ = new QWidget(form_);
        splash_->setObjectName(QStringLiteral("PanelSplash"));
        QObject::connect(&timer_, &QTimer::timeout, form_, [this] { tick(); });
        timer_.start(50);
    }
    ~FakeControl() override { delete form_; }

    HRESULT GetIDOfName(const QString& name, DISPID* id) const override {
        const PropertyDesc* p = FindProperty(name);
        if (!p)
            return hr::DISP_E_UNKNOWNNAME;
        *id = p->dispid;
        return hr::S_OK;
    }
    HRESULT GetProperty(DISPID id, QVariant* value) override {
        if (!FindProperty(id))
            return hr::DISP_E_MEMBERNOTFOUND;
        *value = values_.value(id);
        return hr::S_OK;
    }
    HRESULT PutProperty(DISPID id, const QVariant& value) override {
        const PropertyDesc* p = FindProperty(id);
        if (!p || !p->custom)
            return hr::DISP_E_MEMBERNOTFOUND;
        values_[id] = value.toString();
        journal(p->name + u'=' + value.toString());
        ++writes_;
        return hr::S_OK;
    }
    HRESULT PutPropertyRef(DISPID, const QVariant&) override { return hr::DISP_E_MEMBERNOTFOUND; }
    HRESULT EventSinkChanged(IAxZelvanEvents* sink) override {
        sink_ = sink;
        if (sink_)
            sink_->OnCreate();
        return hr::S_OK;
    }
    QWidget* Widget() override { return form_; }

private:
    QString value(const char* name) const {
        return values_.value(FindProperty(QString::fromLatin1(name))->dispid);
    }

    void tick() {
        if (started_ || writes_ < 13)
            return;
        started_ = true;
        if (qEnvironmentVariableIsSet("ZELVAN_PASSWORD"))
            journal(QStringLiteral("ZELVAN_PASSWORD visible"));
        auto* field = new QLineEdit(value("idTVO"), tabs_->widget(1));
        field->setGeometry(10, 10, 120, 24);
        const QString base = value("BaseHRef");
        if (base.startsWith(u"fail:") || base.startsWith(u"stuck:"))
            outcome_->setText(base.mid(base.indexOf(u':') + 1));
        if (!base.startsWith(u"stuck:"))
            splash_->hide();
        if (sink_) {
            std::int16_t key = 65;
            sink_->OnKeyPress(key);
        }
    }

    QWidget* form_;
    QTabWidget* tabs_;
    QLabel* outcome_;
    QWidget* splash_;
    QTimer timer_;
    QMap<DISPID, QString> values_;
    IAxZelvanEvents* sink_ = nullptr;
    int writes_ = 0;
    bool started_ = false;
};

class FakeFactory final : public IClassFactoryLike {
public:
    HRESULT CreateInstance(QWidget* parent, IAxZelvan** control) override {
        *control = new FakeControl(parent);
        return hr::S_OK;
    }
    HRESULT LockServer(bool) override { return hr::S_OK; }
};

QString thisLibrary() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info);
    return QFile::decodeName(info.dli_fname);
}

} // namespace

extern "C" {

HRESULT DllRegisterServer() {
    const TypeLibraryDesc& tl = AxZelvanTypeLibrary();
    return WriteClassRegistration({tl.clsid, thisLibrary(), tl.threadingModel, tl.miscStatus,
                                   QStringLiteral("AxZelvanProj.AxZelvan"), tl.coclassHelp})
               ? hr::S_OK
               : hr::SELFREG_E_CLASS;
}

HRESULT DllUnregisterServer() {
    return RemoveClassRegistration(AxZelvanTypeLibrary().clsid) ? hr::S_OK : hr::SELFREG_E_CLASS;
}

#ifndef FAKE_WITHOUT_CLASS_OBJECT
HRESULT DllGetClassObject(const Guid* clsid, IClassFactoryLike** factory) {
    static FakeFactory fake;
    if (!clsid || !factory)
        return hr::E_POINTER;
    *factory = *clsid == AxZelvanTypeLibrary().clsid ? &fake : nullptr;
    return *factory ? hr::S_OK : hr::CLASS_E_CLASSNOTAVAILABLE;
}
#endif

HRESULT DllCanUnloadNow() {
    return hr::S_FALSE;
}
}
