#include <QTabWidget>
#include <QToolButton>
// The tab change: leaving a tab with a pending statement, and the data a tab loads once.
#include "net/write_log.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/tab_pages.h"
#include "shell/record/record_view.h"
#include <QTabWidget>

#include <QTabWidget>
bool RecordView::TabsChanging() {
#include <QTabWidget>
    if (!frame_.JvXPBtnSave()->isEnabled())
#include <QTabWidget>
        return true;
#include <QTabWidget>
    return commands_.SaveChanges();
#include <QTabWidget>
}
#include <QTabWidget>

#include <QTabWidget>
void RecordView::TabsChange() {
#include <QTabWidget>
    const int index = frame_.Tabs()->currentIndex();
#include <QTabWidget>
    if (index < 0 || index > 7)
#include <QTabWidget>
        return;
#include <QTabWidget>
    model_.ShownTab = index;
#include <QTabWidget>
    // One flag per tab page, kept in the entry whose number is the page index.
#include <QTabWidget>
    TsPage& flags = model_.Pages[index];
#include <QTabWidget>
    if (flags.TabLoaded)
#include <QTabWidget>
        return;
#include <QTabWidget>
    for (QObject* child : frame_.Tabs()->widget(index)->children()) {
#include <QTabWidget>
        const QString name = child->objectName();
#include <QTabWidget>
        if (name == u"ngFrevo") {
#include <QTabWidget>
            flags.TabLoaded = true;
#include <QTabWidget>
            tabs_.LoadInfoFrevo();
#include <QTabWidget>
        } else if (name == u"ngAction") {
#include <QTabWidget>
            flags.TabLoaded = true;
#include <QTabWidget>
            tabs_.LoadInfoAction();
#include <QTabWidget>
        } else if (name == u"cListImageVO") {
#include <QTabWidget>
            flags.TabLoaded = true;
#include <QTabWidget>
            tabs_.LoadInfoCliche();
#include <QTabWidget>
            tabs_.GetDataImages();
#include <QTabWidget>
        }
#include <QTabWidget>
    }
#include <QTabWidget>
}
