#pragma once
// SIGUSR1 as a Qt signal: the handler only writes a byte to a socket pair (the one thing a
// signal handler may safely do); a socket notifier turns it into requested() on the event loop.

#include <QObject>

class QSocketNotifier;

namespace zelvan {

class DumpSignal : public QObject {
    Q_OBJECT
public:
    explicit DumpSignal(QObject* parent = nullptr);
    ~DumpSignal() override;
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void requested();

private:
    void readByte();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zelvan
