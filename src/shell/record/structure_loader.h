#pragma once
// The structure loader: the screen built or refreshed from the reply files. It reads the
// record's header (kind, rights, dates), shows the tabs the kind describes, then binds each
// described field once (found by name on its sheet, or created) and afterwards only puts the
// record's values in. Fields are filled under FlagLoading, with the widgets' user-only change
// signals, so a load never runs a change handler; the header boxes are refreshed from the
// bound controls at the end instead.
//
// Failures: a reply file that cannot be read throws IoError, which UpdateView absorbs.

#include "formats/txml.h"

#include <QString>

namespace zelvan {

class ChangeTracking;
class ControlFrame;
class FieldBinding;
class FieldBindings;
class HeaderBoxes;
class PageContext;
class RecordSheets;
class TabPages;
struct FieldEntry;
struct RecordModel;
struct TsDesc;

class StructureLoader {
public:
    StructureLoader(RecordModel& model, FieldBindings& bindings, PageContext& page,
                    ControlFrame& frame, RecordSheets& sheets, TabPages& tabs,
                    FieldBinding& binding, HeaderBoxes& header, ChangeTracking& tracking)
        : model_(model), bindings_(bindings), page_(page), frame_(frame), sheets_(sheets),
          tabs_(tabs), binding_(binding), header_(header), tracking_(tracking) {}

    void UpdateTabDesc(bool reloadStructure);

private:
    void readRecordHeader();
    void pagePass();
    void refreshPass();
    void buildPass();
    void buildField(int n, int index, const FieldEntry& entry);
    QString fieldValue(const TsDesc& desc) const;
    void storeValue(TsDesc& desc);

    RecordModel& model_;
    FieldBindings& bindings_;
    PageContext& page_;
    ControlFrame& frame_;
    RecordSheets& sheets_;
    TabPages& tabs_;
    FieldBinding& binding_;
    HeaderBoxes& header_;
    ChangeTracking& tracking_;
    TXml record_;                // positioned on the record element: the field values
    XmlChildIndex recordValues_; // its children, found once per load
    QString vehicleText_, customerText_;
};

} // namespace zelvan
