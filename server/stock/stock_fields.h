#pragma once
// The fields of a record kind that a stock file may fill: those of the kind's pages of its
// record table in the screen description (tStructure) that are columns of that table, with
// the column's type from the schema, the caption, length, mandatory flag, rights and default
// the description gives, and the choice list the control fills the field from. Identifiers,
// owner, dealership and record type are the server's, never a file's.

#include "db/db_connection.h"
#include "db/value_types.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

enum class StockKind { Used, Management, New, Customer };

// "vo", "vd", "vn", "cl" (any case); nullopt for another word.
std::optional<StockKind> stockKindOf(std::string_view word);
// "_TVO", "_TVD", "_TVN", "_TCL": the kind as the description names it.
std::string descriptionKind(StockKind kind);
// "VO", "VD", "VN", "CL": the kind's word, as stockKindOf reads it.
const char* kindCode(StockKind kind);
// tVehicles or tClients.
const char* recordTable(StockKind kind);
bool isVehicle(StockKind kind);

// Where a field's values come from, as the control chooses its list.
enum class ChoiceSource {
    None,        // free
    Rubric,      // an entry of ListRubrics of type `listKey` (its code before " : ")
    RubricIndex, // the entry's number in that list, from 1 (ModeTVA)
    Site,        // a site of the dealership
    Brand,       // a brand of ListModels (used) or of the dealership's ListVersions (new)
    Model,       // a model of the line's brand, from the same list
    TypeVersion, // a version of the line's model (the dealership's ListVersions)
    Options,     // abbreviations of ListOptions `listKey`, stored ";A;B;"
};

struct StockField {
    std::string column;  // as the schema spells it
    std::string caption; // empty when the description gives none
    ValueType type = ValueType::Text;
    std::size_t maxLength = 0; // characters; 0: none
    bool mandatory = false;
    std::vector<std::string> tags; // the groups that may write it, one tag per entry
    std::string defval;            // a new record's value when none is given ("now": today)
    ChoiceSource source = ChoiceSource::None;
    std::string listKey; // upper case
};

struct StockFields {
    std::vector<StockField> fields;

    // The field a header cell names: its column name or its caption (any case, blanks
    // around dropped). Null when none; `ambiguous` when the caption is that of several.
    const StockField* named(std::string_view header, bool& ambiguous) const;
    // The caption when it names this field alone, else the column name.
    std::string headerOf(const StockField& field) const;
};

// The fields of `kind` for the dealership, in the order of the description.
StockFields loadStockFields(DbConnection& db, const std::string& concession, StockKind kind);

// The choice lists the fields of a kind are checked against, read once for the dealership.
class ChoiceLists {
public:
    static ChoiceLists load(DbConnection& db, const std::string& concession, StockKind kind);

    // The value as it is stored when it is an entry of the field's list (`brand` and `model`
    // are the line's, for the lists that hang on them); nullopt and `reason` (French) when it
    // is not. A list that holds no entry at all checks nothing: the dealership has not filled
    // it yet.
    std::optional<std::string> check(const StockField& field, const std::string& value,
                                     const std::string& brand, const std::string& model,
                                     std::string& reason) const;

private:
    struct Entries {
        std::vector<std::string> stored;          // as the field stores them
        std::map<std::string, std::size_t> index; // upper-cased forms to their entry
    };
    static void add(Entries& list, const std::string& stored, const std::string& shown);
    std::map<std::string, Entries> rubrics_; // by upper-cased type
    Entries sites_, brands_;
    std::map<std::string, Entries> models_;   // by upper-cased brand
    std::map<std::string, Entries> versions_; // by upper-cased model
    std::map<std::string, Entries> options_;  // by list
};

} // namespace zelvan
