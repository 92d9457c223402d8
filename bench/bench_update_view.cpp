// bench_update_view: how long the control takes to show a record.
//
//   bench_update_view --base URL [--id-tvo 101] [--id-user 1] [--concession ZELVAN]
//                     [--site LYON] [--runs N] [--reloads N] [--label TEXT] [--callgrind]
//   bench_update_view --generate DIR     writes the large dealership's three documents
//   bench_update_view --serve DIR [--port N]   serves them (see reply_server.h)
//
// First load: each of N fresh controls, placed in a window and given its thirteen properties
// as the host gives them, runs its start-up; the time is from its first timer tick to
// startupFinished. The start-up's only large step is UpdateView(true) (the descriptions are in
// the 12-hour cache after a warm-up control, as on every start-up but the day's first).
// Reload: UpdateView(false) on the last of them, repeated. With --callgrind (run under
// valgrind --tool=callgrind) each measured call is dumped on its own, named "first-load" or
// "reload", so that --toggle-collect on UpdateView gives its instructions per call.

#include "large_description.h"
#include "reply_server.h"

#include "net/endpoints.h"
#include "net/http_layer.h"
#include "shell/axzelvan.h"
#include "shell/axzelvan_object.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>

using namespace zelvan;
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#ifndef ZELVAN_OCX_VERSION
#define ZELVAN_OCX_VERSION "1,0,0,12"
#endif

namespace {

struct Options {
    QString base, images, label;
    double firstGoalMs = 150, reloadGoalMs = 30; // --goals FIRST,RELOAD
    QString idTVO = QStringLiteral("101");
    QString idUser = QStringLiteral("1");
    QString concession = QStringLiteral("ZELVAN");
    QString site = QStringLiteral("LYON");
    int runs = 0; // 0: the mode's default
    int reloads = 0;
    bool callgrind = false;
};

void usage() {
    std::fputs("usage: bench_update_view --base URL [--id-tvo N] [--id-user N] [--concession C]\n"
               "                         [--site S] [--runs N] [--reloads N] [--label TEXT] "
               "[--goals MS,MS]\n"
               "                         [--callgrind]\n"
               "       bench_update_view --generate DIR\n"
               "       bench_update_view --serve DIR [--port N]\n",
               stderr);
}

std::optional<Options> parseMeasureOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--callgrind") {
            o.callgrind = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (arg == "--base")
            o.base = value;
        else if (arg == "--images")
            o.images = value;
        else if (arg == "--id-tvo")
            o.idTVO = value;
        else if (arg == "--id-user")
            o.idUser = value;
        else if (arg == "--concession")
            o.concession = value;
        else if (arg == "--site")
            o.site = value;
        else if (arg == "--label")
            o.label = value;
        else if (arg == "--goals") {
            const QStringList ms = value.split(QLatin1Char(','));
            o.firstGoalMs = ms.value(0).toDouble();
            o.reloadGoalMs = ms.value(1).toDouble();
        } else if (arg == "--runs")
            o.runs = value.toInt();
        else if (arg == "--reloads")
            o.reloads = value.toInt();
        else
            return std::nullopt;
    }
    if (o.base.isEmpty())
        return std::nullopt;
    if (!o.base.endsWith(QLatin1Char('/')))
        o.base += QLatin1Char('/');
    if (o.images.isEmpty())
        o.images = o.base + QStringLiteral("photos/");
    // 21 fresh controls: a median that a burst of the machine's other work does not move.
    // Under callgrind a load runs some fifty times slower: fewer calls still give a median.
    if (o.runs <= 0)
        o.runs = o.callgrind ? 3 : 21;
    if (o.reloads <= 0)
        o.reloads = o.callgrind ? 5 : 30;
    return o;
}

// A control in a window of its own, as zelvan-host places it. The object goes first: it
// deletes the control, which the window would otherwise delete under it.
struct HostedControl {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<AxZelvanObject> object;
    TAxZelvan* control() const { return object->control(); }
};

std::unique_ptr<HostedControl> createControl(const Options& o) {
    auto hosted = std::make_unique<HostedControl>();
    hosted->window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(hosted->window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    hosted->object = std::make_unique<AxZelvanObject>(hosted->window.get());
    layout->addWidget(hosted->object->Widget());
    hosted->window->resize(1024, 700);
    hosted->window->show();

    // In the demo page's order.
    const std::pair<const char*, QString> writes[] = {
        {"HttpRoot", o.base},
        {"BaseHRef", o.base},
        {"idTVO", o.idTVO},
        {"OCXName", QStringLiteral("libaxzelvan.so")},
        {"OCXVersion", QStringLiteral(ZELVAN_OCX_VERSION)},
        {"URLImages", o.images},
        {"idUser", o.idUser},
        {"UserConcession", o.concession},
        {"UserSite", o.site},
        {"WhereClause", QString()},
        {"OrderClause", QString()},
        {"vFromHtml", QStringLiteral("1;10")},
        {"idClient", QString()},
    };
    for (const auto& [name, value] : writes) {
        if (!Succeeded(hosted->object->PutPropertyByName(QString::fromLatin1(name), value))) {
            std::fprintf(stderr, "bench_update_view: the control refused its property %s\n", name);
            return nullptr;
        }
    }
    return hosted;
}

int widgetCount(const TAxZelvan* control) {
    return static_cast<int>(control->findChildren<QWidget*>().size());
}

// Runs the start-up of a control whose properties are written and answers its duration in ms,
// or nothing when it did not finish within the limit.
std::optional<double> runStartup(TAxZelvan* control, int limitMs) {
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    QObject::connect(control, &TAxZelvan::startupFinished, &loop, [&] {
        elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    clock.start();
    // The tick the host would wait up to 250 ms for: the start-up follows it at once.
    control->Timer1Timer();
    loop.exec();
    if (elapsed < 0)
        return std::nullopt;
    return elapsed;
}

// The offscreen platform says this for every window it shows; it says nothing about the load.
QtMessageHandler standardHandler = nullptr;

void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void drainEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The outcome label after a load; empty when the control loaded the record.
QString loadFailure(TAxZelvan* control) {
    if (!control->http().outcomeText().isEmpty())
        return control->http().outcomeText();
    for (const ReplyFile file : {ReplyFile::Struct, ReplyFile::Equip, ReplyFile::VO}) {
        if (QFileInfo(ReplyFilePath(file)).size() <= 0)
            return ReplyFilePath(file) + QStringLiteral(" is missing");
    }
    return {};
}

struct Figures {
    double median = 0, min = 0, max = 0;
};

Figures summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {median, ms.front(), ms.back()};
}

void printFigures(const char* what, const Figures& f, std::size_t count, const char* unit,
                  double goalMs) {
    std::printf("  %-34s median %8.2f ms  (min %.2f, max %.2f; %zu %s)  goal: under %.0f ms%s\n",
                what, f.median, f.min, f.max, count, unit, goalMs,
                f.median < goalMs || RUNNING_ON_VALGRIND ? "" : "  -- missed");
}

int measure(const Options& o) {
    // Reply files and the log stay in a folder of the run's own unless the caller named one.
    std::optional<QTemporaryDir> ownTemp;
    if (qEnvironmentVariableIsEmpty("TEMP")) {
        ownTemp.emplace();
        qputenv("TEMP", ownTemp->path().toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        qputenv("XDG_STATE_HOME", (ReplyFolder() + QStringLiteral("/state")).toLocal8Bit());
    // Descriptions cached by an earlier run would be served from the cache, not this server.
    for (const ReplyFile file : {ReplyFile::Struct, ReplyFile::Equip, ReplyFile::VO, ReplyFile::CL})
        QFile::remove(ReplyFilePath(file));

    std::printf("UpdateView %s\n", qPrintable(o.label.isEmpty() ? o.base : o.label));
    std::printf("  server %s, idTVO %s, idUser %s, UserConcession %s\n", qPrintable(o.base),
                qPrintable(o.idTVO), qPrintable(o.idUser), qPrintable(o.concession));
    if (o.callgrind && !RUNNING_ON_VALGRIND)
        std::printf("  --callgrind outside valgrind: no instruction counts\n");
    const int limitMs = RUNNING_ON_VALGRIND ? 600000 : 60000;

    // The warm-up pays for the day's first start-up (descriptions fetched) and for the
    // process's first widgets; neither is a record load.
    auto hosted = createControl(o);
    if (!hosted)
        return 1;
    const int widgetsAtCreation = widgetCount(hosted->control());
    if (!runStartup(hosted->control(), limitMs)) {
        std::fprintf(stderr, "bench_update_view: the control's start-up did not finish\n");
        return 1;
    }
    CALLGRIND_DUMP_STATS_AT("warm-up");
    if (const QString failure = loadFailure(hosted->control()); !failure.isEmpty()) {
        std::fprintf(stderr, "bench_update_view: the control did not load the record: %s\n",
                     qPrintable(failure));
        return 1;
    }
    std::printf(
        "  replies: XmlStruct.xml %lld bytes, XmlEquip.xml %lld bytes, XmlVO.xml %lld bytes\n",
        QFileInfo(ReplyFilePath(ReplyFile::Struct)).size(),
        QFileInfo(ReplyFilePath(ReplyFile::Equip)).size(),
        QFileInfo(ReplyFilePath(ReplyFile::VO)).size());

    std::vector<double> firstLoads;
    for (int run = 0; run < o.runs; ++run) {
        hosted.reset();
        drainEvents();
        hosted = createControl(o);
        if (!hosted)
            return 1;
        const std::optional<double> ms = runStartup(hosted->control(), limitMs);
        CALLGRIND_DUMP_STATS_AT("first-load");
        if (!ms) {
            std::fprintf(stderr, "bench_update_view: a start-up did not finish\n");
            return 1;
        }
        firstLoads.push_back(*ms);
    }
    TAxZelvan* control = hosted->control();
    const int widgetsAfterLoad = widgetCount(control);

    std::vector<double> reloads;
    for (int run = 0; run < o.reloads; ++run) {
        drainEvents();
        QElapsedTimer clock;
        clock.start();
        control->UpdateView(false);
        reloads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        CALLGRIND_DUMP_STATS_AT("reload");
    }
    if (const QString failure = loadFailure(control); !failure.isEmpty()) {
        std::fprintf(stderr, "bench_update_view: a load failed: %s\n", qPrintable(failure));
        return 1;
    }

    std::printf("  widgets under the control: %d at creation, %d after its first load\n",
                widgetsAtCreation, widgetsAfterLoad);
    printFigures("first load (start-up, true):", summarise(firstLoads), firstLoads.size(),
                 "fresh controls", o.firstGoalMs);
    printFigures("reload (UpdateView(false)):", summarise(reloads), reloads.size(), "calls",
                 o.reloadGoalMs);
    if (RUNNING_ON_VALGRIND)
        std::printf("  (under valgrind: the times above are not the control's)\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--generate") {
        if (!WriteLargeDocuments(argv[2])) {
            std::fprintf(stderr, "bench_update_view: cannot write the documents into %s\n",
                         argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "--serve") {
        int port = 0;
        if (argc == 5 && std::string(argv[3]) == "--port")
            port = std::atoi(argv[4]);
        else if (argc != 3) {
            usage();
            return 2;
        }
        return ServeFolder(argv[2], port);
    }

    const std::optional<Options> options = parseMeasureOptions(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    return measure(*options);
}
