#pragma once
// A transaction of one connection that is rolled back unless committed: a refusal or an early
// return in the middle of a write leaves the database as it was.

#include "db/db_connection.h"

#include <functional>
#include <string>

namespace zelvan {

class TransactionGuard {
public:
    explicit TransactionGuard(DbConnection& db) : db_(db) {}
    ~TransactionGuard() {
        if (open_)
            db_.rollback();
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // See DbConnection::begin and beginRead; false and `error` when it could not start.
    bool begin(const WriteSubject& subject, std::string& error,
               const std::function<void()>& checks = {}) {
        return open_ = db_.begin(subject, error, checks);
    }
    // A write whose record is not known: the whole dealership's turn.
    bool begin(std::string& error) { return begin(WriteSubject{}, error); }
    bool beginRead(std::string& error) { return open_ = db_.beginRead(error); }
    bool commit(std::string& error) {
        open_ = false;
        return db_.commit(error);
    }

private:
    DbConnection& db_;
    bool open_ = false;
};

} // namespace zelvan
