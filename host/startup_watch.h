#pragma once
// Tells when the control's start-up is over, as the host sees it from outside: the splash
// PanelSplash hidden (the first record is on screen, whatever its outcome), or the start-up
// failed (an outcome text in LbDebugInfo0 that stays while the splash is still up, so the
// sequence stopped), or the time limit passed.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace zelvan {

class StartupWatch : public QObject {
    Q_OBJECT
public:
    enum class End { RecordShown, Failed, TimedOut };

    StartupWatch(QWidget* control, int limitMs, QObject* parent = nullptr);
    void start();

signals:
    void finished(StartupWatch::End end);

private:
    void poll();

    QPointer<QWidget> control_;
    int limitMs_;
    QTimer* timer_;
    QElapsedTimer elapsed_;
    QElapsedTimer outcomeSince_;
    QString lastOutcome_;
};

// The outcome text the control shows (LbDebugInfo0), empty when it has no such label.
QString ControlOutcome(const QWidget* control);

} // namespace zelvan
