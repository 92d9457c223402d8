// A field's current value put back into its control after the program changed it.
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"

#include <QComboBox>
#include <QListWidget>

void RecordView::ShowCurrentValue(TsDesc& desc) {
    if (auto* list = qobject_cast<QListWidget*>(bindings_.of(desc).listBox)) {
        fillListBox(desc, list);
    } else if (auto* combo = qobject_cast<QComboBox*>(bindings_.of(desc).combo)) {
        fillChoice(desc, combo);
    } else if (bindings_.of(desc).value) {
        QString text = desc.CurrentValue;
        if (desc.tInfo == 5)
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        SetControlText(bindings_.of(desc).value, text);
    }
}
