/*
 * Runs a keyword search over the table in TBLNM, shows the hits in a list, and hands the chosen
 * code and name back through res1 and res2. SearchBtnClick turns the result set into row texts
 * plus parallel row objects and passes both to FillList, which resets the sort and chooses a
 * single hit at once. Double click, Enter and that one-hit rule all end in DataListDblClick, which
 * reads the selected row from TListModel. The model tells the view about its changes, and a column
 * sort reorders the model's rows but not the row objects. TBLNM has to be set before a search,
 * otherwise the search returns without doing anything.
 */
#include "BaseKensaku.h"

#include "Common.h"
#include "DataModule.h"
#include "JapaneseText.h"
#include "Queries.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace vornex {

// --- TListModel ---------------------------------------------------------------------------------

TListModel::TListModel(QObject *parent) : QAbstractTableModel(parent) {}

// The alignments are rebuilt with one entry per header, so any set earlier are lost:
// setColumnAlignment has to come after this call. Rows already loaded are kept.
void TListModel::setHeaders(const QStringList &headers) {
    beginResetModel();
    headers_ = headers;
    alignments_ = QList<Qt::Alignment>(headers.size(), Qt::AlignLeft | Qt::AlignVCenter);
    endResetModel();
}

// Colours are matched to rows by position, so the old ones are dropped here; otherwise they would
// be painted onto unrelated new rows.
void TListModel::setRows(QList<QStringList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    colors_.clear();
    endResetModel();
}

void TListModel::setRowColors(QList<QColor> colors) {
    colors_ = std::move(colors);
    // With no rows there is no valid index range to report, so the signal is left out.
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, columnCount() - 1),
                         {Qt::ForegroundRole});
}

// Rows may be shorter than the header list. A missing cell, like a row or column out of range,
// reads as empty text, so callers need no bounds check of their own.
QString TListModel::text(int row, int column) const {
    if (row < 0 || row >= rows_.size())
        return {};
    const QStringList &cells = rows_.at(row);
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

void TListModel::setColumnAlignment(int column, Qt::Alignment alignment) {
    // alignments_ has one entry per header, so a column without a header is ignored.
    if (column < 0 || column >= alignments_.size())
        return;
    alignments_[column] = alignment;
    if (!rows_.isEmpty())
        emit dataChanged(index(0, column), index(int(rows_.size()) - 1, column),
                         {Qt::TextAlignmentRole});
}

Qt::Alignment TListModel::columnAlignment(int column) const {
    return column >= 0 && column < alignments_.size() ? alignments_.at(column)
                                                      : (Qt::AlignLeft | Qt::AlignVCenter);
}

int TListModel::CompareRows(const QStringList &a, const QStringList &b, int listViewSort) {
    if (listViewSort == 0)
        return 0;
    // The state counts from 1 so that its sign can carry the direction even for the first column:
    // -1 gives column 0 descending, 3 gives column 2 ascending. A row too short for the column
    // compares as empty text.
    const int column = std::abs(listViewSort) - 1;
    const QString left = column < a.size() ? a.at(column) : QString();
    const QString right = column < b.size() ? b.at(column) : QString();
    const int result = QString::localeAwareCompare(left, right);
    return listViewSort < 0 ? -result : result;
}

// Negating the comparison keeps equal rows equal, so ties hold their previous order in both
// directions. Persistent indexes are not moved along, so a view's selection stays at its row
// number instead of following its row; headerClicked therefore selects the row again.
void TListModel::sortBy(int listViewSort) {
    if (listViewSort == 0)
        return;
    emit layoutAboutToBeChanged();
    std::stable_sort(rows_.begin(), rows_.end(),
                     [listViewSort](const QStringList &a, const QStringList &b) {
                         return CompareRows(a, b, listViewSort) < 0;
                     });
    emit layoutChanged();
}

int TListModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant TListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columnAlignment(index.column()));
    // A missing or invalid colour falls through to the empty variant, which leaves the text in the
    // view's own colour.
    if (role == Qt::ForegroundRole && index.row() < colors_.size() &&
        colors_.at(index.row()).isValid())
        return colors_.at(index.row());
    return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    if (role == Qt::DisplayRole)
        return headers_.at(section);
    // Captions stay left-aligned even above a column whose cells were aligned to the right.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

// --- TBaseKensakuForm ---------------------------------------------------------------------------

QTableView *MakeRowList(QWidget *parent, const QString &name, TListModel *model) {
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    // The view belongs to `parent`, but setModel takes no ownership: the caller has to keep the
    // model alive as long as the view uses it.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(false);
    // Header clicks are off until a caller turns them on, as the search window does for sorting.
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setHighlightSections(false);
    // The list takes no text: the input method stays off while it has the focus.
    view->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The height is taken from the font the view has now: a font 14 pixels high gives rows of 20.
    // A font set later does not change it.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    return view;
}

TBaseKensakuForm::TBaseKensakuForm(const QString &caption, QWidget *parent)
    : TBaseForm(caption, parent, false) {
    StatusBar1->hide();
    setFixedSize(694, 571);

    auto *outer = new QVBoxLayout(ClientPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QWidget(ClientPanel);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(6, 6, 6, 6);
    top->setSpacing(6);
    KeyWordStr = new QLineEdit(TopPanel);
    KeyWordStr->setObjectName(QStringLiteral("KeyWordStr"));
    KeyWordStr->setMaxLength(query::kSearchKeywordChars);
    // Keywords are typed in hiragana: the input method stays available here.
    SearchBtn = new QPushButton(QStringLiteral("検索"), TopPanel);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    // An auto-default button in a dialog reacts to Enter, which here belongs to the keyword box
    // and the list.
    SearchBtn->setAutoDefault(false);
    KanaJyunChk = new QCheckBox(QStringLiteral("かな順"), TopPanel);
    KanaJyunChk->setObjectName(QStringLiteral("KanaJyunChk"));
    Aimai = new QCheckBox(QStringLiteral("あいまい検索"), TopPanel);
    Aimai->setObjectName(QStringLiteral("Aimai"));
    ESCBtn = new QPushButton(QStringLiteral("戻る(ESC)"), TopPanel);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    ESCBtn->setAutoDefault(false);
    top->addWidget(KeyWordStr, 1);
    top->addWidget(SearchBtn);
    top->addWidget(KanaJyunChk);
    top->addWidget(Aimai);
    top->addStretch(0);
    top->addWidget(ESCBtn);
    outer->addWidget(TopPanel);

    DataModel = new TListModel(this);
    DataList = MakeRowList(ClientPanel, QStringLiteral("DataList"), DataModel);
    DataList->setShowGrid(false);
    // The columns sort by a click on their header.
    DataList->horizontalHeader()->setSectionsClickable(true);
    outer->addWidget(DataList, 1);

    // Each call places the second widget after the first, so the chain has to be built in this
    // order.
    setTabOrder(KeyWordStr, SearchBtn);
    setTabOrder(SearchBtn, KanaJyunChk);
    setTabOrder(KanaJyunChk, Aimai);
    setTabOrder(Aimai, ESCBtn);
    setTabOrder(ESCBtn, DataList);

    // The lambdas call virtual actions, so an override in a derived window runs. The check boxes
    // use clicked, which setChecked does not emit: restoring the fuzzy box below starts no search.
    connect(SearchBtn, &QPushButton::clicked, this, [this] { SearchBtnClick(); });
    connect(KanaJyunChk, &QCheckBox::clicked, this, [this] { SearchBtnClick(); });
    connect(Aimai, &QCheckBox::clicked, this, [this] { SearchBtnClick(); });
    connect(ESCBtn, &QPushButton::clicked, this, [this] { ESCBtnClick(); });
    connect(DataList, &QTableView::doubleClicked, this, [this] { DataListDblClick(); });
    connect(DataList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { headerClicked(column); });
    GuardDoubleClick(SearchBtn);
    GuardDoubleClick(ESCBtn);

    // Needs both the model and the view, so it follows their creation. A derived window can
    // replace these columns afterwards with SetColumns.
    SetDefaultColumns();
    ListViewSort = 0;
    KeyWordStr->clear();
    Aimai->setChecked(
        DM && DM->ini ? DM->ini->ReadBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), false)
                      : false);
}

TBaseKensakuForm::~TBaseKensakuForm() = default;

void TBaseKensakuForm::SetDefaultColumns() {
    SetColumns({QStringLiteral("コード"), QStringLiteral("名称"), QStringLiteral("カナ")},
               {60, 300, 160});
}

void TBaseKensakuForm::SetColumns(const QStringList &headers, const QList<int> &widths) {
    // The headers go first, because a width can be given only to a column that exists. The shorter
    // list ends the loop: three headers with two widths leave the third column at its default
    // width.
    DataModel->setHeaders(headers);
    for (int i = 0; i < headers.size() && i < widths.size(); ++i)
        DataList->setColumnWidth(i, widths.at(i));
}

TBaseKensakuForm::SearchQuery TBaseKensakuForm::BuildSearch(const QString &table,
                                                            const QString &keyword, bool fuzzy,
                                                            bool kanaOrder) {
    return query::BuildMasterSearch(table, keyword, fuzzy, kanaOrder);
}

void TBaseKensakuForm::SearchBtnClick() {
    if (TBLNM.isEmpty() || !DM)
        return;
    std::optional<DataSet> found;
    try {
        found = RunSearch([this] {
            return query::SearchMaster(TBLNM, KeyWordStr->text(), Aimai->isChecked(),
                                       KanaJyunChk->isChecked());
        });
    } catch (const VornexError &) {
        // Not a table name: the calling screen set no master to search.
        return;
    }
    // Without a result the rows, the sort state and any earlier choice stay as they were.
    if (!found)
        return;
    const DataSet &result = *found;
    QList<QStringList> rows;
    QList<TResObj> objects;
    rows.reserve(result.rowCount());
    objects.reserve(result.rowCount());
    for (int r = 0; r < result.rowCount(); ++r) {
        // Columns 0, 1 and 2 of the query have to be code, name and kana. Trimming here means res1
        // later holds the code without padding.
        TResObj object{result.value(r, 0).toString().trimmed(),
                       result.value(r, 1).toString().trimmed(),
                       result.value(r, 2).toString().trimmed()};
        // The row is copied out first, since the move below leaves the object's strings
        // unspecified.
        rows.append({object.r_Code, object.r_Name, object.r_Kana});
        objects.append(std::move(object));
    }
    FillList(rows, objects);
}

QString TBaseKensakuForm::ChooseFromList(QWidget *parent, const QString &table,
                                         const QString &title, const QString &keyword) {
    TBaseKensakuForm list(title, parent);
    list.TBLNM = table;
    list.KeyWordStr->setText(keyword);
    // Searching before exec() means a single hit presets res1 while the window is still hidden;
    // the window then opens with that row selected, and Esc empties the choice again.
    list.SearchBtnClick();
    list.exec();
    return list.res1;
}

// Rows and objects have to match in length and order. Replacing the rows resets the model, which
// also clears the selection, so a row of the previous search cannot be chosen by mistake.
void TBaseKensakuForm::FillList(const QList<QStringList> &rows, const QList<TResObj> &objects,
                                bool chooseOne) {
    DataList->setUpdatesEnabled(false);
    resObjs_ = objects;
    ListViewSort = 0;
    DataModel->setRows(rows);
    DataList->setUpdatesEnabled(true);
    if (!chooseOne)
        return;
    if (rows.size() == 1) {
        // The row has to be selected first, because DataListDblClick takes its values from the
        // selected row.
        selectRow(0);
        DataListDblClick();
    } else if (showflg && isVisible()) {
        // Reached for any row count except one, so an empty result also moves the focus into the
        // list.
        DataList->setFocus();
    }
}

// Gives -1 when nothing is selected. The lowest row is searched for because selectedRows()
// promises no order.
int TBaseKensakuForm::firstSelectedRow() const {
    const QModelIndexList selected = DataList->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex &index : selected)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void TBaseKensakuForm::selectRow(int row) {
    // Makes calls with row 0 on an empty list, or with -1 from a failed indexOf, do nothing.
    if (row < 0 || row >= DataModel->rowCount())
        return;
    DataList->selectionModel()->setCurrentIndex(
        DataModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DataList->scrollTo(DataModel->index(row, 0));
}

void TBaseKensakuForm::DataListDblClick() {
    const int row = firstSelectedRow();
    if (row >= 0) {
        // The row as shown: after a column sort the row objects' order no longer matches, so
        // the code and name are read from the list itself.
        res1 = DataModel->text(row, 0);
        res2 = DataModel->text(row, 1);
    }
    if (isVisible())
        accept();
}

void TBaseKensakuForm::ESCBtnClick() {
    res1.clear();
    res2.clear();
    if (isVisible())
        reject();
}

void TBaseKensakuForm::headerClicked(int column) {
    // Clicking column 2 gives state 3, clicking it again -3, then 3 again; a click on column 0
    // after that starts at 1, ascending.
    if (column + 1 == std::abs(ListViewSort))
        ListViewSort = -ListViewSort;
    else
        ListViewSort = column + 1;
    const int row = firstSelectedRow();
    // The row is remembered by its texts, read before the sort, because its number changes. If two
    // rows have identical texts, the first of them is selected afterwards.
    const QStringList selected = row >= 0 ? DataModel->rows().at(row) : QStringList();
    DataModel->sortBy(ListViewSort);
    if (row >= 0)
        selectRow(int(DataModel->rows().indexOf(selected)));
}

void TBaseKensakuForm::FormShow() {
    WriteActionLogQuietly(QStringLiteral("[start]") + windowTitle());
    // From here on FillList and the Down key may move the focus into the list; a search run before
    // the window is shown leaves it alone.
    showflg = true;
    raise();
    if (KeyWordStr->isVisible())
        KeyWordStr->setFocus();
}

bool TBaseKensakuForm::FormKeyDown(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        if (ESCBtn->isEnabled() && ESCBtn->isVisibleTo(this))
            ESCBtnClick();
        // Esc is reported as handled even when the button is disabled or hidden, so it does not go
        // on to the dialog's own Esc handling, which would bypass ESCBtnClick.
        return true;
    }
    QWidget *focus = focusWidget();
    if (focus == KeyWordStr && event->key() == Qt::Key_Down) {
        if (showflg) {
            DataList->setFocus();
            selectRow(0);
        }
        return true;
    }
    if (focus == DataList) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            DataListDblClick();
            return true;
        }
        // Up on the first row wraps to the last: with five rows, row 0 goes to row 4.
        if (event->key() == Qt::Key_Up && firstSelectedRow() == 0 && DataModel->rowCount() > 0) {
            selectRow(DataModel->rowCount() - 1);
            return true;
        }
    }
    return false;
}

bool TBaseKensakuForm::FormKeyPress(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusWidget() == KeyWordStr) {
        // The search puts the focus into the list when it finds several rows, and closes the
        // window when it finds one; no further move is wanted after either.
        SearchBtnClick();
        return true;
    }
    return TBaseForm::FormKeyPress(event);
}

bool TBaseKensakuForm::FormMouseWheel(QWidget *, QWheelEvent *event) {
    // Just the sign counts, so deltas of 15 and 120 both move one row. A purely horizontal turn
    // has 0 here and is not handled.
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    scrollListByOneRow(DataList, delta > 0);
    return true;
}

bool TBaseKensakuForm::eventFilter(QObject *watched, QEvent *event) {
    // While the search list is open every wheel turn in the program scrolls it, wherever the
    // pointer is (the window is modal, so nothing else is being worked on).
    if (event->type() == QEvent::Wheel && isVisible() && watched->isWidgetType()) {
        // The isWidgetType test makes the first cast valid; wheel events sent to other objects,
        // such as a QWindow, go on to the base class.
        return FormMouseWheel(static_cast<QWidget *>(watched), static_cast<QWheelEvent *>(event));
    }
    return TBaseForm::eventFilter(watched, event);
}

} // namespace vornex
