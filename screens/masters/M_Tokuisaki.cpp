/*
 * Runs the customer master screen on top of TReferenceForm, with the district as the referenced
 * place. The binding table converts on the way: masked numbers are stored as digits, the balance
 * in currency units, the district code in its normalised form. FormShow works out the carry-over
 * date, which AfterWrite later uses to flag invoices, so the window must have been shown before a
 * save. PostcodeLookup stands apart and only fills the postcode and address boxes.
 */
#include "M_Tokuisaki.h"

#include "Common.h"
#include "DM_Hacyakuchi.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "Kurikoshi.h"
#include "ui_M_Tokuisaki.h"

#include <QIntValidator>

#include <algorithm>

namespace vornex {

namespace {

// Only the digits of a masked box: the hyphens of "100-0001" are not stored, full-width digits
// count as digits.
QString digitsOf(const QString &text) {
    QString digits;
    for (const QChar c : ToHalfWidthInput(text))
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// A masked number box shows and gives back the digits alone.
QString shownDigits(const Value &stored) {
    return digitsOf(stored.toString());
}

Value storedDigits(const QString &text) {
    return digitsOf(text);
}

} // namespace

TM_TokuisakiForm::TM_TokuisakiForm(QWidget *parent)
    : TReferenceForm(
          {.caption = QStringLiteral("得意先マスタ"),
           .searchTitle = QStringLiteral("得意先マスタ検索"),
           .deletionNote = QStringLiteral("得意先マスタデータ削除")},
          [] { return std::make_unique<TTokuisakiRec>(); }, parent),
      ui_(std::make_unique<Ui::TokuisakiPanel>()) {
    ui_->setupUi(FieldPanel());
    TokuisakiCode = ui_->TokuisakiCode;
    TokuisakiName = ui_->TokuisakiName;
    TokuisakiKana = ui_->TokuisakiKana;
    TokuisakiPostNo = ui_->TokuisakiPostNo;
    Irai_YoubinKen = ui_->Irai_YoubinKen;
    Address1 = ui_->Address1;
    Address2 = ui_->Address2;
    TelNo = ui_->TelNo;
    TikuNo = ui_->TikuNo;
    TiKuName = ui_->TiKuName;
    SpeedButton1 = ui_->SpeedButton1;
    Zenzan = ui_->Zenzan;
    Label1 = ui_->Label1;
    Simebi = ui_->Simebi;
    // The validator allows two digits, so 0 or 45 can still be typed; CheckInput brings the value
    // into 1 to 31.
    Simebi->setValidator(new QIntValidator(0, 99, Simebi));
    for (QLineEdit *box : {TokuisakiPostNo, TelNo, Simebi})
        ImeOff(box);

    // One label heads the postcode and both address lines, so the three bindings share its text as
    // caption.
    const QString address = ui_->TokuisakiPostNoLabel->text();
    Bind({{TokuisakiCode, QStringLiteral("CODE"), ui_->TokuisakiCodeLabel->text()},
          {TokuisakiName, QStringLiteral("NAME"), ui_->TokuisakiNameLabel->text()},
          {TokuisakiKana, QStringLiteral("KANA"), ui_->TokuisakiKanaLabel->text()},
          {.edit = TokuisakiPostNo,
           .field = QStringLiteral("POST"),
           .caption = address,
           .show = shownDigits,
           .take = storedDigits},
          {Address1, QStringLiteral("ADD1"), address},
          {Address2, QStringLiteral("ADD2"), address},
          {.edit = TelNo,
           .field = QStringLiteral("TEL"),
           .caption = ui_->TelNoLabel->text(),
           .show = shownDigits,
           .take = storedDigits},
          {.edit = TikuNo,
           .field = QStringLiteral("CHIKU"),
           .caption = ui_->TikuNoLabel->text(),
           // The place's code as the place master keeps it: "4" is "0004".
           .take = [](const QString &text) { return THacyakuchiRec::Def().normalised(0, text); }},
          {.edit = Zenzan,
           .field = QStringLiteral("KURI"),
           .caption = ui_->ZenzanLabel->text(),
           // The balance is held in ten-thousandths of a yen; the screen shows whole yen.
           .show =
               [](const Value &units) {
                   return TAmountEdit::FormatAmount(recfield::YenFromCurrency(units.toInt64()));
               },
           .take =
               [this](const QString &) {
                   // The text argument is ignored because the amount box gives its number
                   // directly, without parsing the formatted text again.
                   return Value(recfield::CurrencyFromYen(Zenzan->value()));
               }},
          {Simebi, QStringLiteral("SIME"), ui_->SimebiLabel->text()}});
    BindReference({QStringLiteral("M40"), QStringLiteral("発着地マスタ検索"),
                   [] { return std::make_unique<THacyakuchiRec>(); }},
                  TikuNo, TiKuName, SpeedButton1);
    FillKanaOnLeaving(TokuisakiName, TokuisakiKana, {TokuisakiName});
    connect(Irai_YoubinKen, &QToolButton::clicked, this, &TM_TokuisakiForm::PostcodeLookup);
}

TM_TokuisakiForm::~TM_TokuisakiForm() = default;

void TM_TokuisakiForm::FormShow() {
    // Computed before the base show so that the label is ready; AfterWrite reuses this date even
    // if midnight passes meanwhile.
    Kurikoshibi = KurikoshiCutoff(QDate::currentDate(), KurikoshiEditBlock());
    Label1->setText(Kurikoshibi.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("現在"));
    TReferenceForm::FormShow();
}

void TM_TokuisakiForm::CheckInput() {
    // toInt gives 0 for an empty box, so an empty closing day becomes 1, just as 45 becomes 31.
    const int day = Simebi->text().toInt();
    Simebi->setText(QString::number(std::clamp(day, 1, 31)));
    CheckReference(QStringLiteral("[必須]地区が正しく設定されていません"));
    CheckKanaAndName(TokuisakiKana, TokuisakiName);
}

void TM_TokuisakiForm::AfterWrite() {
    TSeikyusyoRec invoices;
    // With a carry-over date of 2024/05/01 the call gets 2024/04/30, so invoices dated from 1 May
    // on are flagged.
    if (!invoices.SetReCallTokuisaki(Record().CODES(), Kurikoshibi.addDays(-1)))
        throw VornexError(QStringLiteral("請求データの再計算指示に失敗しました"));
}

ZipNoKensaku &TM_TokuisakiForm::Postcodes() {
    // The table object is made on the first look-up and kept for the later ones.
    if (!postcodes_)
        postcodes_ = std::make_unique<LocalPostcodeTable>(programFile(kPostcodeTableFile));
    return *postcodes_;
}

void TM_TokuisakiForm::PostcodeLookup() {
    // The mask's hyphen is dropped first, so "100-0001" is searched as "1000001" and an unfilled
    // mask counts as empty.
    const QString postcode = digitsOf(TokuisakiPostNo->text());
    if (postcode.isEmpty())
        return;
    TPostNoAPI found;
    try {
        found = Postcodes().find(postcode);
    } catch (const PostcodeTableError &e) {
        ShowError(e.message());
        return;
    }
    // An empty zipcode is the answer for a postcode not found; the boxes have not been touched
    // yet.
    if (found.zipcode.isEmpty())
        return;
    TokuisakiPostNo->setText(found.zipcode.left(3) + QLatin1Char('-') + found.zipcode.mid(3, 4));
    Address1->setText(found.address1 + found.address2 + found.address3);
    Address2->clear();
}

} // namespace vornex
