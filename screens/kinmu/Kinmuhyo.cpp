/*
 * Lets the user pick a month and a driver, collects that month's rows and hands them to the report
 * preview. The button, F8 and PrintFor all end in PrintBtnClick, which reads its input from the
 * boxes and keeps the rows in ClientDataSet1. While the report is prepared, its variables are
 * answered by frxRepoGetValue, which counts attendance days in SyukkinNissu. That count depends on
 * the order of the requests: Title first, then val3 for each row, then val2 at the end of a
 * driver's block.
 */
#include "Kinmuhyo.h"

#include "Common.h"
#include "DataModule.h"
#include "DriverChoice.h"
#include "Queries.h"
#include "WorkingTimeRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>

namespace vornex {

namespace {

// A time of the print's rows with neither clock-in nor clock-out: 10,000 + 0.
constexpr qint64 kNoTime = 10000;

} // namespace

TKinmuhyoForm::TKinmuhyoForm(QWidget *parent) : TBaseForm(QStringLiteral("勤務表印刷"), parent) {
    setObjectName(QStringLiteral("KinmuhyoForm"));
    StatusBar1->hide();

    auto *grid = new QGridLayout(ClientPanel);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);

    Panel16 = MakeLabelPanel(QStringLiteral("集計期間"), QStringLiteral("Panel16"), ClientPanel);
    YMHiduke = new QDateEdit(QDate::currentDate(), ClientPanel);
    YMHiduke->setObjectName(QStringLiteral("YMHiduke"));
    YMHiduke->setCalendarPopup(true);
    ChangeDateFormat(YMHiduke);
    YMHiduke->setMinimumWidth(130);

    Panel5 = MakeLabelPanel(QStringLiteral("運転者コード"), QStringLiteral("Panel5"), ClientPanel);
    // The code box, button and name panel come from DriverChoice, and the members below only point
    // at them. It takes YMHiduke, so the month box has to exist first; the sizes and tab order
    // further down need UntensyuCD.
    Driver = std::make_unique<DriverChoice>(this, ClientPanel, YMHiduke, 58, 100);
    UntensyuCD = Driver->CodeBox;
    SpeedButton1 = Driver->SearchButton;
    UntensyuNM = Driver->NamePanel;

    PrintBtn = new QPushButton(QStringLiteral("印刷(F8)"), ClientPanel);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setAutoDefault(false);
    PrintBtn->setMinimumSize(120, 36);
    ESCBtn = new QPushButton(QStringLiteral("戻る(ESC)"), ClientPanel);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    ESCBtn->setAutoDefault(false);
    ESCBtn->setMinimumSize(120, 36);

    Panel16->setFixedSize(110, YMHiduke->sizeHint().height());
    Panel5->setFixedSize(110, UntensyuCD->sizeHint().height());
    grid->addWidget(Panel16, 0, 0);
    auto *month = new QHBoxLayout;
    month->addWidget(YMHiduke);
    month->addStretch(1);
    grid->addLayout(month, 0, 1);
    grid->addWidget(Panel5, 1, 0);
    grid->addLayout(Driver->Row(), 1, 1);
    grid->setRowStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PrintBtn);
    buttons->addStretch(1);
    buttons->addWidget(ESCBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(394, 189);

    setTabOrder(YMHiduke, UntensyuCD);
    setTabOrder(UntensyuCD, PrintBtn);
    setTabOrder(PrintBtn, ESCBtn);

    connect(PrintBtn, &QPushButton::clicked, this, &TKinmuhyoForm::PrintBtnClick);
    connect(ESCBtn, &QPushButton::clicked, this, &TKinmuhyoForm::close);
    GuardDoubleClick(PrintBtn);
}

// Defined here because the header only forward-declares DriverChoice, and unique_ptr needs the
// complete type to delete it.
TKinmuhyoForm::~TKinmuhyoForm() = default;

void TKinmuhyoForm::FormShow() {
    TBaseForm::FormShow();
    // The window object outlives each showing, so the month and driver of the last visit, or those
    // set by PrintFor, are replaced here.
    YMHiduke->setDate(QDate::currentDate());
    Driver->Clear();
    PrintBtn->setEnabled(true);
    YMHiduke->setFocus();
}

bool TKinmuhyoForm::FormKeyDown(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F8:
        // The button is off while a print is being prepared, so this test keeps F8 from starting a
        // second one. The key is consumed either way.
        if (PrintBtn->isEnabled() && PrintBtn->isVisible())
            PrintBtnClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Driver->Enter())
            return true;
        break;
    default:
        break;
    }
    return TBaseForm::FormKeyDown(event);
}

void TKinmuhyoForm::SpeedButton1Click() {
    Driver->Search();
}

void TKinmuhyoForm::PrintBtnClick() {
    // The picker may stand on any day, so the range is widened to the whole month: 2024-02-15
    // gives 2024-02-01 to 2024-02-29.
    const QDate first(YMHiduke->date().year(), YMHiduke->date().month(), 1);
    const QDate last(first.year(), first.month(), first.daysInMonth());
    PrintBtn->setEnabled(false);
    // Turns the button on again on every way out, the early returns below included.
    const auto enable = qScopeGuard([this] { PrintBtn->setEnabled(true); });
    // A code typed and not yet left prints its driver, not a code as typed.
    Driver->Fill();
    const std::optional<DataSet> found = RunSearch([&] {
        DataSet rows = query::WorkScheduleRows(first, last, UntensyuCD->text());
        const QHash<QString, int> shifts = query::WorkShiftSettings();
        // The driver code is trimmed and lower-cased before the look-up, so "A01 " finds the
        // setting under "a01". A driver without a setting is checked as shift type 0.
        worktime::AppendChecks(rows, first, [&](const QString &driver) {
            return static_cast<worktime::ShiftType>(shifts.value(driver.trimmed().toLower(), 0));
        });
        return rows;
    });
    // No result at all, unlike an empty one: ClientDataSet1 keeps the rows of the previous print
    // and no message is shown here.
    if (!found)
        return;
    ClientDataSet1 = *found;
    if (ClientDataSet1.isEmpty()) {
        ShowInfo(QStringLiteral("印刷するデータがありません"));
        return;
    }
    // The opening bracket sits in the date format and the closing one follows the name: May 2024
    // with "全て" gives "勤務表(2024年05月分全て)".
    const QString title = QStringLiteral("勤務表") +
                          YMHiduke->date().toString(QStringLiteral("(yyyy年MM月分")) +
                          UntensyuNM->text() + QStringLiteral(")");
    PrintingSetup(title, QStringLiteral("\\07Kinmuhyo.fr3"), ClientDataSet1, 2);
    PreviewReport();
}

void TKinmuhyoForm::PrintFor(const QDate &month, const QString &driver, const QString &name) {
    YMHiduke->setDate(month);
    UntensyuCD->setText(driver);
    UntensyuNM->setText(name);
    PrintBtnClick();
}

void TKinmuhyoForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                    const reporting::VariableRequest &request) {
    // The base goes first, so the names handled below override its value and all others keep it.
    TBaseForm::frxRepoGetValue(VarName, value, request);
    if (VarName == QLatin1String("Title")) {
        SyukkinNissu = 0;
        value = Value(QStringLiteral("勤務表"));
    } else if (VarName == QLatin1String("val1")) {
        value = Value(YMHiduke->date().toString(QStringLiteral("yyyy年MM月分")));
    } else if (VarName == QLatin1String("val3")) {
        // Without a valid row the base's value stands and no day is counted.
        if (!request.data || request.row < 0 || request.row >= request.data->rowCount())
            return;
        const DataSet &rows = *request.data;
        value = Value(rows.value(request.row, u"HIDUKE").toString());
        // One time other than 10,000 is enough: 10,000 with 11,800 counts one day, 10,000 twice
        // counts none.
        if (rows.value(request.row, u"T30_SYUKKIN").toInt64() != kNoTime ||
            rows.value(request.row, u"T30_TAISYA").toInt64() != kNoTime)
            ++SyukkinNissu;
    } else if (VarName == QLatin1String("val2")) {
        // Reading clears the count, so a second request for the same block would give 0.
        value = Value(QString::number(SyukkinNissu));
        SyukkinNissu = 0;
    }
}

} // namespace vornex
