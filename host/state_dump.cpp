#include "state_dump.h"

#include "net/write_log.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace zelvan {

namespace {

bool isQtHelper(const QWidget* w) {
    return w->objectName().startsWith(u"qt_");
}

// Helpers whose children are the control's own widgets: the page stack of a tab widget,
// the viewport of a scroll area.
bool holdsControlWidgets(const QWidget* w) {
    const QString n = w->objectName();
    return n == u"qt_tabwidget_stackedwidget" || n == u"qt_scrollarea_viewport";
}

// The sheet w stands on: its nearest ancestor that is a page of a tab widget.
QString sheetOf(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QWidget* stack = p->parentWidget();
        const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(const_cast<QWidget*>(p)) >= 0)
            return p->objectName();
    }
    return {};
}

QJsonArray itemsOf(const QComboBox* c) {
    QJsonArray items;
    for (int i = 0; i < c->count(); ++i)
        items.append(c->itemText(i));
    return items;
}

QJsonArray itemsOf(const QListWidget* l) {
    QJsonArray items;
    for (int i = 0; i < l->count(); ++i)
        items.append(l->item(i)->text());
    return items;
}

// A grid's or list view's rows, each the texts of its columns.
QJsonArray rowsOf(const QTableWidget* t) {
    QJsonArray rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QJsonArray cells;
        for (int c = 0; c < t->columnCount(); ++c) {
            const QTableWidgetItem* item = t->item(r, c);
            cells.append(item ? item->text() : QString());
        }
        rows.append(cells);
    }
    return rows;
}

QJsonArray rowsOf(const QTreeWidget* t) {
    QJsonArray rows;
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
        QJsonArray cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells.append(t->topLevelItem(r)->text(c));
        rows.append(cells);
    }
    return rows;
}

QJsonObject describe(QWidget* w) {
    QJsonObject o;
    o[u"name"] = w->objectName();
    // The system's class names: our namespace is no part of them.
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (name.startsWith(u"zelvan::"))
        name.remove(0, 8);
    o[u"class"] = name;
    o[u"tab"] = sheetOf(w);
    if (const auto* e = qobject_cast<QLineEdit*>(w))
        o[u"text"] = e->text();
    else if (const auto* m = qobject_cast<QPlainTextEdit*>(w))
        o[u"text"] = m->toPlainText();
    else if (const auto* t = qobject_cast<QTextEdit*>(w))
        o[u"text"] = t->toPlainText();
    else if (const auto* l = qobject_cast<QLabel*>(w))
        o[u"text"] = WithoutSessionTokens(l->text()); // as the control draws it
    else if (const auto* b = qobject_cast<QAbstractButton*>(w))
        o[u"text"] = b->text();
    else if (const auto* s = qobject_cast<QAbstractSpinBox*>(w))
        o[u"text"] = s->text();
    if (const auto* c = qobject_cast<QComboBox*>(w)) {
        o[u"text"] = c->currentText();
        o[u"items"] = itemsOf(c);
        o[u"currentIndex"] = c->currentIndex();
    } else if (const auto* l = qobject_cast<QListWidget*>(w)) {
        o[u"items"] = itemsOf(l);
        o[u"currentIndex"] = l->currentRow();
    } else if (const auto* t = qobject_cast<QTabWidget*>(w)) {
        o[u"currentIndex"] = t->currentIndex();
    } else if (const auto* g = qobject_cast<QTableWidget*>(w)) {
        o[u"rows"] = rowsOf(g);
        o[u"currentIndex"] = g->currentRow();
    } else if (const auto* v = qobject_cast<QTreeWidget*>(w)) {
        o[u"rows"] = rowsOf(v);
        o[u"currentIndex"] = v->currentItem() ? v->indexOfTopLevelItem(v->currentItem()) : -1;
    }
    o[u"enabled"] = w->isEnabled();
    o[u"visible"] = !w->isHidden();
    const QRect g = w->geometry();
    o[u"geometry"] = QJsonArray{g.x(), g.y(), g.width(), g.height()};
    return o;
}

// A combo box's line edit, a spin box's editor: parts of one field, not fields.
bool isCompound(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

void collect(QWidget* parent, QJsonArray& out) {
    if (isCompound(parent))
        return;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        if (isQtHelper(w)) {
            if (holdsControlWidgets(w))
                collect(w, out);
            continue;
        }
        out.append(describe(w));
        collect(w, out);
    }
}

QJsonArray tabsOf(QWidget* control) {
    QJsonArray tabs;
    auto* pages = control->findChild<QTabWidget*>(QStringLiteral("Tabs"));
    if (!pages)
        return tabs;
    for (int i = 0; i < pages->count(); ++i) {
        QJsonObject t;
        t[u"name"] = pages->widget(i)->objectName();
        t[u"caption"] = pages->tabText(i);
        t[u"visible"] = pages->isTabVisible(i);
        t[u"active"] = i == pages->currentIndex();
        tabs.append(t);
    }
    return tabs;
}

} // namespace

QJsonObject DumpControlState(QWidget* control) {
    QJsonArray widgets;
    widgets.append(describe(control));
    collect(control, widgets);

    QJsonObject state;
    state[u"widgets"] = widgets;
    state[u"tabs"] = tabsOf(control);
    const auto* outcome = control->findChild<QLabel*>(QStringLiteral("LbDebugInfo0"));
    state[u"outcome"] = outcome ? WithoutSessionTokens(outcome->text()) : QString();
    const QJsonValue pending = QJsonValue::fromVariant(control->property("pendingSql"));
    state[u"pending"] = pending.isObject() ? pending.toObject() : QJsonObject();
    return state;
}

bool WriteJsonFile(const QString& path, const QJsonObject& object, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("écriture impossible de %1 : %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace zelvan
