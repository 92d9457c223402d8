#include "search/record_search.h"

#include "formats/sql_literal.h"
#include "formats/txml.h"

#include <QRegularExpression>

namespace zelvan {

namespace {
constexpr char16_t kKeyPlaceholder[] = u"xxIDxx";

// A child's text with the reply's escapes undone.
QString child(const TXml& cursor, QStringView name) {
    return XmlDecodeText(XmlChildText(cursor, name));
}

bool isPlainInteger(const QString& text) {
    qsizetype i = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}
} // namespace

QString NormalizeRegistration(const QString& typed) {
    const QString upper = typed.trimmed().toUpper();
    QString bare;
    for (const QChar c : upper)
        if (c != u' ' && c != u'-' && c != u'.' && c != u'\t')
            bare += c;
    // Since 2009: two letters, three digits, two letters.
    static const QRegularExpression current(QStringLiteral("^([A-Z]{2})([0-9]{3})([A-Z]{2})$"));
    // Before: up to four digits, one to three letters, the department (two digits, 2A/2B,
    // or three digits overseas).
    static const QRegularExpression older(
        QStringLiteral("^([0-9]{1,4})([A-Z]{1,3})(2A|2B|97[0-9]|[0-9]{2})$"));
    if (const auto m = current.match(bare); m.hasMatch())
        return m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
    if (const auto m = older.match(bare); m.hasMatch())
        return m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
    return upper;
}

QString SearchKeyColumn(const SearchInput& in) {
    if (in.customer)
        return QStringLiteral("CliNom");
    return in.mode == SearchMode::Number ? QStringLiteral("NVO")
                                         : QStringLiteral("Immatriculation");
}

QString SearchStatement(const SearchInput& in) {
    const QString text = in.searchText.isEmpty() ? QStringLiteral("0") : in.searchText;
    QString literal;
    if (in.customer)
        literal = FormatSqlText(in.customerName);
    else if (in.mode == SearchMode::Number && isPlainInteger(text))
        literal = text;
    else
        literal = FormatSqlText(text);
    const QString columns =
        in.customer ? QStringLiteral("idClient")
                    : QStringLiteral("NVO, idtVO, idVO, InfoMarque, InfoVersion, Immatriculation");
    const QString op = in.direction > 0    ? QStringLiteral(">")
                       : in.direction == 0 ? QStringLiteral(">=")
                                           : QStringLiteral("<");
    const QString key = QString::fromUtf16(kKeyPlaceholder);
    QString sql = QStringLiteral("Select ") + columns + QStringLiteral(" from (select * from ") +
                  in.recordKind.mid(1, 3) + QStringLiteral(" VO ") + in.whereClause +
                  QStringLiteral(") where (") + key + op + literal +
                  QStringLiteral(") and (Concession=") + FormatSqlText(in.userConcession) +
                  QStringLiteral(") and (Site=") + FormatSqlText(in.site) +
                  QStringLiteral(") order by ") + key +
                  (in.direction < 0 ? QStringLiteral(" desc") : QString());
    sql.replace(key, SearchKeyColumn(in));
    return sql;
}

SearchResult ReadSearchReply(const QString& reply, const SearchInput& in) {
    SearchResult out;
    TXml cursor;
    cursor.Source = reply;
    XmlPosition(cursor, u"AXQuery");
    const QString key = child(cursor, SearchKeyColumn(in));
    const QString text = in.searchText.isEmpty() ? QStringLiteral("0") : in.searchText;
    if (in.direction == 0 && key != text)
        out.outcome = text + QStringLiteral(" non trouvé...");
    // A customer row carries only its idClient; the server's empty answer is idtVO 0.
    const QString idtVO = child(cursor, u"idtVO");
    const QString id = in.customer ? child(cursor, u"idClient") : idtVO;
    if (idtVO == u"0" || id.isEmpty()) {
        out.outcome = in.direction == 1 ? QStringLiteral("Dernier enregistrement...")
                                        : QStringLiteral("Premier enregistrement...");
        return out;
    }
    out.row = true;
    out.keyValue = key;
    out.info1 = child(cursor, u"InfoMarque");
    out.info2 = child(cursor, u"InfoVersion");
    out.info3 = child(cursor, in.mode == SearchMode::Number ? QStringView(u"Immatriculation")
                                                            : QStringView(u"NVO"));
    out.foundId = id;
    return out;
}

} // namespace zelvan
