#pragma once
// The control's three request routines and the one place where a request's outcome lives:
// the outcome text (empty means success) and the warning flag that follows it. The widgets
// (LbDebugInfo0, PanelWarning) show what outcomeChanged reports; this class owns no widget.
// A reply that succeeds may carry warnings too (its Warnings element): they are kept as notices,
// shown with the outcome until clearNotices(), while the outcome stays success.

#include "net/http_client.h"

#include <QObject>
#include <QString>
#include <functional>

namespace zelvan {

class HttpLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReadTimeoutMs = 5000;
    static constexpr int kMaxAttempts = 5;
    static constexpr int kRetryDelayMs = 250;

    explicit HttpLayer(QObject* parent = nullptr);

    HttpClient& IdHTTP1() { return http1_; } // every request of the control
    HttpClient& IdHTTP2() { return http2_; } // photo previews: no read time-out

    // Sets the proxy of both clients.
    void setProxy(const QString& host, int port);

    // Where HttpExecuteCached asks whether Ctrl is held (the platform layer supplies it).
    void setCtrlHeld(std::function<bool()> ctrlHeld) { ctrlHeld_ = std::move(ctrlHeld); }

    // GET url into replyFile, retrying on the server's time-out marks; the outcome is a failure
    // when the last attempt still carries a mark or when the reply's root element does not
    // close (that reply is not stored). Throws IoError when the reply file cannot be written.
    void HttpExecute(const QString& url, const QString& replyFile);
    // As HttpExecute, skipped while replyFile is younger than 12 hours and Ctrl is not held.
    void HttpExecuteCached(const QString& url, const QString& replyFile);
    // Multipart POST; `url` may be the bare endpoint name, resolved against the last request.
    void HttpPost(const QString& url, const QString& replyFile, MultipartForm formData);

    // True from the start of HttpExecute or HttpPost to its end, retry waits included: the
    // event loop runs meanwhile, and what it starts must not take the outcome or the reply
    // file over.
    bool inRequest() const { return depth_ > 0; }

    const QString& outcomeText() const { return outcome_; }
    // The warnings of the replies since clearNotices(), each followed by " - ".
    const QString& noticeText() const { return notice_; }
    // What the warning panel shows: the outcome, then the notices.
    QString shownText() const { return outcome_ + notice_; }
    bool warningVisible() const { return !outcome_.isEmpty() || !notice_.isEmpty(); }
    // Forgets the notices: a new save or record starts without the last one's.
    void clearNotices();

signals:
    void outcomeChanged(const QString& text, bool warning);

private:
    // Steps shared by GET and POST once a reply is in hand: code-page rewrite, reply file,
    // log items, outcome.
    void finishReply(QByteArray reply, const QString& replyFile, QString outcome);
    void setOutcome(const QString& text);
    // A reply whose root element does not close: a failure, the reply file left as it was.
    void failIncomplete(const QByteArray& reply, const QString& routine);

    HttpClient http1_;
    HttpClient http2_;
    std::function<bool()> ctrlHeld_;
    QString outcome_;
    QString notice_;
    int depth_ = 0;
};

// "WAIT_TIMEOUT", "TIMEOUT" or empty: the server's time-out mark in a reply.
QByteArray TimeoutMark(const QByteArray& reply);

// Every "8859-15" (any case) becomes "8859-1".
QByteArray RewriteLatin9Declaration(QByteArray reply);

// True when the reply's root element is closed: after an optional byte-order mark, blanks,
// declaration, comments and doctype, the first element either ends "/>" or is the name of the
// last closing tag, which only blanks, comments and processing instructions may follow. False
// for an empty reply and for one with no element at all.
bool RootElementCloses(const QByteArray& reply);

// Each LogItem of the reply followed by " - ".
QString LogItemsText(const QString& reply);
// Each Warning of the reply's Warnings followed by " - ", its text decoded.
QString WarningItemsText(const QString& reply);

} // namespace zelvan
