#include "shell/record/field_binding.h"

#include "edit/field_validation.h"
#include "net/write_log.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/page_context.h"
#include "shell/record/change_tracking.h"
#include "shell/record/choice_lists.h"
#include "shell/record/date_checks.h"
#include "shell/record/field_bindings.h"
#include "shell/record/list_maintenance_view.h"
#include "shell/record/record_values.h"
#include "view/data_rights.h"
#include "view/record_kind.h"
#include "view/record_model.h"
#include "view/struct_entries.h"
#include "view/value_normalisation.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <optional>

namespace zelvan {

// A described field bound to its control: found or created, its handlers, caption, mandatory
// mark and the user's right to change it.

namespace {

// A created text field taller than two lines is a memo.
constexpr int kMemoHeightPx = 40;

// The text a key leaves beside what it types: the field's text without its selection.
QString remainingText(QWidget* w) {
    QString remaining = ControlText(w);
    if (const auto* line = qobject_cast<const QLineEdit*>(w); line && line->hasSelectedText())
        remaining.remove(line->selectionStart(), line->selectedText().size());
    return remaining;
}

// Ctrl+A, Ctrl+C, Ctrl+Z ... edit the field as in any other: a number field's filter is for
// typed characters. A paste passes only when the number's keys would have typed it, as is.
// Nothing: not a shortcut; true: let it pass; false: drop it.
std::optional<bool> shortcutPasses(QWidget* w, const QKeyEvent* key, bool decimal) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
        return std::nullopt;
    if (!key->matches(QKeySequence::Paste))
        return true;
    QString remaining = remainingText(w);
    for (const QChar c : QGuiApplication::clipboard()->text()) {
        if (decimal ? DecimalKeyChar(c, remaining) != c : !AcceptIntegerKey(c))
            return false;
        remaining += c;
    }
    return true;
}

} // namespace

bool FieldBinding::GetDataRights(const QString& token) const {
    return zelvan::GetDataRights(model_.Groups, token);
}

bool FieldBinding::fieldRight(const TsDesc& desc) const {
    return GetDataRights(desc.RightsToken);
}

void FieldBinding::setupCommon(TsDesc& desc, QWidget* control, int n, int index, bool right) {
    control->setParent(bindings_.sheet(n));
    SetControlTag(control, (n - 1) * 10000 + index);
    control->setEnabled(right && desc.Width != 0);
}

void FieldBinding::SetupEditField(int n, int index, QWidget* found, bool build,
                                  const FieldEntry* entry) {
    TsDesc& desc = model_.Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    QWidget* edit = found;
    if (!edit) {
        const int height = TwipsHeightToPixels(entry->height);
        if (desc.tInfo == 2 && height >= kMemoHeightPx)
            edit = new QPlainTextEdit(bindings_.sheet(n));
        else
            edit = new QLineEdit(bindings_.sheet(n));
        edit->setObjectName(model_.Pages[n].defval + desc.vInfo);
        edit->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top), desc.Width,
                          height - 1);
        edit->show();
    }
    bindings_.at(n, index).value = edit;
    desc.ValueBound = true;
    setupCommon(desc, edit, n, index, right);
    auto* line = qobject_cast<QLineEdit*>(edit);
    if (line && build && entry && entry->length != 0)
        line->setMaxLength(entry->length);
    if (line && desc.tInfo == 1 && line->inputMask().isEmpty())
        line->setInputMask(QString::fromLatin1(kDateMask));
    handlers_->setKey(edit, ControlEvent::KeyDown,
                      [this](QWidget* w, QKeyEvent* key) { return lists_.CBoxKeyDown(w, key); });
    handlers_->setIfNone(edit, ControlEvent::Change,
                         [this](QWidget* w) { tracking_.EditChange(w); });
    // Every date is read back when the user leaves it; the form's dates have their bounds.
    if (desc.tInfo == 1) {
        handlers_->setIfNone(edit, ControlEvent::Exit, [this](QWidget* w) {
            dateChecks_->TestDateChange(w, QDate(), QDate());
        });
    }
    ApplyFieldLook(edit, right, desc.color);
    QString text = desc.CurrentValue;
    if (desc.tInfo == 5)
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    SetControlText(edit, text);
}

void FieldBinding::CBoxEvents(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = model_.Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    auto* combo = qobject_cast<QComboBox*>(found);
    if (found && !combo) {
        WriteLog(QStringLiteral("CBoxEvents : ") + found->objectName() +
                 QStringLiteral(" n'est pas une liste"));
        return;
    }
    if (combo) {
        // Emptied by the fill below, which keeps the entries when they are the same.
        const QSignalBlocker blocker(combo);
        combo->clearEditText();
    } else {
        combo = new QComboBox(bindings_.sheet(n));
        combo->setObjectName(model_.Pages[n].defval + desc.vInfo);
        combo->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top), desc.Width,
                           TwipsHeightToPixels(entry->height) + 4);
        combo->show();
    }
    // The user picks from the list; only list maintenance types into it.
    combo->setEditable(maintenance_->maintains(combo));
    bindings_.at(n, index).combo = combo;
    bindings_.at(n, index).value = combo;
    desc.ValueBound = true;
    setupCommon(desc, combo, n, index, right);
    if (entry && entry->length != 0 && combo->lineEdit())
        combo->lineEdit()->setMaxLength(entry->length);
    handlers_->setIfNone(combo, ControlEvent::Change, [this](QWidget* w) { lists_.CBoxChange(w); });
    handlers_->setKey(combo, ControlEvent::KeyDown,
                      [this](QWidget* w, QKeyEvent* key) { return lists_.CBoxKeyDown(w, key); });
    if (!desc.ListName.isEmpty()) {
        WriteLog(QStringLiteral("CBoxEvents : ") + desc.ListName + QStringLiteral(" - ") +
                 desc.ListKey);
        handlers_->set(combo, ControlEvent::Enter, [this](QWidget* w) { lists_.CBoxEnter(w); });
        handlers_->set(combo, ControlEvent::Exit,
                       [this](QWidget* w) { maintenance_->CBoxExit(w); });
        handlers_->setKey(combo, ControlEvent::KeyUp, [this](QWidget* w, QKeyEvent* key) {
            return maintenance_->cBoxKeyUp(w, key);
        });
    }
    ApplyFieldLook(combo, right, desc.color);
    lists_.fillChoice(desc, combo);
}

void FieldBinding::SetupListBoxField(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = model_.Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    auto* list = qobject_cast<QListWidget*>(found);
    if (found && !list)
        return;
    if (!list) {
        list = new QListWidget(bindings_.sheet(n));
        list->setObjectName(model_.Pages[n].defval + desc.vInfo);
        list->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top) + 21, desc.Width,
                          TwipsHeightToPixels(entry->height) + 4);
        list->show();
    }
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    bindings_.at(n, index).listBox = list;
    lists_.fillListBox(desc, list);
    bindings_.at(n, index).value = list;
    desc.ValueBound = true;
    setupCommon(desc, list, n, index, right);
    handlers_->setIfNone(list, ControlEvent::Click, [this](QWidget* w) { lists_.LBoxChange(w); });
    ApplyFieldLook(list, right, desc.color);
}

void FieldBinding::SetupButtonField(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = model_.Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    QWidget* button = found;
    if (!button) {
        button = new QPushButton(bindings_.sheet(n));
        button->setObjectName(model_.Pages[n].defval + desc.vInfo);
        button->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top) + 2,
                            desc.Width, TwipsHeightToPixels(entry->height) - 1);
        button->show();
    }
    bindings_.at(n, index).button = button;
    setupCommon(desc, button, n, index, right);
    ApplyFieldLook(button, right, desc.color);
}

void FieldBinding::AddCaptionLabel(int n, int index, int refLeft, int refTop,
                                   const FieldEntry& entry) {
    TsDesc& desc = model_.Pages[n].Descs[index];
    auto* label = new QLabel(bindings_.sheet(n));
    bindings_.at(n, index).caption = label;
    SetControlTag(label, (n - 1) * 10000 + index);
    const bool above = entry.tControl == 110 || entry.tControl == 120;
    const int left = above ? refLeft : CaptionLabelLeft(TwipsToPixels(entry.left));
    // Plain text first: a text set under the automatic format is examined for markup, then
    // laid out again when the format changes.
    label->setTextFormat(Qt::PlainText);
    label->setText(desc.txtInfo);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A one-line caption is as wide as its text: measured once, where the label's own size
    // hint lays the text out several times over.
    int width = 0;
    if (desc.txtInfo.contains(u'\n')) {
        label->adjustSize();
        width = label->width();
    } else {
        const QMargins margins = label->contentsMargins();
        width = label->fontMetrics().horizontalAdvance(desc.txtInfo) + margins.left() +
                margins.right() + 2 * label->margin();
    }
    label->setGeometry(left, refTop + 2, width, TwipsHeightToPixels(entry.height));
    label->show();
}

void FieldBinding::installKeyFilter(TsDesc& desc) {
    if (!bindings_.of(desc).value)
        return;
    if (desc.tInfo == 4 && desc.tControl != 112) {
        handlers_->setKey(bindings_.of(desc).value, ControlEvent::KeyPress,
                          [](QWidget* w, QKeyEvent* key) {
                              const auto shortcut = shortcutPasses(w, key, false);
                              if (shortcut ? *shortcut : AcceptIntegerKey(key->text().at(0)))
                                  return false;
                              QApplication::beep();
                              return true;
                          });
    } else if (desc.tInfo == 5) {
        handlers_->setKey(
            bindings_.of(desc).value, ControlEvent::KeyPress, [](QWidget* w, QKeyEvent* key) {
                if (const auto shortcut = shortcutPasses(w, key, true)) {
                    if (*shortcut)
                        return false;
                    QApplication::beep();
                    return true;
                }
                const QString remaining = remainingText(w);
                const QChar typed = key->text().at(0);
                const QChar put = DecimalKeyChar(typed, remaining);
                if (put.isNull()) {
                    QApplication::beep();
                    return true;
                }
                if (put == typed)
                    return false;
                // The comma goes in as the decimal point, as if typed so.
                QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, key->modifiers(), QString(put));
                QCoreApplication::sendEvent(w, &point);
                return true;
            });
    }
}

void FieldBinding::setMandatoryState(TsDesc& desc) {
    if (auto* caption = qobject_cast<QLabel*>(bindings_.of(desc).caption))
        SetCaptionMarked(caption, MandatoryCaptionMarked(desc.notNull, desc.CurrentValue),
                         page_.vFromHtml() == u"10");
}

// A field's current value put back into its control after the program changed it.

void FieldBinding::ShowCurrentValue(TsDesc& desc) {
    if (auto* list = qobject_cast<QListWidget*>(bindings_.of(desc).listBox)) {
        lists_.fillListBox(desc, list);
    } else if (auto* combo = qobject_cast<QComboBox*>(bindings_.of(desc).combo)) {
        lists_.fillChoice(desc, combo);
    } else if (bindings_.of(desc).value) {
        QString text = desc.CurrentValue;
        if (desc.tInfo == 5)
            text.replace(QLatin1Char(','), QLatin1Char('.'));
        SetControlText(bindings_.of(desc).value, text);
    }
}

} // namespace zelvan
