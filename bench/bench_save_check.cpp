// bench_save_check: what the check before an update costs a save.
//
//   bench_save_check --base URL [--id-tvo 101] [--id-user 1] [--field cKMS] [--runs 30]
//                    [--label TEXT]
//
// One control, offscreen, shows the record; then, --runs times, the field is given a new value
// and the save runs. Measured apart: the check alone (the record fetched again and compared, as
// the save makes it first), then the whole save (check and update). Nobody else writes the
// record meanwhile, so no question is asked. Prints the medians and the check's share.

#include "net/endpoints.h"
#include "net/http_layer.h"
#include "platform/qt/control_binding.h"
#include "shell/axzelvan.h"
#include "shell/record/conflict_dialog.h"
#include "shell/record/record_view.h"
#include "shell/record/update_conflict_check.h"
#include "ui_axzelvan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString base, idTVO = QStringLiteral("101"), idUser = QStringLiteral("1"),
                  field = QStringLiteral("cKMS"), label;
    int runs = 30;
    bool unknown = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        // An option this program does not know, or one without its value, is refused: read as
        // a pair it would shift every option after it.
        if (i + 1 >= argc) {
            unknown = true;
            break;
        }
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (arg == "--base")
            base = value;
        else if (arg == "--id-tvo")
            idTVO = value;
        else if (arg == "--id-user")
            idUser = value;
        else if (arg == "--field")
            field = value;
        else if (arg == "--runs")
            runs = value.toInt();
        else if (arg == "--label")
            label = value;
        else
            unknown = true;
    }
    if (unknown || base.isEmpty() || runs <= 0) {
        std::fputs("usage: bench_save_check --base URL [--id-tvo N] [--id-user N] [--field NAME] "
                   "[--runs N] [--label TEXT]\n",
                   stderr);
        return 2;
    }
    std::optional<QTemporaryDir> ownTemp;
    if (qEnvironmentVariableIsEmpty("TEMP")) {
        ownTemp.emplace();
        qputenv("TEMP", ownTemp->path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", (ownTemp->path() + QStringLiteral("/state")).toLocal8Bit());
    }
    int questions = 0;
    const ScopedConflictHandler noQuestion([&](const ConflictQuestion&) -> ConflictAnswer {
        ++questions;
        return std::nullopt;
    });

    TAxZelvan control;
    control.setCustomProperty(AxDispid::BaseHRef, base);
    control.setCustomProperty(AxDispid::idTVO, idTVO);
    control.setCustomProperty(AxDispid::idUser, idUser);
    control.setCustomProperty(AxDispid::UserConcession, QStringLiteral("ZELVAN"));
    control.setCustomProperty(AxDispid::UserSite, QStringLiteral("LYON"));
    control.UpdateParams();
    control.UpdateView(true);
    auto* edit = control.form()->Tabs->findChild<QLineEdit*>(field);
    if (!control.http().outcomeText().isEmpty() || !edit) {
        std::fprintf(
            stderr, "bench_save_check: the record did not load (%s)\n",
            qPrintable(edit ? control.http().outcomeText() : field + QStringLiteral(" not found")));
        return 1;
    }
    const int page = ControlTag(edit) / 10000 + 1;
    UpdateConflictCheck check(control, control.view(), control.frameWidgets());

    std::vector<double> checks, saves;
    const int start = edit->text().remove(QLatin1Char(' ')).toInt();
    for (int run = 1; run <= runs; ++run) {
        edit->setText(QString::number(start + run));
        control.EditChange(edit);
        QElapsedTimer clock;
        clock.start();
        const UpdateCheck answer = check.run(page);
        checks.push_back(msSince(clock));
        clock.restart();
        const bool saved = control.SaveChanges();
        saves.push_back(msSince(clock));
        if (answer != UpdateCheck::Send || !saved) {
            std::fprintf(stderr, "bench_save_check: save %d failed: %s\n", run,
                         qPrintable(control.http().outcomeText()));
            return 1;
        }
    }
    const double c = median(checks), s = median(saves);
    std::printf("%s: save with the check before the update, %s, idTVO %s, field %s, %d saves\n",
                label.isEmpty() ? "bench_save_check" : qPrintable(label), qPrintable(base),
                qPrintable(idTVO), qPrintable(field), runs);
    std::printf("  check alone (record fetched again, %lld bytes, and compared): median %.2f ms\n",
                QFileInfo(ReplyFilePath(ReplyFile::Check)).size(), c);
    std::printf("  whole save (check and update):                          median %.2f ms\n", s);
    std::printf("  the check's share of a save: %.0f %%; questions asked: %d\n",
                s > 0 ? 100 * c / s : 0.0, questions);
    return 0;
}
