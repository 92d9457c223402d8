#include "shell/frame_widgets.h"

#include "ui_axzelvan.h"

namespace zelvan {

QToolButton* FrameWidgets::JvXPBtnSave() {
    return ui_.JvXPBtnSave;
}

QToolButton* FrameWidgets::JvXPBtnNewVO() {
    return ui_.JvXPBtnNewVO;
}

QToolButton* FrameWidgets::JvXPBtnSuppr() {
    return ui_.JvXPBtnSuppr;
}

QToolButton* FrameWidgets::JvXPBtnSweep() {
    return ui_.JvXPBtnSweep;
}

QToolButton* FrameWidgets::JvXPBtnActualize() {
    return ui_.JvXPBtnActualize;
}

QToolButton* FrameWidgets::JvXPBtnPrint() {
    return ui_.JvXPBtnPrint;
}

QToolButton* FrameWidgets::JvXPBtnSearch() {
    return ui_.JvXPBtnSearch;
}

QToolButton* FrameWidgets::JvXPBtnSearchImmat() {
    return ui_.JvXPBtnSearchImmat;
}

QToolButton* FrameWidgets::JvXPPrev() {
    return ui_.JvXPPrev;
}

QToolButton* FrameWidgets::JvXPNext() {
    return ui_.JvXPNext;
}

QFrame* FrameWidgets::Shape1() {
    return ui_.Shape1;
}

QLineEdit* FrameWidgets::xcInfoTitre() {
    return ui_.xcInfoTitre;
}

QLineEdit* FrameWidgets::xcInfoNVO() {
    return ui_.xcInfoNVO;
}

QLineEdit* FrameWidgets::xcInfoCouleur() {
    return ui_.xcInfoCouleur;
}

QLineEdit* FrameWidgets::xcInfoPKMS() {
    return ui_.xcInfoPKMS;
}

QLineEdit* FrameWidgets::xcInfoNbJours() {
    return ui_.xcInfoNbJours;
}

QTabWidget* FrameWidgets::Tabs() {
    return ui_.Tabs;
}

QFrame* FrameWidgets::PanelWarning() {
    return ui_.PanelWarning;
}

QLabel* FrameWidgets::LbWarning() {
    return ui_.LbWarning;
}

QLabel* FrameWidgets::LbDebugInfo0() {
    return ui_.LbDebugInfo0;
}

QLabel* FrameWidgets::LbDebugInfo1() {
    return ui_.LbDebugInfo1;
}

QLabel* FrameWidgets::LbDebugInfo2() {
    return ui_.LbDebugInfo2;
}

QLabel* FrameWidgets::LbDebugInfo3() {
    return ui_.LbDebugInfo3;
}

QLabel* FrameWidgets::LbIdTVO() {
    return ui_.LbIdTVO;
}

QLabel* FrameWidgets::LbIDCustomer() {
    return ui_.LbIDCustomer;
}

} // namespace zelvan
