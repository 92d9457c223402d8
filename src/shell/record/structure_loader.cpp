#include "shell/record/structure_loader.h"

#include "edit/field_validation.h"
#include "formats/load_file_text.h"
#include "formats/sql_literal.h"
#include "net/endpoints.h"
#include "net/write_log.h"
#include "platform/qt/control_binding.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/tab_pages.h"
#include "shell/record/change_tracking.h"
#include "shell/record/field_binding.h"
#include "shell/record/field_bindings.h"
#include "shell/record/header_boxes.h"
#include "shell/record/record_sheets.h"
#include "shell/record/record_values.h"
#include "ui_vd_sheet.h"
#include "ui_vn_sheet.h"
#include "view/data_rights.h"
#include "view/record_kind.h"
#include "view/record_model.h"
#include "view/struct_entries.h"
#include "view/value_normalisation.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <optional>
#include <vector>

namespace zelvan {

// UpdateTabDesc: the structure description and the record reply made into the screen.

namespace {
QString yesNo(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

QString textIfExists(const QString& path, const QString& previous) {
    return QFile::exists(path) ? LoadFileText(path) : previous;
}

// The axStruct entries of a structure, each as XmlNext leaves the cursor on it, walked once
// for all pages: a walk per page was a fifth of a large screen's build.
class StructEntries {
public:
    explicit StructEntries(const QString& structDoc) {
        cursor_.Source = structDoc;
        XmlPosition(cursor_, u"axStructS");
        while (XmlNext(cursor_, u"axStruct") > 0)
            entries_.push_back(cursor_.Current);
    }
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    // A cursor on entry i; it shares the text this walk holds.
    TXml at(qsizetype i) const {
        TXml entry = cursor_;
        entry.Current = entries_[static_cast<std::size_t>(i)];
        return entry;
    }

private:
    TXml cursor_; // holds the text the entries point into
    std::vector<QStringView> entries_;
};
} // namespace

void StructureLoader::UpdateTabDesc(bool reloadStructure) {
    WriteLog(QStringLiteral("dans UpdateTabDesc : 1"));
    // A reply left in the folder by another run, or another server, is no record of this one.
    vehicleText_ = model_.VehicleFetched ? textIfExists(ReplyFilePath(ReplyFile::VO), vehicleText_)
                                         : QString();
    customerText_ = model_.CustomerFetched
                        ? textIfExists(ReplyFilePath(ReplyFile::CL), customerText_)
                        : QString();
    model_.RecordDoc = vehicleText_ + customerText_;
    model_.Groups = UserGroups(model_.RecordDoc);
    model_.RightCompta = binding_.GetDataRights(QStringLiteral(";COMPTA;"));
    model_.RightProfid = binding_.GetDataRights(QStringLiteral(";PROFID;"));
    model_.RightSuperAdmins = binding_.GetDataRights(QStringLiteral(";SUPERADMINS;"));
    if (reloadStructure) {
        // Both are read before either is kept: a missing file leaves the screen as it was.
        QString equip = LoadFileText(ReplyFilePath(ReplyFile::Equip));
        QString structure = LoadFileText(ReplyFilePath(ReplyFile::Struct));
        model_.EquipDoc = EquipLists(std::move(equip));
        model_.StructDoc = std::move(structure);
        model_.FirstPage = 0;
    }
    WriteLog(QStringLiteral("dans UpdateTabDesc : 2"));
    readRecordHeader();
    WriteLog(QStringLiteral("dans UpdateTabDesc : 3"));
    model_.TypeVersionText.clear();
    model_.Cascade = {};
    pagePass();
    refreshPass();
    buildPass();
    tabs_.UpdateTVAetMarges();
    header_.ApplyWarrantyRights();

    // A new vehicle stays new until its insert is sent (New then Save inserts); a customer
    // is new while it has no number and was asked for as -1.
    if (model_.RecordKind == u"_TCL")
        page_.setFlagNewEnreg(frame_.xcInfoNVO()->text().isEmpty() && page_.idClient() == u"-1");
    WriteLog(QStringLiteral("UpdateTabDesc FlagNewEnreg -> ") + yesNo(page_.FlagNewEnreg()) +
             QStringLiteral(" - ") + frame_.xcInfoNVO()->text() + QStringLiteral(" - ") +
             page_.idClient());
    if (model_.RecordKind == u"_TVD")
        model_.TypeVersionText = sheets_.vd().cVDInfoTypeVersion->currentText();
    else if (model_.RecordKind == u"_TVN")
        model_.TypeVersionText = sheets_.vn().cVNInfoTypeVersion->currentText();
    header_.RefreshHeaderBoxes();
    model_.ShownTab = frame_.Tabs()->currentIndex();
}

void StructureLoader::readRecordHeader() {
    TXml doc;
    doc.Source = model_.RecordDoc;
    XmlPosition(doc, u"User");
    model_.LastSite.clear();
    XmlChild(doc, u"US1", model_.LastSite);

    XmlPosition(doc, u"OptDates");
    if (model_.OptDateStart.isNull()) {
        QString earliest, now;
        XmlChild(doc, u"Opt_LimiteDateDeb", earliest);
        XmlChild(doc, u"Now", now);
        // The server's today reads as every other date of the reply does.
        model_.ServerDate = ParseDayMonthYear(now, QDate::currentDate()).value_or(QDate());
        const DateBounds window = OptDateWindow(earliest, now);
        model_.OptDateStart = window.lowest;
        model_.OptDateEnd = window.highest;
    }
    const QString format = QStringLiteral("dd/MM/yyyy");
    WriteLog(QStringLiteral("dans UpdateTabDesc : OptDate Début : ") +
             model_.OptDateStart.toString(format));
    WriteLog(QStringLiteral("dans UpdateTabDesc : OptDate Fin   : ") +
             model_.OptDateEnd.toString(format));

    XmlPosition(doc, u"tVO");
    QString statutVD, idtVO;
    model_.TypeVO.clear();
    model_.FrevoTotal.clear();
    model_.idVO.clear();
    XmlChild(doc, u"TypeVO", model_.TypeVO);
    XmlChild(doc, u"Frevo", model_.FrevoTotal);
    XmlChild(doc, u"idVO", model_.idVO);
    XmlChild(doc, u"StatutVD", statutVD);
    XmlChild(doc, u"idtVO", idtVO);
    WriteLog(QStringLiteral("on UpdateTabDesc : %1 - %2").arg(page_.TypeVO()).arg(page_.idTVO()));

    const RecordKindResult kind = DecideRecordKind(
        {page_.TypeVO(), model_.TypeVO, statutVD, page_.idTVO(), page_.idClient()});
    model_.RecordKind = kind.recordKind;
    model_.RecordElement = kind.recordElement;
    model_.TypeVO = kind.typeVO;

    frame_.JvXPBtnNewVO()->setText(KindCaption(model_.RecordKind));
    // VO and CL go back to the design colour after a VD or VN record.
    const QColor header =
        ColourFromNumber(HeaderColourNumber(model_.RecordKind).value_or(kHeaderDesignColour));
    for (QLineEdit* box : {frame_.xcInfoTitre(), frame_.xcInfoNVO(), frame_.xcInfoCouleur(),
                           frame_.xcInfoPKMS(), frame_.xcInfoNbJours()}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, header);
        box->setPalette(palette);
    }
    frame_.JvXPBtnPrint()->setEnabled(PrintEnabled(model_.RecordKind, model_.idVO));
    frame_.JvXPBtnSearch()->setEnabled(SearchEnabled(model_.RecordKind));
    frame_.JvXPBtnSearchImmat()->setEnabled(SearchImmatEnabled(model_.RecordKind));
    if (!idtVO.isEmpty())
        frame_.LbIdTVO()->setText(idtVO);

    record_ = TXml();
    record_.Source = model_.RecordDoc;
    XmlPosition(record_, model_.RecordElement);
    recordValues_ = XmlChildIndex(record_);
}

void StructureLoader::pagePass() {
    // The program's tab changes are not the user's: no saving, no tab loading.
    const QSignalBlocker blocker(frame_.Tabs());
    const StructEntries entries(model_.StructDoc);
    for (int n = 0; n < kPageCount; ++n) {
        WriteLog(QStringLiteral("dans UpdateTabDesc : 4"));
        TsPage& page = model_.Pages[n];
        page.TabLoaded = false;
        bool found = false;
        PageEntry entry;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            entry = ReadPageEntry(entries.at(i));
            if (entry.descInfo == model_.RecordKind && entry.idNum == QString::number(n)) {
                found = true;
                break;
            }
        }
        if (found) {
            if (n > 0) {
                WriteLog(QStringLiteral("Ajout desc Onglet : %1").arg(n));
                bindings_.setSheet(n, frame_.Tabs()->widget(n - 1));
                frame_.Tabs()->setTabText(n - 1, entry.txtInfo);
                frame_.Tabs()->setTabVisible(n - 1, true);
            }
            page.PageIndex = n - 1;
            page.vInfo = entry.vInfo;
            page.tag = entry.tag;
            page.defval = entry.defval;
            page.Present = true;
            if (model_.FirstPage == 0) {
                model_.FirstPage = n;
                if (n > 0)
                    frame_.Tabs()->setCurrentIndex(n - 1);
            }
        } else {
            if (n > 0)
                frame_.Tabs()->setTabVisible(n - 1, false);
            page.Present = false;
        }
    }
}

QString StructureLoader::fieldValue(const TsDesc& desc) const {
    if (page_.FlagNewEnreg())
        return desc.defval;
    return recordValues_.text(desc.vInfo);
}

void StructureLoader::storeValue(TsDesc& desc) {
    // Only a date's default needs today, and reading the clock is not free on every field.
    const QDate today = desc.tInfo == 1 ? QDate::currentDate() : QDate();
    const QString value = NormaliseValue(desc.tInfo, desc.tControl, fieldValue(desc), today);
    desc.SavedValue = page_.FlagNewEnreg() ? QString() : value;
    desc.CurrentValue = value;
}

void StructureLoader::refreshPass() {
    for (int n = 0; n < kPageCount; ++n) {
        TsPage& page = model_.Pages[n];
        WriteLog(QStringLiteral("Trait. desc Onglet : %1 %2 %3")
                     .arg(n)
                     .arg(yesNo(page.Present), yesNo(page.Built)));
        if (!page.Present || !page.Built)
            continue;
        WriteLog(QStringLiteral("p2 Traitement desc Onglet : %1").arg(n));
        model_.FlagLoading = true;
        for (int i = 0; i < static_cast<int>(page.Descs.size()); ++i) {
            WriteLog(QStringLiteral("p3 Ajout desc Onglet : %1 - %2").arg(n).arg(i));
            TsDesc& desc = page.Descs[i];
            storeValue(desc);
            if (desc.Width != 0) {
                switch (desc.tControl) {
                case 110:
                    if (bindings_.of(desc).listBox)
                        binding_.SetupListBoxField(n, i, bindings_.of(desc).listBox, nullptr);
                    break;
                case 111:
                case 112:
                    if (bindings_.of(desc).combo)
                        binding_.CBoxEvents(n, i, bindings_.of(desc).combo, nullptr);
                    break;
                case 109:
                    if (bindings_.of(desc).value)
                        binding_.SetupEditField(n, i, bindings_.of(desc).value, false, nullptr);
                    break;
                default:
                    break;
                }
            }
            binding_.setMandatoryState(desc);
        }
        model_.FlagLoading = false;
        tracking_.TestPageUpdate(n);
    }
}

void StructureLoader::buildPass() {
    std::optional<StructEntries> entries;
    std::vector<QString> groups; // each entry's descInfo
    for (int n = 0; n < kPageCount; ++n) {
        TsPage& page = model_.Pages[n];
        WriteLog(QStringLiteral("premier Ajout desc Onglet : %1 %2 %3")
                     .arg(n)
                     .arg(yesNo(page.Present), yesNo(page.Built)));
        if (!page.Present || page.Built)
            continue;
        model_.FlagLoading = true;
        WriteLog(QStringLiteral("p2 Ajout desc Onglet : ") + page.vInfo);
        if (!entries) {
            entries.emplace(model_.StructDoc);
            for (qsizetype i = 0; i < entries->size(); ++i) {
                QString group;
                XmlChild(entries->at(i), u"descInfo", group);
                groups.push_back(group);
            }
        }
        int index = 0;
        // Entry 0 has no tab: fields grouped under it are ignored.
        for (qsizetype i = 0; n > 0 && i < entries->size(); ++i) {
            if (groups[static_cast<std::size_t>(i)] != page.vInfo)
                continue;
            buildField(n, index, ReadFieldEntry(entries->at(i)));
            ++index;
        }
        model_.FlagLoading = false;
        tracking_.TestPageUpdate(n);
        page.Built = true;
    }
}

void StructureLoader::buildField(int n, int index, const FieldEntry& entry) {
    TsPage& page = model_.Pages[n];
    if (static_cast<int>(page.Descs.size()) < index + 1)
        page.Descs.resize(index + 1);
    TsDesc& desc = page.Descs[index];
    desc = TsDesc{};
    bindings_.reset(n, index);
    desc.vInfo = entry.vInfo;
    desc.txtInfo = entry.txtInfo;
    const ListNames names = SplitFieldInfo(entry.fieldInfo, entry.vInfo);
    if (entry.fieldInfo.contains(QLatin1Char(';')))
        WriteLog(QStringLiteral("info rubrique : ") + page.vInfo + entry.vInfo + entry.fieldInfo);
    desc.ListName = names.ListName;
    desc.ListKey = names.ListKey;
    WriteLog(QStringLiteral("z2 Ajout desc Onglet : ") + page.vInfo + QStringLiteral(" - ") +
             entry.vInfo);
    desc.defval = entry.defval;
    desc.notNull = entry.notNull;
    desc.tInfo = entry.tInfo;
    desc.tControl = entry.tControl;
    desc.RightsToken = MakeRightsToken(entry.tag);
    desc.color = entry.color;
    desc.Width = TwipsToPixels(entry.width);
    storeValue(desc);

    const int left = TwipsToPixels(entry.left);
    const int top = TwipsTopToPixels(entry.top);
    QWidget* sheet = bindings_.sheet(n);
    QWidget* found =
        sheet ? sheet->findChild<QWidget*>(page.defval + entry.vInfo, Qt::FindDirectChildrenOnly)
              : nullptr;
    const bool captioned = !entry.txtInfo.isEmpty() && entry.tControl != 104;
    if (found) {
        const bool wasUnbound = ControlTag(found) == 0;
        switch (entry.tControl) {
        case 110:
            binding_.SetupListBoxField(n, index, found, &entry);
            break;
        case 111:
        case 112:
            binding_.CBoxEvents(n, index, found, &entry);
            break;
        case 104:
            binding_.SetupButtonField(n, index, found, &entry);
            break;
        case 109:
            binding_.SetupEditField(n, index, found, true, &entry);
            break;
        default:
            break;
        }
        if (wasUnbound && captioned) {
            const bool above = entry.tControl == 110 || entry.tControl == 120;
            binding_.AddCaptionLabel(n, index, above ? found->x() : left,
                                     above ? found->y() - 20 : found->y(), entry);
        }
    } else if (desc.Width != 0) {
        if (captioned)
            binding_.AddCaptionLabel(n, index, left, top, entry);
        switch (entry.tControl) {
        case 110:
            binding_.SetupListBoxField(n, index, nullptr, &entry);
            break;
        case 111:
        case 112:
            binding_.CBoxEvents(n, index, nullptr, &entry);
            break;
        case 104:
            binding_.SetupButtonField(n, index, nullptr, &entry);
            break;
        default:
            binding_.SetupEditField(n, index, nullptr, true, &entry);
            break;
        }
    }
    binding_.installKeyFilter(desc);
    binding_.setMandatoryState(desc);
    desc.Placed = true;
}

} // namespace zelvan
