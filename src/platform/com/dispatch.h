#pragma once
// The control's COM-like surface. A host holds the control through IAxZelvan (properties by
// DISPID or by name, as a dual interface offers them) and receives its events through an
// IAxZelvanEvents sink it connects.

#include "platform/com/com_types.h"

#include <QVariant>

class QWidget;

namespace zelvan {

// Events of the control. A host implements this and connects it with EventSinkChanged.
class IAxZelvanEvents {
public:
    virtual ~IAxZelvanEvents() = default;
    virtual void OnActivate() = 0;
    virtual void OnClick() = 0;
    virtual void OnCreate() = 0;
    virtual void OnDblClick() = 0;
    virtual void OnDestroy() = 0;
    virtual void OnDeactivate() = 0;
    // In-out: the value the sink leaves replaces the typed key (0 suppresses it).
    virtual void OnKeyPress(std::int16_t& key) = 0;
    virtual void OnPaint() = 0;
};

class IAxZelvan {
public:
    virtual ~IAxZelvan() = default;

    // Name -> DISPID; DISP_E_UNKNOWNNAME when the interface has no such member.
    virtual HRESULT GetIDOfName(const QString& name, DISPID* id) const = 0;
    // Property get and put by DISPID. Texts travel as QString, booleans as VARIANT_BOOL
    // (qint16, -1/0), colours and integers as int, the font as QFont. DISP_E_MEMBERNOTFOUND
    // for an unknown DISPID or a direction the property lacks; an exception inside an
    // accessor comes back as its error code (DISP_E_EXCEPTION, E_FAIL).
    virtual HRESULT GetProperty(DISPID id, QVariant* value) = 0;
    virtual HRESULT PutProperty(DISPID id, const QVariant& value) = 0;
    virtual HRESULT PutPropertyRef(DISPID id, const QVariant& value) = 0;

    // The same by name.
    HRESULT GetPropertyByName(const QString& name, QVariant* value) {
        DISPID id = 0;
        const HRESULT h = GetIDOfName(name, &id);
        return Succeeded(h) ? GetProperty(id, value) : h;
    }
    HRESULT PutPropertyByName(const QString& name, const QVariant& value) {
        DISPID id = 0;
        const HRESULT h = GetIDOfName(name, &id);
        return Succeeded(h) ? PutProperty(id, value) : h;
    }

    // Connects (or, with nullptr, disconnects) the host's event sink. The sink is not owned
    // and must outlive the connection.
    virtual HRESULT EventSinkChanged(IAxZelvanEvents* sink) = 0;

    // The control's window, for the host to place in its own. Owned by the control object.
    virtual QWidget* Widget() = 0;
};

// The object a host gets from DllGetClassObject. CreateInstance makes a new control (the
// caller owns it and deletes it through IAxZelvan); LockServer counts locks for DllCanUnloadNow.
class IClassFactoryLike {
public:
    virtual ~IClassFactoryLike() = default;
    virtual HRESULT CreateInstance(QWidget* parent, IAxZelvan** control) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// The four entry points the control's shared library exports (C linkage, default visibility).
extern "C" {
// Records CLSID -> this library's path (and the class's threading model and status flags) in
// the per-user registry file.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
// *factory gets the class factory of clsid (not owned: it lives as long as the library).
HRESULT DllGetClassObject(const Guid* clsid, IClassFactoryLike** factory);
// S_OK when no control and no lock is alive, else S_FALSE.
HRESULT DllCanUnloadNow();
}
using DllGetClassObjectFn = HRESULT (*)(const Guid*, IClassFactoryLike**);
using DllRegisterServerFn = HRESULT (*)();

} // namespace zelvan
