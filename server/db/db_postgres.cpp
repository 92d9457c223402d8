#include "db/db_postgres.h"

#include "db/database.h"
#include "db/db_pg_text.h"
#include "db/sql_name.h"
#include "db/statement_checks.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace zelvan {
namespace {

// Type identifiers of pg_type, fixed by PostgreSQL.
constexpr Oid kBool = 16, kFloat4 = 700, kFloat8 = 701, kDate = 1082, kNumeric = 1700;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// PostgreSQL's refusal of a statement in the control's words, its own text kept as the detail.
std::string postgresRefusal(const std::string& code, const std::string& message) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"57014", "Instruction interrompue : calcul trop long pour une requête"},
        {"22P02", "Valeur refusée : elle n'est pas du type de sa colonne (nombre, date, booléen)"},
        {"22007", "Date refusée : elle n'est pas une date valide"},
        {"22008", "Date refusée : elle n'est pas une date valide"},
        {"22003", "Nombre refusé : hors des limites de sa colonne"},
        {"22021", "Texte refusé : caractère NUL ou octets qui ne sont pas de l'UTF-8"},
        {"23502", "Valeur obligatoire manquante"},
        {"23503", "Fiche liée introuvable"},
        {"23505", "Valeur déjà employée par une autre fiche"},
        {"25006", "Instruction refusée : une requête de lecture ne peut rien modifier"},
        {"42501", "Accès refusé par la base"},
    };
    for (const auto& [c, text] : kTexts)
        if (code == c)
            return code == "57014" ? std::string(text) : std::string(text) + " (" + message + ")";
    return "Échec de l'exécution SQL : " + message;
}

// libpq's messages end with a newline.
std::string trimmed(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

class PgConnection;

class PgStatement final : public DbStatement {
public:
    PgStatement(PgConnection& connection, std::string name, PgText text)
        : connection_(connection), name_(std::move(name)), text_(std::move(text)),
          values_(text_.parameters.size()) {}
    ~PgStatement() override;
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    int parameterCount() const override { return static_cast<int>(values_.size()); }
    std::string parameterName(int i) const override {
        return text_.parameters[static_cast<std::size_t>(i - 1)];
    }
    void bindNull(int i) override { value(i).reset(); }
    void bindInt(int i, std::int64_t v) override { value(i) = std::to_string(v); }
    void bindDouble(int i, double v) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        value(i) = buf;
    }
    void bindText(int i, std::string_view v) override {
        // PostgreSQL's text holds no NUL: a value with one is refused, never cut short.
        if (v.find('\0') != std::string_view::npos)
            nul_ = true;
        value(i) = std::string(v);
    }
    DbStep step() override;
    void reset() override {
        result_.reset();
        row_ = -1;
        nul_ = false;
        for (auto& v : values_)
            v.reset();
    }
    // Before it runs, the columns are those PostgreSQL describes for it.
    int columnCount() const override { return PQnfields(shape()); }
    std::string columnName(int c) const override { return PQfname(shape(), c); }
    bool isNull(int c) const override { return PQgetisnull(result_.get(), row_, c) != 0; }
    std::int64_t integer(int c) const override {
        if (PQftype(result_.get(), c) == kBool)
            return value(c) == "t" ? 1 : 0;
        return std::strtoll(value(c).c_str(), nullptr, 10);
    }
    double real(int c) const override { return std::strtod(value(c).c_str(), nullptr); }
    std::string raw(int c) const override {
        if (isNull(c))
            return {};
        switch (PQftype(result_.get(), c)) {
        case kBool:
            return value(c) == "t" ? "1" : "0";
        case kNumeric:
        case kFloat4:
        case kFloat8: {
            // As SQLite writes a number of a DECIMAL column: whole values without decimals.
            const double v = real(c);
            char buf[64];
            if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
            else
                std::snprintf(buf, sizeof buf, "%.15g", v);
            return buf;
        }
        default:
            return value(c);
        }
    }
    std::string text(int c) const override {
        if (isNull(c))
            return {};
        switch (PQftype(result_.get(), c)) {
        case kBool:
            return value(c) == "t" ? "True" : "False";
        case kDate:
            return isoToFrenchDate(value(c));
        case kNumeric:
        case kFloat4:
        case kFloat8:
            return twoDecimals(real(c));
        default:
            return value(c);
        }
    }

private:
    const PGresult* shape() const;
    std::optional<std::string>& value(int i) { return values_[static_cast<std::size_t>(i - 1)]; }
    std::string value(int c) const {
        return std::string(PQgetvalue(result_.get(), row_, c),
                           static_cast<std::size_t>(PQgetlength(result_.get(), row_, c)));
    }

    PgConnection& connection_;
    std::string name_;
    PgText text_;
    std::vector<std::optional<std::string>> values_;
    bool nul_ = false;
    Result result_;
    mutable Result description_;
    int row_ = -1;
};

class PgConnection final : public DbConnection {
public:
    PgConnection(PGconn* conn, std::string settings)
        : conn_(conn), settings_(std::move(settings)) {}
    ~PgConnection() override {
        clearCache();
        PQfinish(conn_);
    }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    const SqlDialect& dialect() const override { return postgresDialect(); }

    std::unique_ptr<DbStatement> prepare(const std::string& sql) override {
        PgText text = postgresText(sql);
        const std::string name = "zs" + std::to_string(++statements_);
        Result r(PQprepare(conn_, name.c_str(), text.sql.c_str(), 0, nullptr));
        if (!ok(r.get()))
            return nullptr;
        return std::make_unique<PgStatement>(*this, name, std::move(text));
    }

    bool exec(const std::string& sql, std::string& error) override {
        if (!enterScope()) {
            error = error_;
            return false;
        }
        Result r(PQexec(conn_, postgresText(sql).sql.c_str()));
        if (!ok(r.get())) {
            error = error_;
            return false;
        }
        return true;
    }

    std::string errorMessage() const override { return error_; }
    std::string errorCode() const override { return code_; }
    std::int64_t changes() const override { return changes_; }
    std::int64_t lastInsertId() const override { return 0; }

    std::vector<std::string> tableColumns(const std::string& name) override {
        Statement st(*this, "SELECT column_name FROM information_schema.columns"
                            " WHERE table_schema = current_schema() AND table_name = ?"
                            " ORDER BY ordinal_position");
        st.bind(1, name);
        std::vector<std::string> columns;
        while (st.step())
            columns.push_back(st.raw(0));
        return columns;
    }
    // The sequence gives it: a counter's row would be locked until commit, one write at a
    // time across every server.
    std::optional<std::int64_t> newId() override {
        Statement next(*this, "SELECT nextval('\"NewID\"')");
        if (!next || !next.step())
            return std::nullopt;
        return next.integer(0);
    }
    // No rowid: an insert gives back its key.
    std::string insertKeyClause(const std::string& keyColumn) const override {
        return " RETURNING " + quoteSqlName(keyColumn);
    }
    std::int64_t insertedKey(const RunOutcome& insert) const override {
        return !insert.rows.empty() && !insert.rows.front().empty()
                   ? std::strtoll(insert.rows.front().front().text.c_str(), nullptr, 10)
                   : 0;
    }
    std::optional<std::int64_t> structureVersion() override {
        // A database made before the version existed: a failed statement would end the
        // transaction, so whether it has one is asked once per connection (a process may open
        // several databases), in a way that cannot fail.
        if (hasVersion_ < 0) {
            Statement st(*this, "SELECT to_regclass('public.\"tStructureVersion\"') IS NOT NULL");
            if (!st || !st.step())
                return std::nullopt;
            hasVersion_ = st.integer(0) ? 1 : 0;
        }
        if (hasVersion_ != 1)
            return std::nullopt;
        Statement st(*this, "SELECT count(*), max(\"Version\") FROM \"tStructureVersion\"");
        if (st && st.step() && st.integer(0) == 1)
            return st.integer(1);
        return std::nullopt;
    }

    // A write's checks read what it is about to change (a photo linked once, a line's invoice),
    // all of it rows of one record: the writes about one record take turns, as SQLite's BEGIN
    // IMMEDIATE makes them, here on every server sharing the database. The record's turn is
    // taken under the dealership's in shared mode, so that a write whose record is not known
    // (exclusive) still waits for all of them; other dealerships' writes never wait.
    bool begin(const WriteSubject& subject, std::string& error,
               const std::function<void()>& checks) override {
        if (!leaveImplicit(error))
            return false;
        std::vector<Query> queries{{"BEGIN", {}}};
        if (scoped_)
            queries.push_back(scopeQuery());
        // A 64-bit key of dealership, family and id: two records that happen to share one
        // only take turns, nothing worse.
        const std::string record =
            scope_ + '\x1f' + subject.family + '\x1f' + std::to_string(subject.id);
        if (subject.family.empty())
            queries.push_back(
                {"SELECT pg_advisory_xact_lock(1515, hashtext($1))", {scope_.c_str()}});
        else
            queries.push_back({"SELECT pg_advisory_xact_lock_shared(1515, hashtext($1)),"
                               " pg_advisory_xact_lock(hashtextextended($2, 1515))",
                               {scope_.c_str(), record.c_str()}});
        if (!batch(queries, error)) {
            rollbackAfterBatch();
            return false;
        }
        explicit_ = true;
        if (checks)
            checks();
        return true;
    }
    using DbConnection::begin;
    bool beginRead(std::string& error) override { return open("BEGIN READ ONLY", error); }
    bool commit(std::string& error) override {
        explicit_ = false;
        return plain("COMMIT", error);
    }
    void rollback() override {
        std::string ignored;
        if (explicit_ || implicit_)
            plain("ROLLBACK", ignored);
        explicit_ = implicit_ = false;
    }
    void revive() override {
        // A node that became a standby takes no writes: libpq finds the primary again.
        if (PQstatus(conn_) != CONNECTION_OK || onStandby())
            reopen();
        lost_ = false;
        // Statements the request that met a reopen gave back name nothing in the new session.
        if (reopened_) {
            clearCache();
            reopened_ = false;
        }
    }
    void beginScope(const std::string& concession) override {
        scope_ = concession;
        scoped_ = true;
    }
    void endScope() override {
        std::string ignored;
        if (explicit_)
            rollback();
        else if (implicit_)
            plain("COMMIT", ignored);
        explicit_ = implicit_ = false;
        scoped_ = false;
        scope_.clear();
    }
    // The record's turn is taken inside the transaction, across every server (begin()).
    WriteTurn writeTurn() override { return WriteTurn::unneeded(); }

    // A statement or an exec: the dealership applies to the transaction it runs in, one opened
    // for it when none is.
    bool enterScope() {
        if (!scoped_ || explicit_ || implicit_)
            return true;
        std::string error;
        if (!batch({{"BEGIN", {}}, scopeQuery()}, error)) {
            rollbackAfterBatch();
            return false;
        }
        implicit_ = true;
        return true;
    }

    Result execPrepared(const std::string& name,
                        const std::vector<std::optional<std::string>>& values) {
        std::vector<const char*> params;
        params.reserve(values.size());
        for (const auto& v : values)
            params.push_back(v ? v->c_str() : nullptr);
        Result r(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), params.data(),
                                nullptr, nullptr, 0));
        if (ok(r.get())) {
            const char* tuples = PQcmdTuples(r.get());
            changes_ = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
        }
        return r;
    }

    Result describe(const std::string& name) {
        return Result(PQdescribePrepared(conn_, name.c_str()));
    }

    void deallocate(const std::string& name) {
        // Out of a failed transaction PostgreSQL refuses everything; the name goes with the
        // connection then.
        if (PQtransactionStatus(conn_) != PQTRANS_INERROR)
            Result(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
    }

    bool lost() const override { return lost_; }

    void failed(std::string message, std::string code) {
        error_ = std::move(message);
        code_ = std::move(code);
        noteLoss(code_);
        // A statement outside a write leaves no transaction of its own half done.
        if (implicit_) {
            std::string ignored;
            implicit_ = false;
            plain("ROLLBACK", ignored);
        }
    }

protected:
    // One statement only: a ';' outside quotes would start another, which PostgreSQL refuses
    // for a prepared statement anyway.
    std::unique_ptr<DbStatement> prepareChecked(std::string_view sql, const SqlPolicy&, AccessMode,
                                                RunOutcome& failure) override {
        auto statement = prepare(std::string(sql));
        if (!statement)
            failure = failedRun(postgresRefusal(code_, error_));
        return statement;
    }
    // The engine's rights and row-level security judge the statement.
    RunOutcome runChecked(DbStatement& statement, bool select, const SqlPolicy&, AccessMode,
                          const std::vector<NamedValue>& bindings, RunLimits limits) override {
        if (std::string refused = bindRefusal(statement, bindings); !refused.empty())
            return failedRun(std::move(refused));
        RunOutcome outcome;
        RowsRead read = readStatementRows(*this, statement, limits.maxRows);
        if (!read.ok) {
            outcome.error = postgresRefusal(code_, error_);
            return outcome;
        }
        outcome.rows = std::move(read.rows);
        outcome.more = read.more;
        if (!select)
            outcome.changes = changes_;
        outcome.ok = true;
        return outcome;
    }

private:
    bool ok(PGresult* r) {
        const auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return true;
        const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const std::string message = trimmed(PQresultErrorMessage(r));
        failed(message.empty() ? std::string(PQerrorMessage(conn_)) : message, code ? code : "");
        return false;
    }
    bool plain(const char* sql, std::string& error) {
        Result r(PQexec(conn_, sql));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            error = error_ = trimmed(PQresultErrorMessage(r.get()));
            code_ = state ? state : "";
            noteLoss(code_);
            return false;
        }
        return true;
    }
    struct Query {
        const char* sql;
        std::vector<const char*> values;
    };
    Query scopeQuery() const {
        return {
            "SELECT set_config('app.concession', $1, true), set_config('app.scoped', 'on', true)",
            {scope_.c_str()}};
    }

    // The queries sent together and answered in one round trip (libpq's pipeline mode), in
    // order: a transaction's opening took one round trip per step. False and `error` (error_,
    // code_) at the first that fails; those after it are not run.
    bool batch(const std::vector<Query>& queries, std::string& error) {
        if (PQenterPipelineMode(conn_) != 1) {
            error = error_ = PQerrorMessage(conn_);
            return false;
        }
        bool sent = true;
        for (const Query& q : queries)
            sent = sent && PQsendQueryParams(conn_, q.sql, static_cast<int>(q.values.size()),
                                             nullptr, q.values.data(), nullptr, nullptr, 0) == 1;
        sent = sent && PQpipelineSync(conn_) == 1;
        std::string message, code;
        bool good = sent;
        if (sent) {
            for (std::size_t i = 0; i < queries.size(); ++i)
                while (PGresult* raw = PQgetResult(conn_)) {
                    const Result r(raw);
                    const auto status = PQresultStatus(raw);
                    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || !good)
                        continue;
                    good = false;
                    message = PQresultErrorMessage(raw);
                    const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
                    code = state ? state : "";
                }
            const Result sync(PQgetResult(conn_));
            if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC && good) {
                good = false;
                message = PQerrorMessage(conn_);
            }
        } else {
            message = PQerrorMessage(conn_);
        }
        if (!good)
            noteLoss(code);
        if (PQexitPipelineMode(conn_) != 1) {
            // Results left unread: the connection is opened again before its next use.
            reopen();
            good = false;
        }
        if (good)
            return true;
        message = trimmed(message);
        error = error_ = message.empty() ? std::string("connexion interrompue") : message;
        code_ = code;
        return false;
    }
    // A failure that says the session is gone or cannot write (the server stopped or crashed,
    // the network cut, a standby): the request's outcome is unknown, not refused.
    void noteLoss(const std::string& code) {
        if (PQstatus(conn_) != CONNECTION_OK || code.starts_with("08") || code == "57P01" ||
            code == "57P02" || code == "57P03" || (code == "25006" && onStandby()))
            lost_ = true;
    }
    bool onStandby() const {
        const char* standby = PQparameterStatus(conn_, "in_hot_standby");
        return standby && std::string_view(standby) == "on";
    }
    // A new session in place of the old one, its prepared statements and transaction gone. The
    // settings are sent bare: in a dealership's transaction, its rollback would undo them.
    void reopen() {
        clearCache();
        PQreset(conn_);
        // Whatever the request ran in the old session is not known to have happened.
        lost_ = true;
        reopened_ = true;
        explicit_ = implicit_ = false;
        if (PQstatus(conn_) == CONNECTION_OK)
            Result(PQexec(conn_, settings_.c_str()));
    }
    // After a failed batch: the transaction it may have opened is given up.
    void rollbackAfterBatch() {
        explicit_ = implicit_ = false;
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            std::string ignored;
            plain("ROLLBACK", ignored);
        }
    }
    bool leaveImplicit(std::string& error) {
        if (!implicit_)
            return true;
        implicit_ = false;
        return plain("COMMIT", error);
    }
    bool open(const char* sql, std::string& error) {
        if (!leaveImplicit(error))
            return false;
        std::vector<Query> queries{{sql, {}}};
        if (scoped_)
            queries.push_back(scopeQuery());
        if (!batch(queries, error)) {
            rollbackAfterBatch();
            return false;
        }
        explicit_ = true;
        return true;
    }

    PGconn* conn_;
    std::string settings_;
    std::string error_;
    std::string code_;
    std::int64_t changes_ = 0;
    unsigned long statements_ = 0;
    std::string scope_;
    bool scoped_ = false;
    bool explicit_ = false;
    bool implicit_ = false;
    bool reopened_ = false;
    bool lost_ = false;
    int hasVersion_ = -1; // whether tStructureVersion exists: -1 not asked yet
};

PgStatement::~PgStatement() {
    connection_.deallocate(name_);
}

const PGresult* PgStatement::shape() const {
    if (result_)
        return result_.get();
    if (!description_)
        description_ = connection_.describe(name_);
    return description_.get();
}

DbStep PgStatement::step() {
    if (!result_) {
        if (nul_) {
            connection_.failed("caractère NUL refusé dans une valeur", "22021");
            return DbStep::Error;
        }
        if (!connection_.enterScope())
            return DbStep::Error;
        result_ = connection_.execPrepared(name_, values_);
        const auto status = PQresultStatus(result_.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            result_.reset();
            return DbStep::Error;
        }
        row_ = -1;
    }
    if (row_ + 1 < PQntuples(result_.get())) {
        ++row_;
        return DbStep::Row;
    }
    return DbStep::Done;
}

} // namespace

std::unique_ptr<DbConnection> openPostgres(const std::string& target, int statementTimeoutMs,
                                           std::string& error, bool readsOnly) {
    // libpq's complaint about an address it cannot read quotes the address, password and all.
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(target.c_str(), &parseError);
    PQfreemem(parseError);
    if (!parsed) {
        error = "Connexion à PostgreSQL impossible : adresse de la base illisible (attendu :"
                " postgresql://ROLE@HOTE/BASE ou host=... dbname=...).";
        return nullptr;
    }
    PQconninfoFree(parsed);
    // What following a failover needs where neither the address nor libpq's environment says
    // otherwise: of several hosts, the one that takes writes (a standby is passed over); a host
    // that does not answer given up after a few seconds, for the next one; a connection to a
    // host that vanished (no reset ever comes) noticed within seconds, not TCP's minutes. The
    // address's own values come after these, and win.
    struct Default {
        const char *keyword, *environment, *value;
    };
    const Default kDefaults[] = {
        {"target_session_attrs", "PGTARGETSESSIONATTRS", readsOnly ? "any" : "read-write"},
        {"connect_timeout", "PGCONNECT_TIMEOUT", "5"},
        {"keepalives_idle", nullptr, "10"},
        {"keepalives_interval", nullptr, "3"},
        {"keepalives_count", nullptr, "3"},
        {"tcp_user_timeout", nullptr, "10000"},
    };
    std::vector<const char*> keywords, values;
    for (const Default& d : kDefaults)
        if (!d.environment || !std::getenv(d.environment)) {
            keywords.push_back(d.keyword);
            values.push_back(d.value);
        }
    keywords.push_back("dbname");
    values.push_back(target.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        error = "Connexion à PostgreSQL impossible : " +
                trimmed(conn ? PQerrorMessage(conn) : "mémoire insuffisante");
        PQfinish(conn);
        return nullptr;
    }
    const std::string settings = "set datestyle = 'ISO, YMD'; set client_encoding = 'UTF8';"
                                 " set timezone = 'UTC'; set statement_timeout = " +
                                 std::to_string(statementTimeoutMs) + ";";
    auto connection = std::make_unique<PgConnection>(conn, settings);
    if (!connection->exec(settings, error)) {
        error = "Réglages de la connexion PostgreSQL refusés : " + error;
        return nullptr;
    }
    return connection;
}

} // namespace zelvan
