#pragma once

class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace zelvan {

// The frame's widgets that the parts of the control use, under the system's names: the tool
// bar (its busy and kind buttons and the list maintenance mark), the header boxes, the tabs,
// the warning panel and the diagnostic lines under the tabs. The frame implements it over its
// own form (shell/frame_widgets.h); a part keeps the reference for its whole life and sees
// neither the frame's form nor another part's.

class ControlFrame {
public:
    virtual QToolButton* JvXPBtnSave() = 0;
    virtual QToolButton* JvXPBtnNewVO() = 0;
    virtual QToolButton* JvXPBtnSuppr() = 0;
    virtual QToolButton* JvXPBtnSweep() = 0;
    virtual QToolButton* JvXPBtnActualize() = 0;
    virtual QToolButton* JvXPBtnPrint() = 0;
    virtual QToolButton* JvXPBtnSearch() = 0;
    virtual QToolButton* JvXPBtnSearchImmat() = 0;
    virtual QToolButton* JvXPPrev() = 0;
    virtual QToolButton* JvXPNext() = 0;
    // Blinks while list maintenance is armed.
    virtual QFrame* Shape1() = 0;

    virtual QLineEdit* xcInfoTitre() = 0;
    virtual QLineEdit* xcInfoNVO() = 0;
    virtual QLineEdit* xcInfoCouleur() = 0;
    virtual QLineEdit* xcInfoPKMS() = 0;
    virtual QLineEdit* xcInfoNbJours() = 0;

    virtual QTabWidget* Tabs() = 0;
    virtual QFrame* PanelWarning() = 0;
    virtual QLabel* LbWarning() = 0;
    // LbDebugInfo0 holds the outcome text; LbIdTVO and LbIDCustomer the record's identifiers.
    virtual QLabel* LbDebugInfo0() = 0;
    virtual QLabel* LbDebugInfo1() = 0;
    virtual QLabel* LbDebugInfo2() = 0;
    virtual QLabel* LbDebugInfo3() = 0;
    virtual QLabel* LbIdTVO() = 0;
    virtual QLabel* LbIDCustomer() = 0;

protected:
    ~ControlFrame() = default;
};

} // namespace zelvan
