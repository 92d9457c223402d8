// A field's current value put back into its control after the program changed it.
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"

#include <QComboBox>
#include <QListWidget>

void RecordView::ShowCurrentValue(TsDesc& desc) {
    if (auto* list = qobject_cast<QListWidget*>(desc.ListBoxControl)) {
        fillListBox(desc, list);
    } else if (auto* combo = qobject_cast<QComboBox*>(desc.ComboControl)) {
        fillChoice(desc, combo);
    } else if (desc.ValueControl) {
        QString text = desc.CurrentValue;
        if (desc.tInfo == 5)
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        SetControlText(desc.ValueControl, text);
    }
}
