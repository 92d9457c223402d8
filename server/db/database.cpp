#include "db/database.h"

#include "schema_sql.h"

#include "sql/statement_runner.h"

#include <cstdio>
#include <shared_mutex>
#include <strings.h>

namespace zelvan {

const std::string& schemaSql() {
    static const std::string text = kSchemaSql;
    return text;
}

// Before the first connection: each connection is used by one thread at a time, and the
// global memory statistics would take a process-wide mutex on every allocation.
static void configureSqliteOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)done;
}

sqlite3* openDatabase(const std::string& file, bool create, std::string& error) {
    configureSqliteOnce();
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "Impossible d'ouvrir la base " + file + " : " +
                (db ? sqlite3_errmsg(db) : "mémoire insuffisante");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    // Client SQL must not reach these, whatever the authorizer says.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
    std::string ignored;
    if (!execScript(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", error)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool execScript(sqlite3* db, const std::string& sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        error = msg ? msg : sqlite3_errmsg(db);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

namespace {
// The vehicle's stored cost totals are the sums of its cost lines, kept so by the database in
// the write that changes a line (an added file fee included), so that the record never shows
// totals its lines do not make. A sum of 0 is stored as no value, as the cost tab shows it.
// Created once, with the totals of the lines already there.
constexpr char kCostTotalsSql[] = R"sql(
CREATE VIEW IF NOT EXISTS "tVO - Frevo totals" AS
  SELECT idVO,
    CASE WHEN p = 0 THEN NULL ELSE p END AS Prevision,
    CASE WHEN f = 0 THEN NULL ELSE f END AS Fixe,
    CASE WHEN i = 0 THEN NULL ELSE i END AS Interne,
    CASE WHEN e = 0 THEN NULL ELSE e END AS Externe,
    CASE WHEN t = 0 THEN NULL ELSE t END AS Total
  FROM (SELECT idVO,
          round(sum(CASE WHEN upper(coalesce(TypeFrevo, '')) IN ('FIXE', 'INTERNE', 'EXTERNE')
                    THEN 0 ELSE coalesce(MontantHT, 0) END), 2) AS p,
          round(sum(CASE WHEN upper(TypeFrevo) = 'FIXE' THEN coalesce(MontantHT, 0) ELSE 0 END), 2) AS f,
          round(sum(CASE WHEN upper(TypeFrevo) = 'INTERNE' THEN coalesce(MontantHT, 0) ELSE 0 END), 2) AS i,
          round(sum(CASE WHEN upper(TypeFrevo) = 'EXTERNE' THEN coalesce(MontantHT, 0) ELSE 0 END), 2) AS e,
          round(sum(coalesce(MontantHT, 0)), 2) AS t
        FROM "tVO - Frevo" GROUP BY idVO);
CREATE TRIGGER IF NOT EXISTS "tVO - Frevo totals after insert" AFTER INSERT ON "tVO - Frevo"
BEGIN
  UPDATE tVehicles SET (FrevoPrevision, FrevoFixe, FrevoInterne, FrevoExterne, Frevo) =
    (SELECT Prevision, Fixe, Interne, Externe, Total FROM "tVO - Frevo totals" WHERE idVO = NEW.idVO)
  WHERE idVO = NEW.idVO;
END;
CREATE TRIGGER IF NOT EXISTS "tVO - Frevo totals after update" AFTER UPDATE ON "tVO - Frevo"
BEGIN
  UPDATE tVehicles SET (FrevoPrevision, FrevoFixe, FrevoInterne, FrevoExterne, Frevo) =
    (SELECT Prevision, Fixe, Interne, Externe, Total FROM "tVO - Frevo totals" WHERE idVO = tVehicles.idVO)
  WHERE idVO IN (OLD.idVO, NEW.idVO);
END;
CREATE TRIGGER IF NOT EXISTS "tVO - Frevo totals after delete" AFTER DELETE ON "tVO - Frevo"
BEGIN
  UPDATE tVehicles SET (FrevoPrevision, FrevoFixe, FrevoInterne, FrevoExterne, Frevo) =
    (SELECT Prevision, Fixe, Interne, Externe, Total FROM "tVO - Frevo totals" WHERE idVO = OLD.idVO)
  WHERE idVO = OLD.idVO;
END;
UPDATE tVehicles SET (FrevoPrevision, FrevoFixe, FrevoInterne, FrevoExterne, Frevo) =
  (SELECT Prevision, Fixe, Interne, Externe, Total FROM "tVO - Frevo totals" t WHERE t.idVO = tVehicles.idVO);
)sql";
// The search indexes of schema.sql, for a database made before them; the one index they
// replace served only the first view's number order.
constexpr char kSearchIndexesSql[] = R"sql(
DROP INDEX IF EXISTS tVehicles_Type;
CREATE INDEX IF NOT EXISTS tVehicles_TVO_NVO ON tVehicles(Concession, Site, NVO)
  WHERE TypeVO = 1;
CREATE INDEX IF NOT EXISTS tVehicles_TVO_Immatriculation ON tVehicles(Concession, Site, Immatriculation)
  WHERE TypeVO = 1;
CREATE INDEX IF NOT EXISTS tVehicles_TVN_NVO ON tVehicles(Concession, Site, NVO)
  WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '');
CREATE INDEX IF NOT EXISTS tVehicles_TVN_Immatriculation ON tVehicles(Concession, Site, Immatriculation)
  WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '');
CREATE INDEX IF NOT EXISTS tVehicles_TVD_NVO ON tVehicles(Concession, Site, NVO)
  WHERE TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> '');
CREATE INDEX IF NOT EXISTS tVehicles_TVD_Immatriculation ON tVehicles(Concession, Site, Immatriculation)
  WHERE TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> '');
CREATE INDEX IF NOT EXISTS tClients_Nom ON tClients(Concession, Site, CliNom);
)sql";
} // namespace

const std::vector<std::string>& costTotalTriggers() {
    static const std::vector<std::string> names = {"tVO - Frevo totals after insert",
                                                   "tVO - Frevo totals after update",
                                                   "tVO - Frevo totals after delete"};
    return names;
}

bool upgradeSchema(const std::string& file, std::string& error) {
    sqlite3* db = openDatabase(file, false, error);
    if (!db)
        return false;
    bool hasPassword = false;
    {
        Statement columns(db, "SELECT name FROM pragma_table_info('tUsers')");
        while (columns.step())
            hasPassword = hasPassword || columnText(columns.stmt, 0) == "PasswordHash";
    }
    bool hasCostTotals = false;
    {
        Statement trigger(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'tVO - Frevo totals after insert'");
        hasCostTotals = trigger.step();
    }
    std::string sql = "BEGIN IMMEDIATE;\n";
    if (!hasCostTotals)
        sql += kCostTotalsSql;
    if (!hasPassword)
        sql += "ALTER TABLE tUsers ADD COLUMN PasswordHash TEXT;\n";
    sql += kSearchIndexesSql;
    sql += "CREATE TABLE IF NOT EXISTS tSessions (TokenHash TEXT PRIMARY KEY,"
           " idUser INTEGER NOT NULL REFERENCES tUsers(idUser), Created INTEGER NOT NULL,"
           " LastSeen INTEGER NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS tRequestKeys (RequestKey TEXT PRIMARY KEY,"
           " idUser INTEGER NOT NULL, At INTEGER NOT NULL, Reply TEXT NOT NULL);\n"
           "CREATE INDEX IF NOT EXISTS tRequestKeys_At ON tRequestKeys(At);\n"
           "CREATE TABLE IF NOT EXISTS tAudit (idAudit INTEGER PRIMARY KEY, At TEXT NOT NULL,"
           " idUser INTEGER NOT NULL, Action TEXT NOT NULL, TableName TEXT NOT NULL, RowKey TEXT,"
           " OldValues TEXT, NewValues TEXT);\nCOMMIT;";
    const bool ok = execScript(db, sql, error);
    std::string ignored;
    if (!ok)
        execScript(db, "ROLLBACK", ignored);
    sqlite3_close(db);
    return ok;
}

std::string isoToFrenchDate(const std::string& iso) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + iso.substr(10);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    const char* decl = sqlite3_column_decltype(stmt, column);
    const auto raw = [&] {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    };
    if (decl && strcasecmp(decl, "DATE") == 0)
        return isoToFrenchDate(raw());
    if (decl && strcasecmp(decl, "DECIMAL") == 0 && type != SQLITE_TEXT) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", sqlite3_column_double(stmt, column));
        return buf;
    }
    if (decl && strcasecmp(decl, "BOOLEAN") == 0 && type == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, column) ? "True" : "False";
    if (type == SQLITE_FLOAT) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", sqlite3_column_double(stmt, column));
        return buf;
    }
    return raw();
}

namespace {
// Connection -> its cache. Written when a pool opens or closes, read on every statement.
std::shared_mutex cachesMutex;
std::unordered_map<sqlite3*, StatementCache*> cachesByConnection;
} // namespace

StatementCache::~StatementCache() {
    for (auto& [sql, stmt] : idle_)
        sqlite3_finalize(stmt);
}

sqlite3_stmt* StatementCache::take(sqlite3* db, const std::string& sql) {
    if (auto it = idle_.find(sql); it != idle_.end()) {
        sqlite3_stmt* stmt = it->second;
        idle_.erase(it);
        return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                       &stmt, nullptr);
    return stmt;
}

void StatementCache::giveBack(const std::string& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    idle_.emplace(sql, stmt);
}

StatementCache* StatementCache::of(sqlite3* db) {
    std::shared_lock lock(cachesMutex);
    auto it = cachesByConnection.find(db);
    return it == cachesByConnection.end() ? nullptr : it->second;
}

ConnectionPool::ConnectionPool(std::string file, int size) {
    for (int i = 0; i < size; ++i) {
        sqlite3* db = openDatabase(file, false, error_);
        if (!db)
            return;
        if (!hardenConnection(db)) {
            sqlite3_close(db);
            error_ = "Réglages de sécurité refusés par SQLite.";
            return;
        }
        all_.push_back(db);
        free_.push_back(db);
        caches_.push_back(std::make_unique<StatementCache>());
        std::unique_lock lock(cachesMutex);
        cachesByConnection[db] = caches_.back().get();
    }
}

ConnectionPool::~ConnectionPool() {
    {
        std::unique_lock lock(cachesMutex);
        for (sqlite3* db : all_)
            cachesByConnection.erase(db);
    }
    caches_.clear(); // finalises the cached statements before their connections close
    for (sqlite3* db : all_)
        sqlite3_close(db);
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !free_.empty(); });
    sqlite3* db = free_.back();
    free_.pop_back();
    return Lease(*this, db);
}

void ConnectionPool::release(sqlite3* db) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(db);
    }
    freed_.notify_one();
}

} // namespace zelvan
