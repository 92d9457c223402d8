#include "shell/record/record_values.h"

#include "shell/record/choice_items_model.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace zelvan {

QColor ColourFromNumber(int number) {
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

QColor InactiveCaptionColour() {
    return QColor(0xBF, 0xCD, 0xDB);
}

QString ControlText(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        const QString text = edit->text();
        // With the date mask an empty field reads "//".
        if (text == u"__/__/____" || (!edit->inputMask().isEmpty() &&
                                      QString(text).remove(QLatin1Char('/')).trimmed().isEmpty()))
            return {};
        return text;
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return {};
}

void SetControlText(QWidget* control, const QString& text) {
    const QSignalBlocker blocker(control);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
        edit->setCursorPosition(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable())
            combo->setEditText(text);
    }
}

void ApplyFieldLook(QWidget* control, bool right, int colour) {
    // Every reload applies the look again; a palette set anew costs a comparison of two whole
    // palettes and a propagation, so the look last applied is remembered on the control.
    const qint64 look = (qint64(colour) << 1) | (right ? 1 : 0);
    const QVariant applied = control->property("zelvanLook");
    if (applied.isValid() && applied.toLongLong() == look)
        return;
    control->setProperty("zelvanLook", look);
    QPalette palette = QApplication::palette(control);
    if (right) {
        palette.setColor(QPalette::Text, ColourFromNumber(colour));
        palette.setColor(QPalette::ButtonText, ColourFromNumber(colour));
    } else {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, InactiveCaptionColour());
            palette.setColor(group, QPalette::Button, InactiveCaptionColour());
        }
    }
    control->setPalette(palette);
}

void SetCaptionMarked(QLabel* caption, bool marked, bool red) {
    // Every reload marks the captions again; most keep the mark they had.
    const int mark = (marked ? 2 : 0) | (marked && red ? 1 : 0);
    const QVariant shown = caption->property("zelvanMark");
    if (shown.isValid() && shown.toInt() == mark)
        return;
    caption->setProperty("zelvanMark", mark);
    QFont font = caption->font();
    font.setUnderline(marked);
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, marked && red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    caption->setPalette(palette);
}

namespace {
const char* const kItemsProperty = "zelvanItems";
}

bool SetChoiceItems(QComboBox* combo, const QStringList& items) {
    bool same = combo->count() == items.size();
    const QVariant shown = combo->property(kItemsProperty);
    if (same && shown.isValid()) {
        same = shown.toStringList() == items;
    } else {
        // A list the form declared with entries of its own: compared entry by entry.
        for (int i = 0; same && i < combo->count(); ++i)
            same = combo->itemText(i) == items.at(i);
    }
    if (!same)
        PutChoiceItems(combo, items);
    NoteChoiceItems(combo, items);
    return !same;
}

void PutChoiceItems(QComboBox* combo, const QStringList& items) {
    if (auto* shared = qobject_cast<ChoiceItemsModel*>(combo->model())) {
        shared->setStringList(items);
        return;
    }
    // Installing a model costs about as much as a hundred standard items: only long lists
    // are worth it.
    constexpr qsizetype kSharedListItems = 128;
    if (items.size() >= kSharedListItems) {
        auto* shared = new ChoiceItemsModel(combo);
        shared->setStringList(items);
        combo->setModel(shared); // deletes the standard model, which the combo box owns
        return;
    }
    combo->clear();
    combo->addItems(items);
}

void NoteChoiceItems(QComboBox* combo, const QStringList& items) {
    combo->setProperty(kItemsProperty, items);
}

} // namespace zelvan
