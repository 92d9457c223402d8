#pragma once
// The control object a host gets from the class factory: IAxZelvan over a TAxZelvan.
// Standard form properties are forwarded to the window (or kept in its FormProperties when Qt
// has no counterpart); the thirteen custom ones go to TAxZelvan's property store.

#include "platform/com/dispatch.h"

#include <QPointer>

#include "shell/axzelvan.h"

namespace zelvan {

struct PropertyDesc;

class AxZelvanObject final : public IAxZelvan {
public:
    // Creates the window (ActiveFormCreate runs) and routes its events (Initialize).
    // Counts as a live object for DllCanUnloadNow until deleted.
    explicit AxZelvanObject(QWidget* parent = nullptr);
    // Deletes the window unless its parent deleted it first.
    ~AxZelvanObject() override;

    HRESULT GetIDOfName(const QString& name, DISPID* id) const override;
    HRESULT GetProperty(DISPID id, QVariant* value) override;
    HRESULT PutProperty(DISPID id, const QVariant& value) override;
    HRESULT PutPropertyRef(DISPID id, const QVariant& value) override;
    HRESULT EventSinkChanged(IAxZelvanEvents* sink) override;
    QWidget* Widget() override;

    TAxZelvan* control() const { return form_; }

private:
    HRESULT get(const PropertyDesc& desc, QVariant* value);
    HRESULT put(const PropertyDesc& desc, const QVariant& value);

    QPointer<TAxZelvan> form_;
};

} // namespace zelvan
