/*
 * Asks for a period and a sort order and prints the payments found. Showing the form fills both
 * dates from the date memory, and closing it stores them again. The button and F8 both end in
 * PrintBtnClick, which runs the query, sets up the report with the rows and opens the preview. The
 * report's variables are answered by frxRepoGetValue, which reads the date boxes and the current
 * row. The chosen sort index selects both the query's order and the template, so the two have to
 * agree.
 */
#include "NyukinNippou.h"

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "Queries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStatusBar>

namespace vornex {

namespace {

// Pads month and day, unlike the date boxes' own format: 1 May 2024 prints as "2024年05月01日" but
// shows in the box as "2024年5月1日".
const QString kLongDate = QStringLiteral("yyyy年MM月dd日");

QLabel *skyPanel(const QString &text, QWidget *parent, const char *name) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(100, 28);
    label->setStyleSheet(QStringLiteral("background-color: #87ceeb; border: 1px solid #5f9fb8;"));
    return label;
}

} // namespace

TNyukinNippouForm::TNyukinNippouForm(QWidget *parent)
    : TBaseForm(QStringLiteral("入金日報指示"), parent) {
    setObjectName(QStringLiteral("NyukinNippouForm"));
    StatusBar1->hide();

    auto *grid = new QGridLayout(ClientPanel);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    Panel16 = skyPanel(QStringLiteral("集計期間"), ClientPanel, "Panel16");
    auto dateEdit = [this](const char *name) {
        auto *edit = new QDateEdit(ClientPanel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        edit->setFixedHeight(28);
        edit->setMinimumWidth(140);
        return edit;
    };
    YMHiduke = dateEdit("YMHiduke");
    YMHiduke2 = dateEdit("YMHiduke2");
    Label1 = new QLabel(QStringLiteral("～"), ClientPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto *period = new QHBoxLayout;
    period->addWidget(YMHiduke);
    period->addWidget(Label1);
    period->addWidget(YMHiduke2);
    period->addStretch(1);
    grid->addWidget(Panel16, 0, 0);
    grid->addLayout(period, 0, 1);

    Panel5 = skyPanel(QStringLiteral("ソート"), ClientPanel, "Panel5");
    SortGroup = new QGroupBox(ClientPanel);
    SortGroup->setObjectName(QStringLiteral("SortGroup"));
    auto *sorts = new QHBoxLayout(SortGroup);
    sorts->setContentsMargins(8, 2, 8, 2);
    SortByDate = new QRadioButton(QStringLiteral("日付順"), SortGroup);
    SortByDate->setObjectName(QStringLiteral("SortByDate"));
    SortByCustomer = new QRadioButton(QStringLiteral("得意先コード順"), SortGroup);
    SortByCustomer->setObjectName(QStringLiteral("SortByCustomer"));
    sorts->addWidget(SortByDate, 1);
    sorts->addWidget(SortByCustomer, 1);
    // One button is checked from the start, and radio buttons of one parent exclude each other, so
    // an order is chosen whenever a print begins.
    SortByDate->setChecked(true);
    grid->addWidget(Panel5, 1, 0);
    grid->addWidget(SortGroup, 1, 1);

    PrintBtn = new QPushButton(QStringLiteral("印刷(F8)"), ClientPanel);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    ESCBtn = new QPushButton(QStringLiteral("戻る(ESC)"), ClientPanel);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    for (QPushButton *button : {PrintBtn, ESCBtn}) {
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then
        // press one of them.
        button->setAutoDefault(false);
        button->setFixedSize(110, 32);
        GuardDoubleClick(button);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PrintBtn);
    buttons->addWidget(ESCBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);

    // Client area 468 x 186, dialog border.
    setFixedSize(468, 186);

    connect(PrintBtn, &QPushButton::clicked, this, &TNyukinNippouForm::PrintBtnClick);
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::close);
    // This and the next handler keep first day <= last day by moving the other box. With 1 to 10
    // May, setting the first day to 20 May moves the last to 20 May as well. That change runs the
    // other handler, which finds the dates equal and stops, so the two don't call each other
    // endlessly.
    connect(YMHiduke, &QDateEdit::dateChanged, this, [this](const QDate &start) {
        if (YMHiduke2->date() < start)
            YMHiduke2->setDate(start);
    });
    connect(YMHiduke2, &QDateEdit::dateChanged, this, [this](const QDate &end) {
        if (YMHiduke->date() > end)
            YMHiduke->setDate(end);
    });
}

TNyukinNippouForm::~TNyukinNippouForm() = default;

// The number has two uses: it is cast to query::PaymentOrder and it forms part of the template's
// file name. A new order needs a value in both.
int TNyukinNippouForm::SortIndex() const {
    return SortByCustomer->isChecked() ? 1 : 0;
}

void TNyukinNippouForm::FormShow() {
    TBaseForm::FormShow();
    const QDate start = LoadHidukeFrom();
    YMHiduke->setDate(start);
    // Needed although the change handler links the boxes: that one only moves the last day
    // forward. If 31 May was left in it and the start loaded is 10 May, it would stay at 31 May
    // without this line.
    YMHiduke2->setDate(start);
    PrintBtn->setEnabled(true);
    YMHiduke->setFocus();
}

void TNyukinNippouForm::FormClose() {
    TBaseForm::FormClose();
    SaveHidukeFromTo(YMHiduke->date(), YMHiduke2->date());
}

bool TNyukinNippouForm::FormKeyDown(QKeyEvent *event) {
    // Combinations with Alt or Ctrl are turned down first, so Ctrl+F8 doesn't print.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (event->key() == Qt::Key_F8) {
        // The key calls the handler directly and so bypasses the button's disabled state; without
        // this test F8 could start a second print during the first. The key counts as handled
        // either way.
        if (PrintBtn->isEnabled())
            PrintBtnClick();
        return true;
    }
    return TBaseForm::FormKeyDown(event);
}

void TNyukinNippouForm::Preview() {
    ShowPreview();
}

void TNyukinNippouForm::PrintBtnClick() {
    if (!DM)
        return;
    // Off until the print has ended. The error path returns early and therefore switches the
    // button on itself; a further early return would have to do the same.
    PrintBtn->setEnabled(false);
    const QDate from = YMHiduke->date();
    const QDate to = YMHiduke2->date();
    DataSet rows;
    try {
        // The cast relies on the enumeration's values matching SortIndex: 0 by date, 1 by customer
        // code.
        rows = query::PaymentDailyReport(from, to, query::PaymentOrder(SortIndex()));
    } catch (const db::DbError &error) {
        DM->SqlLogOutput(error, QString());
        ShowError(QStringLiteral("印刷データの取得に失敗しました\r\n") +
                  QString::fromUtf8(error.what()));
        PrintBtn->setEnabled(true);
        return;
    }
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("印刷するデータがありません"));
    } else {
        const QString title = QStringLiteral("入金日報(") + from.toString(kLongDate) +
                              QStringLiteral("～") + to.toString(kLongDate) + QStringLiteral(")");
        // The doubled backslash puts a single one in the name, so index 1 gives
        // "\02NyukinNppou_1.fr3". Its subtotals per customer need rows sorted by customer, which
        // the same index asked of the query.
        PrintingSetup(title, QStringLiteral("\\02NyukinNppou_%1.fr3").arg(SortIndex()), rows, 2);
        Preview();
    }
    PrintBtn->setEnabled(true);
}

void TNyukinNippouForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                        const reporting::VariableRequest &request) {
    // The base answers first, so that the names handled below replace whatever it set, while other
    // variables keep its answer.
    TBaseForm::frxRepoGetValue(VarName, value, request);
    if (VarName == QLatin1String("Title")) {
        value = Value(QStringLiteral("入金日報"));
    } else if (VarName == QLatin1String("val1")) {
        value = Value(YMHiduke->date().toString(kLongDate) + QStringLiteral("～") +
                      YMHiduke2->date().toString(kLongDate));
    } else if (VarName == QLatin1String("val2")) {
        // Stays invalid when there is no current row or the data has no such column, and the text
        // then comes out empty.
        QDate closing;
        if (request.data && request.row >= 0) {
            const int column = request.data->columnIndex(QStringLiteral("T20_SDATE"));
            if (column >= 0)
                closing = request.data->value(request.row, column).toDate();
        }
        // zeroDate() is a valid QDate that stands for no closing date, so validity alone isn't
        // enough. 31 May 2024 gives "05/31"; an invalid or zero date gives an empty text.
        value = Value(closing.isValid() && closing != zeroDate()
                          ? closing.toString(QStringLiteral("MM/dd"))
                          : QString());
    }
}

} // namespace vornex
