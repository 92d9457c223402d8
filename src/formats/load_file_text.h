#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// Decodes a reply by its leading XML declaration: ISO-8859-1 when its encoding names it
// (ISO-8859-1, 8859-1, latin1 and their usual spellings, any case), windows-1252 when it names
// that (windows-1252, cp1252), otherwise UTF-8 (invalid sequences become U+FFFD). A reply that
// declares no encoding and has no byte-order mark is read as windows-1252 when it is not valid
// UTF-8. A UTF-8 byte-order mark is dropped.
QString DecodeReply(const QByteArray& bytes);

// The file's lines (split on CR, LF or CR LF) joined with CR LF, with a CR LF after the last
// line, decoded as DecodeReply does; an empty file gives the empty text. Throws IoError, with a
// French message naming the path, when the file cannot be opened or read.
QString LoadFileText(const QString& path);

} // namespace zelvan
