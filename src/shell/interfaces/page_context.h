#pragma once
// What every part of the control reads of the page that hosts it: the configuration the page
// wrote, the request layer they all send through, whether the record on screen is new, and the
// window their dialogs belong to (and whose declared controls they look up by name). The
// control implements it; a part keeps the reference for its whole life.

#include <QString>

class QWidget;

namespace zelvan {

class HttpLayer;

class PageContext {
public:
    virtual HttpLayer& http() = 0;
    virtual QWidget& formWidget() = 0;

    virtual QString BaseHRef() const = 0;
    virtual QString URLImages() const = 0;
    // The working copies of the record on screen.
    virtual QString idTVO() const = 0;
    virtual QString idClient() const = 0;
    virtual QString idUser() const = 0;
    virtual QString UserConcession() const = 0;
    virtual QString UserSite() const = 0;
    virtual QString WhereClause() const = 0;
    virtual QString vFromHtml() const = 0;
    // The proxy in use, "host:port"; empty without one.
    virtual QString ProxyText() const = 0;
    // The record kind the page asked for (vFromHtml's first field).
    virtual int TypeVO() const = 0;

    virtual bool FlagNewEnreg() const = 0;
    virtual void setFlagNewEnreg(bool on) = 0;

protected:
    ~PageContext() = default;
};

} // namespace zelvan
