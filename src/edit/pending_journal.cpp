#include "edit/pending_journal.h"

#include "net/write_log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sqlite3.h>

namespace zelvan {

QString JournalServer(const QString& baseHRef) {
    static const QRegularExpression session(QStringLiteral("/s/[^/]*/"));
    QString server = baseHRef;
    server.replace(session, QStringLiteral("/"));
    return server;
}

QString DefaultJournalPath() {
    return QFileInfo(LogFilePath()).absolutePath() + QStringLiteral("/journal.db");
}

QString FieldsToJson(const std::vector<JournalField>& fields) {
    QJsonArray array;
    for (const JournalField& f : fields)
        array.append(QJsonObject{{QStringLiteral("column"), f.column},
                                 {QStringLiteral("kind"), f.kind},
                                 {QStringLiteral("control"), f.control},
                                 {QStringLiteral("loaded"), f.loaded},
                                 {QStringLiteral("typed"), f.typed}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool FieldsFromJson(const QString& json, std::vector<JournalField>& fields) {
    fields.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isArray())
        return false;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (!o.value(QStringLiteral("column")).isString()) {
            fields.clear();
            return false;
        }
        fields.push_back({o.value(QStringLiteral("column")).toString(),
                          o.value(QStringLiteral("kind")).toInt(),
                          o.value(QStringLiteral("control")).toInt(),
                          o.value(QStringLiteral("loaded")).toString(),
                          o.value(QStringLiteral("typed")).toString()});
    }
    return true;
}

namespace {

sqlite3* handle(void* db) {
    return static_cast<sqlite3*>(db);
}

void bindText(sqlite3_stmt* st, int n, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(st, n, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Binds the key's columns to parameters 1..6.
void bindKey(sqlite3_stmt* st, const JournalKey& key) {
    bindText(st, 1, key.server);
    bindText(st, 2, key.user);
    bindText(st, 3, key.record);
    bindText(st, 4, key.page);
    sqlite3_bind_int(st, 5, static_cast<int>(key.kind));
    bindText(st, 6, key.lineId);
}

QString column(sqlite3_stmt* st, int n) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, n)),
                             sqlite3_column_bytes(st, n));
}

} // namespace

PendingJournal::PendingJournal(QString path) : path_(std::move(path)) {}

PendingJournal::~PendingJournal() {
    sqlite3_close(handle(db_));
}

bool PendingJournal::fail(const QString& what) {
    error_ =
        QStringLiteral("Impossible d'écrire le journal des modifications %1 : %2").arg(path_, what);
    return false;
}

bool PendingJournal::open() {
    if (db_)
        return true;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("dossier %1 impossible à créer").arg(folder));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("mémoire");
        sqlite3_close(db);
        return fail(why);
    }
    sqlite3_busy_timeout(db, 2000);
    // FULL: an entry is on the disk when put() returns, as a killed host must find it.
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS pending ("
        " server TEXT NOT NULL, user TEXT NOT NULL, record TEXT NOT NULL, page TEXT NOT NULL,"
        " kind INTEGER NOT NULL, line TEXT NOT NULL, time TEXT NOT NULL, statement TEXT NOT NULL,"
        " is_insert INTEGER NOT NULL DEFAULT 0, request_key TEXT NOT NULL DEFAULT '',"
        " fields TEXT,"
        " PRIMARY KEY (server, user, record, page, kind, line));";
    char* message = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return fail(why);
    }
    // A journal of the version before the written fields were kept gets their column; its
    // rows have none.
    bool hasFields = false;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(pending)", -1, &info, nullptr) == SQLITE_OK)
        while (sqlite3_step(info) == SQLITE_ROW)
            hasFields = hasFields || column(info, 1) == u"fields";
    sqlite3_finalize(info);
    if (!hasFields && sqlite3_exec(db, "ALTER TABLE pending ADD COLUMN fields TEXT", nullptr,
                                   nullptr, &message) != SQLITE_OK) {
        const QString why = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return fail(why);
    }
    db_ = db;
    error_.clear();
    return true;
}

bool PendingJournal::put(const JournalEntry& entry) {
    if (entry.statement.isEmpty())
        return remove(entry.key);
    if (!open())
        return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            handle(db_),
            "INSERT OR REPLACE INTO pending (server, user, record, page, kind, line, time,"
            " statement, is_insert, request_key, fields)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
            -1, &st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(handle(db_))));
    bindKey(st, entry.key);
    bindText(st, 7, entry.time.toUTC().toString(Qt::ISODateWithMs));
    bindText(st, 8, entry.statement);
    sqlite3_bind_int(st, 9, entry.insert ? 1 : 0);
    bindText(st, 10, entry.requestKey);
    if (entry.fieldsKnown)
        bindText(st, 11, FieldsToJson(entry.fields));
    else
        sqlite3_bind_null(st, 11);
    return runOnce(st);
}

bool PendingJournal::remove(const JournalKey& key) {
    if (!open())
        return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(db_),
                           "DELETE FROM pending WHERE server = ?1 AND user = ?2 AND record = ?3"
                           " AND page = ?4 AND kind = ?5 AND line = ?6",
                           -1, &st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(handle(db_))));
    bindKey(st, key);
    return runOnce(st);
}

bool PendingJournal::runOnce(void* statement) {
    auto* st = static_cast<sqlite3_stmt*>(statement);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(handle(db_))));
    error_.clear();
    return true;
}

std::vector<JournalEntry> PendingJournal::entries(const QString& server, const QString& user) {
    std::vector<JournalEntry> found;
    if (!open())
        return found;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            handle(db_),
            "SELECT server, user, record, page, kind, line, time, statement, is_insert, "
            "request_key,"
            " fields FROM pending WHERE server = ?1 AND user = ?2 ORDER BY time, rowid",
            -1, &st, nullptr) != SQLITE_OK) {
        fail(QString::fromUtf8(sqlite3_errmsg(handle(db_))));
        return found;
    }
    bindText(st, 1, server);
    bindText(st, 2, user);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        JournalEntry entry;
        entry.key.server = column(st, 0);
        entry.key.user = column(st, 1);
        entry.key.record = column(st, 2);
        entry.key.page = column(st, 3);
        entry.key.kind = static_cast<JournalKind>(sqlite3_column_int(st, 4));
        entry.key.lineId = column(st, 5);
        entry.time = QDateTime::fromString(column(st, 6), Qt::ISODateWithMs);
        entry.statement = column(st, 7);
        entry.insert = sqlite3_column_int(st, 8) != 0;
        entry.requestKey = column(st, 9);
        entry.fieldsKnown = sqlite3_column_type(st, 10) != SQLITE_NULL &&
                            FieldsFromJson(column(st, 10), entry.fields);
        found.push_back(std::move(entry));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(handle(db_))));
    return found;
}

} // namespace zelvan
