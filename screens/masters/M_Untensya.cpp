/*
 * Sets up the driver master screen: four boxes are bound to record fields, and the department code
 * is also bound as a reference, so that TReferenceForm shows its name and offers the look-up.
 * CheckInput requires the reference, then the reading and the name.
 */
#include "M_Untensya.h"

#include "DM_Untensya.h"
#include "ui_M_Untensya.h"

namespace vornex {

TM_UntensyaForm::TM_UntensyaForm(QWidget *parent)
    : TReferenceForm(
          {.caption = QStringLiteral("運転者マスタ"),
           .searchTitle = QStringLiteral("運転者検索"),
           .deletionNote = QStringLiteral("運転者マスタデータ削除")},
          [] { return std::make_unique<TUntensyaRec>(); }, parent),
      ui_(std::make_unique<Ui::UntensyaPanel>()) {
    ui_->setupUi(FieldPanel());
    UntensyaCode = ui_->UntensyaCode;
    UntensyaName = ui_->UntensyaName;
    UntensyaKana = ui_->UntensyaKana;
    BuCode = ui_->BuCode;
    BuNAME = ui_->BuNAME;
    BuKensakuBtn = ui_->BuKensakuBtn;
    Bind({{UntensyaCode, QStringLiteral("CODE"), ui_->UntensyaCodeLabel->text()},
          {UntensyaName, QStringLiteral("NAME"), ui_->UntensyaNameLabel->text()},
          {UntensyaKana, QStringLiteral("KANA"), ui_->UntensyaKanaLabel->text()},
          {BuCode, QStringLiteral("M20_CODE"), ui_->BuCodeLabel->text()}});
    // BuCode serves twice: Bind ties its text to M20_CODE, while this call keeps BuNAME showing
    // the matching department.
    BindReference(DepartmentMaster(), BuCode, BuNAME, BuKensakuBtn);
    FillKanaOnLeaving(UntensyaName, UntensyaKana, {UntensyaName, UntensyaKana});
}

TM_UntensyaForm::~TM_UntensyaForm() = default;

void TM_UntensyaForm::CheckInput() {
    CheckReference(QStringLiteral("[必須]部署が正しく設定されていません"));
    CheckKanaAndName(UntensyaKana, UntensyaName);
}

} // namespace vornex
