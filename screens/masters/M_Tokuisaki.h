#pragma once

// TM_TokuisakiForm: the customer master (M10): code, name and its reading, postcode and
// address, telephone, district (a place of the place master), the opening balance and the
// closing day of the monthly invoice. Saving a customer flags its later invoices for
// recalculation, so that a changed balance or closing day reaches them; the postcode look-up
// fills the address from the postcode table.

#include "ReferenceForm.h"
#include "ZipNoKensaku.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace Ui {
class TokuisakiPanel;
}

namespace vornex {

class TAmountEdit;

class TM_TokuisakiForm : public TReferenceForm {
    Q_OBJECT
public:
    explicit TM_TokuisakiForm(QWidget *parent = nullptr);
    ~TM_TokuisakiForm() override;

    QLineEdit *TokuisakiCode = nullptr;   // "得意先コード", 4 characters
    QLineEdit *TokuisakiName = nullptr;   // "得意先名称", 40 characters
    QLineEdit *TokuisakiKana = nullptr;   // "得意先カナ", 20 characters
    QLineEdit *TokuisakiPostNo = nullptr; // "住所": the postcode, "000-9999"
    QToolButton *Irai_YoubinKen = nullptr;
    QLineEdit *Address1 = nullptr; // 40 characters each
    QLineEdit *Address2 = nullptr;
    QLineEdit *TelNo = nullptr;  // "電話番号", "000000-0000-0000"
    QLineEdit *TikuNo = nullptr; // "地区": a place code, 4 characters
    QLabel *TiKuName = nullptr;  // the district's name
    QToolButton *SpeedButton1 = nullptr;
    TAmountEdit *Zenzan = nullptr; // "前月残高", whole yen
    QLabel *Label1 = nullptr;      // the carry-over date, "yyyy/MM/dd現在"
    QLineEdit *Simebi = nullptr;   // "締め日", 1 to 31

    // The first day of the month `editblock` months before today, from which invoices can be
    // edited; computed each time the window is shown.
    QDate Kurikoshibi;

    // Base show, with the carry-over date computed and shown first.
    void FormShow() override;
    // The postcode look-up: an empty postcode does nothing; a postcode the table knows puts its
    // seven digits back, the prefecture, city and town into the first address line and empties
    // the second; one it does not know changes nothing. A missing or damaged table is said in
    // an error message.
    void PostcodeLookup();

protected:
    // The closing day forced into 1 to 31 without a message; then the district must be a
    // place, the reading and the name must be given; the last failing check's message stays.
    void CheckInput() override;
    // Flags the customer's live invoices dated after the day before the carry-over date for
    // recalculation; a flag that cannot be set fails the save.
    void AfterWrite() override;
    // The postcode table of the program folder; tests give their own.
    virtual ZipNoKensaku &Postcodes();

private:
    std::unique_ptr<Ui::TokuisakiPanel> ui_;
    std::unique_ptr<ZipNoKensaku> postcodes_;
};

} // namespace vornex
