#pragma once
// The VIN asked about when the user leaves its field (NumeroSerie): the server checks and
// decodes it (GET vin), and the warning panel shows what it says, as advice: nothing is
// refused, the record stays editable, nothing pending is touched. A failure the panel shows
// stays in view, the advice after it. On a new record whose brand is empty, the
// decoded maker is proposed as brand ("Oui" / "Non") when the brand list holds it; "Oui"
// picks it as the user would.
//
// The request goes on a client of its own (HttpLayer::IdHTTP3), never touches the request
// layer's outcome, and fails in silence: a server without the endpoint (404, an older one) is
// not asked again, and one that does not answer only costs a log line.

#include <QPointer>
#include <QString>

class QWidget;

namespace zelvan {

class ControlFrame;
class ControlHandlers;
class FieldBindings;
class PageContext;
struct RecordModel;
struct VinAdvice;

class VinCheck {
public:
    VinCheck(PageContext& page, RecordModel& model, FieldBindings& bindings, ControlFrame& frame,
             ControlHandlers& handlers)
        : page_(page), model_(model), bindings_(bindings), frame_(frame), handlers_(handlers) {}

    // After each build of the screen: the VIN fields get their leave handler, and what was
    // asked about the record shown before is forgotten.
    void bind();
    // Asks about the VIN `field` shows, unless that text was asked about already.
    void check(QWidget* field);

private:
    void show(const QString& text);
    void withdraw();
    void proposeBrand(int page, const VinAdvice& advice);

    PageContext& page_;
    RecordModel& model_;
    FieldBindings& bindings_;
    ControlFrame& frame_;
    ControlHandlers& handlers_;
    QString asked_;       // the text last asked about, for this record
    QString proposed_;    // the VIN whose maker was last proposed, for this record
    QString shown_;       // the advice the panel shows, if still there
    QString unsupported_; // the BaseHRef of a server without the endpoint
    int generation_ = 0;  // one more at each build: a reply for the record before is dropped
    bool asking_ = false;
};

} // namespace zelvan
