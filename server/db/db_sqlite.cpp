#include "db/db_sqlite.h"

#include "db/database.h"
#include "db/sqlite_authorizer.h"
#include "db/sqlite_run.h"

#include <sqlite3.h>

#include <cstdio>
#include <strings.h>

namespace zelvan {
namespace {

// Before the first connection: each connection is used by one thread at a time, and the
// global memory statistics would take a process-wide mutex on every allocation.
void configureSqliteOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)done;
}

class SqliteStatement final : public DbStatement {
public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
    std::string parameterName(int i) const override {
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        return name && name[0] != '?' ? name : "";
    }
    void bindNull(int i) override { sqlite3_bind_null(stmt_, i); }
    void bindInt(int i, std::int64_t v) override { sqlite3_bind_int64(stmt_, i, v); }
    void bindDouble(int i, double v) override { sqlite3_bind_double(stmt_, i, v); }
    void bindText(int i, std::string_view v) override {
        sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    DbStep step() override {
        const int rc = sqlite3_step(stmt_);
        return rc == SQLITE_ROW ? DbStep::Row : rc == SQLITE_DONE ? DbStep::Done : DbStep::Error;
    }
    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    std::string columnName(int c) const override {
        const char* name = sqlite3_column_name(stmt_, c);
        return name ? name : "";
    }
    bool isNull(int c) const override { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    std::int64_t integer(int c) const override { return sqlite3_column_int64(stmt_, c); }
    double real(int c) const override { return sqlite3_column_double(stmt_, c); }
    std::string raw(int c) const override {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
    }
    std::string text(int c) const override {
        const int type = sqlite3_column_type(stmt_, c);
        if (type == SQLITE_NULL)
            return {};
        const char* decl = sqlite3_column_decltype(stmt_, c);
        if (decl && strcasecmp(decl, "DATE") == 0)
            return isoToFrenchDate(raw(c));
        if (decl && strcasecmp(decl, "DECIMAL") == 0 && type != SQLITE_TEXT)
            return twoDecimals(real(c));
        if (decl && strcasecmp(decl, "BOOLEAN") == 0 && type == SQLITE_INTEGER)
            return integer(c) ? "True" : "False";
        if (type == SQLITE_FLOAT)
            return twoDecimals(real(c));
        return raw(c);
    }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

class SqliteConnection final : public DbConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        clearCache(); // statements are finalised before their connection closes
        forgetResidentAuthorizer(db_);
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const SqlDialect& dialect() const override { return sqliteDialect(); }
    std::unique_ptr<DbStatement> prepare(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK ||
            !stmt) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(stmt);
    }
    bool exec(const std::string& sql, std::string& error) override {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            error = msg ? msg : sqlite3_errmsg(db_);
            sqlite3_free(msg);
            return false;
        }
        return true;
    }
    std::string errorMessage() const override { return sqlite3_errmsg(db_); }
    std::int64_t changes() const override { return sqlite3_changes64(db_); }
    std::int64_t lastInsertId() const override { return sqlite3_last_insert_rowid(db_); }
    std::vector<std::string> tableColumns(const std::string& name) override {
        return sqliteTableColumns(db_, name);
    }
    std::optional<std::int64_t> newId() override {
        Statement next(
            *this,
            "UPDATE tCompteurs SET Valeur = Valeur + 1 WHERE Nom = 'NewID' RETURNING Valeur");
        if (!next || !next.step())
            return std::nullopt;
        return next.integer(0);
    }
    // The rowid is the key: nothing to add.
    std::string insertKeyClause(const std::string&) const override { return {}; }
    std::int64_t insertedKey(const RunOutcome&) const override { return lastInsertId(); }
    std::optional<std::int64_t> structureVersion() override { return std::nullopt; }

    // One writer at a time on the file: the record changes nothing here. Its checks are read
    // before the turn, which every writer of the file waits for.
    bool begin(const WriteSubject&, std::string& error,
               const std::function<void()>& checks) override {
        if (checks)
            checks();
        // This process's writers queue here in order instead of polling in the busy handler.
        turn_ = WriteTurn::take(db_, error);
        if (!turn_)
            return false;
        if (exec("BEGIN IMMEDIATE", error))
            return true;
        turn_.release();
        return false;
    }
    using DbConnection::begin;
    bool beginRead(std::string&) override { return true; }
    bool commit(std::string& error) override {
        const bool ok = exec("COMMIT", error);
        turn_.release();
        return ok;
    }
    void rollback() override {
        std::string ignored;
        if (!sqlite3_get_autocommit(db_))
            exec("ROLLBACK", ignored);
        turn_.release();
    }
    // One file is one dealership group's: our checks keep dealerships apart.
    void beginScope(const std::string&) override {}
    void endScope() override {}
    // A session's writes queue with the record writers of this process: outside the queue they
    // would poll in the busy handler behind all of them.
    WriteTurn writeTurn() override {
        std::string ignored;
        return WriteTurn::take(db_, ignored);
    }

protected:
    std::unique_ptr<DbStatement> prepareChecked(std::string_view sql, const SqlPolicy& policy,
                                                AccessMode mode, RunOutcome& failure) override {
        sqlite3_stmt* stmt = prepareSqliteChecked(db_, sql, policy, mode, failure);
        return stmt ? std::make_unique<SqliteStatement>(stmt) : nullptr;
    }
    RunOutcome runChecked(DbStatement& statement, bool select, const SqlPolicy& policy,
                          AccessMode mode, const std::vector<NamedValue>& bindings,
                          RunLimits limits) override {
        // Every statement of this connection is SQLite's.
        return runSqliteChecked(db_, static_cast<SqliteStatement&>(statement).handle(), select,
                                policy, mode, bindings, limits);
    }

private:
    sqlite3* db_;
    WriteTurn turn_; // the write's, from begin() to commit() or rollback()
};

} // namespace

std::unique_ptr<DbConnection> openSqlite(const std::string& file, bool create, std::string& error) {
    configureSqliteOnce();
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "Impossible d'ouvrir la base " + file + " : " +
                (db ? sqlite3_errmsg(db) : "mémoire insuffisante");
        sqlite3_close(db);
        return nullptr;
    }
    auto connection = std::make_unique<SqliteConnection>(db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    if (!hardenConnection(db)) {
        error = "Réglages de sécurité refusés par SQLite.";
        return nullptr;
    }
    installResidentAuthorizer(db);
    if (!connection->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", error))
        return nullptr;
    return connection;
}

} // namespace zelvan
