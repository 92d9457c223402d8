// UpdateTabDesc: the structure description and the record reply made into the screen.
#include "edit/field_validation.h"
#include "formats/load_file_text.h"
#include "formats/sql_literal.h"
#include "net/endpoints.h"
#include "net/write_log.h"
#include "shell/page_context.h"
#include "shell/record/tab_pages.h"
#include "shell/record/record_values.h"
#include "shell/record/record_view.h"
#include "ui_axzelvan.h"
#include "view/data_rights.h"
#include "view/record_kind.h"
#include "view/struct_entries.h"
#include "view/value_normalisation.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
const char* const kLazyCompletion = "lazyCompletion";

// A created choice field's inline completion, made the first time the field takes the focus:
// a completer for each list built up front was a seventh of a large screen's build.
class LazyCompletion : public QObject {
public:
    explicit LazyCompletion(QObject* parent) : QObject(parent), placeholder_(new QCompleter(this)) {
        placeholder_->setProperty(kLazyCompletion, true);
    }

    // The line edit of an editable list, with the shared placeholder completer so that the
    // list makes none of its own (nothing is typed there before the focus replaces it).
    QLineEdit* lineEditFor(QComboBox* combo) {
        auto* edit = new QLineEdit(combo);
        edit->setPalette(combo->palette());
        edit->setCompleter(placeholder_);
        // The list hands its focus events to its line edit directly: watch the list.
        combo->installEventFilter(this);
        return edit;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto* combo = qobject_cast<QComboBox*>(watched);
        QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
        QCompleter* current = edit ? edit->completer() : nullptr;
        if (current && current->property(kLazyCompletion).toBool()) {
            // What the list would have made itself.
            auto* completer = new QCompleter(combo->model(), edit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::InlineCompletion);
            completer->setCompletionColumn(combo->modelColumn());
            combo->setCompleter(completer);
        }
        watched->removeEventFilter(this);
        return false;
    }

private:
    QCompleter* placeholder_;
};

QString yesNo(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

QString textIfExists(const QString& path, const QString& previous) {
    return QFile::exists(path) ? LoadFileText(path) : previous;
}

// A created text field taller than two lines is a memo.
constexpr int kMemoHeightPx = 40;
} // namespace

bool RecordView::GetDataRights(const QString& token) const {
    return ::GetDataRights(groups_, token);
}

bool RecordView::fieldRight(const TsDesc& desc) const {
    return GetDataRights(desc.RightsToken);
}

void RecordView::UpdateTabDesc(bool reloadStructure) {
    WriteLog(QStringLiteral("dans UpdateTabDesc : 1"));
    vehicleText_ = textIfExists(ReplyFilePath(ReplyFile::VO), vehicleText_);
    customerText_ = textIfExists(ReplyFilePath(ReplyFile::CL), customerText_);
    RecordDoc = vehicleText_ + customerText_;
    groups_ = UserGroups(RecordDoc);
    RightCompta = GetDataRights(QStringLiteral(";COMPTA;"));
    RightProfid = GetDataRights(QStringLiteral(";PROFID;"));
    RightSuperAdmins = GetDataRights(QStringLiteral(";SUPERADMINS;"));
    if (reloadStructure) {
        // Both are read before either is kept: a missing file leaves the screen as it was.
        QString equip = LoadFileText(ReplyFilePath(ReplyFile::Equip));
        QString structure = LoadFileText(ReplyFilePath(ReplyFile::Struct));
        EquipDoc = EquipLists(std::move(equip));
        StructDoc = std::move(structure);
        FirstPage = 0;
    }
    WriteLog(QStringLiteral("dans UpdateTabDesc : 2"));
    readRecordHeader();
    WriteLog(QStringLiteral("dans UpdateTabDesc : 3"));
    TypeVersionText.clear();
    Cascade = {};
    pagePass();
    refreshPass();
    buildPass();
    tabs_.UpdateTVAetMarges();
    ApplyWarrantyRights();

    // A new vehicle stays new until its insert is sent (New then Save inserts); a customer
    // is new while it has no number and was asked for as -1.
    if (RecordKind == u"_TCL")
        page_.setFlagNewEnreg(ui_.xcInfoNVO->text().isEmpty() && page_.idClient() == u"-1");
    WriteLog(QStringLiteral("UpdateTabDesc FlagNewEnreg -> ") + yesNo(page_.FlagNewEnreg()) +
             QStringLiteral(" - ") + ui_.xcInfoNVO->text() + QStringLiteral(" - ") +
             page_.idClient());
    if (RecordKind == u"_TVD")
        TypeVersionText = ui_.cVDInfoTypeVersion->currentText();
    else if (RecordKind == u"_TVN")
        TypeVersionText = ui_.cVNInfoTypeVersion->currentText();
    RefreshHeaderBoxes();
    ShownTab = ui_.Tabs->currentIndex();
}

void RecordView::readRecordHeader() {
    TXml doc;
    doc.Source = RecordDoc;
    XmlPosition(doc, u"User");
    LastSite.clear();
    XmlChild(doc, u"US1", LastSite);

    XmlPosition(doc, u"OptDates");
    if (OptDateStart.isNull()) {
        QString earliest, now;
        XmlChild(doc, u"Opt_LimiteDateDeb", earliest);
        XmlChild(doc, u"Now", now);
        // The server's today reads as every other date of the reply does.
        ServerDate = ParseDayMonthYear(now, QDate::currentDate()).value_or(QDate());
        const DateBounds window = OptDateWindow(earliest, now);
        OptDateStart = window.lowest;
        OptDateEnd = window.highest;
    }
    const QString format = QStringLiteral("dd/MM/yyyy");
    WriteLog(QStringLiteral("dans UpdateTabDesc : OptDate Début : ") + OptDateStart.toString(format));
    WriteLog(QStringLiteral("dans UpdateTabDesc : OptDate Fin   : ") + OptDateEnd.toString(format));

    XmlPosition(doc, u"tVO");
    QString statutVD, idtVO;
    TypeVO.clear();
    FrevoTotal.clear();
    idVO.clear();
    XmlChild(doc, u"TypeVO", TypeVO);
    XmlChild(doc, u"Frevo", FrevoTotal);
    XmlChild(doc, u"idVO", idVO);
    XmlChild(doc, u"StatutVD", statutVD);
    XmlChild(doc, u"idtVO", idtVO);
    WriteLog(QStringLiteral("on UpdateTabDesc : %1 - %2").arg(page_.TypeVO()).arg(page_.idTVO()));

    const RecordKindResult kind = DecideRecordKind(
        {page_.TypeVO(), TypeVO, statutVD, page_.idTVO(), page_.idClient()});
    RecordKind = kind.recordKind;
    RecordElement = kind.recordElement;
    TypeVO = kind.typeVO;

    ui_.JvXPBtnNewVO->setText(KindCaption(RecordKind));
    // VO and CL go back to the design colour after a VD or VN record.
    const QColor header = ColourFromNumber(HeaderColourNumber(RecordKind).value_or(kHeaderDesignColour));
    for (QLineEdit* box : {ui_.xcInfoTitre, ui_.xcInfoNVO, ui_.xcInfoCouleur, ui_.xcInfoPKMS,
                           ui_.xcInfoNbJours}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, header);
        box->setPalette(palette);
    }
    ui_.JvXPBtnPrint->setEnabled(PrintEnabled(RecordKind, idVO));
    ui_.JvXPBtnSearch->setEnabled(SearchEnabled(RecordKind));
    ui_.JvXPBtnSearchImmat->setEnabled(SearchImmatEnabled(RecordKind));
    if (!idtVO.isEmpty())
        ui_.LbIdTVO->setText(idtVO);

    record_ = TXml();
    record_.Source = RecordDoc;
    XmlPosition(record_, RecordElement);
}

void RecordView::pagePass() {
    // The program's tab changes are not the user's: no saving, no tab loading.
    const QSignalBlocker blocker(ui_.Tabs);
    for (int n = 0; n < kPageCount; ++n) {
        WriteLog(QStringLiteral("dans UpdateTabDesc : 4"));
        TsPage& page = Pages[n];
        page.TabLoaded = false;
        TXml cursor;
        cursor.Source = StructDoc;
        XmlPosition(cursor, u"axStructS");
        bool found = false;
        PageEntry entry;
        while (XmlNext(cursor, u"axStruct") > 0) {
            entry = ReadPageEntry(cursor);
            if (entry.descInfo == RecordKind && entry.idNum == QString::number(n)) {
                found = true;
                break;
            }
        }
        if (found) {
            if (n > 0) {
                WriteLog(QStringLiteral("Ajout desc Onglet : %1").arg(n));
                page.Sheet = ui_.Tabs->widget(n - 1);
                ui_.Tabs->setTabText(n - 1, entry.txtInfo);
                ui_.Tabs->setTabVisible(n - 1, true);
            }
            page.PageIndex = n - 1;
            page.vInfo = entry.vInfo;
            page.tag = entry.tag;
            page.defval = entry.defval;
            page.Present = true;
            if (FirstPage == 0) {
                FirstPage = n;
                if (n > 0)
                    ui_.Tabs->setCurrentIndex(n - 1);
            }
        } else {
            if (n > 0)
                ui_.Tabs->setTabVisible(n - 1, false);
            page.Present = false;
        }
    }
}

QString RecordView::fieldValue(const TsDesc& desc) const {
    if (page_.FlagNewEnreg())
        return desc.defval;
    QString value;
    XmlChild(record_, desc.vInfo, value);
    return value;
}

void RecordView::storeValue(TsDesc& desc) {
    // Only a date's default needs today, and reading the clock is not free on every field.
    const QDate today = desc.tInfo == 1 ? QDate::currentDate() : QDate();
    const QString value = NormaliseValue(desc.tInfo, desc.tControl, fieldValue(desc), today);
    desc.SavedValue = page_.FlagNewEnreg() ? QString() : value;
    desc.CurrentValue = value;
}

void RecordView::setMandatoryState(TsDesc& desc) {
    if (auto* caption = qobject_cast<QLabel*>(desc.CaptionLabel))
        SetCaptionMarked(caption, MandatoryCaptionMarked(desc.notNull, desc.CurrentValue),
                         page_.vFromHtml() == u"10");
}

void RecordView::refreshPass() {
    for (int n = 0; n < kPageCount; ++n) {
        TsPage& page = Pages[n];
        WriteLog(QStringLiteral("Trait. desc Onglet : %1 %2 %3")
                     .arg(n)
                     .arg(yesNo(page.Present), yesNo(page.Built)));
        if (!page.Present || !page.Built)
            continue;
        WriteLog(QStringLiteral("p2 Traitement desc Onglet : %1").arg(n));
        FlagLoading = true;
        for (int i = 0; i < static_cast<int>(page.Descs.size()); ++i) {
            WriteLog(QStringLiteral("p3 Ajout desc Onglet : %1 - %2").arg(n).arg(i));
            TsDesc& desc = page.Descs[i];
            storeValue(desc);
            if (desc.Width != 0) {
                switch (desc.tControl) {
                case 110:
                    if (desc.ListBoxControl)
                        SetupListBoxField(n, i, desc.ListBoxControl, nullptr);
                    break;
                case 111:
                case 112:
                    if (desc.ComboControl)
                        CBoxEvents(n, i, desc.ComboControl, nullptr);
                    break;
                case 109:
                    if (desc.ValueControl)
                        SetupEditField(n, i, desc.ValueControl, false, nullptr);
                    break;
                default: break;
                }
            }
            setMandatoryState(desc);
        }
        FlagLoading = false;
        TestPageUpdate(n);
    }
}

void RecordView::buildPass() {
    for (int n = 0; n < kPageCount; ++n) {
        TsPage& page = Pages[n];
        WriteLog(QStringLiteral("premier Ajout desc Onglet : %1 %2 %3")
                     .arg(n)
                     .arg(yesNo(page.Present), yesNo(page.Built)));
        if (!page.Present || page.Built)
            continue;
        FlagLoading = true;
        WriteLog(QStringLiteral("p2 Ajout desc Onglet : ") + page.vInfo);
        TXml cursor;
        cursor.Source = StructDoc;
        XmlPosition(cursor, u"axStructS");
        int index = 0;
        // Entry 0 has no tab: fields grouped under it are ignored.
        while (n > 0 && XmlNext(cursor, u"axStruct") > 0) {
            QString group;
            XmlChild(cursor, u"descInfo", group);
            if (group != page.vInfo)
                continue;
            buildField(n, index, ReadFieldEntry(cursor));
            ++index;
        }
        FlagLoading = false;
        TestPageUpdate(n);
        page.Built = true;
    }
}

void RecordView::buildField(int n, int index, const FieldEntry& entry) {
    TsPage& page = Pages[n];
    if (static_cast<int>(page.Descs.size()) < index + 1)
        page.Descs.resize(index + 1);
    TsDesc& desc = page.Descs[index];
    desc = TsDesc{};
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
    QWidget* found = page.Sheet ? page.Sheet->findChild<QWidget*>(page.defval + entry.vInfo,
                                                                 Qt::FindDirectChildrenOnly)
                                : nullptr;
    const bool captioned = !entry.txtInfo.isEmpty() && entry.tControl != 104;
    if (found) {
        const bool wasUnbound = ControlTag(found) == 0;
        switch (entry.tControl) {
        case 110: SetupListBoxField(n, index, found, &entry); break;
        case 111:
        case 112: CBoxEvents(n, index, found, &entry); break;
        case 104: SetupButtonField(n, index, found, &entry); break;
        case 109: SetupEditField(n, index, found, true, &entry); break;
        default: break;
        }
        if (wasUnbound && captioned) {
            const bool above = entry.tControl == 110 || entry.tControl == 120;
            AddCaptionLabel(n, index, above ? found->x() : left,
                            above ? found->y() - 20 : found->y(), entry);
        }
    } else if (desc.Width != 0) {
        if (captioned)
            AddCaptionLabel(n, index, left, top, entry);
        switch (entry.tControl) {
        case 110: SetupListBoxField(n, index, nullptr, &entry); break;
        case 111:
        case 112: CBoxEvents(n, index, nullptr, &entry); break;
        case 104: SetupButtonField(n, index, nullptr, &entry); break;
        default: SetupEditField(n, index, nullptr, true, &entry); break;
        }
    }
    installKeyFilter(desc);
    setMandatoryState(desc);
    desc.Placed = true;
}

void RecordView::setupCommon(TsDesc& desc, QWidget* control, int n, int index, bool right) {
    control->setParent(Pages[n].Sheet);
    SetControlTag(control, (n - 1) * 10000 + index);
    control->setEnabled(right && desc.Width != 0);
}

void RecordView::SetupEditField(int n, int index, QWidget* found, bool build,
                                const FieldEntry* entry) {
    TsDesc& desc = Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    QWidget* edit = found;
    if (!edit) {
        const int height = TwipsHeightToPixels(entry->height);
        if (desc.tInfo == 2 && height >= kMemoHeightPx)
            edit = new QPlainTextEdit(Pages[n].Sheet);
        else
            edit = new QLineEdit(Pages[n].Sheet);
        edit->setObjectName(Pages[n].defval + desc.vInfo);
        edit->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top), desc.Width,
                          height - 1);
        edit->show();
    }
    desc.ValueControl = edit;
    setupCommon(desc, edit, n, index, right);
    auto* line = qobject_cast<QLineEdit*>(edit);
    if (line && build && entry && entry->length != 0)
        line->setMaxLength(entry->length);
    if (line && desc.tInfo == 1 && line->inputMask().isEmpty())
        line->setInputMask(QString::fromLatin1(kDateMask));
    handlers_->setKey(edit, ControlEvent::KeyDown,
                      [this](QWidget* w, QKeyEvent* key) { return CBoxKeyDown(w, key); });
    handlers_->setIfNone(edit, ControlEvent::Change, [this](QWidget* w) { EditChange(w); });
    ApplyFieldLook(edit, right, desc.color);
    QString text = desc.CurrentValue;
    if (desc.tInfo == 5)
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    SetControlText(edit, text);
}

void RecordView::CBoxEvents(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    auto* combo = qobject_cast<QComboBox*>(found);
    if (found && !combo) {
        WriteLog(QStringLiteral("CBoxEvents : ") + found->objectName() + QStringLiteral(" n'est pas une liste"));
        return;
    }
    if (combo) {
        // Emptied by the fill below, which keeps the entries when they are the same.
        const QSignalBlocker blocker(combo);
        combo->clearEditText();
    } else {
        combo = new QComboBox(Pages[n].Sheet);
        combo->setObjectName(Pages[n].defval + desc.vInfo);
        // Text-valued lists take a typed value; item numbers only what the list offers.
        if (desc.tControl == 111) {
            if (!lazyCompletion_)
                lazyCompletion_ = new LazyCompletion(&page_.formWidget());
            // Editable by its own line edit (as setEditable would make one, less the completer).
            combo->setLineEdit(static_cast<LazyCompletion*>(lazyCompletion_)->lineEditFor(combo));
        }
        combo->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top), desc.Width,
                           TwipsHeightToPixels(entry->height) + 4);
        combo->show();
    }
    desc.ComboControl = combo;
    desc.ValueControl = combo;
    setupCommon(desc, combo, n, index, right);
    if (entry && entry->length != 0 && combo->lineEdit())
        combo->lineEdit()->setMaxLength(entry->length);
    handlers_->setIfNone(combo, ControlEvent::Change, [this](QWidget* w) { CBoxChange(w); });
    handlers_->setKey(combo, ControlEvent::KeyDown,
                      [this](QWidget* w, QKeyEvent* key) { return CBoxKeyDown(w, key); });
    if (!desc.ListName.isEmpty()) {
        WriteLog(QStringLiteral("CBoxEvents : ") + desc.ListName + QStringLiteral(" - ") + desc.ListKey);
        handlers_->set(combo, ControlEvent::Enter, [this](QWidget* w) { CBoxEnter(w); });
        handlers_->set(combo, ControlEvent::Exit, [this](QWidget* w) { CBoxExit(w); });
        handlers_->setKey(combo, ControlEvent::KeyUp,
                          [this](QWidget* w, QKeyEvent* key) { return cBoxKeyUp(w, key); });
    }
    ApplyFieldLook(combo, right, desc.color);
    fillChoice(desc, combo);
}

void RecordView::SetupListBoxField(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    auto* list = qobject_cast<QListWidget*>(found);
    if (found && !list)
        return;
    if (!list) {
        list = new QListWidget(Pages[n].Sheet);
        list->setObjectName(Pages[n].defval + desc.vInfo);
        list->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top) + 21,
                          desc.Width, TwipsHeightToPixels(entry->height) + 4);
        list->show();
    }
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    desc.ListBoxControl = list;
    fillListBox(desc, list);
    desc.ValueControl = list;
    setupCommon(desc, list, n, index, right);
    handlers_->setIfNone(list, ControlEvent::Click, [this](QWidget* w) { LBoxChange(w); });
    ApplyFieldLook(list, right, desc.color);
}

void RecordView::SetupButtonField(int n, int index, QWidget* found, const FieldEntry* entry) {
    TsDesc& desc = Pages[n].Descs[index];
    const bool right = fieldRight(desc);
    QWidget* button = found;
    if (!button) {
        button = new QPushButton(Pages[n].Sheet);
        button->setObjectName(Pages[n].defval + desc.vInfo);
        button->setGeometry(TwipsToPixels(entry->left), TwipsTopToPixels(entry->top) + 2,
                            desc.Width, TwipsHeightToPixels(entry->height) - 1);
        button->show();
    }
    desc.ButtonControl = button;
    setupCommon(desc, button, n, index, right);
    ApplyFieldLook(button, right, desc.color);
}

void RecordView::AddCaptionLabel(int n, int index, int refLeft, int refTop,
                                 const FieldEntry& entry) {
    TsDesc& desc = Pages[n].Descs[index];
    auto* label = new QLabel(Pages[n].Sheet);
    desc.CaptionLabel = label;
    SetControlTag(label, (n - 1) * 10000 + index);
    const bool above = entry.tControl == 110 || entry.tControl == 120;
    const int left = above ? refLeft : CaptionLabelLeft(TwipsToPixels(entry.left));
    label->setText(desc.txtInfo);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->adjustSize();
    label->setGeometry(left, refTop + 2, label->width(), TwipsHeightToPixels(entry.height));
    label->show();
}

void RecordView::installKeyFilter(TsDesc& desc) {
    if (!desc.ValueControl)
        return;
    if (desc.tInfo == 4 && desc.tControl != 112) {
        handlers_->setKey(desc.ValueControl, ControlEvent::KeyPress, [](QWidget*, QKeyEvent* key) {
            if (AcceptIntegerKey(key->text().at(0)))
                return false;
            QApplication::beep();
            return true;
        });
    } else if (desc.tInfo == 5) {
        handlers_->setKey(desc.ValueControl, ControlEvent::KeyPress, [](QWidget* w, QKeyEvent* key) {
            if (AcceptDecimalKey(key->text().at(0), ControlText(w)))
                return false;
            QApplication::beep();
            return true;
        });
    }
}
