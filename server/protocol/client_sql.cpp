#include "protocol/client_sql.h"

#include "db/database.h"
#include "db/transaction_guard.h"
#include "protocol/duplicate_check.h"
#include "protocol/structure_rights.h"
#include "protocol/write_policy.h"
#include "sql/statement_builder.h"
#include "sql/statement_parser.h"

#include <optional>

namespace zelvan {
namespace {

const std::vector<std::string> kWritable = {"tVehicles",   "tVO - Frevo", "tVO - Liens Images",
                                            "tClients",    "ListRubrics", "ListModels",
                                            "ListVersions"};
const std::vector<std::string> kSearchViews = {"TVO", "TVD", "TVN", "TCL"};

const SqlPolicy& writePolicy() {
    static const SqlPolicy p = [] {
        SqlPolicy s;
        for (const auto& t : kWritable)
            s.writable.insert(t);
        for (const auto& t : costTotalTriggers())
            s.triggers.insert(t);
        s.functions = defaultFunctions();
        s.keepAs = "write";
        return s;
    }();
    return p;
}

const SqlPolicy& readPolicy() {
    static const SqlPolicy p = [] {
        SqlPolicy s;
        for (const auto& v : kSearchViews)
            s.readable.insert(v);
        s.functions = defaultFunctions();
        s.keepAs = "read";
        return s;
    }();
    return p;
}

std::string valueText(const SqlLiteral& v) {
    return v.kind == LiteralKind::Null ? std::string("NULL")
           : v.text.empty()            ? std::to_string(v.integer)
                                       : v.text;
}

// "column=value" lines of rows, for the audit.
std::string rowsText(const std::vector<ResultRow>& rows) {
    std::string out;
    for (const ResultRow& row : rows) {
        if (!out.empty())
            out += "\n";
        for (const ResultCell& cell : row)
            out += cell.name + "=" + (cell.null ? std::string("NULL") : cell.text) + "\n";
    }
    return out;
}

const char* verbName(SqlVerb v) {
    switch (v) {
    case SqlVerb::Insert:
        return "INSERT";
    case SqlVerb::Update:
        return "UPDATE";
    case SqlVerb::Delete:
        return "DELETE";
    case SqlVerb::Select:
        break;
    }
    return "SELECT";
}

std::optional<std::int64_t> integerOf(const SqlLiteral* v) {
    if (!v || v->kind != LiteralKind::Integer)
        return std::nullopt;
    return v->integer;
}

std::optional<std::int64_t> keyOf(const ResolvedWrite& w, std::string_view column) {
    const KeyTerm* t = w.term(column);
    return t && t->op == TermOp::Equals ? integerOf(&t->value) : std::nullopt;
}

// The record a write is about, from the shapes planWrite accepts: a vehicle's own row, cost
// lines and photo links by its idVO; a customer by idClient. The checks of each read that
// record's rows only. A cost line named by idFrevo is its vehicle's: the line's idVO never
// changes, so it is read before the turn. Anything else (a new record, the sweep, the lists)
// takes the dealership's turn; a shape refused later changes nothing whichever turn it took.
WriteSubject subjectOf(DbConnection& db, const ResolvedWrite& w) {
    const std::string& table = w.table->name;
    std::optional<std::int64_t> vehicle, customer;
    if (table == "tVehicles") {
        if (w.verb != SqlVerb::Insert)
            vehicle = keyOf(w, "idVO");
    } else if (table == "tVO - Frevo" || table == "tVO - Liens Images") {
        vehicle = w.verb == SqlVerb::Insert ? integerOf(w.value("idVO")) : keyOf(w, "idVO");
        const std::optional<std::int64_t> line =
            table == "tVO - Frevo" ? keyOf(w, "idFrevo") : std::nullopt;
        if (!vehicle && line) {
            Statement st(db, "SELECT idVO FROM \"tVO - Frevo\" WHERE idFrevo = ?");
            st.bind(1, static_cast<long long>(*line));
            if (st.step())
                vehicle = st.integer(0);
        }
    } else if (table == "tClients" && w.verb != SqlVerb::Insert) {
        customer = keyOf(w, "idClient");
    }
    if (vehicle)
        return {"vehicle", *vehicle};
    if (customer)
        return {"customer", *customer};
    return {};
}

} // namespace

TableCatalog writableTables(DbConnection& db) {
    return TableCatalog::load(db, kWritable);
}
TableCatalog searchViews(DbConnection& db) {
    return TableCatalog::load(db, kSearchViews);
}

namespace {

// The planned write run in the caller's transaction: its old rows read, the statement with its
// new identifier, and its audit row. r.error says why it failed; the caller then rolls back.
void runPlanned(DbConnection& db, const SessionUser& user, const WritePlan& plan,
                ClientSqlResult& r) {
    const ResolvedWrite& w = plan.write;

    std::vector<NamedValue> ids;
    for (const ColumnValue& v : w.values) {
        if (v.value.kind != LiteralKind::Placeholder)
            continue;
        if (!r.hadPlaceholder) {
            // One identifier for both placeholders: a new vehicle keeps idTVO equal to idVO.
            const std::optional<std::int64_t> id = db.newId();
            if (!id) {
                r.error = "Compteur d'identifiants introuvable.";
                return;
            }
            r.newId = *id;
            r.hadPlaceholder = true;
        }
        ids.push_back({v.value.text, static_cast<std::int64_t>(r.newId)});
    }

    std::string oldValues;
    if (w.verb != SqlVerb::Insert) {
        const BuiltSql rows = buildSelectRows(w);
        const RunOutcome before =
            db.run(rows.sql, writePolicy(), AccessMode::Write, rows.bindings, {.maxRows = 100000});
        if (!before.ok) {
            r.error = before.error;
            return;
        }
        oldValues = rowsText(before.rows);
    }
    BuiltSql built = w.verb == SqlVerb::Insert   ? buildInsert(w)
                     : w.verb == SqlVerb::Update ? buildUpdate(w)
                                                 : buildDelete(w);
    built.bindings.insert(built.bindings.end(), ids.begin(), ids.end());
    const bool insert = w.verb == SqlVerb::Insert;
    if (insert)
        built.sql += db.insertKeyClause(w.table->columns.front());
    const RunOutcome run = db.run(built.sql, writePolicy(), AccessMode::Write, built.bindings);
    if (!run.ok) {
        r.error = run.error;
        return;
    }
    if (!r.hadPlaceholder)
        r.newId = insert ? db.insertedKey(run) : db.lastInsertId();

    std::string newValues;
    for (const ColumnValue& v : w.values)
        newValues += v.column + "=" +
                     (v.value.kind == LiteralKind::Placeholder ? std::to_string(r.newId)
                                                               : valueText(v.value)) +
                     "\n";
    Statement audit(db, std::string("INSERT INTO tAudit (At, idUser, Action, TableName, RowKey,"
                                    " OldValues, NewValues) VALUES (") +
                            nowText(db) + ", ?, ?, ?, ?, ?, ?)");
    audit.bind(1, user.idUser);
    audit.bind(2, std::string(verbName(w.verb)));
    audit.bind(3, w.table->name);
    audit.bind(4, w.verb == SqlVerb::Insert && plan.rowKey.empty() ? std::to_string(r.newId)
                                                                   : plan.rowKey);
    audit.bind(5, oldValues);
    audit.bind(6, newValues);
    if (!audit.run())
        r.error = "Journal des modifications impossible : " + db.errorMessage();
}

} // namespace

ClientSqlResult executeClientWrite(DbConnection& db, const TableCatalog& tables,
                                   const SessionUser& user, std::string_view jet,
                                   const ClientWrite& options) {
    ClientSqlResult r;
    const ParseResult parsed = parseStatement(jet);
    if (!parsed.ok) {
        r.error = parsed.error;
        return r;
    }
    WriteResolution resolved = resolveWrite(parsed.statement, tables);
    if (!resolved.ok) {
        r.error = resolved.error;
        return r;
    }
    // The rights are read where the connection says they cost the other writers least: read
    // inside the transaction, they are kept while the structure's version stays the same.
    std::shared_ptr<const StructureRights> rights;
    const WriteSubject subject = subjectOf(db, resolved.write);
    std::string error;
    TransactionGuard tx(db);
    if (!tx.begin(subject, error,
                  [&] { rights = StructureRights::current(db, user.concession); })) {
        r.error = "Base occupée, réessayez : " + error;
        return r;
    }
    const WritePlan plan =
        planWrite({db, user, *rights, options.uploadedPhoto}, std::move(resolved.write));
    if (!plan.error.empty()) {
        r.error = plan.error;
        return r;
    }
    runPlanned(db, user, plan, r);
    if (!r.error.empty())
        return r;
    {
        // An update names its vehicle by idVO; an insert's is the identifier it was given.
        const std::optional<std::int64_t> vehicle = keyOf(plan.write, "idVO");
        const DuplicateFinding duplicates =
            checkDuplicates(db, user, plan.write, vehicle ? *vehicle : r.newId);
        if (!duplicates.refusal.empty()) {
            r.error = duplicates.refusal;
            return r;
        }
        r.warning = duplicates.warning;
    }
    if (options.beforeCommit) {
        r.error = options.beforeCommit();
        if (!r.error.empty())
            return r;
    }
    if (options.withResult) {
        r.error = options.withResult(r);
        if (!r.error.empty())
            return r;
    }
    if (!tx.commit(error))
        r.error = "Échec de l'enregistrement : " + error;
    return r;
}

std::string executeClientWrites(DbConnection& db, const TableCatalog& tables,
                                const SessionUser& user, const std::vector<std::string>& jets) {
    std::vector<ResolvedWrite> writes;
    for (const std::string& jet : jets) {
        const ParseResult parsed = parseStatement(jet);
        if (!parsed.ok)
            return parsed.error;
        WriteResolution resolved = resolveWrite(parsed.statement, tables);
        if (!resolved.ok)
            return resolved.error;
        writes.push_back(std::move(resolved.write));
    }
    std::shared_ptr<const StructureRights> rights;
    std::string error;
    TransactionGuard tx(db);
    // Several records, or none known: the dealership's turn.
    if (!tx.begin(WriteSubject{}, error,
                  [&] { rights = StructureRights::current(db, user.concession); }))
        return "Base occupée, réessayez : " + error;
    for (ResolvedWrite& write : writes) {
        const WritePlan plan = planWrite({db, user, *rights, {}}, std::move(write));
        if (!plan.error.empty())
            return plan.error;
        ClientSqlResult r;
        runPlanned(db, user, plan, r);
        if (!r.error.empty())
            return r.error;
    }
    if (!tx.commit(error))
        return "Échec de l'enregistrement : " + error;
    return {};
}

ClientSqlResult executeClientQuery(DbConnection& db, const TableCatalog& views,
                                   const SessionUser& user, std::string_view jet) {
    ClientSqlResult r;
    const ParseResult parsed = parseStatement(jet);
    if (!parsed.ok) {
        r.error = parsed.error;
        return r;
    }
    KeyTerm own;
    own.column = "Concession";
    own.value.kind = LiteralKind::Text;
    own.value.text = user.concession;
    const BuiltSearch search = buildSearch(parsed.statement, views, kSearchViews, {own});
    if (!search.ok) {
        r.error = search.error;
        return r;
    }
    RunLimits limits;
    limits.maxRows = 1; // the reply carries the first row only
    // A search cannot write, whatever a fault above lets through: the engine holds it to that.
    std::string error;
    TransactionGuard tx(db);
    if (!tx.beginRead(error)) {
        r.error = "Base indisponible : " + error;
        return r;
    }
    const RunOutcome run =
        db.run(search.query.sql, readPolicy(), AccessMode::ReadOnly, search.query.bindings, limits);
    if (!run.ok) {
        r.error = run.error;
        return r;
    }
    r.columns = search.columns;
    if (!run.rows.empty()) {
        r.hasRow = true;
        for (const ResultCell& cell : run.rows.front())
            r.firstRow.push_back(cell.text);
    }
    return r;
}

} // namespace zelvan
