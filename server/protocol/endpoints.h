#pragma once
// The protocol endpoints over the database: each takes the decoded request and answers a
// status, a content type and a body. Nothing here throws; every failure is an answer.

#include "db/database.h"
#include "sql/query_decoding.h"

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
    HttpAnswer get(const DecodedTarget& target);

    // The photo upload of AxInsert: the text fields in order, the two file parts in order.
    HttpAnswer upload(const std::vector<QueryPair>& fields, const std::vector<UploadedFile>& files);

    // A stored photo by its file name ("V0000101-01.jpg").
    HttpAnswer photo(const std::string& fileName);

private:
    HttpAnswer infoStruct(const DecodedTarget& t);
    HttpAnswer infoEquip(const DecodedTarget& t);
    HttpAnswer infoVO(const DecodedTarget& t);
    HttpAnswer infoCL(const DecodedTarget& t);
    HttpAnswer execute(const DecodedTarget& t, bool insert);
    HttpAnswer query(const DecodedTarget& t);
    HttpAnswer report(const DecodedTarget& t);

    ConnectionPool& pool_;
    std::string photoDir_;
};

// Photo names the upload accepts: letters, digits and "-", then ".jpg" or "m.jpg".
bool isPhotoFileName(const std::string& name);

} // namespace zelvan
