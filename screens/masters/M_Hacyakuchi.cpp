/*
 * Sets up the place master screen by giving TMasterForm its texts and record factory and binding
 * the code, name and reading boxes to record fields; CheckInput then requires the reading and the
 * name.
 */
#include "M_Hacyakuchi.h"

#include "DM_Hacyakuchi.h"
#include "ui_M_Hacyakuchi.h"

namespace vornex {

TM_HacyakuchiForm::TM_HacyakuchiForm(QWidget *parent)
    : TMasterForm(
          {.caption = QStringLiteral("発着地マスタ"),
           .searchTitle = QStringLiteral("発着地マスタ検索"),
           .deletionNote = QStringLiteral("発着地マスタデータ削除"),
           .unstoredHistory = QStringLiteral("履歴：0/0")},
          [] { return std::make_unique<THacyakuchiRec>(); }, parent),
      ui_(std::make_unique<Ui::HacyakuchiPanel>()) {
    ui_->setupUi(FieldPanel());
    TiCode = ui_->TiCode;
    TiName = ui_->TiName;
    TiKana = ui_->TiKana;
    Bind({{TiCode, QStringLiteral("CODE"), ui_->TiCodeLabel->text()},
          {TiName, QStringLiteral("NAME"), ui_->TiNameLabel->text()},
          {TiKana, QStringLiteral("KANA"), ui_->TiKanaLabel->text()}});
    FillKanaOnLeaving(TiName, TiKana, {TiName});
}

// Defined here, where Ui::HacyakuchiPanel is a complete type, as the unique_ptr needs to delete
// it.
TM_HacyakuchiForm::~TM_HacyakuchiForm() = default;

void TM_HacyakuchiForm::CheckInput() {
    CheckKanaAndName(TiKana, TiName);
}

} // namespace vornex
