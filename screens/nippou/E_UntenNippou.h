#pragma once

// TE_UntenNippouForm: the daily report entry ("運転日報入力"). One driver's report of one day:
// the shift's figures in the header and up to 30 credit-sale lines, each charging a fare to a
// customer on the closing date the customer's closing day gives. Saving writes the header, the
// driver's work record of the day (clock-in and clock-out) and the lines in one transaction;
// the lines of a report saved again, or deleted, are moved into history and the invoices they
// were billed on are flagged, so the next billing run rebuilds them.
//
// The report a save or a delete acts on is the one loaded (by the search, the ride import, or a
// report number typed and Enter), or a new one: the report number is never taken from the box.
// A number typed over the loaded one is a look-up (Enter loads that report, asking first when
// the screen holds changes not saved); left as typed, a save or delete refuses it naming the
// box. A loaded report dated on or before the carry-over limit can be neither saved nor
// deleted, whatever the date on screen.
//
// Every code box (driver, radio number, each line's customer, departure and arrival) is a
// TCodeLookup: leaving it fills the code by the code rule and shows the master's name, Enter
// opens the search list for a code the master does not have, and a save refuses a code not in
// its master naming the box.
//
// Keys besides the toolbar's: in a line, Home in the customer code copies the line
// above (fare and toll excepted), Left and Right move along the line and Up and Down to the
// same column of the line above or below, wrapping round at the ends.

#include "BaseMst.h"
#include "CodeLookup.h"

#include <QDate>
#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class UntenNippouPanel;
}

namespace vornex {

class TNippouDetailRec;
class TNippouHederRec;
class TNippouSaveWrites;
class TKinmuDataRec;
class TTokuisakiRec;
class TUntensyaRec;
class THacyakuchiRec;
class TMusenRec;
class TUntenNippouForm;

// One credit-sale line of the screen: its controls on a line panel and its own line record.
// Each control carries its column number (1 customer code ... 12 remark) and the panel its
// line index (0 to 29).
class TMeisaiData {
public:
    static constexpr int kLineHeight = 27;
    // Columns.
    enum Column {
        ColCustomer = 1,
        ColCustomerName = 2,
        ColFare = 3,
        ColDeparture = 4,
        ColDepartureName = 5,
        ColDummy = 6,
        ColArrival = 7,
        ColArrivalName = 8,
        ColBillingDate = 9,
        ColTicket = 10,
        ColToll = 11,
        ColRemark = 12,
    };
    // Left edge and width of each column (index = column number; 0 the line number).
    static const std::array<int, 13> &ColumnLefts();
    static const std::array<int, 13> &ColumnWidths();
    // The width of a whole line.
    static int LineWidth();

    TMeisaiData(int index, QWidget *parent);
    ~TMeisaiData();

    const int Index;
    QWidget *LinePanel = nullptr;
    QLabel *GyouNumber = nullptr;
    QLineEdit *TokuisakiCD = nullptr;
    QLineEdit *TokuisakiNM = nullptr;
    TAmountEdit *Ryoukin = nullptr;
    QLineEdit *HacchiCD = nullptr;
    QLineEdit *HacchiNM = nullptr;
    QLabel *Dummy = nullptr;
    QLineEdit *ChakuchiCD = nullptr;
    QLineEdit *ChakuchiNM = nullptr;
    QLineEdit *Seikyubi = nullptr; // "YYYYMMDD" behind the mask "0000/00/00"
    QLineEdit *TicketNo = nullptr;
    TAmountEdit *Kousoku = nullptr;
    QLineEdit *Tekiyou = nullptr;
    std::unique_ptr<TNippouDetailRec> NippouDetailRec;
    // The look-ups of the customer, departure and arrival codes (children of their boxes).
    TCodeLookup *CustomerLookup = nullptr;
    TCodeLookup *DepartureLookup = nullptr;
    TCodeLookup *ArrivalLookup = nullptr;

    // The control of column `column` (nullptr for the "～" label and unknown numbers).
    QLineEdit *Control(int column) const;
    // The billing date's eight digits (empty when none were typed).
    QString SeikyubiDigits() const;
    void SetSeikyubiDigits(const QString &ymd);
    // The customer code trimmed.
    QString Customer() const;
    // All boxes emptied, amounts 0.
    void ClearControls();
};

class TE_UntenNippouForm : public TBaseMstForm {
    Q_OBJECT
public:
    // The lines shown: the settings' 行数 (ConfiguredLineCount), at least kLines, at most
    // kMaxLines, and more when a report saved with more is loaded.
    static constexpr int kLines = 30;
    static constexpr int kMaxLines = 99;
    static int ConfiguredLineCount();
    void SetLineCount(int count);

    explicit TE_UntenNippouForm(QWidget *parent = nullptr);
    ~TE_UntenNippouForm() override;

    // --- Header controls ------------------------------------------------------------------------
    TNumberEdit *DenNo = nullptr;
    QDateEdit *NSHiduke = nullptr;
    QLineEdit *MusenNo = nullptr;
    QToolButton *MusenKensakuBtn = nullptr;
    QLineEdit *SyaryoNo = nullptr;
    QLineEdit *UntensyuCD = nullptr;
    QToolButton *UntensyuKensakuBtn = nullptr;
    QLabel *UntensyuNM = nullptr;
    QLineEdit *SyusyaJikan = nullptr; // "00:00", four digits stored
    QLineEdit *TaisyaJikan = nullptr;
    TNumberEdit *SoukouKm = nullptr;
    TNumberEdit *JisyaKm = nullptr;
    TNumberEdit *JyousyaCnt = nullptr;
    TNumberEdit *JigoCnt = nullptr;
    TNumberEdit *ZeiCnt = nullptr;
    TNumberEdit *JyousyaPeople = nullptr;
    TNumberEdit *Nenryou = nullptr;
    TAmountEdit *Misyu = nullptr;
    TAmountEdit *Gensyu = nullptr;
    TAmountEdit *Unchin = nullptr;          // read-only: 未収 + 現収
    TAmountEdit *Tax = nullptr;             // read-only: the tax of the tax count
    TAmountEdit *MeisaiCnt = nullptr;       // read-only: the lines' fares
    TAmountEdit *Kousokudai = nullptr;      // read-only: the lines' tolls
    QToolButton *TokuisakiMstBtn = nullptr; // "得意先マスタ"
    QToolButton *RideImportBtn = nullptr;   // "乗車データ取込"
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *LineHeadings = nullptr;

    // The 30 lines, index 0 to 29.
    QList<TMeisaiData *> ddat;

    // The last day of the month before the month `editblock` months before today: a report
    // must be dated after it. Recomputed by every Clear.
    QDate Kurikoshibi;

    // The look-ups of the driver and the radio number.
    TCodeLookup *UntensyuCodeLookup = nullptr;
    TCodeLookup *MusenCodeLookup = nullptr;

    // --- Actions --------------------------------------------------------------------------------

    // A new report: number 0, empty lines, the work record of no driver; the voucher date on
    // screen is kept. Save on, Delete and Print off.
    void ClearBtnClick() override;
    // The report search; a chosen report is read (header, work record, lines) and shown.
    void SearchBtnClick() override;
    // The checks, the questions, then header, work record and lines in one transaction.
    void SaveBtnClick() override;
    // "データを削除してもよろしいですか？": header and lines into history, invoices flagged.
    void DeleteBtnClick() override;
    // The daily report listing of the report's driver and day.
    void PrintBtnClick() override;
    // The customer master, modally; its button is off while it is open.
    void TokuisakiMstBtnClick();
    // "乗車データ取込" modally; a made report double-clicked there is read and shown here.
    void RideImportBtnClick();
    // Reads report `number` (header, work record, lines) and shows it, as a chosen search result.
    void LoadReport(double number);
    // The number of the report loaded; 0 for a new report.
    double LoadedNumber() const { return loadedNumber_; }
    // Enter in the report number: a number other than the loaded one loads that report, asking
    // first when the screen holds changes not saved; a number with no report is refused. Answers
    // whether the focus has been placed.
    bool DenNoLookup();
    // Whether the screen holds anything typed since the report (or the empty screen) was shown.
    bool HasUnsavedChanges() const;
    // Whether the screen may give way to report `number`: nothing typed since it was loaded or
    // cleared, or the clerk agrees to drop it.
    bool MayDiscardFor(double number);

    // The checks of a save in their order; the last failing one's message is shown and its box
    // takes the focus. Answers whether all passed.
    bool CheckBeforeSave();
    // The checks of a delete: the report number as loaded, the stored report's date after the
    // carry-over limit. Shown as a save's are.
    bool CheckBeforeDelete();

    void TBL2GUI() override;
    void GUI2TBL() override;
    QString ScreenTitle() const override;
    // "運転日報入力で更新" for a loaded report, "運転日報入力で登録" for a new one.
    QString ChangeNote() const override;
    QString FieldCaption(const QString &column) const override;
    // Version `version` of the loaded report: header and lines as they were stored then, the
    // work record of its driver and day as it is now.
    bool ShowVersion(int version) override;
    // The stored report loaded again, after a save refused because another PC saved it.
    void ReloadStored() override;

    // The look-ups (Enter in the code box, or its button): TCodeLookup::Run of the box. Each
    // answers whether the search list was opened (the focus has then been placed).
    bool UntensyuLookup();
    bool MusenLookup();
    bool LookupLineCustomer(int line);
    bool LookupLineDeparture(int line);
    bool LookupLineArrival(int line);
    // Home in line `line`'s customer code: the line above copied, fare and toll excepted.
    void CopyLineAbove(int line);

    // The records, for the look-ups of names and what a save writes.
    TNippouHederRec &HederRec();
    TKinmuDataRec &KinmuRec();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *event) override;
    bool FormMouseWheel(QWidget *target, QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The report number chosen in the report search; empty when none. Tests answer it.
    virtual QString ChooseReport();
    // Shows the ride import window modally and answers the report chosen there (0: none).
    virtual double RunRideImport();
    // Opens the customer master modally.
    virtual void ShowCustomerMaster();
    // The listing screen the print goes through (made when first needed).
    virtual TUntenNippouForm &Listing();

private:
    void addLineLookups(TMeisaiData *line);
    // The lines of report `number`'s version `version` into the screen's lines, grown to hold
    // every stored one.
    void readLines(double number, int version);
    void RecalcTotals();
    void RecalcLines();
    // 明細合計 in red while it differs from 未収.
    void ShowDetailTotalColour();
    void MoveInLine(int line, int column, int key);
    // The line and column of a line control, or false.
    bool LineAndColumn(const QObject *object, int &line, int &column) const;
    // The name of place `code` as a line keeps it: cut to the line's width.
    QString placeNameOfLine(const QString &code);
    // The box a failed write's column belongs to: a header box, or the box of the line being
    // written.
    QWidget *headerBoxOf(const QString &column) const;
    void ShowFieldOf(const QString &column);
    TTokuisakiRec &TokuisakiRec();
    TUntensyaRec &UntensyaRec();
    TMusenRec &MusenRec();
    THacyakuchiRec &HacyakuchiRec();
    // The checks of the report acted on, shared by save and delete: the number in the box is
    // the loaded one, and the stored report lies after the carry-over limit (`action`: what
    // the message says cannot be done to it, "変更" or "削除").
    void CheckLoadedReport(const QString &action);
    // What the clerk can change, box by box, for HasUnsavedChanges.
    QStringList screenValues() const;
    // The 30 lines' records, made when first needed.
    QList<TNippouDetailRec *> lineRecords();
    QString CustomerName(const QString &code);
    // The names of the codes the save's checks look up (the lines' customers and places, the
    // driver, the radio), read with one statement while the checks run (CheckBeforeSave) rather
    // than code by code. Master table -> code -> name; a code not in it is looked up alone.
    void ReadCheckedNames();
    QString CheckedName(const QString &table, const QString &code) const;
    std::optional<QHash<QString, QHash<QString, QString>>> checkedNames_;

    std::unique_ptr<Ui::UntenNippouPanel> ui_;
    std::unique_ptr<TNippouHederRec> heder_;
    std::unique_ptr<TKinmuDataRec> kinmu_;
    // The save's writes in one statement, prepared on the first save.
    std::unique_ptr<TNippouSaveWrites> saveWrites_;
    std::unique_ptr<TTokuisakiRec> tokuisaki_;
    std::unique_ptr<TUntensyaRec> untensya_;
    std::unique_ptr<THacyakuchiRec> hacyakuchi_;
    std::unique_ptr<TMusenRec> musen_;
    std::unique_ptr<TUntenNippouForm> listing_;
    QDate savedHiduke_;
    double loadedNumber_ = 0;
    QStringList shownValues_;
    bool filling_ = false;
    // While a save writes: the screen line being written (for the message of a refused field).
    int writingLine_ = -1;
    mutable QString failedColumn_;
};

} // namespace vornex
