#include "edit/vin_advice.h"

#include "formats/txml.h"

namespace zelvan {

namespace {

// Upper-case words of letters and digits, accents dropped: "Mercedes-Benz" is MERCEDES BENZ.
QStringList foldedWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c.isLetterOrNumber()) {
            word += c.toUpper();
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

} // namespace

std::optional<VinAdvice> ReadVinReply(const QString& reply) {
    TXml cursor;
    cursor.Source = reply;
    XmlPosition(cursor, u"vin");
    if (cursor.Current.isEmpty() || XmlChildView(cursor, u"Message").isNull())
        return std::nullopt;
    TXml errors;
    errors.Source = reply;
    XmlPosition(errors, u"LogItems");
    if (XmlNext(errors, u"LogItem") > 0)
        return std::nullopt;
    const auto text = [&cursor](QStringView name) {
        return XmlDecodeText(XmlChildText(cursor, name));
    };
    VinAdvice advice;
    advice.vin = text(u"VIN");
    advice.valid = text(u"Valide") == u"Oui";
    advice.checkOk = text(u"ChiffreControle") == u"juste";
    advice.maker = text(u"Constructeur");
    advice.country = text(u"Pays");
    advice.message = text(u"Message");
    TXml years;
    years.Source = reply;
    XmlPosition(years, u"Annees");
    while (XmlNext(years, u"Annee") > 0)
        advice.years << years.Current.toString();
    return advice;
}

QString MatchingBrand(const QString& maker, const QStringList& brands) {
    const QStringList wanted = foldedWords(maker);
    if (wanted.isEmpty())
        return {};
    QString best;
    qsizetype bestWords = 0;
    for (const QString& brand : brands) {
        const QStringList words = foldedWords(brand);
        if (words.isEmpty())
            continue;
        if (words.join(QString()) == wanted.join(QString()))
            return brand;
        if (words.size() < wanted.size() && words == wanted.mid(0, words.size()) &&
            words.size() > bestWords) {
            best = brand;
            bestWords = words.size();
        }
    }
    return best;
}

} // namespace zelvan
