#pragma once
// Every URL of the server protocol and every reply file, in one place. URLs are BaseHRef
// followed by the endpoint and its query; values are appended as they are (the request layer
// escapes blanks and "#").

#include <QString>

namespace zelvan {

enum class ReplyFile {
    Equip,    // XmlEquip.xml: the lookup lists
    Struct,   // XmlStruct.xml: the structure description
    VO,       // XmlVO.xml: the vehicle record
    CL,       // XmlCL.xml: the customer record
    SqlVO,    // XmlAXSQLVO.xml: record save
    SqlFrevo, // XmlAXSQLFrevo.xml: cost lines
    Insert,   // XmlAXInsert.xml: list maintenance, photo upload
    Delete,   // XmlAXDelete.xml: deletions
    Update,   // XmlAXUpdate.xml: list maintenance, photo links
    Search,   // XmlSearch.xml: search and browsing
    Check,    // XmlCheck.xml: the record as stored, fetched before an update
};

// $TEMP, else $TMPDIR, else /tmp.
QString ReplyFolder();
QString ReplyFileName(ReplyFile file);
QString ReplyFilePath(ReplyFile file);

namespace Endpoint {
QString InfoEquip(const QString& baseHRef, const QString& userConcession);
QString InfoStruct(const QString& baseHRef, const QString& userConcession);
QString InfoVO(const QString& baseHRef, const QString& idTVO, const QString& idUser);
QString InfoCL(const QString& baseHRef, const QString& idClient, const QString& idUser);
// A write carries a request key of its own, a new random one on each call, ahead of the
// statement: a server that keeps the keys it ran answers a repeat without running it again,
// so the HTTP client may resend it on a dead connection (HttpClient never resends a write
// without one).
QString Update(const QString& baseHRef, const QString& statement);
QString Insert(const QString& baseHRef, const QString& statement);
// The same with a key given: a statement sent again after no reply came keeps its first key.
QString Update(const QString& baseHRef, const QString& statement, const QString& requestKey);
QString Insert(const QString& baseHRef, const QString& statement, const QString& requestKey);
// The order of a vehicle's photos (photos/photo_order.h's query), with its key as a write.
QString ImageOrder(const QString& baseHRef, const QString& orderQuery, const QString& requestKey);
// The bare endpoint of the photo upload POST, resolved against the previous request's URL.
inline constexpr char16_t kInsertPost[] = u"AxInsert";
// kInsertPost with a request key of its own.
QString InsertPost(const QString& requestKey = QString());
// The query parameter of the key, and a new key: 32 hexadecimal digits, random.
inline constexpr char16_t kRequestKey[] = u"RequestKey";
QString NewRequestKey();
QString Query(const QString& baseHRef, const QString& sql);
// column is "idVO" or "idClient".
QString ReportPdf(const QString& baseHRef, const QString& column, const QString& id,
                  const QString& reportName);
QString Image(const QString& urlImages, const QString& photoName);
} // namespace Endpoint

} // namespace zelvan
