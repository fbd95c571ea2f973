#pragma once

// TE_NyukinForm: the payment entry (入金入力). One payment voucher: its number, the payment date,
// the customer, the closing date the payment is credited on (決済日) and up to three payment
// lines, each a kind of payment and an amount, with the bank, the bill or cheque number and the
// bill's maturity date where the kind has them. The billing run credits the payments to the
// customer's invoice of that closing date.
//
// The lines keep their places: a voucher saved with lines 1 and 3 stores lines 1 and 3. A save
// moves every stored line of the voucher into history and writes the filled lines as the new
// live version, in one transaction; the invoices the old lines were credited on are flagged for
// recalculation, so the next billing run credits the new amounts. A delete moves the lines into
// history, likewise. F3 loads a voucher chosen in the payment search; the status bar pages
// through its stored versions.

#include "BaseMst.h"
#include "EntryDate.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <array>
#include <memory>

namespace Ui {
class NyukinPanel;
}

namespace vornex {

class TCodeLookup;
class TNyukinRec;
class TNyukinWrites;
class TSeikyusyoRec;
class TTokuisakiRec;

class TE_NyukinForm : public TBaseMstForm {
    Q_OBJECT
public:
    explicit TE_NyukinForm(QWidget *parent = nullptr);
    ~TE_NyukinForm() override;

    // The kind list in the order the clerk sees it, the empty entry first.
    static const QStringList &KindItems();

    QLineEdit *DenNo = nullptr;       // "伝票番号": 0 for a new voucher; not typed into
    QDateEdit *NSHiduke = nullptr;    // "入金日付"
    QLineEdit *TokuisakiCD = nullptr; // "得意先コード"
    QToolButton *KitakusyaKensakuBtn = nullptr;
    QLabel *TokuisakiNM = nullptr;  // the customer's name
    QDateEdit *Keissaibi = nullptr; // "決済日": the closing date the payment is credited on
    TAmountEdit *KurikoshiGaku = nullptr; // "繰越金額": the balance carried into that closing
    // The three lines (index 0 is line 1): "入金内容", "金額", "銀行", "手形番号", "満期日"
    // (YYYYMMDD).
    std::array<QComboBox *, 3> TorihikiCmb{};
    std::array<TAmountEdit *, 3> Amount{};
    std::array<QLineEdit *, 3> Ginkou{};
    std::array<QLineEdit *, 3> Tegata{};
    std::array<QLineEdit *, 3> Makibi{};
    TAmountEdit *Goukei = nullptr; // "合計金額"

    // The last day that can no longer take payments: the day before the first of the month that
    // lies "editblock" months before today (the entry-date rule, EntryDate.h). Set by Clear.
    QDate Kurikoshibi;

    // Line `line` (1 to 3) of the voucher as read or to be written.
    TNyukinRec &NyukinRec(int line);

    // Base show, then Clear.
    void FormShow() override;
    // A new voucher: number 0, the payment date on screen kept (through the date memory),
    // three empty lines, the carry-over limit computed again.
    void ClearBtnClick() override;
    // The payment search ("入金入力検索"); a chosen voucher's lines are read and shown, and
    // Delete is enabled.
    void SearchBtnClick() override;
    // The checks; the question; the voucher written (see the top of this file). A failed write
    // rolls back, names the failure and keeps the screen as it was.
    void SaveBtnClick() override;
    // Refused, before any question, when the voucher's stored date or the date on screen lies
    // on or before the carry-over limit; then "データを削除してもよろしいですか？"; every line
    // of the shown voucher into history; "削除に失敗しました" and a rollback on failure.
    void DeleteBtnClick() override;
    // The customer look-up (its button, Enter in the code; TCodeLookup): a whole number is
    // zero-padded to four digits; a code of the customer master shows its name, otherwise the
    // customers' search list (ChooseCode) opens on it. A customer found or chosen sets the
    // closing date of the payment date. Leaving the code box after typing fills it the same way
    // without the search list; the save refuses a code the master does not have.
    void CustomerLookup();

    void TBL2GUI() override;
    void GUI2TBL() override;
    bool ShowVersion(int version) override;
    // The stored voucher of the number shown, after a save refused because another PC saved it.
    void ReloadStored() override;
    // "入金入力で更新" for a voucher that has a number, "入金入力で登録" for a new one.
    QString ChangeNote() const override;
    QString FieldCaption(const QString &column) const override;

protected:
    // Enter in the customer code runs the look-up.
    bool FormKeyDown(QKeyEvent *event) override;
    // The voucher chosen in the payment search; empty when none. Tests answer it themselves.
    virtual QString ChooseVoucher();

private:
    // The screen as loaded or cleared (TypedValues), to tell typed changes.
    QStringList shownValues_;
    TTokuisakiRec &Customers();
    // The line whose fields fill the voucher's shared fields: the first one stored.
    TNyukinRec &Header();
    double VoucherNumber() const;
    // The check of what was typed into the amount and maturity boxes; false after showing
    // the message, with the focus on the box.
    bool CheckTypedValues();
    // The ordered checks into the collector (Checks); the last failing one speaks.
    void CheckInput();
    // Closing date and carried-over balance of the customer and payment date on screen.
    void UpdateSettlement();
    void UpdateTotal();
    // Enables the bank, number and maturity of line `i` as its kind has them; empties the others.
    void UpdateLineFields(int i);
    // Flags for recalculation every invoice that a live line of voucher `number` is credited
    // on (Rec_del flags only the first line's); raises when a flag cannot be set.
    void FlagStoredInvoices(double number);
    bool ReadVoucher(double number, int version);
    // The payment date of voucher `number` as stored now (its live lines); invalid for a new
    // voucher or one no longer stored.
    QDate StoredVoucherDate(double number);
    // Why the voucher may not be saved or deleted for its dates (the entry-date rule on the date
    // on screen, and on the stored date of a voucher that is stored); empty when it may.
    QString DateRefusal(EntryDateRule::Action action);

    std::unique_ptr<Ui::NyukinPanel> ui_;
    std::array<std::unique_ptr<TNyukinRec>, 3> lines_;
    std::array<bool, 3> found_{};
    std::unique_ptr<TTokuisakiRec> customers_;
    TCodeLookup *customerLookup_ = nullptr; // a child of the code box
    std::unique_ptr<TSeikyusyoRec> invoices_;
    std::unique_ptr<TNyukinRec> probe_; // the stored lines' invoices
    // The save's writes in one statement, prepared on the first save.
    std::unique_ptr<TNyukinWrites> writes_;
    bool filling_ = false;
};

} // namespace vornex
