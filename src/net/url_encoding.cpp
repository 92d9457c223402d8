#include "net/url_encoding.h"

namespace zelvan {

QString EscapeBlanksAndHash(const QString& url) {
    QString out = url;
    out.replace(QLatin1Char(' '), QStringLiteral("%20"));
    out.replace(QLatin1Char('#'), QStringLiteral("%23"));
    return out;
}

static bool isUnreservedOrSubDelim(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

QByteArray WireUrl(const QString& url) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = url.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 4);
    bool inQuery = false;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        bool keep = isUnreservedOrSubDelim(c);
        if (c == '?') {
            keep = true;
            inQuery = true;
        } else if (!inQuery && (c == '[' || c == ']')) {
            keep = true; // an IPv6 host
        }
        if (keep) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

} // namespace zelvan
