/*
 * Shows one month of customer ledger rows and prints them. LetList runs the ledger query for the
 * month and the code range and keeps the result in ClientDataSet1, which feeds both the list and
 * the print of the whole range. A double click on a row runs a second query for that one customer
 * into ClientDataSet2, so the listed rows stay as they are. Both prints go through the same
 * helper, and the month picker supplies the period for the queries and the title.
 */
#include "TokuisakiMotocho.h"

#include "BaseKensaku.h"
#include "Common.h"
#include "Formats.h"
#include "Queries.h"

#include <QScopeGuard>

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("得意先元帳");

// The pattern has no decimals, so amounts show in whole yen with separators: 1234567 becomes
// "1,234,567".
QString yen(const Value &amount) {
    return reporting::FormatFloat(QStringLiteral("###,###,##0"), amount.toDouble());
}

QLineEdit *codeBox(const QString &text, const QString &name, QWidget *parent) {
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setMaxLength(4);
    box->setFixedWidth(60);
    // Codes are typed in half-width characters.
    box->setInputMethodHints(Qt::ImhPreferLatin);
    return box;
}

} // namespace

TTokuisakiMotochoForm::TTokuisakiMotochoForm(QWidget *parent) : TBaseReportForm(kCaption, parent) {
    setObjectName(QStringLiteral("TokuisakiMotochoForm"));
    // The ledger carries a running balance in its rows and LetList computes no totals, so the
    // base's totals strip has nothing to show.
    StatusBar1->hide();
    SumGrid->hide();

    Panel16 = MakeLabelPanel(QStringLiteral("範囲"), QStringLiteral("Panel16"), TopPanel);
    YMHiduke = MakeMonthPicker(QStringLiteral("YMHiduke"));
    Panel1 = MakeLabelPanel(QStringLiteral("範囲"), QStringLiteral("Panel1"), TopPanel);
    Edit5 = codeBox(QStringLiteral("0001"), QStringLiteral("Edit5"), TopPanel);
    Label1 = new QLabel(QStringLiteral("～"), TopPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit7 = codeBox(QStringLiteral("9999"), QStringLiteral("Edit7"), TopPanel);
    SpeedButton1 = new QToolButton(TopPanel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("検索"));
    // Without a focus policy, a click on the search button does not pull the focus out of the box
    // being edited.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    for (QLabel *panel : {Panel16, Panel1})
        panel->setFixedSize(70, YMHiduke->sizeHint().height());
    AddToTopBar({Panel16, YMHiduke});
    AddToTopBar({Panel1, Edit5, Label1, Edit7, SpeedButton1}, 12);

    setTabOrder(YMHiduke, Edit5);
    setTabOrder(Edit5, Edit7);
    setTabOrder(Edit7, DataList1);
    setColumns();

    for (QWidget *box : std::initializer_list<QWidget *>{YMHiduke, Edit5, Edit7})
        OnLeave(box, [this] { LetList(); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TTokuisakiMotochoForm::SpeedButton1Click);
    connect(DataList1, &QTableView::doubleClicked, this, &TTokuisakiMotochoForm::DataList1DblClick);
    GuardDoubleClick(PrintBtn);
}

TTokuisakiMotochoForm::~TTokuisakiMotochoForm() = default;

// The code column has width 0: it is not seen, but DataList1DblClick reads the customer code from
// it, so it has to stay the first column. The titles, widths and alignments are parallel lists of
// twelve, and LetList returns its cells in the same order.
void TTokuisakiMotochoForm::setColumns() {
    SetColumns({QStringLiteral("CD"), QStringLiteral("得意先名"), QStringLiteral("伝票日"),
                QStringLiteral("伝票№"), QStringLiteral("入金区分"),
                QStringLiteral("ﾁｹｯﾄ№(銀行/手形/満期)"), QStringLiteral("乗車地"),
                QStringLiteral("到着地"), QStringLiteral("金額"), QStringLiteral("高速代"),
                QStringLiteral("残高"), QStringLiteral("備考")},
               {0, 180, 70, 80, 80, 150, 100, 100, 90, 80, 100, 100},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft,
                Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                Qt::AlignRight, Qt::AlignLeft});
}

void TTokuisakiMotochoForm::HeaderRightClick() {
    TBaseReportForm::HeaderRightClick();
    setColumns();
}

QString TTokuisakiMotochoForm::KindName(qint64 DNKBN) {
    switch (DNKBN) {
    case -1:
        return QStringLiteral("前月繰越");
    case 1:
        return QStringLiteral("現金");
    case 2:
        return QStringLiteral("小切手");
    case 3:
        return QStringLiteral("振込");
    case 4:
        return QStringLiteral("手形");
    case 5:
        return QStringLiteral("手数料");
    case 6:
        return QStringLiteral("相殺");
    default:
        return QString();
    }
}

// The picker holds a full date whose day may be any, so the period is built from its year and
// month alone.
QDate TTokuisakiMotochoForm::monthStart() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), 1);
}

// Stepping to the next month's first day and back one day gives the right length for every month:
// from 2024-02-01 to 2024-03-01, then 2024-02-29.
QDate TTokuisakiMotochoForm::monthEnd() const {
    return monthStart().addMonths(1).addDays(-1);
}

void TTokuisakiMotochoForm::FormShow() {
    TBaseReportForm::FormShow();
    // The month has to be in the picker before LetList runs, because the query takes its period
    // from there.
    YMHiduke->setDate(LoadHiduke());
    LetList();
    YMHiduke->setFocus();
}

void TTokuisakiMotochoForm::FormClose() {
    TBaseReportForm::FormClose();
    SaveHiduke(YMHiduke->date());
}

void TTokuisakiMotochoForm::LetList() {
    // The list and its data are emptied before the search. When the search fails, the early return
    // leaves both empty, so rows of an earlier month or range can't be printed under the new
    // title.
    DataModel1->setRows({});
    ClientDataSet1 = DataSet();
    const std::optional<DataSet> found = RunSearch([&] {
        return query::CustomerLedger(monthStart(), monthEnd(), Edit5->text(), Edit7->text());
    });
    if (!found)
        return;
    ClientDataSet1 = *found;
    const DataSet &rows = ClientDataSet1;
    const int code = rows.columnIndex(u"DM10_CODE");
    const int name = rows.columnIndex(u"M10_NAME");
    const int date = rows.columnIndex(u"DDATE");
    const int number = rows.columnIndex(u"DCODE");
    const int kind = rows.columnIndex(u"DNKBN");
    const int ticket = rows.columnIndex(u"DTIKETTO");
    const int departure = rows.columnIndex(u"DFNAME");
    const int arrival = rows.columnIndex(u"DTNAME");
    const int amount = rows.columnIndex(u"DAMOUNT");
    const int toll = rows.columnIndex(u"DKOUSOKU");
    const int remark = rows.columnIndex(u"DBIKOU");
    const int balance = rows.columnIndex(u"ZANDAKA");
    // The column positions are looked up once, before the rows are walked. A row with a negative
    // kind leaves its date, number and amounts blank, so that only the balance is read from it.
    FillRows(rows.rowCount(), [&](int r) {
        const qint64 k = rows.value(r, kind).toInt64();
        const QString kindName = KindName(k);
        if (k < 0) // brought forward: the balance alone
            return QStringList{rows.value(r, code).toString(),
                               rows.value(r, name).toString(),
                               QString(),
                               QString(),
                               kindName,
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               yen(rows.value(r, balance)),
                               QString()};
        // The slip number is read as a double and written with format 'f' and no decimals. The
        // default format would turn 12345678 into "1.23457e+07".
        return QStringList{rows.value(r, code).toString(),
                           rows.value(r, name).toString(),
                           rows.value(r, date).toDate().toString(QStringLiteral("MM/dd")),
                           QString::number(rows.value(r, number).toDouble(), 'f', 0),
                           kindName,
                           rows.value(r, ticket).toString(),
                           rows.value(r, departure).toString(),
                           rows.value(r, arrival).toString(),
                           yen(rows.value(r, amount)),
                           yen(rows.value(r, toll)),
                           yen(rows.value(r, balance)),
                           rows.value(r, remark).toString()};
    });
}

void TTokuisakiMotochoForm::SpeedButton1Click() {
    const QString chosen = ChooseCustomer();
    if (chosen.isEmpty())
        return;
    // Setting both ends to the chosen code narrows the range to one customer. Changing the text
    // does not count as leaving a box, so the list is filled explicitly afterwards.
    Edit5->setText(chosen);
    Edit7->setText(chosen);
    LetList();
}

// The table is named before the search runs, and the search runs before the dialog opens. exec()
// blocks until the dialog closes; only then is the choice read, while the dialog object still
// exists.
QString TTokuisakiMotochoForm::ChooseCustomer() {
    TBaseKensakuForm list(QStringLiteral("得意先元帳検索"), this);
    list.TBLNM = QStringLiteral("M10");
    list.SearchBtnClick();
    list.exec();
    return list.res1;
}

// The codes go inside the brackets of the title: for May 2024 and the full range it reads
// "得意先元帳(2024年05月分[0001～9999])". For a single customer only the one code stands there.
void TTokuisakiMotochoForm::print(const QString &codes, const DataSet &rows) {
    const QString title = kCaption + YMHiduke->date().toString(QStringLiteral("(yyyy年MM月分[")) +
                          codes + QStringLiteral("])");
    PrintingSetup(title, QStringLiteral("\\05TokuisakiMotochou.fr3"), rows, 2);
    PreviewReport();
}

void TTokuisakiMotochoForm::PrintBtnClick() {
    PrintList(ClientDataSet1, YMHiduke, [this] {
        // The title takes the range from the boxes at the time of printing, while the rows come
        // from the last LetList. The two agree because the list is refilled after a range change.
        print(Edit5->text() + QStringLiteral("～") + Edit7->text(), ClientDataSet1);
    });
}

void TTokuisakiMotochoForm::DataList1DblClick() {
    const QModelIndexList selected = DataList1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    PrintBtn->setEnabled(false);
    // The guard turns the button on again on every way out, including the failed search. It needs
    // a name: an unnamed guard would be destroyed at once and enable the button before the query
    // starts.
    const auto enable = qScopeGuard([this] { PrintBtn->setEnabled(true); });
    // The customer comes from the selected row's hidden first column and serves as both ends of
    // the range, whatever the code boxes contain.
    const QString key = DataModel1->text(selected.first().row(), 0);
    const std::optional<DataSet> found =
        RunSearch([&] { return query::CustomerLedger(monthStart(), monthEnd(), key, key); });
    if (!found)
        return;
    ClientDataSet2 = *found;
    print(key, ClientDataSet2);
}

void TTokuisakiMotochoForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                            const reporting::VariableRequest &request) {
    TBaseReportForm::frxRepoGetValue(VarName, value, request);
    AnswerMonthVariables(VarName, value, kCaption, YMHiduke->date());
}

} // namespace vornex
