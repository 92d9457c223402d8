#include "net/http_layer.h"

#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/event_pump.h"
#include "net/settings_file.h"
#include "net/url_encoding.h"
#include "net/write_log.h"
#include "platform/io_error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace zelvan {

HttpLayer::HttpLayer(QObject* parent)
    : QObject(parent), http1_(QStringLiteral("IdHTTP1"), kDefaultReadTimeoutMs),
      http2_(QStringLiteral("IdHTTP2"), 0) {
    http1_.setEventLog([](const QString& line) { WriteLog(line); });
    const int limit = ReadRequestLimitMs();
    http1_.setRequestLimit(limit);
    http2_.setRequestLimit(limit);
}

void HttpLayer::setProxy(const QString& host, int port) {
    http1_.setProxy(host, port);
    http2_.setProxy(host, port);
}

QByteArray TimeoutMark(const QByteArray& reply) {
    const QByteArray upper = reply.toUpper();
    if (upper.contains("<![CDATA[WAIT_TIMEOUT]]>"))
        return "WAIT_TIMEOUT";
    if (upper.contains("<![CDATA[TIMEOUT]]>"))
        return "TIMEOUT";
    if (upper.contains("WAIT_TIMEOUT"))
        return "WAIT_TIMEOUT";
    return {};
}

QByteArray RewriteLatin9Declaration(QByteArray reply) {
    static const QByteArray needle = "8859-15";
    // Digits and "-" have no case: only the positions matter, found once in a lowered copy.
    const QByteArray lowered = reply.toLower();
    QByteArray out;
    out.reserve(reply.size());
    qsizetype from = 0;
    for (qsizetype at; (at = lowered.indexOf(needle, from)) >= 0; from = at + needle.size()) {
        out.append(reply.constData() + from, at - from);
        out.append("8859-1");
    }
    out.append(reply.constData() + from, reply.size() - from);
    return out;
}

namespace {

// A reply cut short may have lost the log item that refused the request: no success.
const QString kIncompleteReply = QStringLiteral("Réponse incomplète du serveur - ");

bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView TrimXmlBlanks(QByteArrayView v) {
    while (!v.isEmpty() && IsXmlBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && IsXmlBlank(v.back()))
        v.chop(1);
    return v;
}

// Drops the comments, processing instructions and doctype in front of the root element.
// False when one of them is not closed.
bool SkipProlog(QByteArrayView& v) {
    for (;;) {
        v = TrimXmlBlanks(v);
        QByteArrayView close;
        if (v.startsWith("<?"))
            close = "?>";
        else if (v.startsWith("<!--"))
            close = "-->";
        else if (v.startsWith("<!"))
            close = ">";
        else
            return true;
        const qsizetype end = v.indexOf(close, 2);
        if (end < 0)
            return false;
        v = v.sliced(end + close.size());
    }
}

} // namespace

bool RootElementCloses(const QByteArray& reply) {
    QByteArrayView v(reply);
    if (v.startsWith("\xEF\xBB\xBF"))
        v = v.sliced(3);
    if (!SkipProlog(v) || !v.startsWith('<'))
        return false;
    qsizetype nameEnd = 1;
    while (nameEnd < v.size() && !IsXmlBlank(v[nameEnd]) && v[nameEnd] != '/' && v[nameEnd] != '>')
        ++nameEnd;
    const QByteArrayView name = v.sliced(1, nameEnd - 1);
    if (name.isEmpty())
        return false;

    // The start tag ends at the first ">" outside a quoted attribute value.
    char quote = 0;
    qsizetype i = nameEnd;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (i == v.size())
        return false;
    if (v[i - 1] == '/')
        return true;

    // Comments and processing instructions may follow the root; then its closing tag.
    QByteArrayView tail = TrimXmlBlanks(v.sliced(i + 1));
    for (;;) {
        if (tail.endsWith("-->")) {
            const qsizetype open = tail.lastIndexOf(QByteArrayView("<!--"));
            if (open < 0)
                return false;
            tail = TrimXmlBlanks(tail.first(open));
        } else if (tail.endsWith("?>")) {
            const qsizetype open = tail.lastIndexOf(QByteArrayView("<?"));
            if (open < 0)
                return false;
            tail = TrimXmlBlanks(tail.first(open));
        } else {
            break;
        }
    }
    if (!tail.endsWith('>'))
        return false;
    const qsizetype open = tail.lastIndexOf(QByteArrayView("</"));
    if (open < 0)
        return false;
    const QByteArrayView closing = TrimXmlBlanks(tail.sliced(open + 2, tail.size() - open - 3));
    // Compared as the cursor reads tags: regardless of case.
    return closing.compare(name, Qt::CaseInsensitive) == 0;
}

QString LogItemsText(const QString& reply) {
    TXml cursor;
    cursor.Source = reply;
    XmlPosition(cursor, u"LogItems");
    QString text;
    while (XmlNext(cursor, u"LogItem"))
        text += cursor.Current.toString() + QStringLiteral(" - ");
    return text;
}

QString WarningItemsText(const QString& reply) {
    TXml cursor;
    cursor.Source = reply;
    XmlPosition(cursor, u"Warnings");
    QString text;
    while (XmlNext(cursor, u"Warning"))
        text += XmlDecodeText(cursor.Current.toString()) + QStringLiteral(" - ");
    return text;
}

void HttpLayer::setOutcome(const QString& text) {
    outcome_ = text;
    emit outcomeChanged(shownText(), warningVisible());
}

void HttpLayer::clearNotices() {
    if (notice_.isEmpty())
        return;
    notice_.clear();
    emit outcomeChanged(shownText(), warningVisible());
}

void HttpLayer::finishReply(QByteArray reply, const QString& replyFile, QString outcome) {
    reply = RewriteLatin9Declaration(std::move(reply));
    QFile file(replyFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reply) != reply.size() || !file.flush()) {
        const QString why = QStringLiteral("Impossible d'écrire la réponse %1 : %2")
                                .arg(replyFile, file.errorString());
        // The warning panel says where and why; the throw then ends the operation.
        setOutcome(why);
        throw IoError(why);
    }
    file.close();
    const QString decoded = DecodeReply(reply);
    outcome += LogItemsText(decoded);
    // A resent write gets the same warning again: shown once.
    if (const QString warnings = WarningItemsText(decoded);
        !warnings.isEmpty() && !notice_.contains(warnings))
        notice_ += warnings;
    setOutcome(outcome);
}

void HttpLayer::HttpExecute(const QString& url, const QString& replyFile) {
    const QString escaped = EscapeBlanksAndHash(url);
    WriteLog(QStringLiteral("HttpExecute : ") + escaped + QStringLiteral(" -> ") + replyFile);
    ++depth_;
    const auto done = qScopeGuard([this] { --depth_; });
    http1_.setRequestContentType("text/html");

    QByteArray reply;
    QByteArray mark;
    int attempts = 0;
    do {
        if (attempts > 0)
            WaitPumping(kRetryDelayMs);
        ++attempts;
        HttpResult result = http1_.get(escaped);
        if (!result.ok) {
            setOutcome(QStringLiteral("Exception : ") + result.error);
            WriteLog(QStringLiteral("HttpExecute Exception : ") + result.error);
            return;
        }
        reply = std::move(result.body);
        mark = TimeoutMark(reply);
    } while (!mark.isEmpty() && attempts < kMaxAttempts);

    if (!RootElementCloses(reply)) {
        failIncomplete(reply, QStringLiteral("HttpExecute"));
        return;
    }
    // Only a reply that still carries a mark after the last attempt is a failure; a clean one
    // is the answer on any attempt.
    const QString outcome = mark.isEmpty() ? QString() : DecodeReply(reply);
    finishReply(std::move(reply), replyFile, outcome);
}

// Handled as a transport failure: the reply file keeps what an earlier request stored, so a
// description cut short never takes the place of a whole one for the next 12 hours. What the
// partial reply says of its log items is kept in the outcome.
void HttpLayer::failIncomplete(const QByteArray& reply, const QString& routine) {
    setOutcome(kIncompleteReply + LogItemsText(DecodeReply(reply)));
    WriteLog(routine + QStringLiteral(" : réponse incomplète (%1 octets reçus)").arg(reply.size()));
}

void HttpLayer::HttpExecuteCached(const QString& url, const QString& replyFile) {
    const bool forced = ctrlHeld_ && ctrlHeld_();
    const QFileInfo info(replyFile);
    if (!forced && info.exists()) {
        // File dates count in steps of 2 seconds.
        const qint64 written = info.lastModified().toSecsSinceEpoch() / 2 * 2;
        const qint64 limit = QDateTime::currentDateTime().addSecs(-12 * 3600).toSecsSinceEpoch();
        if (written > limit)
            return;
    }
    HttpExecute(url, replyFile);
}

void HttpLayer::HttpPost(const QString& url, const QString& replyFile, MultipartForm formData) {
    const QString escaped = EscapeBlanksAndHash(url);
    WriteLog(QStringLiteral("HttpPost : ") + escaped + QStringLiteral(" -> ") + replyFile);
    ++depth_;
    const auto done = qScopeGuard([this] { --depth_; });
    http1_.setRequestContentType("multipart/form-data"); // curl adds the boundary

    static const QString transferError = QStringLiteral(" - Erreur de transfert sur le serveur ");
    HttpResult result = http1_.post(escaped, formData);
    formData.clear();
    if (!result.ok) {
        finishReply(transferError.toUtf8(), replyFile, transferError);
        return;
    }
    if (!RootElementCloses(result.body)) {
        failIncomplete(result.body, QStringLiteral("HttpPost"));
        return;
    }
    finishReply(std::move(result.body), replyFile, QString());
}

} // namespace zelvan
