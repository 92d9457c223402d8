#include "shell/record/margin_fields.h"

#include "platform/qt/control_binding.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_vo_sheet.h"

namespace zelvan {

QString MarginFields::deliveryDateText() const {
    return ControlText(sheets_.vo().cDateLivraison);
}

MarginInput MarginFields::marginInput(const QString& costTotal) const {
    const Ui::VoSheet& vo = sheets_.vo();
    MarginInput in;
    in.costTotal = costTotal;
    in.vatModeCount = vo.cModeTVA->count();
    in.vatMode = vo.cModeTVA->currentIndex();
    in.salePrice = ControlText(vo.cPrixVente);
    in.tradeInPrice = ControlText(vo.cPrixReprise);
    in.tpvo = ControlText(vo.cTPVO);
    in.warrantyPrice = ControlText(vo.cPrixGarantie);
    return in;
}

void MarginFields::showMargins(const MarginTexts& margins) {
    const Ui::VoSheet& vo = sheets_.vo();
    view_.showComputed(vo.cTotFrevo, margins.costTotal);
    if (!margins.computed)
        return;
    view_.showComputed(vo.ccTVA, margins.vat);
    view_.showComputed(vo.cMBrute, margins.gross);
    view_.showComputed(vo.cMNette, margins.net);
}

} // namespace zelvan
