#pragma once
// The pieces of the server's own SQL that each engine writes its own way. Everything else is
// written once, in SQLite's dialect, and read as PostgreSQL reads it (db_pg_text.h).

#include <string>
#include <string_view>

namespace zelvan {

class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    // The present time: 'yyyy-mm-dd hh:mm:ss' UTC, and Unix seconds.
    virtual const char* now() const = 0;
    virtual const char* nowSeconds() const = 0;
    // Where `needle` first stands in `haystack`, from 1; 0 when it does not.
    virtual std::string textPosition(std::string_view haystack, std::string_view needle) const = 0;
    // The one character of that code (10: a line break).
    virtual std::string character(int code) const = 0;
    // The aggregate of a group's texts one after the other, `separator` (SQL) between them.
    virtual std::string joined(std::string_view expression, std::string_view separator) const = 0;
    // The query of db/stock_duplicates.h, by VIN or by registration: ?1 the key, ?2 the
    // vehicle left out; its rows NVO, Concession and Site.
    virtual std::string stockDuplicates(bool byVin) const = 0;
    // A query with one parameter, the login, giving a row when some account of any dealership
    // has it, whatever dealership the transaction was given (logins are the whole server's).
    virtual const char* loginTakenQuery() const = 0;
};

const SqlDialect& sqliteDialect();
const SqlDialect& postgresDialect();

} // namespace zelvan
