#pragma once
// The frame's side of ControlFrame: its own form's widgets, handed to the parts one by one.

#include "shell/interfaces/control_frame.h"

namespace Ui {
class TAxZelvan;
}

namespace zelvan {

class FrameWidgets final : public ControlFrame {
public:
    explicit FrameWidgets(Ui::TAxZelvan& ui) : ui_(ui) {}

    QToolButton* JvXPBtnSave() override;
    QToolButton* JvXPBtnNewVO() override;
    QToolButton* JvXPBtnSuppr() override;
    QToolButton* JvXPBtnSweep() override;
    QToolButton* JvXPBtnActualize() override;
    QToolButton* JvXPBtnPrint() override;
    QToolButton* JvXPBtnSearch() override;
    QToolButton* JvXPBtnSearchImmat() override;
    QToolButton* JvXPPrev() override;
    QToolButton* JvXPNext() override;
    QFrame* Shape1() override;
    QLineEdit* xcInfoTitre() override;
    QLineEdit* xcInfoNVO() override;
    QLineEdit* xcInfoCouleur() override;
    QLineEdit* xcInfoPKMS() override;
    QLineEdit* xcInfoNbJours() override;
    QTabWidget* Tabs() override;
    QFrame* PanelWarning() override;
    QLabel* LbWarning() override;
    QLabel* LbDebugInfo0() override;
    QLabel* LbDebugInfo1() override;
    QLabel* LbDebugInfo2() override;
    QLabel* LbDebugInfo3() override;
    QLabel* LbIdTVO() override;
    QLabel* LbIDCustomer() override;

private:
    Ui::TAxZelvan& ui_;
};

} // namespace zelvan
