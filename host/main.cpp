// zelvan-host: plays the control's web page. See HostHelpText() for what it does.

#include "close_question.h"
#include "control_loader.h"
#include "dump_signal.h"
#include "event_printer.h"
#include "host_options.h"
#include "page_loading.h"
#include "page_scanner.h"
#include "qt_translations.h"
#include "sign_in_dialog.h"
#include "startup_watch.h"
#include "state_dump.h"

#include "platform/com/registry_file.h"
#include "platform/com/type_library.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace zelvan;

namespace {

constexpr int kStartupLimitMs = 20000;
constexpr int kTitlePollMs = 500;

enum Exit { kOk = 0, kControlError = 1, kHostError = 2, kSignInRefused = 3 };

void complain(const QString& text) {
    std::fprintf(stderr, "zelvan-host : %s\n", qPrintable(text));
}

QString propertyText(IAxZelvan* control, const QString& name) {
    QVariant v;
    return Succeeded(control->GetPropertyByName(name, &v)) ? v.toString() : QString();
}

// Names the record on screen; idTVO and idClient are read back because the control changes
// them when the user moves to another record.
QString recordTitle(IAxZelvan* control) {
    const QString vehicle = propertyText(control, QStringLiteral("idTVO")).trimmed();
    const QString customer = propertyText(control, QStringLiteral("idClient")).trimmed();
    if (!vehicle.isEmpty() && vehicle != u"0")
        return QStringLiteral("Zelvan — véhicule %1").arg(vehicle);
    if (!customer.isEmpty() && customer != u"0")
        return QStringLiteral("Zelvan — client %1").arg(customer);
    return QStringLiteral("Zelvan");
}

int registration(const HostOptions& o) {
    const bool registering = o.mode == HostOptions::Mode::Register;
    const RegistrationCall call = CallRegistrationEntry(o.library, registering);
    if (!call.error.isEmpty()) {
        complain(call.error);
        return kHostError;
    }
    const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
    if (!Succeeded(call.result)) {
        complain(
            QStringLiteral("%1 a échoué (%2)").arg(QLatin1String(entry), HresultText(call.result)));
        return kControlError;
    }
    std::printf("%s : %s (registre %s)\n", entry, qPrintable(o.library),
                qPrintable(RegistryFilePath()));
    return kOk;
}

// The control installed with this host: ZELVAN_INSTALLED_CONTROL is its path from the
// program's folder (bin), so a package or `cmake --install` anywhere finds it.
QString installedControl() {
#ifdef ZELVAN_INSTALLED_CONTROL
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                           QStringLiteral(ZELVAN_INSTALLED_CONTROL));
#else
    return {};
#endif
}

struct ControlDeleter {
    void operator()(IAxZelvan* c) const { delete c; }
};

// A dialog on these platforms would wait for a user who cannot see it.
bool canAskUser() {
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// The BaseHRef the page itself gave, whatever --param writes after it.
QString pageBaseHRef(const PageObject& object) {
    QString base;
    for (const PageParam& p : object.params)
        if (p.name.compare(u"BaseHRef", Qt::CaseInsensitive) == 0)
            base = p.value;
    return base;
}

int run(QApplication& app, const HostOptions& o, const QString& password) {
    DialogCredentialPrompt dialog;
    const LoadedPage page = LoadPage(o.page, {o.login, password, canAskUser() ? &dialog : nullptr});
    if (page.outcome != LoadedPage::Outcome::Loaded) {
        complain(page.error);
        return page.outcome == LoadedPage::Outcome::Refused ? kSignInRefused : kHostError;
    }
    const Guid clsid = AxZelvanTypeLibrary().clsid;
    const std::optional<PageObject> object = FindObjectOfClass(ScanPageObjects(page.html), clsid);
    if (!object) {
        complain(
            QStringLiteral("la page %1 ne contient pas d'élément <object classid=\"clsid:%2\">")
                .arg(o.page, clsid.toString().mid(1, 36)));
        return kHostError;
    }
    // Once the control is gone, nothing uses the session any more.
    struct SessionEnd {
        QUrl page;
        QString base;
        ~SessionEnd() {
            if (!base.isEmpty())
                SignOut(page, base);
        }
    } sessionEnd{page.url, page.signedIn ? pageBaseHRef(*object) : QString()};

    QWidget window;
    window.setWindowTitle(QStringLiteral("Zelvan"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    const ControlLoad load = CreateRegisteredControl(clsid, &window, installedControl());
    if (!load.control) {
        complain(load.error);
        return kHostError;
    }
    std::unique_ptr<IAxZelvan, ControlDeleter> control(load.control);
    QWidget* widget = control->Widget();
    layout->addWidget(widget);
    const QSize size = widget->size().expandedTo(widget->sizeHint());
    window.resize(size.isValid() && size.width() > 100 ? size : QSize(1024, 700));
    window.show();

    // Edits pending as the window closes are asked about, where someone can answer.
    CloseGuard closeGuard(&window, widget,
                          canAskUser() ? CloseAsker(&AskBeforeClosing) : CloseAsker());

    EventPrinter sink(o.events);
    control->EventSinkChanged(&sink);

    for (const PageParam& p : PropertyWrites(object->params, o.params)) {
        const HRESULT h = control->PutPropertyByName(p.name, p.value);
        if (!Succeeded(h))
            complain(QStringLiteral("propriété %1 refusée par le contrôle (%2)")
                         .arg(p.name, HresultText(h)));
    }

    QTimer title;
    const auto updateTitle = [&] { window.setWindowTitle(recordTitle(control.get())); };
    QObject::connect(&title, &QTimer::timeout, &window, updateTitle);
    updateTitle();
    title.start(kTitlePollMs);

    const auto dump = [&] {
        QString error;
        if (!WriteJsonFile(o.dump, DumpControlState(widget), &error))
            complain(error);
    };
    DumpSignal dumpSignal;
    if (!o.dump.isEmpty()) {
        if (!dumpSignal.isActive())
            complain(QStringLiteral(
                "SIGUSR1 indisponible : l'état ne sera écrit qu'après le démarrage"));
        QObject::connect(&dumpSignal, &DumpSignal::requested, &window, dump);
    }

    int status = kOk;
    StartupWatch watch(widget, kStartupLimitMs);
    QObject::connect(&watch, &StartupWatch::finished, &window, [&](StartupWatch::End end) {
        updateTitle();
        if (end == StartupWatch::End::TimedOut)
            complain(QStringLiteral("démarrage du contrôle non terminé après %1 s")
                         .arg(kStartupLimitMs / 1000));
        if (!o.dump.isEmpty())
            dump();
        if (o.screenshot.isEmpty())
            return;
        const QString outcome = ControlOutcome(widget);
        if (!window.grab().save(o.screenshot, "PNG")) {
            complain(QStringLiteral("écriture impossible de l'image %1").arg(o.screenshot));
            status = kHostError;
        } else if (!outcome.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome));
            status = kControlError;
        }
        app.exit(status);
    });
    if (!o.dump.isEmpty() || !o.screenshot.isEmpty())
        watch.start();

    const int loop = app.exec();
    control->EventSinkChanged(nullptr);
    control.reset();
    return o.screenshot.isEmpty() ? loop : status;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedOptions parsed = ParseHostOptions(arguments);
    if (!parsed.options) {
        complain(parsed.error + QStringLiteral(" (zelvan-host --help pour l'aide)"));
        return kHostError;
    }
    const HostOptions& o = *parsed.options;
    // Taken out of the environment at once: the control, and the browser it may start for a
    // report, inherit what is left.
    const QString password = qEnvironmentVariable("ZELVAN_PASSWORD");
    qunsetenv("ZELVAN_PASSWORD");
    if (o.mode == HostOptions::Mode::Version) {
        std::printf("zelvan-host %s\n", ZELVAN_VERSION);
        return kOk;
    }
    if (o.mode == HostOptions::Mode::Help) {
        std::fputs(qPrintable(HostHelpText()), stdout);
        return kOk;
    }
    // Registration shows no window: it must work in a build without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (o.mode != HostOptions::Mode::Run) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (qEnvironmentVariableIsEmpty("DISPLAY") &&
                   qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            // Qt would abort; say what to do instead.
            complain(QStringLiteral("aucun affichage (DISPLAY) : lancez zelvan-host sous xvfb-run, "
                                    "ou avec QT_QPA_PLATFORM=offscreen"));
            return kHostError;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvan-host"));
    InstallQtFrench(app);
    if (o.mode != HostOptions::Mode::Run)
        return registration(o);
    return run(app, o, password);
}
