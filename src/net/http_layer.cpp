#include "net/http_layer.h"

#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/event_pump.h"
#include "net/url_encoding.h"
#include "net/write_log.h"
#include "platform/io_error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

HttpLayer::HttpLayer(QObject* parent)
    : QObject(parent), http1_(QStringLiteral("IdHTTP1"), kDefaultReadTimeoutMs),
      http2_(QStringLiteral("IdHTTP2"), 0) {
    http1_.setEventLog([](const QString& line) { WriteLog(line); });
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

QString LogItemsText(const QString& reply) {
    TXml cursor;
    cursor.Source = reply;
    XmlPosition(cursor, u"LogItems");
    QString text;
    while (XmlNext(cursor, u"LogItem"))
        text += cursor.Current.toString() + QStringLiteral(" - ");
    return text;
}

void HttpLayer::setOutcome(const QString& text) {
    outcome_ = text;
    emit outcomeChanged(outcome_, warningVisible());
}

void HttpLayer::finishReply(QByteArray reply, const QString& replyFile, QString outcome) {
    reply = RewriteLatin9Declaration(std::move(reply));
    QFile file(replyFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reply) != reply.size() || !file.flush()) {
        throw IoError(QStringLiteral("Impossible d'écrire la réponse %1 : %2")
                          .arg(replyFile, file.errorString()));
    }
    file.close();
    outcome += LogItemsText(DecodeReply(reply));
    setOutcome(outcome);
}

void HttpLayer::HttpExecute(const QString& url, const QString& replyFile) {
    const QString escaped = EscapeBlanksAndHash(url);
    WriteLog(QStringLiteral("HttpExecute : ") + escaped + QStringLiteral(" -> ") + replyFile);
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

    const QString outcome =
        attempts == kMaxAttempts ? DecodeReply(reply) : QString::fromLatin1(mark);
    finishReply(std::move(reply), replyFile, outcome);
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
    http1_.setRequestContentType("multipart/form-data"); // curl adds the boundary

    static const QString transferError = QStringLiteral(" - Erreur de transfert sur le serveur ");
    HttpResult result = http1_.post(escaped, formData);
    formData.clear();
    if (!result.ok) {
        finishReply(transferError.toUtf8(), replyFile, transferError);
        return;
    }
    finishReply(std::move(result.body), replyFile, QString());
}
