#include "platform/com/com_types.h"

namespace zelvan {

std::optional<Guid> Guid::parse(QStringView text) {
    QStringView s = text.trimmed();
    if (s.startsWith(u"clsid:", Qt::CaseInsensitive))
        s = s.mid(6);
    if (s.startsWith(u'{') && s.endsWith(u'}'))
        s = s.mid(1, s.size() - 2);
    // 8-4-4-4-12 hexadecimal digits.
    if (s.size() != 36 || s[8] != u'-' || s[13] != u'-' || s[18] != u'-' || s[23] != u'-')
        return std::nullopt;
    QString hex;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        const QChar c = s[i];
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return std::nullopt;
        hex += c;
    }
    bool ok = true;
    Guid g;
    g.data1 = hex.mid(0, 8).toUInt(&ok, 16);
    g.data2 = static_cast<std::uint16_t>(hex.mid(8, 4).toUInt(&ok, 16));
    g.data3 = static_cast<std::uint16_t>(hex.mid(12, 4).toUInt(&ok, 16));
    for (int i = 0; i < 8; ++i)
        g.data4[static_cast<size_t>(i)] =
            static_cast<std::uint8_t>(hex.mid(16 + 2 * i, 2).toUInt(&ok, 16));
    return g;
}

QString Guid::toString() const {
    QString out = QStringLiteral("{%1-%2-%3-")
                      .arg(data1, 8, 16, QLatin1Char('0'))
                      .arg(data2, 4, 16, QLatin1Char('0'))
                      .arg(data3, 4, 16, QLatin1Char('0'));
    for (size_t i = 0; i < 8; ++i) {
        if (i == 2)
            out += u'-';
        out += QStringLiteral("%1").arg(data4[i], 2, 16, QLatin1Char('0'));
    }
    out += u'}';
    return out.toUpper();
}

} // namespace zelvan
