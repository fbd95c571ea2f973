/*
 * Lists a month's invoices and issues them, as a printed list, as printed invoices or as PDF
 * files. Showing the form or leaving the month box first runs the billing calculation and then
 * FillList, so the list is read after the run. FillList keeps the query result in listed_ for the
 * printed list, and the code and reprint flag of each row in rows_, which the selection methods
 * read by row number. The three output handlers run inside withButtonsOff, and the two that issue
 * invoices read the list again afterwards.
 */
#include "SeikyuReport.h"

#include "BaseMst.h"
#include "BillingClaim.h"
#include "Common.h"
#include "DataModule.h"
#include "Errors.h"
#include "InvoicePrint.h"
#include "Queries.h"
#include "SeikyuKeisanForm.h"

#include <QDateTime>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace vornex {

namespace {

// Formats one amount cell the way the amount boxes show it; `column` is a plain ASCII field name.
QString amount(const DataSet &rows, int row, const char *column) {
    return TAmountEdit::FormatAmount(rows.value(row, QString::fromLatin1(column)).toDouble());
}

} // namespace

TSeikyuReportForm::TSeikyuReportForm(QWidget *parent)
    : TBaseReportForm(QStringLiteral("請求書一覧"), parent) {
    setObjectName(QStringLiteral("TSeikyuReportForm"));
    StatusBar1->hide();
    Panel4 = MakeLabelPanel(QStringLiteral("請求月"), QStringLiteral("Panel4"), TopPanel);
    YMHiduke = MakeMonthPicker(QStringLiteral("YMHiduke"));
    Panel4->setFixedSize(70, YMHiduke->sizeHint().height());
    Print1ranBtn = new QPushButton(QStringLiteral("一覧(F9)"), TopPanel);
    Print1ranBtn->setObjectName(QStringLiteral("Print1ranBtn"));
    SpeedButton1 = new QPushButton(QStringLiteral("印刷対象のみ選択"), TopPanel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    PdfBtn = new QPushButton(QStringLiteral("PDF出力"), TopPanel);
    PdfBtn->setObjectName(QStringLiteral("PdfBtn"));
    PdfBtn->setToolTip(QStringLiteral("選択した請求書を1件ずつPDFファイルに出力します"));
    // Without focus of their own, the buttons leave it where it was when clicked; withButtonsOff
    // then moves it on purpose.
    for (QPushButton *button : {Print1ranBtn, SpeedButton1, PdfBtn}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    // After the inherited print button: the month, the list, the selection of print targets,
    // the files.
    AddToTopBar({Panel4, YMHiduke});
    AddToTopBar({Print1ranBtn, SpeedButton1, PdfBtn}, 12);
    RegistrationNote = new QLabel(TopPanel);
    RegistrationNote->setObjectName(QStringLiteral("RegistrationNote"));
    RegistrationNote->setStyleSheet(QStringLiteral("color: red;"));
    AddToTopBar({RegistrationNote}, 12);

    // Several invoices can be picked with Ctrl or Shift, and are then printed or written in one
    // go.
    DataList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumns();

    connect(Print1ranBtn, &QPushButton::clicked, this, [this] { Print1ranBtnClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(PdfBtn, &QPushButton::clicked, this, [this] { PdfBtnClick(); });
    // A double click is the print button by another way: it prints the whole selection, not just
    // the row clicked.
    connect(DataList1, &QAbstractItemView::doubleClicked, this, [this] { PrintBtnClick(); });
    OnLeave(YMHiduke, [this] { YMHidukeExit(); });
}

TSeikyuReportForm::~TSeikyuReportForm() = default;

// Three parallel lists of ten entries. FillList fills its rows and its sums in this order, so the
// two must be changed together.
void TSeikyuReportForm::setColumns() {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    SetColumns({QStringLiteral("請求番号"), QStringLiteral("締日"), QStringLiteral("得意先名"),
                QStringLiteral("前月請求額"), QStringLiteral("御入金額"),
                QStringLiteral("差引繰越額"), QStringLiteral("当月乗車額"),
                QStringLiteral("当月請求額"), QStringLiteral("乗車回数"), QStringLiteral("再発行")},
               {80, 80, 250, 100, 100, 100, 100, 100, 80, 70},
               {left, left, left, right, right, right, right, right, right, left});
}

void TSeikyuReportForm::HeaderRightClick() {
    TBaseReportForm::HeaderRightClick();
    // Set again after the inherited handler, so the columns end up as defined here whatever it did
    // to them.
    setColumns();
}

// The day in the picker does not matter: 10 February 2024 gives 29 February 2024.
QDate TSeikyuReportForm::MonthEnd() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// --- Showing and the billing calculation --------------------------------------------------------

void TSeikyuReportForm::RunBilling(bool full, const QDate &date) {
    // Lives only for this call; it reports a failed run itself, so its answer is not needed here.
    TSeikyuKeisanForm progress(this);
    if (full)
        progress.SeikyuuDataKeisann(date);
    else
        progress.SeikyuuDataKeisan2(date);
}

void TSeikyuReportForm::FormShow() {
    TBaseReportForm::FormShow();
    const QDate remembered = LoadHiduke();
    // Moved to the month's end before billing, so the picker and the run below use the same date.
    YMHiduke->setDate(QDate(remembered.year(), remembered.month(), remembered.daysInMonth()));
    // Showing always takes the full run, also for a past month; only a later change of month can
    // take the carry-over alone.
    RunBilling(true, MonthEnd());
    FillList();
    // Said while the list is open, not asked at every print.
    const QString warning = DM ? invoice::QualifiedInvoiceWarning() : QString();
    // The label has room for a short note only; the full warning goes into its tooltip. An empty
    // warning clears both.
    RegistrationNote->setText(
        warning.isEmpty() ? QString() : QStringLiteral("登録番号未設定：適格請求書になりません"));
    RegistrationNote->setToolTip(warning);
}

void TSeikyuReportForm::FormClose() {
    rows_.clear();
    DataModel1->setRows({});
    SumModel->setRows({});
    TBaseReportForm::FormClose();
    // Saves the month on screen, which FormShow sets from the remembered date the next time.
    SaveHiduke(YMHiduke->date());
}

void TSeikyuReportForm::YMHidukeExit() {
    // The month is billed to its end however it was chosen: the arrows keep the day the picker
    // had and the calendar gives the day clicked.
    YMHiduke->setDate(MonthEnd());
    // The month's last day at 0:00: the current month counts as past on that very day.
    const QDateTime picked(YMHiduke->date().startOfDay());
    // True asks for the full run, false for the carry-over alone. On 30 April at 09:00, April
    // counts as 30 April 0:00 and gets the carry-over; on 29 April it still gets the full run.
    RunBilling(picked > QDateTime::currentDateTime(), YMHiduke->date());
    FillList();
}

void TSeikyuReportForm::FillList() {
    rows_.clear();
    DataModel1->setRows({});
    SumModel->setRows({});
    // Off until the rows are complete, so that nothing is issued from a half-filled list.
    setPrintButtons(false);
    const QDate last = MonthEnd();
    // Kept as a member because the printed list takes these same rows and the output handlers test
    // it for emptiness.
    listed_ = query::InvoiceList(QDate(last.year(), last.month(), 1), last);
    ProgressStart(SumGrid, listed_.rowCount());
    QList<QStringList> rows;
    QList<QColor> colors;
    double totals[6] = {};
    // In the order of the six amount columns; position c picks both the cell and its total.
    const char *const amounts[6] = {"T40_KURI", "T40_NYUU", "KURIKOSI",
                                    "T40_URI",  "SEIKYU",   "DENPYOCOUNT"};
    for (int r = 0; r < listed_.rowCount(); ++r) {
        TMeisaiData object;
        // Written without exponent or decimals. By default QString::number would turn 1234567.0
        // into "1.23457e+06", and selectedInvoices turns this text back into the number.
        object.CODES =
            QString::number(listed_.value(r, QStringLiteral("T40_CODE")).toDouble(), 'f', 0);
        object.RPEINT = listed_.value(r, QStringLiteral("T40_REPRINT")).toInt() == 1;
        QStringList row{object.CODES,
                        QString::number(listed_.value(r, QStringLiteral("SIMEBI")).toInt()) +
                            QStringLiteral("日締"),
                        listed_.value(r, QStringLiteral("M10_NAME")).toString()};
        for (int c = 0; c < 6; ++c) {
            row << amount(listed_, r, amounts[c]);
            totals[c] += listed_.value(r, QString::fromLatin1(amounts[c])).toDouble();
        }
        row << (object.RPEINT ? QStringLiteral("再") : QString());
        rows << row;
        // Rows without the mark get an invalid colour rather than none, which keeps one colour per
        // row and the two lists in step.
        colors << (object.RPEINT ? QColor(Qt::red) : QColor());
        // Added once per row in list order, so index r here is row r of DataModel1; the selection
        // methods depend on that.
        rows_ << object;
        ProgressInc();
    }
    DataModel1->setRows(rows);
    DataModel1->setRowColors(colors);
    // Two blanks, the caption, six totals and a blank under the reprint column make up the ten
    // cells.
    QStringList sums{QString(), QString(), QStringLiteral("合計")};
    for (const double total : totals)
        sums << TAmountEdit::FormatAmount(total);
    sums << QString();
    SetSums(sums);
    ProgressEnd();
    setPrintButtons(true);
}

// --- Selection and printing ---------------------------------------------------------------------

void TSeikyuReportForm::SpeedButton1Click() {
    QItemSelectionModel *selection = DataList1->selectionModel();
    // Select adds to what is already selected, so the old selection has to go first for the marked
    // rows alone to remain.
    selection->clearSelection();
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_.at(r).RPEINT)
            selection->select(DataModel1->index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    DataList1->setFocus();
}

QList<double> TSeikyuReportForm::selectedInvoices() const {
    QList<double> codes;
    const QItemSelectionModel *selection = DataList1->selectionModel();
    // Walks the rows from the top, so the invoices come out in list order whatever order they were
    // clicked in.
    for (int r = 0; r < rows_.size(); ++r)
        if (selection->isRowSelected(r, QModelIndex()))
            codes << rows_.at(r).CODES.toDouble();
    return codes;
}

// An empty answer means the clerk has already been told why, either that the month has no invoices
// or that none is selected; callers just stop.
QList<double> TSeikyuReportForm::invoicesToIssue() const {
    if (listed_.isEmpty()) {
        ShowInfo(QStringLiteral("印刷するデータがありません"));
        return {};
    }
    const QList<double> codes = selectedInvoices();
    if (codes.isEmpty())
        ShowInfo(QStringLiteral("印刷する請求書を選択してください"));
    return codes;
}

void TSeikyuReportForm::setPrintButtons(bool enabled) {
    for (QPushButton *button : {PrintBtn, Print1ranBtn, PdfBtn})
        button->setEnabled(enabled);
}

// A return inside `work` leaves only the lambda, so the focus and the buttons are restored after
// an early stop as well.
void TSeikyuReportForm::withButtonsOff(const std::function<void()> &work) {
    setPrintButtons(false);
    // Takes the focus out of the month box, where a click on a button or F9 would otherwise leave
    // it while the work runs.
    DataList1->setFocus();
    work();
    YMHiduke->setFocus();
    setPrintButtons(true);
}

void TSeikyuReportForm::Print1ranBtnClick() {
    withButtonsOff([this] {
        if (listed_.isEmpty()) {
            ShowInfo(QStringLiteral("印刷するデータがありません"));
            return;
        }
        // Prints the rows of listed_ as they are, so the whole month comes out whatever is
        // selected.
        PrintingSetup(QStringLiteral("請求書一覧") +
                          YMHiduke->date().toString(QStringLiteral("(yyyy年MM月分)")),
                      QStringLiteral("\\08Seikyu1ran.fr3"), listed_, 2);
        PreviewReport();
    });
}

void TSeikyuReportForm::PrintBtnClick() {
    withButtonsOff([this] {
        const QList<double> codes = invoicesToIssue();
        if (codes.isEmpty())
            return;
        // One step for each selected invoice; the callback below moves the bar while the rows are
        // gathered.
        ProgressStart(SumGrid, int(codes.size()));
        DataSet rows;
        try {
            rows = invoice::InvoiceRows(codes, true, [this] { ProgressInc(); });
        } catch (const invoice::UnbilledInvoices &e) {
            // Nothing was issued: the clerk bills first.
            ProgressEnd();
            ShowError(e.message());
            return;
        } catch (const BillingBusy &e) {
            ProgressEnd();
            ShowError(e.message());
            return;
        } catch (const std::exception &e) {
            // The bar is ended before the message, as in the other handlers. Unlike those two,
            // this one also reads the list again, since the failure says nothing about how far the
            // work got.
            ProgressEnd();
            ShowError(QStringLiteral("請求書の印刷データを取得できません\r\n") +
                      QString::fromUtf8(e.what()));
            FillList();
            return;
        }
        ProgressEnd();
        PrintingSetup(QStringLiteral("請求書") +
                          YMHiduke->date().toString(QStringLiteral("(yyyy年MM月分)")),
                      QStringLiteral("\\08Seikyusyo.fr3"), rows, 3);
        PreviewReport();
        // Reads the stored invoices again after the preview, so the reprint marks and colours show
        // their present state.
        FillList();
    });
}

// Empty when the clerk cancels the dialog, in which case PdfBtnClick writes nothing.
QString TSeikyuReportForm::ChooseFolder() {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("請求書の出力先フォルダ"));
}

void TSeikyuReportForm::PdfBtnClick() {
    withButtonsOff([this] {
        const QList<double> codes = invoicesToIssue();
        if (codes.isEmpty())
            return;
        const QString folder = ChooseFolder();
        if (folder.isEmpty())
            return;
        // Filled only when WriteInvoiceFiles returns; after an exception it is still empty, and
        // the closing message with the count is left out.
        QStringList files;
        try {
            files = invoice::WriteInvoiceFiles(codes, YMHiduke->date(), folder,
                                               invoice::InvoiceTemplate());
        } catch (const VornexError &e) {
            // Caught ahead of std::exception because this type carries its own message text, shown
            // without conversion from UTF-8.
            ShowError(e.message());
        } catch (const std::exception &e) {
            ShowError(QString::fromUtf8(e.what()));
        }
        // Done after a failure too, so the list shows the invoices as they are stored now.
        FillList();
        if (!files.isEmpty())
            ShowInfo(QStringLiteral("%1件の請求書を出力しました\r\n").arg(files.size()) + folder);
    });
}

void TSeikyuReportForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                        const reporting::VariableRequest &request) {
    // The inherited variables come first; a name they have answered is not looked up among the
    // invoice variables.
    TBaseReportForm::frxRepoGetValue(VarName, value, request);
    if (value)
        return;
    // A name unknown here as well leaves `value` unset.
    if (std::optional<Value> own =
            invoice::InvoiceVariable(VarName, QStringLiteral("請求書一覧"), YMHiduke->date()))
        value = std::move(own);
}

bool TSeikyuReportForm::FormKeyDown(QKeyEvent *event) {
    // The key follows the button: while it is disabled or hidden, F9 goes on to the inherited
    // handler instead of starting the print.
    if (event->key() == Qt::Key_F9 && Print1ranBtn->isEnabled() &&
        Print1ranBtn->isVisibleTo(this)) {
        Print1ranBtnClick();
        return false;
    }
    return TBaseReportForm::FormKeyDown(event);
}

} // namespace vornex
