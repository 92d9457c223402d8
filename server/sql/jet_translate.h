#pragma once
// One statement of the Access/Jet dialect the control sends, rewritten for SQLite. Only the
// constructs the control writes (and Jet meanings that SQLite would silently read otherwise) are
// rewritten; everything else is passed on token by token, blanks kept, for SQLite to judge.
//
//   #mm/dd/yyyy#          -> 'yyyy-mm-dd'   (ISO date text, as the database stores dates)
//   isNull(x)             -> (x IS NULL)     ((expr) IS NULL for anything but a plain name)
//   Delete * From         -> DELETE FROM
//   [name with blanks]    -> "name with blanks"
//   "text"                -> 'text'          (a double-quoted literal is text in Jet)
//   True / False          -> 1 / 0
//   a & b                 -> a || b          (Jet's concatenation, not SQLite's bit AND)
//   :NewID, :NewIDbis     -> kept as named parameters, spelt in this case
//
// Refused: a second statement (";" followed by anything but blanks), comments, statements other
// than SELECT, INSERT INTO, UPDATE and DELETE, INSERT OR / UPDATE OR, RETURNING, UPDATE or DELETE
// without a WHERE condition, other parameters, invalid dates, unbalanced parentheses, and
// whatever the tokenizer refuses. Translation never executes anything: the authorizer decides
// which tables may be touched.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class StatementKind { Select, Insert, Update, Delete };

struct JetTranslation {
    bool ok = false;
    std::string sql;                        // SQLite text, without the trailing ";"
    StatementKind kind = StatementKind::Select;
    std::vector<std::string> placeholders;  // ":NewID" / ":NewIDbis", first occurrence order, once each
    std::string error;                      // French, for a LogItem, when !ok
};

JetTranslation translateJetStatement(std::string_view statement);

// "03/15/2004" (month/day/year, one or two digits for month and day, four for the year) ->
// "2004-03-15"; nullopt for any other form or a day that does not exist.
std::optional<std::string> isoDateFromJet(std::string_view monthDayYear);
