#include "edit/list_maintenance.h"

#include "formats/sql_literal.h"

namespace zelvan {

ListKind ListKindOf(const QString& listName) {
    const QString upper = listName.toUpper();
    if (upper == u"LISTRUBRICS")
        return ListKind::Rubrics;
    if (upper == u"LISTMODELS")
        return ListKind::Models;
    if (upper == u"LISTVERSIONS")
        return ListKind::Versions;
    return ListKind::None;
}

QString ListEntryDescription(const ListEntry& e) {
    return QStringLiteral("la valeur'") + e.text + QStringLiteral("' pour le champ '") + e.listKey +
           u'\'';
}

QString ListDeleteQuestion(const ListEntry& e) {
    return QStringLiteral("Veuillez confirmer la suppression de ") + ListEntryDescription(e);
}

QString ListAddQuestion(const ListEntry& e) {
    return QStringLiteral("Veuillez confirmer l'ajout de ") + ListEntryDescription(e);
}

QString ListDeleteStatement(ListKind kind, const ListEntry& e) {
    switch (kind) {
    case ListKind::Rubrics:
        return QStringLiteral("Delete * From ListRubrics where RubricType=") +
               FormatSqlText(e.listKey) + QStringLiteral(" and RubricText=") +
               FormatSqlText(e.text);
    case ListKind::Models:
        return QStringLiteral("Delete * From ListModels where VMarque=") + FormatSqlText(e.brand) +
               QStringLiteral(" and VModele=") + FormatSqlText(e.model);
    case ListKind::Versions:
        return QStringLiteral("Delete * From ListVersions where VMarque=") +
               FormatSqlText(e.brand) + QStringLiteral(" and VModele=") + FormatSqlText(e.model) +
               QStringLiteral(" and VVersion=") + FormatSqlText(e.version) +
               QStringLiteral(" and VConcession=") + FormatSqlText(e.concession);
    case ListKind::None:
        break;
    }
    return {};
}

QString ListInsertStatement(ListKind kind, const ListEntry& e) {
    switch (kind) {
    case ListKind::Rubrics:
        return QStringLiteral("Insert into ListRubrics (RubricType, RubricIndex, RubricItem, "
                              "RubricText) Values (") +
               FormatSqlText(e.listKey) + QStringLiteral(", 0, '..' ,") + FormatSqlText(e.text) +
               u')';
    case ListKind::Models:
        return QStringLiteral("Insert into ListModels (VMarque, VModele) Values (") +
               FormatSqlText(e.brand) + QStringLiteral(", ") + FormatSqlText(e.model) + u')';
    case ListKind::Versions:
        return QStringLiteral(
                   "Insert into ListVersions (VMarque, VModele, VVersion, VConcession) Values (") +
               FormatSqlText(e.brand) + QStringLiteral(", ") + FormatSqlText(e.model) +
               QStringLiteral(", ") + FormatSqlText(e.version) + QStringLiteral(", ") +
               FormatSqlText(e.concession) + u')';
    case ListKind::None:
        break;
    }
    return {};
}

} // namespace zelvan
