/*
 * Builds a search window over a date range, with an optional code to narrow it, and lists the rows
 * that a derived class finds. The button, Enter, a click in a calendar, the look-up and, where
 * asked for, leaving a changed date lead to SearchBtnClick, which puts the range in order, runs
 * Search and turns the result into list rows through Row. The range last searched is kept, so that
 * leaving a date can tell whether there is anything new to search. The dates come from the date
 * memory on showing and go back to it on closing.
 */
#include "DateRangeKensaku.h"

#include "DataModule.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace vornex {

// The base is built from texts.caption before `texts` is moved into the member, so the body must
// read texts_ and not the emptied parameter.
TDateRangeKensakuForm::TDateRangeKensakuForm(
    DateRangeSearchTexts texts, std::function<std::unique_ptr<TMasterRec>()> makeRecord,
    QWidget *parent)
    : TBaseKensakuForm(texts.caption, parent), texts_(std::move(texts)),
      makeRecord_(std::move(makeRecord)) {
    KeyWordStr->hide();
    KanaJyunChk->hide();
    Aimai->hide();
    TopPanel->setFixedHeight(texts_.topHeight);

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
    CodeBox = new QLineEdit(fields);
    CodeBox->setObjectName(texts_.codeName);
    CodeBox->setMaxLength(32);
    CodeBox->setFixedWidth(70);
    LookupBtn = new QToolButton(fields);
    LookupBtn->setObjectName(texts_.lookupName);
    LookupBtn->setText(QStringLiteral("検索"));
    LookupBtn->setFocusPolicy(Qt::NoFocus);
    NamePanel = new QLabel(fields);
    NamePanel->setObjectName(texts_.namePanelName);
    NamePanel->setMinimumWidth(160);
    NamePanel->setFixedHeight(CodeBox->sizeHint().height());
    NamePanel->setStyleSheet(
        QStringLiteral("background-color: #ffffff; border: 1px solid #a0a0a0; padding-left: 4px;"));
    grid->addWidget(new QLabel(QStringLiteral("伝票日付"), fields), 0, 0);
    auto *range = new QHBoxLayout;
    range->addWidget(NSHiduke);
    range->addWidget(new QLabel(QStringLiteral("～"), fields));
    range->addWidget(NSHiduke2);
    range->addStretch(1);
    grid->addLayout(range, 0, 1);
    grid->addWidget(new QLabel(texts_.codeLabel, fields), 1, 0);
    auto *code = new QHBoxLayout;
    code->addWidget(CodeBox);
    code->addWidget(LookupBtn);
    code->addWidget(NamePanel, 1);
    grid->addLayout(code, 1, 1);
    if (texts_.showChecksDisabled) {
        // On a row of their own under the fields: beside them they would squeeze the dates.
        auto *checks = new QHBoxLayout;
        // The boxes were hidden above, and setParent hides a widget as well, so show() has to come
        // after it.
        for (QCheckBox *check : {KanaJyunChk, Aimai}) {
            check->setParent(fields);
            check->setEnabled(false);
            check->show();
            checks->addWidget(check);
        }
        checks->addStretch(1);
        grid->addLayout(checks, 2, 1);
    }
    auto *top = qobject_cast<QHBoxLayout *>(TopPanel->layout());
    top->insertWidget(0, fields, 1);

    connect(LookupBtn, &QToolButton::clicked, this, &TDateRangeKensakuForm::Lookup);
    for (QDateEdit *date : {NSHiduke, NSHiduke2}) {
        // Choosing a day in a date's drop-down searches, as Enter does.
        connect(date->calendarWidget(), &QCalendarWidget::clicked, this,
                [this] { SearchBtnClick(); });
        // editingFinished also comes when the date was left as it was, so the slot compares the
        // range before it searches.
        if (texts_.searchOnLeavingDate)
            connect(date, &QDateEdit::editingFinished, this,
                    &TDateRangeKensakuForm::searchIfRangeChanged);
    }
}

// The derived part is already gone here, so a search would reach the pure virtual Search.
TDateRangeKensakuForm::~TDateRangeKensakuForm() {
    // Hiding while destroyed makes a date lose the focus, which must not search any more.
    for (QDateEdit *date : {NSHiduke, NSHiduke2})
        disconnect(date, nullptr, this, nullptr);
}

void TDateRangeKensakuForm::FormShow() {
    TBaseKensakuForm::FormShow();
    NSHiduke->setDate(LoadHidukeFrom());
    // The start must be set first, because the end is loaded for the start the picker now holds.
    NSHiduke2->setDate(LoadHidukeTo(NSHiduke->date()));
    SearchBtnClick();
    NSHiduke->setFocus();
}

void TDateRangeKensakuForm::FormClose() {
    TBaseKensakuForm::FormClose();
    SaveHidukeFromTo(NSHiduke->date(), NSHiduke2->date());
}

// After a search of the 1st to the 31st, changing the end to the 20th and leaving it searches
// once; leaving it again finds the same range and does nothing.
void TDateRangeKensakuForm::searchIfRangeChanged() {
    if (isVisible() && (NSHiduke->date() != searchedFrom_ || NSHiduke2->date() != searchedTo_))
        SearchBtnClick();
}

void TDateRangeKensakuForm::SearchBtnClick() {
    if (!DM)
        return;
    // A range of the 10th to the 5th becomes the 10th alone.
    if (NSHiduke2->date() < NSHiduke->date())
        NSHiduke2->setDate(NSHiduke->date());
    // Noted before the query runs, so a failed search is not repeated merely because a date is
    // left.
    searchedFrom_ = NSHiduke->date();
    searchedTo_ = NSHiduke2->date();
    // The master filters once it is shown by name: a code typed without the look-up does not.
    const QString code = NamePanel->text().isEmpty() ? QString() : CodeBox->text();
    const std::optional<DataSet> found =
        RunSearch([&] { return Search(searchedFrom_, searchedTo_, code); });
    // No value means the search failed and the old list stays; a result without rows goes on and
    // empties it.
    if (!found)
        return;
    QList<QStringList> rows;
    QList<TResObj> objects;
    rows.reserve(found->rowCount());
    objects.reserve(found->rowCount());
    for (int r = 0; r < found->rowCount(); ++r) {
        rows.append(Row(*found, r));
        // Rows and objects grow in step, so both have the same index. With nameColumn 1, a row
        // "15", "2024/05/01" gives "15" and "2024/05/01"; value() gives an empty text where a row
        // is too short.
        objects.append({rows.last().value(0), rows.last().value(texts_.nameColumn), QString()});
    }
    FillList(rows, objects, false);
}

void TDateRangeKensakuForm::Lookup() {
    const QString code = ChooseCode(texts_.table, texts_.lookupTitle, QString());
    if (!code.isEmpty()) {
        if (!record_)
            record_ = makeRecord_();
        // Both are set before the search below, which ignores the code while the name is empty.
        CodeBox->setText(code);
        NamePanel->setText(record_->Code2Name(code));
    }
    SearchBtnClick();
}

bool TDateRangeKensakuForm::FormKeyDown(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget *focus = focusWidget();
    // The focus may be on a picker's inner line edit, hence the ancestor tests.
    if (enter && focus &&
        (focus == CodeBox || focus == NSHiduke || focus == NSHiduke2 ||
         NSHiduke->isAncestorOf(focus) || NSHiduke2->isAncestorOf(focus))) {
        SearchBtnClick();
        return true;
    }
    return TBaseKensakuForm::FormKeyDown(event);
}

} // namespace vornex
