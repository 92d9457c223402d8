#pragma once
// Runs one statement the control sent: parsed by the closed grammar, checked against the
// server's tables, the user's rights and dealership, then rebuilt by the server as a prepared
// statement with every value bound (and still judged by the authorizer). A write runs in its own
// immediate transaction together with its checks, the allocation of its new identifier and its
// audit row, so a refused or failed write changes nothing.

#include "session/session_store.h"
#include "sql/table_catalog.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

struct ClientSqlResult {
    std::string error;   // French text for a LogItem; empty on success
    std::string warning; // French: a write that stands but that the control is to be told of
    long long newId = 0; // value given to :NewID (and :NewIDbis), else the rowid
    bool hadPlaceholder = false;
    std::vector<std::string> columns;  // AxQuery: the view's names of the selected columns
    std::vector<std::string> firstRow; // AxQuery: their texts
    bool hasRow = false;
};

struct ClientWrite {
    // The photo upload's picture name (without ".jpg"): only then may a link be inserted.
    std::string uploadedPhoto;
    // Runs after the statement, before the commit; a non-empty answer (French) undoes the write.
    std::function<std::string()> beforeCommit;
    // The same, given the write's result (its new identifier): what must commit with the write.
    std::function<std::string(const ClientSqlResult&)> withResult;
};

// The tables a write may name, and the views a search may read.
TableCatalog writableTables(DbConnection& db);
TableCatalog searchViews(DbConnection& db);

ClientSqlResult executeClientWrite(DbConnection& db, const TableCatalog& tables,
                                   const SessionUser& user, std::string_view jet,
                                   const ClientWrite& options = {});
// Several of the control's writes as one: each checked and audited as executeClientWrite does,
// all in one transaction, so that none stays when one is refused. Empty text on success, else
// the French reason of the first refusal.
std::string executeClientWrites(DbConnection& db, const TableCatalog& tables,
                                const SessionUser& user, const std::vector<std::string>& jets);
ClientSqlResult executeClientQuery(DbConnection& db, const TableCatalog& views,
                                   const SessionUser& user, std::string_view jet);

} // namespace zelvan
