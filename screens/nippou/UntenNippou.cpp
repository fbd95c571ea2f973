/*
 * Asks for a period and a driver and previews the daily report listing for them. The print button,
 * F8 and PrintFor all go through LetSql, which queries the rows, sets up the report and opens the
 * preview. While the report is built, frxRepoGetValue supplies its heading values from the same
 * two date boxes the query used. The handlers of those boxes keep the start on or before the end,
 * so LetSql does no check of its own.
 */
#include "UntenNippou.h"

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "DriverChoice.h"
#include "Queries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>

namespace vornex {

TUntenNippouForm::TUntenNippouForm(QWidget *parent)
    : TBaseForm(QStringLiteral("運転日報指示"), parent) {
    setObjectName(QStringLiteral("UntenNippouForm"));
    StatusBar1->hide();

    auto *grid = new QGridLayout(ClientPanel);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);

    Panel16 = MakeLabelPanel(QStringLiteral("集計期間"), QStringLiteral("Panel16"), ClientPanel);
    auto dateEdit = [this](const char *name) {
        auto *edit = new QDateEdit(QDate::currentDate(), ClientPanel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
        edit->setMinimumWidth(150);
        return edit;
    };
    YMHiduke = dateEdit("YMHiduke");
    Label1 = new QLabel(QStringLiteral("～"), ClientPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    YMHiduke2 = dateEdit("YMHiduke2");

    Panel5 = MakeLabelPanel(QStringLiteral("運転者コード"), QStringLiteral("Panel5"), ClientPanel);
    // DriverChoice makes the code box, search button and name panel; the three pointers below are
    // just this form's names for them. It has to exist before the layout and tab order use them.
    Driver = std::make_unique<DriverChoice>(this, ClientPanel, YMHiduke, 70, 160);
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
    auto *period = new QHBoxLayout;
    period->addWidget(YMHiduke);
    period->addWidget(Label1);
    period->addWidget(YMHiduke2);
    period->addStretch(1);
    grid->addLayout(period, 0, 1);
    grid->addWidget(Panel5, 1, 0);
    grid->addLayout(Driver->Row(), 1, 1);
    grid->setRowStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PrintBtn);
    buttons->addStretch(1);
    buttons->addWidget(ESCBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(478, 193);

    setTabOrder(YMHiduke, YMHiduke2);
    setTabOrder(YMHiduke2, UntensyuCD);
    setTabOrder(UntensyuCD, PrintBtn);
    setTabOrder(PrintBtn, ESCBtn);

    // Connected after both boxes have their first date, so neither handler runs while the other
    // box is still missing.
    connect(YMHiduke, &QDateEdit::dateChanged, this, &TUntenNippouForm::YMHidukeChange);
    connect(YMHiduke2, &QDateEdit::dateChanged, this, &TUntenNippouForm::YMHiduke2Change);
    connect(PrintBtn, &QPushButton::clicked, this, &TUntenNippouForm::LetSql);
    connect(ESCBtn, &QPushButton::clicked, this, &TUntenNippouForm::close);
    GuardDoubleClick(PrintBtn);
}

// Defined here, where DriverChoice.h is included, because deleting the object held by Driver needs
// its complete type.
TUntenNippouForm::~TUntenNippouForm() = default;

void TUntenNippouForm::FormShow() {
    TBaseForm::FormShow();
    // Only the start date is restored; the end is set to match it, so the form opens on a single
    // day even if a longer period was saved on closing.
    YMHiduke->setDate(LoadHidukeFrom());
    YMHiduke2->setDate(YMHiduke->date());
    Driver->Clear();
    PrintBtn->setEnabled(true);
    YMHiduke->setFocus();
}

void TUntenNippouForm::FormClose() {
    TBaseForm::FormClose();
    SaveHidukeFromTo(YMHiduke->date(), YMHiduke2->date());
}

// The box just changed wins and the other follows. With 05/01 to 05/10 on screen, a start of 05/20
// moves the end to 05/20; the end's own handler then finds equal dates and stops.
void TUntenNippouForm::YMHidukeChange() {
    if (YMHiduke2->date() < YMHiduke->date())
        YMHiduke2->setDate(YMHiduke->date());
}

void TUntenNippouForm::YMHiduke2Change() {
    if (YMHiduke2->date() < YMHiduke->date())
        YMHiduke->setDate(YMHiduke2->date());
}

bool TUntenNippouForm::FormKeyDown(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F8:
        // LetSql turns the button off while it works, so F8 pressed meanwhile is swallowed and
        // starts no second print.
        if (PrintBtn->isEnabled())
            LetSql();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The driver choice gets Enter first; when it answers false the key goes on to the base
        // form's handling.
        if (Driver->Enter())
            return true;
        break;
    default:
        break;
    }
    return TBaseForm::FormKeyDown(event);
}

void TUntenNippouForm::SpeedButton1Click() {
    Driver->Search();
}

void TUntenNippouForm::LetSql() {
    PrintBtn->setEnabled(false);
    // The guard turns the button on again on every way out: no result, no rows, an exception or a
    // finished preview.
    const auto enable = qScopeGuard([this] { PrintBtn->setEnabled(true); });
    // A code typed and not yet left prints its driver, not a code as typed.
    Driver->Fill();
    const QDate from = YMHiduke->date();
    const QDate to = YMHiduke2->date();
    const std::optional<DataSet> found =
        RunSearch([&] { return query::DailyReportListing(from, to, UntensyuCD->text()); });
    // No data set at all is different from an empty one: here the method ends without a message of
    // its own, while an empty result is reported below.
    if (!found)
        return;
    const DataSet &rows = *found;
    // Every report has its header row, so no row means no report.
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("印刷するデータがありません"));
        return;
    }
    // The brackets are part of the two date formats, giving for example
    // 運転日報(2024年05月01日～2024年05月31日).
    const QString title = QStringLiteral("運転日報") +
                          from.toString(QStringLiteral("(yyyy年MM月dd日")) +
                          to.toString(QStringLiteral("～yyyy年MM月dd日)"));
    PrintingSetup(title, QStringLiteral("\\01UntenNppou.fr3"), rows, 2);
    PreviewReport();
}

// Prints one driver's single day without input from the clerk. Whatever period was on screen, both
// boxes end on the given day: a later day pulls the end along through YMHidukeChange, and for an
// earlier one the second setDate brings it back. The driver is cleared afterwards, but the dates
// stay.
void TUntenNippouForm::PrintFor(const QDate &day, const QString &driver) {
    YMHiduke->setDate(day);
    YMHiduke2->setDate(day);
    Driver->Show(driver);
    LetSql();
    Driver->Clear();
}

void TUntenNippouForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                       const reporting::VariableRequest &request) {
    // The base class answers first, so the values set below replace its own for these two names
    // and other names keep what it gave.
    TBaseForm::frxRepoGetValue(VarName, value, request);
    if (VarName == QLatin1String("Title")) {
        value = Value(QStringLiteral("運転日報"));
    } else if (VarName == QLatin1String("val1")) {
        const QDate from = YMHiduke->date();
        const QDate to = YMHiduke2->date();
        const QString format = QStringLiteral("yyyy年MM月dd日");
        // A single day leaves the period text empty; only a start and end that differ are printed
        // as a range.
        value =
            Value(from == to ? QString()
                             : from.toString(format) + QStringLiteral("～") + to.toString(format));
    }
}

} // namespace vornex
