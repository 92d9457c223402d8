#pragma once
// Which kind of record is on screen, and what the kind decides on the tool bar and header.

#include <QString>
#include <optional>

namespace zelvan {

struct RecordKindInput {
    int requestedKind = 0; // from vFromHtml: 1 used, 2 new, 3 management, else from the record
    QString typeVO;        // the reply's TypeVO
    QString statutVD;      // the reply's StatutVD
    QString idTVOProperty; // as the property reads
    QString idClientProperty;
};

struct RecordKindResult {
    QString recordKind;    // "_TVO", "_TVD", "_TVN", "_TCL"
    QString recordElement; // "tVO", or "TVC" for a customer
    QString typeVO;        // the reply's, or taken from a negated idTVO ("-3" gives "3")
};

RecordKindResult DecideRecordKind(const RecordKindInput& in);

// "VO", "VD", "VN" or "CL": the New button's caption, which other parts read the kind from.
QString KindCaption(const QString& recordKind);

// Header background for the kind as a colour number (blue*65536 + green*256 + red);
// nullopt leaves the colours as they are.
std::optional<int> HeaderColourNumber(const QString& recordKind);
inline constexpr int kHeaderDesignColour = 15461355;

bool PrintEnabled(const QString& recordKind, const QString& idVO);
bool SearchEnabled(const QString& recordKind);
bool SearchImmatEnabled(const QString& recordKind);
bool NewButtonVisible(const QString& recordKind);
bool DeleteButtonVisible(bool superAdmins);
bool SweepButtonVisible(bool superAdmins, const QString& recordKind);

} // namespace zelvan
