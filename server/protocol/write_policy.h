#pragma once
// The shapes of write the control sends, table by table, with the rights and the dealership
// each one needs. A write that fits none of them is refused; one that fits gets the terms that
// keep it inside the user's dealership. Reads the database (inside the caller's transaction)
// to see the rows a write names.
//
//   tVehicles            insert of a record; update by idVO; delete by idVO (SUPERADMINS);
//                        the sweep of cancelled new vehicles (SUPERADMINS)
//   tVO - Frevo          cost line insert (the grid's add right), update and delete by
//                        idFrevo (a line with an accounting number changes only for COMPTA,
//                        one with an invoice number is deleted only by COMPTA); delete by idVO
//                        with the record (SUPERADMINS)
//   tVO - Liens Images   link insert, with the upload of its pictures only; delete by idVO
//                        and NomImage (the delete button's right); by idVO (SUPERADMINS).
//                        Their numbers (the photos' order) change by AxImageOrder alone
//                        (protocol/photo_order.h), never by a statement
//   tClients             insert; update by idClient; delete by idClient (SUPERADMINS)
//   ListRubrics, ListModels, ListVersions
//                        insert and delete of one entry by its whole key (SUPERADMINS)
//
// Columns: every written column must be a field of the record's kind (a cost-grid column for
// cost lines) whose tag grants the user; identifiers, owner and dealership are the server's.
// Values: each of its column's type as the schema declares it (db/value_types.h), a quoted
// amount, number or date stored as the value it writes.

#include "protocol/structure_rights.h"
#include "sql/statement_builder.h"

#include "db/db_connection.h"

#include <string>
#include <string_view>

namespace zelvan {

struct WriteContext {
    DbConnection& db;
    const SessionUser& user;
    const StructureRights& rights;
    // The photo upload: the picture's name without ".jpg", which the link must record.
    // Empty for a GET, which may not insert a link.
    std::string uploadedPhoto;
};

struct WritePlan {
    std::string error;   // French refusal; empty when the write may run
    ResolvedWrite write; // the write with the dealership's terms added
    std::string rowKey;  // the row it is about, for the audit ("idVO=101")
};

WritePlan planWrite(const WriteContext& context, ResolvedWrite write);

// Who may choose a vehicle's default photo, and so put its photos in order (the first is the
// default): the groups of the NomImage field or of any photo command of the record's kind.
bool mayChooseDefaultPhoto(const StructureRights& rights, const SessionUser& user,
                           std::string_view kind);

// "V" + idVO on 7 digits + "-" + number on 2 digits, as the control names photos.
std::string photoNameOf(long long idVO, long long number);

} // namespace zelvan
