#include "shell/costs/cost_grid.h"
#include "shell/record/pending_edits.h"

#include "costs/cost_totals.h"
#include "formats/load_file_text.h"
#include "formats/txml.h"
#include "net/endpoints.h"
#include "net/http_layer.h"
#include "platform/io_error.h"
#include "platform/qt/control_binding.h"
#include "platform/qt/message_box.h"
#include "platform/qt/wait_cursor.h"
#include "shell/costs/cost_sheet.h"
#include "shell/interfaces/control_frame.h"
#include "shell/interfaces/page_context.h"
#include "shell/interfaces/record_commands.h"
#include "shell/interfaces/record_margins.h"
#include "shell/interfaces/record_state.h"
#include "shell/record/record_values.h"
#include "ui_cost_sheet.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <span>

namespace zelvan {

namespace {
constexpr int kColumns = kCostCells; // the icon column and cells 1 to 8
constexpr int kRowHeight = 18;
constexpr int kIconRole = Qt::UserRole + 1;
const QString kDeleteHint = QStringLiteral("pour supprimer ce Frevo");
const QString kAddHint = QStringLiteral("pour ajouter un nouveau Frevo");

// The icon column's pictures: a red cross to delete, a green plus to add.
QIcon iconPicture(CostIcon icon) {
    if (icon == CostIcon::None)
        return {};
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(icon == CostIcon::Delete ? QColor(0xc6, 0x28, 0x28) : QColor(0x2e, 0x7d, 0x32), 2.5,
             Qt::SolidLine, Qt::RoundCap));
    if (icon == CostIcon::Delete) {
        painter.drawLine(QPointF(3, 3), QPointF(11, 11));
        painter.drawLine(QPointF(11, 3), QPointF(3, 11));
    } else {
        painter.drawLine(QPointF(7, 2), QPointF(7, 12));
        painter.drawLine(QPointF(2, 7), QPointF(12, 7));
    }
    return QIcon(pixmap);
}

// Cell editors: created only for cells the user may change; a commit goes through the
// grid's accept and change handlers, once the editor is closed.
class CostDelegate : public QStyledItemDelegate {
public:
    CostDelegate(CostGrid& grid, QTableWidget* table)
        : QStyledItemDelegate(table), grid_(grid), table_(table) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const int col = index.column(), row = index.row();
        if (!grid_.cellEditable(col, row))
            return nullptr;
        QWidget* editor = nullptr;
        QLineEdit* line = nullptr;
        if (col == CostCell::TypeFrevo) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(grid_.TypeFrevoItems);
            combo->setInsertPolicy(QComboBox::NoInsert);
            editor = combo;
            line = combo->lineEdit();
        } else {
            line = new QLineEdit(parent);
            editor = line;
            if (col == CostCell::DateFrevo)
                line->setInputMask(QString::fromLatin1(kDateMask));
            else if (col == CostCell::LibelleFrevo)
                line->setMaxLength(50);
            else if (col == CostCell::MontantHT)
                line->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[-+]?[0-9 ]*([.,][0-9]*)?")), line));
        }
        try {
            grid_.ngFrevoEdit(col, row, index.data().toString(), line);
        } catch (const IoError&) {
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const int col = index.column(), row = index.row();
        QString value = ControlText(editor);
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            value = combo->currentText();
        if (col == CostCell::MontantHT)
            value.replace(u',', u'.'); // typed the French way
        try {
            if (!grid_.ngFrevoEditAccept(col, row, value))
                return;
        } catch (const IoError&) {
            return;
        }
        model->setData(index, value);
        // The change may save and reload the grid: run it once the editor is gone.
        QPointer<QTableWidget> table = table_;
        CostGrid* grid = &grid_;
        QTimer::singleShot(0, table_, [table, grid, col, row] {
            if (!table)
                return;
            try {
                grid->ngFrevoChange(col, row);
            } catch (const IoError&) {
            }
        });
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        grid_.ngFrevoAfterEdit();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    CostGrid& grid_;
    QTableWidget* table_;
};
} // namespace

CostGrid::CostGrid(PageContext& page, RecordCommands& commands, ControlFrame& frame,
                   CostSheet& form, RecordMargins& margins, RecordState& record)
    : page_(page), commands_(commands), frame_(frame), sheet_(form), form_(form.ui()),
      margins_(margins), record_(record), grid_(form_.ngFrevo) {
    grid_->setColumnCount(kColumns);
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("idFrevo"),
                                      QStringLiteral("DateFrevo"), QStringLiteral("LibelleFrevo"),
                                      QStringLiteral("NComptable"),
                                      QStringLiteral("NomFournisseur"), QStringLiteral("NFacture"),
                                      QStringLiteral("TypeFrevo"), QStringLiteral("MontantHT")});
    grid_->setColumnWidth(0, 22);
    grid_->setColumnWidth(CostCell::DateFrevo, 116);
    grid_->setColumnWidth(CostCell::NomFournisseur, 194);
    grid_->horizontalHeader()->setVisible(true);
    grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->setShowGrid(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    delegate_ = new CostDelegate(*this, grid_);
    grid_->setItemDelegate(delegate_);
    grid_->setCursor(Qt::ArrowCursor);

    connections_[0] =
        QObject::connect(grid_, &QTableWidget::cellClicked, grid_, [this](int row, int col) {
            if (col != 0)
                return;
            // A click may save and reload the grid under the click: run it after the event.
            const int generation = generation_;
            QTimer::singleShot(0, grid_, [this, row, col, generation] {
                if (generation != generation_)
                    return;
                try {
                    ngFrevoCellClick(col, row);
                } catch (const IoError&) {
                }
            });
        });
    connections_[1] =
        QObject::connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, grid_,
                         [this](const QModelIndex& current, const QModelIndex& previous) {
                             if (reverting_ || record_.FlagLoading() || !current.isValid() ||
                                 !previous.isValid() || current.row() == previous.row())
                                 return;
                             const int generation = generation_;
                             bool accept = true;
                             try {
                                 accept = ngFrevoBeforeSelect(current.row());
                             } catch (const IoError&) {
                                 accept = false;
                             }
                             if (accept || generation != generation_)
                                 return;
                             reverting_ = true;
                             grid_->setCurrentCell(previous.row(), previous.column());
                             reverting_ = false;
                         });
}

CostGrid::~CostGrid() {
    // The form's widgets outlive this object by a moment: nothing of theirs may call back.
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
    grid_->setItemDelegate(nullptr);
    delete delegate_;
}

int CostGrid::costPage() const {
    return frame_.Tabs()->indexOf(&sheet_.sheet()) + 1;
}

void CostGrid::configureColumns() {
    TypeFrevoItems = record_.LoadInfoNxComboBox(QStringLiteral("TypeFrevo"));
    record_.setRightCompta(record_.GetDataRights(QStringLiteral(";COMPTA;")));
    AddRightsToken.clear();
    CostLines.resize(1);
    const CostColumns columns = ConfigureCostColumns(record_.StructDoc(), QStringLiteral("gFrev"));
    CostLines[0] = columns.line0;
    AddRightsToken = columns.addRightsToken;
    ApplyGridColumns(grid_, columns);
}

QColor InactiveBorderColour() {
    return QColor(0xd4, 0xd0, 0xc8);
}

void ApplyGridColumns(QTableWidget* grid, const CostColumns& columns) {
    for (int k = 1; k < kCostCells; ++k) {
        const auto at = static_cast<size_t>(k);
        if (!columns.configured[at])
            continue;
        grid->horizontalHeaderItem(k)->setText(columns.columns[at].caption);
        const int width = columns.columns[at].width;
        grid->setColumnHidden(k, width == 0);
        if (width != 0)
            grid->setColumnWidth(k, width);
    }
}

void CostGrid::LoadInfoFrevo() {
    ++generation_;
    if (!grid_->isColumnHidden(CostCell::idFrevo))
        configureColumns();
    record_.setFlagLoading(true);
    grid_->setRowCount(0);
    CostLines.resize(1);
    CostLinesRead read = ReadCostLines(linesInput(record_.RecordDoc()));
    for (TsLine& line : read.lines)
        CostLines.push_back(std::move(line));
    grid_->setRowCount(static_cast<int>(CostLines.size()) - 1);
    for (int row = 0; row + 1 < static_cast<int>(CostLines.size()); ++row)
        showRow(row);
    record_.setFlagLoading(false);
    UpdateCumulFrevo();
}

void CostGrid::showRow(int row) {
    const TsLine& line = CostLines[static_cast<size_t>(row + 1)];
    auto* icon = new QTableWidgetItem(iconPicture(line.Icon), QString());
    icon->setData(kIconRole, static_cast<int>(line.Icon));
    icon->setToolTip(line.Icon == CostIcon::Delete ? kDeleteHint
                     : line.Icon == CostIcon::Add  ? kAddHint
                                                   : QString());
    icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(row, 0, icon);
    for (int k = 1; k < kColumns; ++k) {
        auto* item = new QTableWidgetItem(line.cell(k).CurrentValue);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (cellEditable(k, row))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        item->setBackground(line.Grey[static_cast<size_t>(k)] ? InactiveBorderColour()
                                                              : QColor(Qt::white));
        // The accounting number stands out in red, every other column in blue.
        item->setForeground(k == CostCell::NComptable ? QColor(Qt::red) : QColor(Qt::blue));
        if (k == CostCell::MontantHT)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->setItem(row, k, item);
    }
}

bool CostGrid::cellEditable(int col, int row) const {
    const auto line = static_cast<size_t>(row + 1);
    if (row < 0 || line >= CostLines.size() || col <= CostCell::idFrevo || col >= kColumns)
        return false;
    const TsLine& l = CostLines[line];
    // A column the user has no right to stays read-only, whatever the line.
    if (l.Grey[static_cast<size_t>(col)])
        return false;
    if (l.Icon == CostIcon::Add)
        return col == CostCell::DateFrevo;
    if (col == CostCell::NComptable)
        return record_.RightCompta();
    return !l.Locked;
}

// A stored line by its number; the new line, which has none yet, by its row.
JournalKey CostGrid::journalKey(const TsLine& line, size_t index) const {
    const QString id = line.cell(CostCell::idFrevo).SavedValue.trimmed();
    return record_.journal()->key(
        JournalKind::CostLine, QStringLiteral("ngFrevo"),
        id.isEmpty() || line.Icon == CostIcon::Add ? QStringLiteral("+%1").arg(index) : id);
}

bool CostGrid::TestFrevoUpdate(int n) {
    const bool askDelete = n < 0;
    const auto index = static_cast<size_t>(askDelete ? -n : n);
    if (index < 1 || index >= CostLines.size())
        return false;
    TsLine& line = CostLines[index];
    QString statement;
    const QString idVO = commands_.GetIdVO(false);
    if (!record_.FlagLoading() && !idVO.isEmpty()) {
        if (askDelete)
            line.Deleting = true;
        NewCostLine = line.Icon == CostIcon::Add;
        statement = CostLineStatement(line, record_.pageTable(static_cast<size_t>(costPage())),
                                      idVO, NewCostLine, line.Deleting);
        line.PendingSql = statement;
        if (record_.journal())
            record_.journal()->keep(journalKey(line, index), statement, NewCostLine);
    }
    UpdateCumulFrevo();
    frame_.LbDebugInfo1()->setText(statement);
    frame_.JvXPBtnSave()->setEnabled(!statement.isEmpty());
    frame_.JvXPBtnNewVO()->setEnabled(!frame_.JvXPBtnSave()->isEnabled());
    return !statement.isEmpty();
}

bool CostGrid::SendFirstCostLine(SaveCursor& cursor) {
    for (size_t i = 1; i < CostLines.size(); ++i) {
        if (CostLines[i].PendingSql.isEmpty())
            continue;
        // The line's own state decides: the last line rebuilt may be another one.
        const bool insert = CostLines[i].Icon == CostIcon::Add;
        cursor.busy();
        const QString sql = CostLines[i].PendingSql;
        const QString replyFile = ReplyFilePath(ReplyFile::SqlFrevo);
        const QString requestKey =
            record_.journal() ? record_.journal()->requestKey(journalKey(CostLines[i], i), sql)
                              : QString();
        page_.http().HttpExecute(insert ? Endpoint::Insert(page_.BaseHRef(), sql, requestKey)
                                        : Endpoint::Update(page_.BaseHRef(), sql, requestKey),
                                 replyFile);
        if (page_.http().outcomeText().isEmpty()) {
            if (record_.journal())
                record_.journal()->acknowledge(journalKey(CostLines[i], i));
            TsLine& line = CostLines[i];
            for (int k = 1; k <= kCostCells; ++k)
                line.cell(k).SavedValue = line.cell(k).CurrentValue;
            line.Deleting = false;
            if (insert) {
                // The line is stored now: it takes its number and is no longer the placeholder,
                // so a second click cannot insert it again.
                TXml reply;
                reply.Source = LoadFileText(replyFile);
                XmlPosition(reply, u"OutParams");
                QString newId;
                XmlChild(reply, u"NewID", newId);
                line.cell(CostCell::idFrevo).SavedValue =
                    line.cell(CostCell::idFrevo).CurrentValue = newId.trimmed();
                line.Icon = CostIcon::Delete;
                showRow(static_cast<int>(i) - 1);
                appendPlaceholder();
            }
        }
        TestFrevoUpdate(static_cast<int>(i));
        return true;
    }
    return false;
}

CostLinesInput CostGrid::linesInput(const QString& recordDoc) const {
    CostLinesInput in;
    in.recordDoc = recordDoc;
    in.line0 = &CostLines[0];
    in.addRightsToken = AddRightsToken;
    in.rightCompta = record_.RightCompta();
    in.hasRight = [this](const QString& token) { return record_.GetDataRights(token); };
    in.today = QDate::currentDate();
    return in;
}

void CostGrid::appendPlaceholder() {
    if (!record_.GetDataRights(AddRightsToken))
        return;
    CostLinesRead read = ReadCostLines(linesInput(QString())); // no reply: only the placeholder
    for (TsLine& line : read.lines) {
        CostLines.push_back(std::move(line));
        grid_->setRowCount(grid_->rowCount() + 1);
        showRow(grid_->rowCount() - 1);
    }
}

void CostGrid::UpdateCumulFrevo() {
    const std::span<const TsLine> lines(CostLines.data() + 1, CostLines.size() - 1);
    const CostTotals totals =
        SumCostLines(lines, margins_.deliveryDateText(), QDateTime::currentDateTime());
    record_.showComputed(form_.cFrevoPrevision, CostTotals::shown(totals.all[kCostOther]));
    record_.showComputed(form_.cFrevoFixe, CostTotals::shown(totals.all[kCostFixed]));
    record_.showComputed(form_.cFrevoInterne, CostTotals::shown(totals.all[kCostInternal]));
    record_.showComputed(form_.cFrevoExterne, CostTotals::shown(totals.all[kCostExternal]));
    record_.showComputed(form_.cFrevo, CostTotals::shown(totals.all[kCostAll]));
    record_.setFrevoTotal(form_.cFrevo->text());
    UpdateTVAetMarges();
    record_.showComputed(form_.cFrevoPrevFDM, CostTotals::shown(totals.toMonthEnd[kCostOther]));
    record_.showComputed(form_.cFrevoFixeFDM, CostTotals::shown(totals.toMonthEnd[kCostFixed]));
    record_.showComputed(form_.cFrevoIntFDM, CostTotals::shown(totals.toMonthEnd[kCostInternal]));
    record_.showComputed(form_.cFrevoExtFDM, CostTotals::shown(totals.toMonthEnd[kCostExternal]));
    record_.showComputed(form_.cFrevoTotFDM, CostTotals::shown(totals.toMonthEnd[kCostAll]));
}

void CostGrid::UpdateTVAetMarges() {
    if (record_.FlagLoading())
        return;
    margins_.showMargins(ComputeMargins(margins_.marginInput(record_.FrevoTotal())));
}

QStringList CostGrid::FillCostCompletion(int col) const {
    return record_.LoadInfoNxComboBox(
        col == CostCell::LibelleFrevo ? QStringLiteral("LibFrevo") : QStringLiteral("Fournisseur"));
}

void CostGrid::ngFrevoEdit(int col, int row, const QString& value, QLineEdit* editor) {
    const auto index = static_cast<size_t>(row + 1);
    if (col == 0 || record_.FlagLoading() || index >= CostLines.size())
        return;
    if (col == CostCell::LibelleFrevo || col == CostCell::NomFournisseur) {
        const QString column = QStringLiteral("ngFrevo") + QString::number(col);
        if (!completion_) {
            completion_ = new QCompleter(new QStringListModel(grid_), grid_);
            completion_->setCaseSensitivity(Qt::CaseInsensitive);
            completion_->setFilterMode(Qt::MatchContains);
        }
        if (CompletionColumn != column) {
            static_cast<QStringListModel*>(completion_->model())
                ->setStringList(FillCostCompletion(col));
            CompletionColumn = column;
        }
        if (editor)
            editor->setCompleter(completion_);
    }
    TsDesc& cell = CostLines[index].cell(col);
    const QString current = cell.tInfo == 5 ? CostCellValue(5, value) : value;
    // Opening an editor changes nothing: the buttons keep showing what is pending.
    if (current == cell.CurrentValue)
        return;
    cell.CurrentValue = current;
    TestFrevoUpdate(row + 1);
}

void CostGrid::ngFrevoAfterEdit() {
    delete completion_;
    completion_ = nullptr;
    CompletionColumn.clear();
}

void CostGrid::ngFrevoChange(int col, int row) {
    const auto index = static_cast<size_t>(row + 1);
    if (col == 0 || record_.FlagLoading() || index >= CostLines.size())
        return;
    QTableWidgetItem* item = grid_->item(row, col);
    TsDesc& cell = CostLines[index].cell(col);
    const QString text = item ? item->text() : QString();
    if (text == cell.CurrentValue)
        return;
    const bool placeholder = CostLines[index].Icon == CostIcon::Add;
    cell.CurrentValue = cell.tInfo == 5 ? CostCellValue(5, text) : text;
    if (cell.tInfo == 5 && item)
        item->setText(cell.CurrentValue);
    if (TestFrevoUpdate(row + 1) && commands_.SaveChanges() && placeholder)
        commands_.JvXPBtnActualizeClick(); // the inserted line shows as stored, with its number
}

bool CostGrid::ngFrevoEditAccept(int col, int row, const QString& value) {
    const auto index = static_cast<size_t>(row + 1);
    if (col != CostCell::DateFrevo || index >= CostLines.size())
        return true;
    const QString refusal =
        CostDateRefusal(value, CostLines[index].cell(col).SavedValue, record_.OptDateStart(),
                        record_.OptDateEnd(), QDate::currentDate());
    if (refusal.isEmpty())
        return true;
    ShowWarning(&page_.formWidget(), refusal, QString::fromUtf8(kCostDateTitle));
    return false;
}

bool CostGrid::ngFrevoBeforeSelect(int row) {
    for (size_t i = 1; i < CostLines.size(); ++i) {
        if (static_cast<int>(i) != row + 1 && !CostLines[i].PendingSql.isEmpty() &&
            frame_.JvXPBtnSave()->isEnabled())
            return commands_.SaveChanges();
    }
    return true;
}

void CostGrid::ngFrevoCellClick(int col, int row) {
    const auto index = static_cast<size_t>(row + 1);
    if (col != 0 || index >= CostLines.size() || !CursorIsDefault())
        return;
    const CostIcon icon = CostLines[index].Icon;
    if (icon == CostIcon::None)
        return;
    // A line can only be written for a stored vehicle.
    if (commands_.GetIdVO(true).isEmpty())
        return;
    const WaitCursor wait;
    if (icon == CostIcon::Delete) {
        // The amount leaves the totals with the line.
        CostLines[index].cell(CostCell::MontantHT).CurrentValue = QStringLiteral("0");
        TestFrevoUpdate(-(row + 1));
    } else {
        for (int k = 1; k <= kCostCells; ++k)
            CostLines[index].cell(k).SavedValue.clear(); // every shown value counts as new
        TestFrevoUpdate(row + 1);
    }
    if (commands_.SaveChanges())
        commands_.JvXPBtnActualizeClick();
}

} // namespace zelvan
