#pragma once
// The class factory of the AxZelvan coclass. The library registers it with the in-process
// server when it is loaded; DllGetClassObject hands it out.

#include "platform/com/dispatch.h"

namespace zelvan {

class AxZelvanFactory final : public IClassFactoryLike {
public:
    // A new control in `parent`; needs a QApplication (E_UNEXPECTED without one).
    HRESULT CreateInstance(QWidget* parent, IAxZelvan** control) override;
    HRESULT LockServer(bool lock) override;
};

} // namespace zelvan
