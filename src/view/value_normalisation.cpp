#include "view/value_normalisation.h"

#include "view/struct_entries.h"

#include <QRegularExpression>

namespace zelvan {

QString NormaliseValue(int tInfo, int tControl, const QString& text, const QDate& today) {
    switch (tInfo) {
    case 1:
        return text == u"now" ? today.toString(QStringLiteral("dd/MM/yyyy")) : text;
    case 2:
        return tControl == 109 ? DecodeCaption(text) : text;
    case 4: {
        QString v = text;
        v.remove(u' ');
        return v;
    }
    case 5: {
        QString v = text;
        v.remove(u' ');
        // Only "." separates decimals: "1 234,5" is no number once its blank is gone.
        static const QRegularExpression number(
            QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
        if (!number.match(v).hasMatch())
            return QStringLiteral("0.00");
        return QString::number(v.toDouble(), 'f', 2);
    }
    default:
        return text;
    }
}

bool MandatoryCaptionMarked(bool notNull, const QString& value) {
    return notNull && (value.isEmpty() || value == u"0" || value == u"0.00");
}

QString HintForRecord(const QString& hint, bool customerShown) {
    const QString from = customerShown ? QStringLiteral("véhicule") : QStringLiteral("client");
    const QString to = customerShown ? QStringLiteral("client") : QStringLiteral("véhicule");
    if (!hint.contains(from, Qt::CaseSensitive))
        return hint;
    QString out = hint;
    out.replace(from, to, Qt::CaseInsensitive);
    return out;
}

} // namespace zelvan
