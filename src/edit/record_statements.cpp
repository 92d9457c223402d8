#include "edit/record_statements.h"

namespace zelvan {

QStringList VehicleDeleteStatements(const QString& idVO) {
    return {QStringLiteral("Delete * From [tVO - Liens Images] where idVO=") + idVO,
            QStringLiteral("Delete * From [tVO - Frevo] where idVO=") + idVO,
            QStringLiteral("Delete * From [tVehicles] where idVO=") + idVO};
}

QString CustomerDeleteStatement(const QString& idClient) {
    return QStringLiteral("Delete * From [tClients] where idClient=") + idClient;
}

QString VehicleDeleteQuestion(const QString& kindCaption, const QString& recordNumber) {
    return QStringLiteral("Veuillez confirmer la suppression du ") + kindCaption +
           QStringLiteral(" n°") + recordNumber;
}

QString CustomerDeleteQuestion(const QString& name, const QString& firstName) {
    return QStringLiteral("Veuillez confirmer la suppression du client \"") + name + u' ' +
           firstName + u'"';
}

} // namespace zelvan
