#pragma once
// Deleting a record with what hangs on it, the sweep of cancelled new vehicles, and the
// texts of their boxes.

#include <QString>
#include <QStringList>

namespace zelvan {

// Photo links, cost lines, then the vehicle: sent in this order, each only after the
// previous one succeeded.
QStringList VehicleDeleteStatements(const QString& idVO);
QString CustomerDeleteStatement(const QString& idClient);

QString VehicleDeleteQuestion(const QString& kindCaption, const QString& recordNumber);
QString CustomerDeleteQuestion(const QString& name, const QString& firstName);

inline const QString kDeleteTitle = QStringLiteral("Confirmation de Suppression");
inline const QString kDeletedText = QStringLiteral("Suppression terminée");
inline const QString kDeletedTitle = QStringLiteral("Fin de Suppression");
inline const QString kSweepQuestion =
    QStringLiteral("Veuillez confirmer la suppression des VN annulés sans CTM  ");
inline const QString kSweepStatement =
    QStringLiteral("DELETE * FROM tVehicles WHERE (((TypeVO)=2) AND ((Acheteur) Is Null) AND "
                   "((DateAnnulation) Is Not Null));");
inline const QString kActionCancelledTitle = QStringLiteral("Action Annulée");
inline const QString kNoVehicleIdText =
    QStringLiteral("L'identifiant du véhicule demandé n'a pas pu être restitué... ");
inline const QString kNoCustomerIdText =
    QStringLiteral("L'identifiant du client demandé n'a pas pu être restitué... ");

} // namespace zelvan
