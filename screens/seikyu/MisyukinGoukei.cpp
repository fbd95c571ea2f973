#include "MisyukinGoukei.h"

#include "Common.h"
#include "Formats.h"
#include "Queries.h"
#include "SeikyuKeisanForm.h"

#include <QDateTime>
#include <QScopeGuard>

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("得意先未収集金合計表");
const QString kYen = QStringLiteral("###,###,##0");

QString yen(double amount) {
    return reporting::FormatFloat(kYen, amount);
}

} // namespace

TMisyukinGoukeiForm::TMisyukinGoukeiForm(QWidget *parent) : TBaseReportForm(kCaption, parent) {
    setObjectName(QStringLiteral("MisyukinGoukeiForm"));
    StatusBar1->hide();

    Panel16 = MakeLabelPanel(QStringLiteral("範囲"), QStringLiteral("Panel16"), TopPanel);
    YMHiduke = MakeMonthPicker(QStringLiteral("YMHiduke"));
    Panel1 = MakeLabelPanel(QStringLiteral("締日"), QStringLiteral("Panel1"), TopPanel);
    SpinEdit1 = new QSpinBox(TopPanel);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(0, 31);
    SpinEdit1->setValue(0);
    SpinEdit1->setMinimumWidth(60);
    Label1 = new QLabel(TopPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(80);
    for (QLabel *panel : {Panel16, Panel1})
        panel->setFixedSize(70, YMHiduke->sizeHint().height());
    AddToTopBar({Panel16, YMHiduke, Panel1, SpinEdit1, Label1});
    setLabel();

    setTabOrder(YMHiduke, SpinEdit1);
    setTabOrder(SpinEdit1, DataList1);
    setColumns();

    OnLeave(YMHiduke, [this] { YMHidukeExit(); });
    OnLeave(SpinEdit1, [this] { YMHidukeExit(); });
    GuardDoubleClick(PrintBtn);
}

TMisyukinGoukeiForm::~TMisyukinGoukeiForm() = default;

void TMisyukinGoukeiForm::setColumns() {
    SetColumns({QStringLiteral("締日"), QStringLiteral("地区名"), QStringLiteral("請求先"),
                QStringLiteral("前回請求額"), QStringLiteral("入金額"), QStringLiteral("繰越額"),
                QStringLiteral("当月純売上"), QStringLiteral("請求額"), QStringLiteral("伝票枚数")},
               {70, 100, 300, 100, 100, 100, 100, 100, 80},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight});
}

void TMisyukinGoukeiForm::HeaderRightClick() {
    TBaseReportForm::HeaderRightClick();
    setColumns();
}

void TMisyukinGoukeiForm::setLabel() {
    Label1->setText(SpinEdit1->value() == 0 ? QStringLiteral("日\u3000全件")
                                            : QStringLiteral("日"));
}

QDate TMisyukinGoukeiForm::monthEnd() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), d.daysInMonth());
}

void TMisyukinGoukeiForm::FormShow() {
    TBaseReportForm::FormShow();
    const QDate remembered = LoadHiduke();
    YMHiduke->setDate(QDate(remembered.year(), remembered.month(), remembered.daysInMonth()));
    setLabel();
    RunBilling(YMHiduke->date());
    LetList();
    YMHiduke->setFocus();
}

void TMisyukinGoukeiForm::YMHidukeExit() {
    YMHiduke->setDate(monthEnd());
    setLabel();
    // The month's invoices can still change only while its last day lies ahead; a closed month
    // is listed as its last run left it.
    if (QDateTime(YMHiduke->date(), QTime(0, 0)) > QDateTime::currentDateTime())
        RunBilling(YMHiduke->date());
    LetList();
}

void TMisyukinGoukeiForm::RunBilling(const QDate &Hiduke) {
    TSeikyuKeisanForm progress(this);
    progress.SeikyuuDataKeisann(Hiduke);
}

void TMisyukinGoukeiForm::LetList() {
    DataModel1->setRows({});
    SetSums({});
    ClientDataSet1 = DataSet();
    PrintBtn->setEnabled(false);
    const auto enable = qScopeGuard([this] { PrintBtn->setEnabled(true); });

    const QDate end = monthEnd();
    if (SpinEdit1->value() > end.day())
        SpinEdit1->setValue(end.day());
    const int day = SpinEdit1->value();
    const QDate from =
        day == 0 ? QDate(end.year(), end.month(), 1) : QDate(end.year(), end.month(), day);
    const QDate to = day == 0 ? end : from;
    const std::optional<DataSet> found =
        RunSearch([&] { return query::OutstandingBalances(from, to); });
    if (!found)
        return;
    ClientDataSet1 = *found;

    const DataSet &rows = ClientDataSet1;
    const int simebi = rows.columnIndex(u"SIMEBI");
    const int district = rows.columnIndex(u"M40_NAME");
    const int name = rows.columnIndex(u"M10_NAME");
    const QList<int> amounts = {rows.columnIndex(u"T40_KURI"), rows.columnIndex(u"T40_NYUU"),
                                rows.columnIndex(u"KURIKOSI"), rows.columnIndex(u"T40_URI"),
                                rows.columnIndex(u"SEIKYU"),   rows.columnIndex(u"DENPYOCOUNT")};
    QList<double> totals(amounts.size(), 0.0);
    FillRows(rows.rowCount(), [&](int r) {
        QStringList row{QString::number(rows.value(r, simebi).toInt64()) + QStringLiteral("日締"),
                        rows.value(r, district).toString(), rows.value(r, name).toString()};
        for (int i = 0; i < amounts.size(); ++i) {
            const double v = rows.value(r, amounts.at(i)).toDouble();
            totals[i] += v;
            row << yen(v);
        }
        return row;
    });
    QStringList sums{QString(), QString(), QStringLiteral("合計")};
    for (const double total : totals)
        sums << yen(total);
    SetSums(sums);
}

void TMisyukinGoukeiForm::PrintBtnClick() {
    PrintList(ClientDataSet1, YMHiduke, [this] {
        PrintingSetup(kCaption + YMHiduke->date().toString(QStringLiteral("(yyyy年MM月分)")),
                      QStringLiteral("\\06MisyuGoukei.fr3"), ClientDataSet1, 2);
        PreviewReport();
    });
}

void TMisyukinGoukeiForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                          const reporting::VariableRequest &request) {
    TBaseReportForm::frxRepoGetValue(VarName, value, request);
    AnswerMonthVariables(VarName, value, kCaption, YMHiduke->date());
}

} // namespace vornex
