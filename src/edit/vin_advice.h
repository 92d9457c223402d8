#pragma once
// The server's answer about a VIN (GET vin): read from its reply, and the brand of the choice
// list the decoded maker names. Pure: no widgets, no requests.

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

struct VinAdvice {
    QString vin;          // as the server read it: upper case, without blanks and dashes
    bool valid = false;   // 17 characters of the VIN's alphabet
    bool checkOk = false; // the check digit matches (a mismatch is only a warning)
    QString maker;        // empty when the table does not know it
    QString country;
    QStringList years; // the model years the 10th character can mean
    QString message;   // the French sentence to show
};

// The advice of a "vin" reply; nothing when the text is no such reply (no "vin" root, no
// Message) or when the server refused it (a LogItem).
std::optional<VinAdvice> ReadVinReply(const QString& reply);

// The entry of `brands` that names `maker`: compared without case, accents, blanks or
// punctuation ("CITROEN" for "Citroën"); else the longest entry whose words begin the maker's
// ("MERCEDES" for "Mercedes-Benz"). Empty when none does.
QString MatchingBrand(const QString& maker, const QStringList& brands);

} // namespace zelvan
