#include "UntenNippouKensaku.h"

#include "BaseMst.h"
#include "Common.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "Queries.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace vornex {

TUntenNippouKensakuForm::TUntenNippouKensakuForm(QWidget *parent)
    : TBaseKensakuForm(QStringLiteral("運転日報入力検索"), parent) {
    KeyWordStr->hide();
    KanaJyunChk->hide();
    Aimai->hide();
    TopPanel->setFixedHeight(99);

    auto *fields = new QWidget(TopPanel);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    auto dateEdit = [fields](const char *name) {
        auto *edit = new QDateEdit(fields);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        edit->setMinimumWidth(140);
        return edit;
    };
    NSHiduke = dateEdit("NSHiduke");
    NSHiduke2 = dateEdit("NSHiduke2");
    UntensyuCD = new QLineEdit(fields);
    UntensyuCD->setObjectName(QStringLiteral("UntensyuCD"));
    UntensyuCD->setMaxLength(32);
    UntensyuCD->setFixedWidth(70);
    UntensyuKensakuBtn = new QToolButton(fields);
    UntensyuKensakuBtn->setObjectName(QStringLiteral("UntensyuKensakuBtn"));
    UntensyuKensakuBtn->setText(QStringLiteral("検索"));
    UntensyuKensakuBtn->setFocusPolicy(Qt::NoFocus);
    UntensyuNM = new QLabel(fields);
    UntensyuNM->setObjectName(QStringLiteral("UntensyuNM"));
    UntensyuNM->setMinimumWidth(160);
    UntensyuNM->setFixedHeight(UntensyuCD->sizeHint().height());
    UntensyuNM->setStyleSheet(
        QStringLiteral("background-color: #ffffff; border: 1px solid #a0a0a0; padding-left: 4px;"));
    grid->addWidget(new QLabel(QStringLiteral("伝票日付"), fields), 0, 0);
    auto *range = new QHBoxLayout;
    range->addWidget(NSHiduke);
    range->addWidget(new QLabel(QStringLiteral("～"), fields));
    range->addWidget(NSHiduke2);
    range->addStretch(1);
    grid->addLayout(range, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("運転者コード"), fields), 1, 0);
    auto *driver = new QHBoxLayout;
    driver->addWidget(UntensyuCD);
    driver->addWidget(UntensyuKensakuBtn);
    driver->addWidget(UntensyuNM, 1);
    grid->addLayout(driver, 1, 1);
    auto *top = qobject_cast<QHBoxLayout *>(TopPanel->layout());
    top->insertWidget(0, fields, 1);

    SetColumns({QStringLiteral("コード"), QStringLiteral("伝票日付"), QStringLiteral("無"),
                QStringLiteral("車"), QStringLiteral("運転者"), QStringLiteral("運集合計")},
               {90, 110, 50, 60, 120, 100});
    DataModel->setColumnAlignment(5, Qt::AlignRight | Qt::AlignVCenter);

    connect(UntensyuKensakuBtn, &QToolButton::clicked, this,
            &TUntenNippouKensakuForm::DriverLookup);
    // Choosing a day in a date's drop-down searches, as Enter does.
    for (QDateEdit *date : {NSHiduke, NSHiduke2})
        connect(date->calendarWidget(), &QCalendarWidget::clicked, this,
                [this] { SearchBtnClick(); });
}

TUntenNippouKensakuForm::~TUntenNippouKensakuForm() = default;

void TUntenNippouKensakuForm::FormShow() {
    TBaseKensakuForm::FormShow();
    NSHiduke->setDate(LoadHidukeFrom());
    NSHiduke2->setDate(LoadHidukeTo(NSHiduke->date()));
    SearchBtnClick();
    NSHiduke->setFocus();
}

void TUntenNippouKensakuForm::FormClose() {
    TBaseKensakuForm::FormClose();
    SaveHidukeFromTo(NSHiduke->date(), NSHiduke2->date());
}

void TUntenNippouKensakuForm::SearchBtnClick() {
    if (!DM)
        return;
    if (NSHiduke2->date() < NSHiduke->date())
        NSHiduke2->setDate(NSHiduke->date());
    // A driver filters once one is shown by name: a code typed without the look-up does not.
    const QString driver = UntensyuNM->text().isEmpty() ? QString() : UntensyuCD->text();
    const std::optional<DataSet> found = RunSearch(
        [&] { return query::SearchDailyReports(NSHiduke->date(), NSHiduke2->date(), driver); });
    if (!found)
        return;
    const DataSet &result = *found;
    QList<QStringList> rows;
    QList<TResObj> objects;
    rows.reserve(result.rowCount());
    objects.reserve(result.rowCount());
    for (int r = 0; r < result.rowCount(); ++r) {
        const QString code = QString::number(result.value(r, 0).toDouble(), 'f', 0);
        const QString name = result.value(r, 4).toString().trimmed();
        rows.append({code, result.value(r, 1).toDate().toString(QStringLiteral("yyyy/MM/dd")),
                     result.value(r, 2).toString().trimmed(),
                     result.value(r, 3).toString().trimmed(), name,
                     TAmountEdit::FormatAmount(result.value(r, 5).toDouble())});
        objects.append({code, name, QString()});
    }
    FillList(rows, objects, false);
}

QString TUntenNippouKensakuForm::ChooseDriver() {
    TBaseKensakuForm list(QStringLiteral("運転者検索"), this);
    list.TBLNM = QStringLiteral("M30");
    list.SearchBtnClick();
    list.exec();
    return list.res1;
}

void TUntenNippouKensakuForm::DriverLookup() {
    const QString code = ChooseDriver();
    if (!code.isEmpty()) {
        if (!drivers_)
            drivers_ = std::make_unique<TUntensyaRec>();
        UntensyuCD->setText(code);
        UntensyuNM->setText(drivers_->Code2Name(code));
    }
    SearchBtnClick();
}

bool TUntenNippouKensakuForm::FormKeyDown(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget *focus = focusWidget();
    if (enter && focus &&
        (focus == UntensyuCD || NSHiduke->isAncestorOf(focus) || NSHiduke2->isAncestorOf(focus) ||
         focus == NSHiduke || focus == NSHiduke2)) {
        SearchBtnClick();
        return true;
    }
    return TBaseKensakuForm::FormKeyDown(event);
}

} // namespace vornex
