#pragma once
// The protocol endpoints over the database: each takes the decoded request (its path without
// the session prefix) and the session's user, and answers a status, a content type and a body.
// The user, groups and dealership come from the session; a UserID or UserConcession in the
// request must agree with it. Records of another dealership answer as records that do not
// exist. Nothing here throws; every failure is an answer.

#include "db/database.h"
#include "session/session_store.h"
#include "sql/query_decoding.h"
#include "sql/table_catalog.h"

#include <string>
#include <vector>

namespace zelvan {

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/xml; charset=UTF-8";
    std::string body;
};

struct UploadedFile {
    std::string field;    // name of the form field
    std::string content;
};

class Endpoints {
public:
    Endpoints(ConnectionPool& pool, std::string photoDir);

    // GET of any endpoint, by the decoded path ("/AxInfoVO" ...).
    HttpAnswer get(const DecodedTarget& target, const SessionUser& user);

    // The change history page of a record (protocol/history_page.h).
    HttpAnswer history(const DecodedTarget& target, const SessionUser& user);

    // The photo upload of AxInsert: the text fields in order (as sent, percent-escapes
    // undone here), the two file parts in order. The pictures are kept only when the link
    // statement succeeds.
    HttpAnswer upload(const std::vector<QueryPair>& fields, const std::vector<UploadedFile>& files,
                      const SessionUser& user);

    // A stored photo by its file name ("V0000101-01.jpg"), when it is linked to a vehicle of
    // the user's dealership.
    HttpAnswer photo(const std::string& fileName, const SessionUser& user);

    // The answer to a request without a valid session, in the form its endpoint answers: the
    // control's reply with a LogItem, or a text with status 403 for a sheet or a photo.
    static HttpAnswer sessionRefused(const std::string& path);
    // The answer (503) to a request over its address's or session's cap, in the same forms.
    static HttpAnswer busyRefused(const std::string& path);

private:
    static HttpAnswer refusedFor(const std::string& path, int textStatus, const std::string& text);

    HttpAnswer infoStruct(const DecodedTarget& t, const SessionUser& user);
    HttpAnswer infoEquip(const DecodedTarget& t, const SessionUser& user);
    HttpAnswer infoVO(const DecodedTarget& t, const SessionUser& user);
    HttpAnswer infoCL(const DecodedTarget& t, const SessionUser& user);
    HttpAnswer execute(const DecodedTarget& t, bool insert, const SessionUser& user);
    HttpAnswer query(const DecodedTarget& t, const SessionUser& user);
    HttpAnswer report(const DecodedTarget& t, const SessionUser& user);

    ConnectionPool& pool_;
    std::string photoDir_;
    TableCatalog tables_;
    TableCatalog views_;
};

// The text every request without a valid session gets.
extern const char* const kSessionExpired;
// The text of a request over its cap.
extern const char* const kServerBusy;

// Photo names the upload accepts: letters, digits and "-", then ".jpg" or "m.jpg".
bool isPhotoFileName(const std::string& name);

} // namespace zelvan
