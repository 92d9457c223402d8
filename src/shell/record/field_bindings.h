#pragma once
// The binding table: which controls show each descriptor of the record model, and the tab
// sheet of each page. The controls belong to the form; the table only refers to them. A field
// described anew (reset) loses its controls until it is bound again.

#include "view/ts_page.h"

#include <array>
#include <vector>

class QWidget;

namespace zelvan {

struct RecordModel;

struct FieldControls {
    QWidget* value = nullptr;   // the edit, choice or list box that holds the value
    QWidget* combo = nullptr;   // choice lists
    QWidget* listBox = nullptr; // list boxes
    QWidget* button = nullptr;  // buttons
    QWidget* caption = nullptr; // the caption label the record view made
};

class FieldBindings {
public:
    explicit FieldBindings(const RecordModel& model) : model_(model) {}

    // The controls of field `index` of page n.
    FieldControls& at(int n, int index);
    // The controls of a descriptor of the model's pages.
    FieldControls& of(const TsDesc& desc);
    const FieldControls& of(const TsDesc& desc) const;
    void reset(int n, int index);

    QWidget* sheet(int n) const { return sheets_[static_cast<size_t>(n)]; }
    void setSheet(int n, QWidget* sheet) { sheets_[static_cast<size_t>(n)] = sheet; }

private:
    const RecordModel& model_;
    std::array<std::vector<FieldControls>, kPageCount> controls_;
    std::array<QWidget*, kPageCount> sheets_{};
};

} // namespace zelvan
