// The tab change: leaving a tab with a pending statement, and the data a tab loads once.
#include "net/write_log.h"
#include "shell/page_context.h"
#include "shell/record/record_commands.h"
#include "shell/record/tab_pages.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"

bool RecordView::TabsChanging() {
    if (!ui_.JvXPBtnSave->isEnabled())
        return true;
    return commands_.SaveChanges();
}

void RecordView::TabsChange() {
    const int index = ui_.Tabs->currentIndex();
    if (index < 0 || index > 7)
        return;
    ShownTab = index;
    // One flag per tab page, kept in the entry whose number is the page index.
    TsPage& flags = Pages[index];
    if (flags.TabLoaded)
        return;
    for (QObject* child : ui_.Tabs->widget(index)->children()) {
        const QString name = child->objectName();
        if (name == u"ngFrevo") {
            flags.TabLoaded = true;
            tabs_.LoadInfoFrevo();
        } else if (name == u"ngAction") {
            flags.TabLoaded = true;
            tabs_.LoadInfoAction();
        } else if (name == u"cListImageVO") {
            flags.TabLoaded = true;
            tabs_.LoadInfoCliche();
            tabs_.GetDataImages();
        }
    }
}
