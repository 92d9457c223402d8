#include "db/database.h"

#include "db/stock_duplicates.h"
#include "db/structure_store.h"
#include "schema_sql.h"

#include <algorithm>
#include <tuple>

namespace zelvan {

const std::string& schemaSql() {
    static const std::string text = kSchemaSql;
    return text;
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
CREATE INDEX IF NOT EXISTS tVehicles_Stock ON tVehicles(Concession)
  WHERE DateLivraison IS NULL AND DateAnnulation IS NULL;
)sql";
} // namespace

const std::vector<std::string>& costTotalTriggers() {
    static const std::vector<std::string> names = {"tVO - Frevo totals after insert",
                                                   "tVO - Frevo totals after update",
                                                   "tVO - Frevo totals after delete"};
    return names;
}

long long schemaVersion(DbConnection& db, std::string& error) {
    if (db.tableColumns("tSchemaVersion").empty())
        return 1;
    Statement version(db, "SELECT max(Version) FROM tSchemaVersion");
    if (version.step() && !version.isNull(0))
        return version.integer(0);
    error = version.failed() ? db.errorMessage() : "version du schéma absente (tSchemaVersion)";
    return -1;
}

std::string newerSchemaRefusal(long long version) {
    return "base plus récente que ce programme (version " + std::to_string(version) +
           ") : mettez à jour zelvan-server";
}

bool upgradeSchema(const std::string& target, std::string& error) {
    auto conn = openConnection(target, false, error);
    if (!conn)
        return false;
    DbConnection& db = *conn;
    const long long version = schemaVersion(db, error);
    if (version < 0)
        return false;
    if (version > kSchemaVersion) {
        error = newerSchemaRefusal(version);
        return false;
    }
    // The servers' role may change nothing of a PostgreSQL database: its owner upgrades it.
    if (isPostgresTarget(target)) {
        if (version == kSchemaVersion)
            return true;
        error = "base d'une version antérieure (version " + std::to_string(version) +
                ", ce programme : " + std::to_string(kSchemaVersion) +
                ") : son propriétaire doit d'abord lancer zelvan-server upgrade-db --db"
                " postgresql://PROPRIETAIRE@... --app-role ROLE";
        return false;
    }
    bool hasPassword = false, hasLastRecord = false, hasKeys = false, hasKeyDigest = false;
    {
        Statement columns(db, "SELECT name FROM pragma_table_info('tUsers')");
        while (columns.step()) {
            hasPassword = hasPassword || columns.text(0) == "PasswordHash";
            hasLastRecord = hasLastRecord || columns.text(0) == "LastRecord";
        }
    }
    {
        Statement keys(db, "SELECT name FROM pragma_table_info('tRequestKeys')");
        while (keys.step()) {
            hasKeys = true;
            hasKeyDigest = hasKeyDigest || keys.text(0) == "Digest";
        }
    }
    // The columns added since, each added once.
    std::string addedColumns;
    for (const auto& [table, column, type] :
         {std::tuple{"tVehicles", "Boite", "TEXT"}, std::tuple{"tVehicles", "Publie", "BOOLEAN"},
          std::tuple{"tConcessions", "PublierVIN", "BOOLEAN"},
          std::tuple{"tConcessions", "FeedTokenHash", "TEXT"},
          std::tuple{"tConcessions", "Doublons", "TEXT"}}) {
        const std::vector<std::string> present = db.tableColumns(table);
        if (std::find(present.begin(), present.end(), column) == present.end())
            addedColumns +=
                std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type + ";\n";
    }
    bool hasCostTotals = false;
    {
        Statement trigger(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'tVO "
                              "- Frevo totals after insert'");
        hasCostTotals = trigger.step();
    }
    std::string sql = "BEGIN IMMEDIATE;\n";
    if (!hasCostTotals)
        sql += kCostTotalsSql;
    if (!hasPassword)
        sql += "ALTER TABLE tUsers ADD COLUMN PasswordHash TEXT;\n";
    if (!hasLastRecord)
        sql += "ALTER TABLE tUsers ADD COLUMN LastKind TEXT;\n"
               "ALTER TABLE tUsers ADD COLUMN LastRecord INTEGER;\n";
    sql += kSearchIndexesSql;
    sql += addedColumns;
    sql += stockKeyIndexesSql();
    if (hasKeys && !hasKeyDigest) // a table made before the digest
        sql += "ALTER TABLE tRequestKeys ADD COLUMN Digest TEXT;\n";
    sql += "CREATE TABLE IF NOT EXISTS tSessions (TokenHash TEXT PRIMARY KEY,"
           " idUser INTEGER NOT NULL REFERENCES tUsers(idUser), Created INTEGER NOT NULL,"
           " LastSeen INTEGER NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS tRequestKeys (RequestKey TEXT PRIMARY KEY,"
           " idUser INTEGER NOT NULL, At INTEGER NOT NULL, Reply TEXT NOT NULL, Digest TEXT);\n"
           "CREATE INDEX IF NOT EXISTS tRequestKeys_At ON tRequestKeys(At);\n"
           "CREATE TABLE IF NOT EXISTS tAudit (idAudit INTEGER PRIMARY KEY, At TEXT NOT NULL,"
           " idUser INTEGER NOT NULL, Action TEXT NOT NULL, TableName TEXT NOT NULL, RowKey TEXT,"
           " OldValues TEXT, NewValues TEXT);\n"
           "CREATE INDEX IF NOT EXISTS tAudit_Row ON tAudit(TableName, RowKey);\n"
           "CREATE INDEX IF NOT EXISTS tAudit_User ON tAudit(idUser, idAudit);\n"
           "CREATE TABLE IF NOT EXISTS tSchemaVersion (Version INTEGER NOT NULL);\n"
           "DELETE FROM tSchemaVersion;\n"
           "INSERT INTO tSchemaVersion VALUES (" +
           std::to_string(kSchemaVersion) + ");\n";
    bool ok = db.exec(sql, error);
    // A database made empty by an earlier server had no screen, groups nor lists: it gets the
    // standard ones, as a new database does, in the same transaction.
    if (ok) {
        Statement rows(db, "SELECT (SELECT count(*) FROM tStructure) + (SELECT count(*) FROM"
                           " tGroups)");
        const bool bare = rows.step() && rows.integer(0) == 0;
        if (rows.failed()) {
            error = db.errorMessage();
            ok = false;
        } else {
            ok = bare ? storeStandardStructure(db, error) : addStandardGroups(db, error);
        }
    }
    if (!ok || !db.commit(error)) {
        db.rollback();
        return false;
    }
    return true;
}

const char* nowText(const DbConnection& db) {
    return db.dialect().now();
}

const char* nowSeconds(const DbConnection& db) {
    return db.dialect().nowSeconds();
}

ConnectionPool::ConnectionPool(std::string target, int size, int statementTimeoutMs) {
    for (int i = 0; i < size; ++i) {
        auto db = openConnection(target, false, error_, statementTimeoutMs);
        if (!db)
            return;
        free_.push_back(db.get());
        all_.push_back(std::move(db));
    }
}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !free_.empty(); });
    DbConnection* db = free_.back();
    free_.pop_back();
    lock.unlock();
    db->revive();
    return Lease(*this, db);
}

std::optional<ConnectionPool::Lease> ConnectionPool::tryAcquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return !free_.empty(); }))
        return std::nullopt;
    DbConnection* db = free_.back();
    free_.pop_back();
    lock.unlock();
    db->revive();
    return Lease(*this, db);
}

int ConnectionPool::inUse() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(all_.size() - free_.size());
}

ConnectionPool::Lease ConnectionPool::acquire(const std::string& concession) {
    Lease lease = acquire();
    lease.get().beginScope(concession);
    return lease;
}

namespace {
thread_local unsigned long tLosses = 0;
} // namespace

LossWatch::LossWatch() : start_(tLosses) {}

bool LossWatch::lost() const {
    return tLosses != start_;
}

void ConnectionPool::release(DbConnection* db) {
    db->endScope();
    if (db->lost())
        ++tLosses;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(db);
    }
    freed_.notify_one();
}

} // namespace zelvan
