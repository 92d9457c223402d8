#include "db/sql_dialect.h"

#include "db/stock_duplicates.h"

namespace zelvan {
namespace {

std::string call(std::string_view function, std::string_view a, std::string_view b) {
    return std::string(function) + "(" + std::string(a) + ", " + std::string(b) + ")";
}

class SqliteDialect final : public SqlDialect {
public:
    const char* now() const override { return "strftime('%Y-%m-%d %H:%M:%S', 'now')"; }
    const char* nowSeconds() const override { return "strftime('%s', 'now')"; }
    std::string textPosition(std::string_view haystack, std::string_view needle) const override {
        return call("instr", haystack, needle);
    }
    std::string character(int code) const override { return "char(" + std::to_string(code) + ")"; }
    std::string joined(std::string_view expression, std::string_view separator) const override {
        return call("group_concat", expression, separator);
    }
    std::string stockDuplicates(bool byVin) const override {
        return "SELECT NVO, Concession, Site FROM tVehicles WHERE " +
               vehicleKeySql(byVin ? "NumeroSerie" : "Immatriculation") +
               " = ?1 AND idVO <> ?2 AND " + kInStockSql + " ORDER BY Concession, NVO LIMIT " +
               std::to_string(kMaxStockDuplicates);
    }
    const char* loginTakenQuery() const override { return "SELECT 1 FROM tUsers WHERE Login = ?"; }
};

class PostgresDialect final : public SqlDialect {
public:
    const char* now() const override {
        return "to_char(now() at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')";
    }
    const char* nowSeconds() const override { return "extract(epoch from now())::bigint"; }
    std::string textPosition(std::string_view haystack, std::string_view needle) const override {
        return call("strpos", haystack, needle);
    }
    std::string character(int code) const override { return "chr(" + std::to_string(code) + ")"; }
    std::string joined(std::string_view expression, std::string_view separator) const override {
        return call("string_agg", expression, separator);
    }
    // The servers' role sees no other dealership's vehicle: the owner's function reads them.
    std::string stockDuplicates(bool byVin) const override {
        return std::string(
                   "SELECT stock_number, dealership, site FROM \"tVehicles in stock with key\"(") +
               (byVin ? "?1, ''" : "'', ?1") + ", ?2)";
    }
    // Row-level security keeps a dealership's transaction from the others' accounts: their
    // owner's function answers for a login, and says nothing more of it.
    const char* loginTakenQuery() const override { return "SELECT 1 WHERE \"login taken\"(?)"; }
};

} // namespace

const SqlDialect& sqliteDialect() {
    static const SqliteDialect dialect;
    return dialect;
}

const SqlDialect& postgresDialect() {
    static const PostgresDialect dialect;
    return dialect;
}

} // namespace zelvan
