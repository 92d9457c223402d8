#include "startup/from_html.h"

namespace zelvan {

FromHtmlSplit SplitFromHtml(const QString& value) {
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return {0, value};
    FromHtmlSplit split;
    bool ok = false;
    const int kind = (QStringLiteral("0") + value.left(semicolon)).toInt(&ok);
    split.kind = ok ? kind : 0;
    split.remainder = value.mid(semicolon + 1, kFromHtmlRemainderMax);
    return split;
}

} // namespace zelvan
