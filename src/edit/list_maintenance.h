#pragma once
// Statements and texts of the choice-list maintenance: adding the typed text as an entry,
// or deleting the entry shown, in ListRubrics, ListModels or ListVersions.

#include <QString>

namespace zelvan {

enum class ListKind { None, Rubrics, Models, Versions };

// From the descriptor's list name (fieldInfo before ";"), compared in upper case.
ListKind ListKindOf(const QString& listName);

struct ListEntry {
    QString text;    // the maintained field's text
    QString listKey; // rubric type
    QString brand;   // cInfoMarque (models) or cVNInfoMarque (versions)
    QString model;
    QString version;
    QString concession; // UserConcession
};

// "la valeur'X' pour le champ 'K'" (no blank between valeur and the quote).
QString ListEntryDescription(const ListEntry& e);
QString ListDeleteQuestion(const ListEntry& e);
QString ListAddQuestion(const ListEntry& e);
inline const QString kListDeleteTitle = QStringLiteral("Confirmation de Suppression");
inline const QString kListAddTitle = QStringLiteral("Confirmation d'Ajout ");
inline const QString kListDeletedText = QStringLiteral("Suppression terminée");
inline const QString kListDeletedTitle = QStringLiteral("Fin de Suppression");
inline const QString kListAddedText = QStringLiteral("Ajout terminé");
inline const QString kListAddedTitle = QStringLiteral("Fin d'Ajout");

// Empty for ListKind::None. Every value, the list key and the brand included, is a text
// literal: a quote or an "&" in a brand can neither end the literal nor cut the request.
QString ListDeleteStatement(ListKind kind, const ListEntry& e);
QString ListInsertStatement(ListKind kind, const ListEntry& e);

} // namespace zelvan
