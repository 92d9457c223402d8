#include "shell/record/conflict_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelvan {

namespace {

ConflictHandler& handler() {
    static ConflictHandler h;
    return h;
}

ConflictAnswer askWithQt(const ConflictQuestion& q) {
    QDialog dialog(q.parent);
    dialog.setWindowTitle(QStringLiteral("Modification par un autre utilisateur"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(
        QStringLiteral("Un autre utilisateur a enregistré ces champs depuis leur chargement. "
                       "Pour chacun, gardez votre valeur ou prenez la valeur enregistrée."),
        &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* table = new QTableWidget(static_cast<int>(q.conflicts.size()), 5, &dialog);
    table->setObjectName(QStringLiteral("ConflictTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Champ"), QStringLiteral("Valeur chargée"),
                                      QStringLiteral("Valeur enregistrée"),
                                      QStringLiteral("Votre valeur"), QString()});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    std::vector<QButtonGroup*> groups;
    for (int row = 0; row < table->rowCount(); ++row) {
        const UpdateConflict& c = q.conflicts[static_cast<size_t>(row)];
        const QString texts[] = {c.name, c.loaded, c.stored, c.typed};
        for (int column = 0; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(texts[column]));
        auto* cell = new QWidget(table);
        auto* buttons = new QHBoxLayout(cell);
        buttons->setContentsMargins(4, 0, 4, 0);
        auto* group = new QButtonGroup(cell);
        auto* mine = new QRadioButton(QStringLiteral("Garder ma valeur"), cell);
        auto* theirs = new QRadioButton(QStringLiteral("Prendre la valeur enregistrée"), cell);
        group->addButton(mine, static_cast<int>(ConflictChoice::KeepMine));
        group->addButton(theirs, static_cast<int>(ConflictChoice::TakeStored));
        buttons->addWidget(mine);
        buttons->addWidget(theirs);
        table->setCellWidget(row, 4, cell);
        groups.push_back(group);
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);

    auto* box = new QDialogButtonBox(&dialog);
    QPushButton* save = box->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Neither answer is assumed: keeping would overwrite the other user's value, taking would
    // drop what this user typed.
    const auto answered = [&groups] {
        for (const QButtonGroup* g : groups)
            if (g->checkedId() < 0)
                return false;
        return true;
    };
    save->setEnabled(false);
    for (QButtonGroup* g : groups)
        QObject::connect(g, &QButtonGroup::idClicked, save,
                         [save, answered] { save->setEnabled(answered()); });
    dialog.resize(760, 160 + 32 * table->rowCount());
    // The save shows the wait cursor; the question is the user's turn.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    QApplication::restoreOverrideCursor();
    if (result != QDialog::Accepted || !answered())
        return std::nullopt;
    std::vector<ConflictChoice> choices;
    for (const QButtonGroup* g : groups)
        choices.push_back(static_cast<ConflictChoice>(g->checkedId()));
    return choices;
}

} // namespace

ConflictHandler SetConflictHandler(ConflictHandler h) {
    ConflictHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

ConflictAnswer AskConflicts(const ConflictQuestion& question) {
    ConflictAnswer answer = handler() ? handler()(question) : askWithQt(question);
    // An answer that does not give each field its choice sends nothing.
    if (answer && answer->size() != question.conflicts.size())
        return std::nullopt;
    return answer;
}

} // namespace zelvan
