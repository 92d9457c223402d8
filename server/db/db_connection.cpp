#include "db/db_connection.h"

#include "db/db_postgres.h"
#include "db/db_sqlite.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zelvan {

DbConnection::~DbConnection() = default;

std::unique_ptr<DbStatement> DbConnection::take(const std::string& sql) {
    if (auto statement = takeKept(sql))
        return statement;
    return prepare(sql);
}

std::unique_ptr<DbStatement> DbConnection::takeKept(const std::string& key) {
    auto it = idle_.find(key);
    if (it == idle_.end())
        return nullptr;
    auto statement = std::move(it->second);
    idle_.erase(it);
    return statement;
}

void DbConnection::giveBack(const std::string& sql, std::unique_ptr<DbStatement> statement) {
    statement->reset();
    idle_.emplace(sql, std::move(statement));
}

bool isPostgresTarget(std::string_view target) {
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0)
        return true;
    // A conninfo starts with one of libpq's keywords: a file named "a=b.db" stays a file.
    static const std::string_view keywords[] = {"host",
                                                "hostaddr",
                                                "port",
                                                "dbname",
                                                "user",
                                                "password",
                                                "passfile",
                                                "service",
                                                "sslmode",
                                                "connect_timeout",
                                                "application_name",
                                                "options"};
    const std::size_t start = std::min(target.find_first_not_of(' '), target.size());
    const std::size_t eq = target.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view key = target.substr(start, eq - start);
    while (!key.empty() && key.back() == ' ')
        key.remove_suffix(1);
    return std::find(std::begin(keywords), std::end(keywords), key) != std::end(keywords);
}

std::string argumentForMessage(const std::string& argument) {
    return isPostgresTarget(argument) ? "une adresse PostgreSQL (à donner après --db)" : argument;
}

std::unique_ptr<DbConnection> openConnection(const std::string& target, bool create,
                                             std::string& error, int statementTimeoutMs,
                                             bool readsOnly) {
    if (isPostgresTarget(target))
        return openPostgres(target, statementTimeoutMs, error, readsOnly);
    return openSqlite(target, create, error);
}

std::string twoDecimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

std::string isoToFrenchDate(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + iso.substr(10);
}

} // namespace zelvan
