#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// The control's own escaping of a request URL: every blank becomes %20 and every "#" %23.
QString EscapeBlanksAndHash(const QString& url);

// The bytes put on the wire: UTF-8, with every byte that may not stand in its part of a URI
// percent-encoded. Existing "%" escapes (%22, %26 ... written by the control) pass as they are.
QByteArray WireUrl(const QString& url);

} // namespace zelvan
