#pragma once
// What the other parts (the grids, the photo tab, the search panel, the printed sheets) ask
// of the record on screen: its reply documents and kind, its rights, the lists, the field a
// control shows, and the few values they keep for it (the cost total, the accounting right).
// The record view implements it; a part keeps the reference for its whole life.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QLineEdit;
class QWidget;

namespace zelvan {

class ControlHandlers;
class PendingEdits;
struct TsDesc;

class RecordState {
public:
    virtual const QString& RecordDoc() const = 0;
    virtual const QString& StructDoc() const = 0;
    // The record's element in RecordDoc ("TVO", "TCL" ...), and the record kind ("_TVO" ...).
    virtual const QString& RecordElement() const = 0;
    virtual const QString& RecordKind() const = 0;
    virtual const QString& LastSite() const = 0;
    // The dates a cost line's date must lie between.
    virtual QDate OptDateStart() const = 0;
    virtual QDate OptDateEnd() const = 0;
    // The table of page n (its tab's statements go there).
    virtual QString pageTable(int n) const = 0;
    // How many pages have a statement pending.
    virtual int pendingPageCount() const = 0;
    // The tab the user is on, to go back to when a change of tab is refused.
    virtual int ShownTab() const = 0;

    // Set while the program fills fields: no change is then the user's.
    virtual bool FlagLoading() const = 0;
    virtual void setFlagLoading(bool on) = 0;
    virtual bool RightCompta() const = 0;
    virtual void setRightCompta(bool on) = 0;
    // The cost lines' total as the record's cost field shows it.
    virtual QString FrevoTotal() const = 0;
    virtual void setFrevoTotal(const QString& total) = 0;

    virtual bool GetDataRights(const QString& token) const = 0;
    virtual QStringList LoadInfoNxComboBox(const QString& listKey) const = 0;
    // The text the record's field `name` shows (declared, or made by the structure); nullopt
    // when the tabs have no control of that name.
    virtual std::optional<QString> fieldText(const QString& name) const = 0;
    // The descriptor `control` shows; nullptr for a control the record did not bind.
    virtual const TsDesc* descFor(const QWidget* control) = 0;
    // Puts a computed text into `field` (nothing when it shows it already); a bound field
    // then tracks it like a typed change, so the stored copies of the totals follow.
    virtual void showComputed(QLineEdit* field, const QString& text) = 0;
    // The one-handler binding layer the record's controls use.
    virtual ControlHandlers& handlers() = 0;
    // Where statements that become pending are journalled; none in a record made alone.
    virtual PendingEdits* journal() const = 0;

protected:
    ~RecordState() = default;
};

} // namespace zelvan
