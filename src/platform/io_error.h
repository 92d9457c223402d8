#pragma once
// Failures of the file system (log file, reply files) travel as IoError: they end the
// operation that hit them, as a platform error does. The control catches them at each of its
// slot and timer boundaries, so nothing throws into Qt.

#include <QString>
#include <stdexcept>

namespace zelvan {

class IoError : public std::runtime_error {
public:
    explicit IoError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace zelvan
