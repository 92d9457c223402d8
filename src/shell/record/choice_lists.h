#pragma once
// Choice lists and list boxes: filling them from the lists document, the cascades (brand,
// model, type and version, the title in the memo), and a choice field's focus and keys.
// Entering a choice arms list maintenance (the only time a list takes typing); Delete empties
// a text choice, list maintenance eats its own keys, the rest goes on to the control's
// general key handling.

#include <QString>
#include <QStringList>

class QComboBox;
class QCompleter;
class QKeyEvent;
class QLabel;
class QListWidget;
class QWidget;

namespace zelvan {

class ChangeTracking;
class ControlFrame;
class ControlHandlers;
class ListMaintenanceView;
class PageContext;
class RecordSheets;
struct RecordModel;
struct TsDesc;

class ChoiceLists {
public:
    ChoiceLists(RecordModel& model, PageContext& page, ControlFrame& frame, RecordSheets& sheets,
                ControlHandlers& handlers, ListMaintenanceView& maintenance,
                ChangeTracking& tracking)
        : model_(model), page_(page), frame_(frame), sheets_(sheets), handlers_(&handlers),
          maintenance_(&maintenance), tracking_(tracking) {}

    // Choices and cascades.
    void CBoxChange(QWidget* sender);
    void LBoxChange(QWidget* sender);
    void UpdateCBox(QComboBox* list, const QString& key, const QString& textChild,
                    const QString& filterChild, const QString& section);
    void UpdateVersion(QWidget* memo, QComboBox* modelList, QComboBox* typeVersionList);
    void setTitle(QComboBox* brand, QWidget* memo);
    void brandChange(QComboBox* brand, QComboBox* model, bool usedVehicle, QWidget* memo);
    void modelChange(QComboBox* model, QComboBox* typeVersion, QWidget* memo);

    // Filling the lists.
    void fillChoice(TsDesc& desc, QComboBox* combo);
    void fillListBox(TsDesc& desc, QListWidget* list);
    QStringList LoadInfoNxComboBox(const QString& listKey) const;

    // A choice field's focus and keys.
    void CBoxEnter(QWidget* sender);
    bool CBoxKeyDown(QWidget* sender, QKeyEvent* key);

private:
    void showOptionsSummary(QListWidget* list, const QString& summary);

    RecordModel& model_;
    PageContext& page_;
    ControlFrame& frame_;
    RecordSheets& sheets_;
    ControlHandlers* handlers_;
    ListMaintenanceView* maintenance_;
    ChangeTracking& tracking_;
    QCompleter* completer_ = nullptr;
    QLabel* optionsSummary_ = nullptr;
};

} // namespace zelvan
