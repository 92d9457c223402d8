#include "startup_watch.h"

#include <QLabel>
#include <QTimer>

namespace zelvan {

namespace {
constexpr int kPollMs = 100;
// Long enough for the requests that follow a failed one during start-up to begin.
constexpr int kFailureSettleMs = 3000;
} // namespace

QString ControlOutcome(const QWidget* control) {
    const auto* label =
        control ? control->findChild<QLabel*>(QStringLiteral("LbDebugInfo0")) : nullptr;
    return label ? label->text() : QString();
}

StartupWatch::StartupWatch(QWidget* control, int limitMs, QObject* parent)
    : QObject(parent), control_(control), limitMs_(limitMs), timer_(new QTimer(this)) {
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &StartupWatch::poll);
}

void StartupWatch::start() {
    elapsed_.start();
    outcomeSince_.start();
    timer_->start();
}

void StartupWatch::poll() {
    const auto finish = [this](End end) {
        timer_->stop();
        emit finished(end);
    };
    if (!control_)
        return finish(End::Failed);
    const auto* splash = control_->findChild<QWidget*>(QStringLiteral("PanelSplash"));
    if (splash && splash->isHidden())
        return finish(End::RecordShown);
    const QString outcome = ControlOutcome(control_);
    if (outcome != lastOutcome_) {
        lastOutcome_ = outcome;
        outcomeSince_.start();
    } else if (!outcome.isEmpty() && outcomeSince_.elapsed() >= kFailureSettleMs) {
        return finish(End::Failed);
    }
    if (elapsed_.elapsed() >= limitMs_)
        finish(End::TimedOut);
}

} // namespace zelvan
