#pragma once
// The question before the host's window closes while the control has something pending, as
// a browser asks before it unloads a page: "Enregistrer" saves and closes only when nothing is
// left pending, "Ne pas enregistrer" gives the edits up and closes, "Annuler" keeps the window.
// The control publishes HasPendingEdits, SaveBeforeClose and DiscardPendingEdits (invokable);
// a control without them is never asked about.

#include <QObject>
#include <functional>

class QWidget;

namespace zelvan {

enum class CloseAnswer { Save, Discard, Cancel };
using CloseAsker = std::function<CloseAnswer(QWidget* window)>;

// The three-button box.
CloseAnswer AskBeforeClosing(QWidget* window);

// False too when the control publishes no such method.
bool ControlHasPendingEdits(QWidget* control);

// Watches the window's close events while it lives (the window outlives it). An empty asker
// never asks (no one could answer).
class CloseGuard : public QObject {
public:
    CloseGuard(QWidget* window, QWidget* control, CloseAsker ask);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* control_;
    CloseAsker ask_;
};

} // namespace zelvan
