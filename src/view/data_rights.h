#pragma once
// The user's rights: the reply's group names (GNames/GName) against a token of groups.

#include <QString>
#include <QStringList>

namespace zelvan {

// The groups of the record reply, upper case with every "USER_" removed (any case).
QStringList UserGroups(const QString& recordDoc);

// True when ";" + group + ";" occurs in the token for some group. No GNames grants nothing.
bool GetDataRights(const QStringList& groups, const QString& token);

// Warranty fields: always editable for COMPTA, for others while the validation date is empty.
bool WarrantyEditable(bool rightCompta, const QString& validationDate);

} // namespace zelvan
