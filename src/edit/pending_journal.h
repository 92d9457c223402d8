#pragma once
// The statements the server has not acknowledged yet, kept on the user's machine so a crash,
// a killed host or a dropped link loses nothing typed: one SQLite file (WAL, synchronous
// FULL) beside the log. A statement goes in when it becomes pending, replaces its earlier
// entry when rebuilt, and leaves when the server acknowledges it.
//
// Failures: nothing here throws; a call that cannot reach the file answers false and
// lastError() says why (French). The file is opened on first use.

#include <QDateTime>
#include <QString>
#include <vector>

namespace zelvan {

enum class JournalKind {
    PageStatement = 0,   // a record page's pending statement
    CostLine = 1,        // a cost line of the grid
    PhotoLink = 2,       // a photo's link to its vehicle
    ListMaintenance = 3, // an entry added to or taken from a choice list
    PhotoOrder = 4,      // a vehicle's photos put in order: the order's query, not a statement
};

// What identifies an entry: a later statement with the same key replaces it.
struct JournalKey {
    QString server; // BaseHRef without its session part
    QString user;   // idUser
    QString record; // "idTVO/idClient" as on screen
    QString page;   // the page number, or the list's or grid's name
    JournalKind kind = JournalKind::PageStatement;
    QString lineId; // a cost line's or photo's identifier; empty for a page

    bool operator==(const JournalKey&) const = default;
};

// A field a page's update writes, as the screen had it: the check made before the update is
// sent again compares the record stored now with `loaded`.
struct JournalField {
    QString column;  // vInfo
    int kind = 0;    // tInfo
    int control = 0; // tControl: how a load shows the stored value
    QString loaded;  // the saved value
    QString typed;   // the current value

    bool operator==(const JournalField&) const = default;
};

struct JournalEntry {
    JournalKey key;
    QDateTime time;      // when it became pending (UTC)
    QString statement;   // as the control would send it (PhotoOrder: the order's query)
    bool insert = false; // sent through AxInsert (a new record) rather than AxUpdate
    QString requestKey;  // the key its sends carry, so a resend is known as one
    // The fields a page's update writes; unknown for an entry of a version that did not keep
    // them (nothing then tells another user's change from the value before this user's edit).
    std::vector<JournalField> fields;
    bool fieldsKnown = false;
};

// The fields as the journal's column holds them (a JSON array), and back; FieldsFromJson
// answers false for a text that is not such an array.
QString FieldsToJson(const std::vector<JournalField>& fields);
bool FieldsFromJson(const QString& json, std::vector<JournalField>& fields);

// BaseHRef without the session part "/s/TOKEN/", so a new session finds its entries.
QString JournalServer(const QString& baseHRef);
// journal.db in the log's folder.
QString DefaultJournalPath();

class PendingJournal {
public:
    explicit PendingJournal(QString path = DefaultJournalPath());
    ~PendingJournal();
    PendingJournal(const PendingJournal&) = delete;
    PendingJournal& operator=(const PendingJournal&) = delete;

    // Stores the entry, replacing one with the same key; an empty statement removes it.
    bool put(const JournalEntry& entry);
    bool remove(const JournalKey& key);
    // Every entry of this server and user, oldest first; empty on failure too (see lastError).
    std::vector<JournalEntry> entries(const QString& server, const QString& user);

    const QString& path() const { return path_; }
    const QString& lastError() const { return error_; }

private:
    bool open();
    bool fail(const QString& what);
    // Steps a bound sqlite3_stmt that returns no rows, then finalizes it.
    bool runOnce(void* statement);

    QString path_;
    QString error_;
    void* db_ = nullptr; // sqlite3*
};

} // namespace zelvan
