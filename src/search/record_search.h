#pragma once
// The search and browsing statement sent to AxQuery, and the reading of its one-row reply.
// Pure: the control's search panel and browse buttons (shell/search_panel) show the result.

#include <QString>

namespace zelvan {

enum class SearchMode { Number = 1, Registration = 2 };

struct SearchInput {
    int direction = 0; // 1 next after the key, 0 first at or after it, -1 previous before it
    SearchMode mode = SearchMode::Number;
    QString searchText;    // SearchNVO ("0" when empty)
    bool customer = false; // a customer is shown: the key is the name
    QString customerName;  // cCliNom
    QString recordKind;    // "_TVO", "_TVD", "_TVN", "_TCL"
    QString whereClause;   // the host's filter, inserted as it is
    QString userConcession;
    QString site; // the current site
};

// A registration as typed, in the form the records store: upper case, the current
// "AA-123-AA" form with its dashes and the older "1234 AB 69" form with its blanks, whatever
// blanks, dashes or dots were typed. Text of neither form comes back upper-cased and trimmed.
QString NormalizeRegistration(const QString& typed);

QString SearchKeyColumn(const SearchInput& in);
// One SELECT in the server's dialect; every "xxIDxx" (the host's filter included) becomes
// the key column's name.
QString SearchStatement(const SearchInput& in);

struct SearchResult {
    QString outcome;  // empty: found; else what LbDebugInfo0 and LbInfSearch4 show
    QString foundId;  // idtVO, or idClient for a customer; empty when no row came back
    QString keyValue; // the row's key value, for SearchNVO
    QString info1, info2, info3;
    bool row = false; // a row came back
};

// `reply` is the AxQuery reply; `in` the input the statement was built from.
SearchResult ReadSearchReply(const QString& reply, const SearchInput& in);

} // namespace zelvan
