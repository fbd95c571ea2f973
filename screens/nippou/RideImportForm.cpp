/*
 * Lets the clerk pick a CSV file of rides, shows what an import of it would do, and writes the
 * reports through rides::ImportRides. CheckFile fills check_, showCheck draws both lists and the
 * summary from it and decides whether the import button is on, and ImportFile runs CheckFile first
 * and then stores the new report numbers in made_. The rows of ReportList, check_->reports and
 * made_ share one index, so a double-clicked row leads straight to its report number. That number
 * goes into chosen_ and the dialog closes, after which the caller reads it through ChosenReport.
 */
#include "RideImportForm.h"

#include "Common.h"
#include "DataModule.h"
#include "Errors.h"
#include "IniFile.h"
#include "RecordError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vornex {

namespace {

QTableWidget *makeList(const QStringList &headings, QWidget *parent) {
    auto *list = new QTableWidget(0, int(headings.size()), parent);
    list->setHorizontalHeaderLabels(headings);
    // Without edit triggers a double-click on a cell opens no editor, which leaves the gesture
    // free for opening a report.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

void setRow(QTableWidget *list, int row, const QStringList &cells) {
    // The table takes ownership of each item, and setItem needs the row to exist, so callers set
    // the row count first.
    for (int c = 0; c < cells.size(); ++c)
        list->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

} // namespace

TRideImportForm::TRideImportForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TRideImportForm"));
    setWindowTitle(QStringLiteral("乗車データ取込"));
    resize(760, 560);

    ProfileBox = new QComboBox(this);
    ProfileBox->setObjectName(QStringLiteral("ProfileBox"));
    // Without a data module or its settings the box offers just the default profile, the same one
    // CheckFile falls back to.
    if (DM && DM->ini)
        ProfileBox->addItems(rides::ProfileNames(*DM->ini));
    else
        ProfileBox->addItem(rides::DefaultProfile().name);
    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileBtn = new QPushButton(QStringLiteral("参照..."), this);
    CheckBtn = new QPushButton(QStringLiteral("チェック"), this);
    CheckBtn->setObjectName(QStringLiteral("CheckBtn"));
    ImportBtn = new QPushButton(QStringLiteral("取込"), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    // Stays off until showCheck finds something that may be imported.
    ImportBtn->setEnabled(false);
    LeaveOutBox = new QCheckBox(QStringLiteral("誤りのある行を除いて取り込む"), this);
    LeaveOutBox->setObjectName(QStringLiteral("LeaveOutBox"));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    ProblemList = makeList({QStringLiteral("行"), QStringLiteral("内容")}, this);
    ProblemList->setObjectName(QStringLiteral("ProblemList"));
    ProblemList->setColumnWidth(0, 60);
    ReportList =
        makeList({QStringLiteral("日付"), QStringLiteral("運転者"), QStringLiteral("無線"),
                  QStringLiteral("車両"), QStringLiteral("件数"), QStringLiteral("日報番号")},
                 this);
    ReportList->setObjectName(QStringLiteral("ReportList"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(FileBtn);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("ファイル"), fileRow);
    form->addRow(QStringLiteral("プロファイル"), ProfileBox);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBtn);
    buttons->addWidget(LeaveOutBox);
    buttons->addStretch(1);
    buttons->addWidget(ImportBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(SummaryLabel);
    layout->addWidget(new QLabel(QStringLiteral("誤り"), this));
    layout->addWidget(ProblemList, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("作成する日報（作成後はダブルクリックで日報入力を開きます）"), this));
    layout->addWidget(ReportList, 1);

    connect(FileBtn, &QPushButton::clicked, this, [this] {
        const QString file = ChooseFile();
        // A cancelled file dialog returns an empty string, and the path already in the box is then
        // kept.
        if (!file.isEmpty())
            FileEdit->setText(file);
    });
    connect(CheckBtn, &QPushButton::clicked, this, [this] { CheckFile(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportFile(); });
    // Ticking the box changes only what may be imported, so the stored check is drawn again and
    // the file is not read a second time.
    connect(LeaveOutBox, &QCheckBox::toggled, this, [this] { showCheck(); });
    connect(ReportList, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { openReportAt(row); });
}

// The child widgets are deleted by the base class destructor, after check_ and made_ are gone but
// while the connections still stand. Cutting these two first keeps a signal sent during that
// teardown from running showCheck or openReportAt on destroyed members.
TRideImportForm::~TRideImportForm() {
    disconnect(ReportList, nullptr, this, nullptr);
    disconnect(LeaveOutBox, nullptr, this, nullptr);
}

QString TRideImportForm::ChooseFile() {
    return QFileDialog::getOpenFileName(this, QStringLiteral("乗車データファイル"),
                                        FileEdit->text(),
                                        QStringLiteral("CSV (*.csv *.txt);;すべて (*)"));
}

// True means the file was read and check_ is set, not that it is free of problems; those are in
// check_->problems. On false check_ is empty, so callers must not dereference it.
bool TRideImportForm::CheckFile() {
    // The old result is dropped and the screen emptied before anything can fail, so an unreadable
    // file never leaves the previous file's reports on show. Clearing made_ also stops old report
    // numbers from being matched to new rows.
    check_.reset();
    made_.clear();
    showCheck();
    QFile file(FileEdit->text().trimmed());
    if (FileEdit->text().trimmed().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("ファイルを読めません\r\n") + FileEdit->text());
        FileEdit->setFocus();
        return false;
    }
    // Loading the profile and checking the rides may both throw; check_ is assigned only after
    // both succeed, so it remains empty after an exception.
    try {
        const rides::Profile profile = DM && DM->ini
                                           ? rides::LoadProfile(*DM->ini, ProfileBox->currentText())
                                           : rides::DefaultProfile();
        check_ = rides::CheckRides(file.readAll(), profile, QDate::currentDate());
    } catch (const std::exception &error) {
        ShowError(ClerkMessage(error));
        return false;
    }
    showCheck();
    return true;
}

bool TRideImportForm::ImportFile() {
    // The path, the profile or the file itself may have changed since the last check, so the
    // import works on a fresh one. This also clears made_, so a repeated import is judged by what
    // the new check finds.
    if (!CheckFile())
        return false;
    // Tested before the empty case, so a file with problems and no reports gets the message about
    // its problems rather than the one about nothing to import.
    if (!check_->ok() && !LeaveOutBox->isChecked()) {
        ShowError(QStringLiteral("誤りがあるため取り込めません。ファイルを直すか、"
                                 "「誤りのある行を除いて取り込む」を選んでください"));
        return false;
    }
    if (check_->reports.isEmpty()) {
        ShowInfo(QStringLiteral("取り込む乗車データはありません（取込済み%1件）")
                     .arg(check_->alreadyImported));
        return false;
    }
    if (!AskYesNo(
            QStringLiteral("日報%1枚を作成します。よろしいですか？").arg(check_->reports.size())))
        return false;
    try {
        const rides::ImportResult result = rides::ImportRides(*check_, LeaveOutBox->isChecked());
        made_ = result.reportNumbers;
        // Drawn again now that made_ is filled, so the last column shows the report numbers. The
        // button and summary are set afterwards because showCheck writes both itself, the summary
        // from the check and not from the import.
        showCheck();
        ImportBtn->setEnabled(false);
        SummaryLabel->setText(rides::Summary(result));
        ShowInfo(rides::Summary(result));
        return true;
    } catch (const std::exception &error) {
        ShowError(ClerkMessage(error));
        return false;
    }
}

// Rebuilds the lists, summary and import button from check_ and made_ alone, so it can be called
// after any change to them; with no check everything is emptied.
void TRideImportForm::showCheck() {
    ProblemList->setRowCount(0);
    ReportList->setRowCount(0);
    if (!check_) {
        SummaryLabel->clear();
        ImportBtn->setEnabled(false);
        return;
    }
    ProblemList->setRowCount(int(check_->problems.size()));
    for (int r = 0; r < check_->problems.size(); ++r)
        setRow(ProblemList, r,
               {QString::number(check_->problems.at(r).line), check_->problems.at(r).message});
    ReportList->setRowCount(int(check_->reports.size()));
    for (int r = 0; r < check_->reports.size(); ++r) {
        const rides::PlannedReport &p = check_->reports.at(r);
        setRow(ReportList, r,
               {p.date.toString(QStringLiteral("yyyy/MM/dd")), p.driver, p.radio, p.vehicle,
                QString::number(p.rides.size()),
                r < made_.size() ? QString::number(qint64(made_.at(r))) : QString()});
    }
    SummaryLabel->setText(rides::Summary(*check_));
    // Once made_ holds numbers the button stays off, even when the tick box is toggled, until
    // another check clears them.
    ImportBtn->setEnabled(made_.isEmpty() && !check_->reports.isEmpty() &&
                          (check_->ok() || LeaveOutBox->isChecked()));
}

void TRideImportForm::openReportAt(int row) {
    // Before an import made_ is empty, so a double-click on a planned report does nothing.
    if (row < 0 || row >= made_.size())
        return;
    chosen_ = made_.at(row);
    accept();
}

} // namespace vornex
