#pragma once
// How a field's value and state reach its widget: the text of edits and memos, the colours
// that follow the rights, the mandatory caption. Program writes never run change handlers.

#include <QColor>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QWidget;

namespace zelvan {

// A colour number of the description: blue * 65536 + green * 256 + red.
QColor ColourFromNumber(int number);
// The background of fields the user may not edit (the system's inactive caption colour).
QColor InactiveCaptionColour();

// The text an edit-type control shows; an empty date mask reads as the empty text.
QString ControlText(const QWidget* control);
// Writes the text of a line edit, memo or editable list without change notifications.
void SetControlText(QWidget* control, const QString& text);

// With the right the font takes `colour` on the ordinary background; without it the
// background becomes the inactive caption colour.
void ApplyFieldLook(QWidget* control, bool right, int colour);

// Underlined when marked, red when marked and `red`, black otherwise.
void SetCaptionMarked(QLabel* caption, bool marked, bool red);

// Puts `items` into the choice list unless it holds them already. The entries last put are
// kept on the list, so that a reload that gives the same entries (the usual case) costs no walk
// over them. Answers whether the entries changed.
bool SetChoiceItems(QComboBox* combo, const QStringList& items);
// Replaces the list's entries by `items`, as clear() then addItems() would; a long list is
// shared with the caller's, not copied into an item per entry.
void PutChoiceItems(QComboBox* combo, const QStringList& items);
// Notes `items` as the list's entries after the caller put them in itself.
void NoteChoiceItems(QComboBox* combo, const QStringList& items);

// The date fields' input mask: "__/__/____" when empty.
inline constexpr char kDateMask[] = "99/99/9999;_";

} // namespace zelvan
