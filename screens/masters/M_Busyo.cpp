/*
 * Puts the department screen together: the constructor hands TMasterForm its texts and a record
 * factory and binds three boxes to record fields, and CheckInput supplies the screen's own check.
 */
#include "M_Busyo.h"

#include "DM_Busyo.h"
#include "ui_M_Busyo.h"

namespace vornex {

TM_BusyoForm::TM_BusyoForm(QWidget *parent)
    : TMasterForm(
          {.caption = QStringLiteral("部署マスタ"),
           .searchTitle = QStringLiteral("部署マスタ検索"),
           .deletionNote = QStringLiteral("部署マスタデータ削除")},
          [] { return std::make_unique<TBusyoRec>(); }, parent),
      ui_(std::make_unique<Ui::BusyoPanel>()) {
    // Must come first: the pointers and captions below are taken from the widgets it creates.
    ui_->setupUi(FieldPanel());
    BuCode = ui_->BuCode;
    BuName = ui_->BuName;
    BuKana = ui_->BuKana;
    Bind({{BuCode, QStringLiteral("CODE"), ui_->BuCodeLabel->text()},
          {BuName, QStringLiteral("NAME"), ui_->BuNameLabel->text()},
          {BuKana, QStringLiteral("KANA"), ui_->BuKanaLabel->text()}});
    FillKanaOnLeaving(BuName, BuKana, {BuName, BuKana});
}

TM_BusyoForm::~TM_BusyoForm() = default;

void TM_BusyoForm::CheckInput() {
    CheckKanaAndName(BuKana, BuName);
}

} // namespace vornex
