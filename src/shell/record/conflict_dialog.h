#pragma once
// The question shown when another user changed, since the record was loaded, a field this
// user is about to save: per field the value loaded, the value now stored and the value typed,
// and the user keeps theirs or takes the stored one. Nothing is chosen for them: "Enregistrer"
// waits until each field has its answer; "Annuler" sends nothing and leaves the edit pending.

#include "edit/update_conflicts.h"
#include "platform/scoped_handler.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zelvan {

enum class ConflictChoice { KeepMine, TakeStored };

struct ConflictQuestion {
    QWidget* parent = nullptr;
    std::vector<UpdateConflict> conflicts;
};
// One choice per conflict, in its order; no value when the user cancelled.
using ConflictAnswer = std::optional<std::vector<ConflictChoice>>;
using ConflictHandler = std::function<ConflictAnswer(const ConflictQuestion&)>;

// Replaces the dialog (tests answer it); an empty handler restores the dialog. Returns the
// previous handler.
ConflictHandler SetConflictHandler(ConflictHandler handler);

using ScopedConflictHandler = ScopedHandler<ConflictHandler, &SetConflictHandler>;

// The handler's answer when one is installed, else the dialog's.
ConflictAnswer AskConflicts(const ConflictQuestion& question);

} // namespace zelvan
