/*
 * Sets up the radio vehicle screen: the constructor binds four boxes to record fields and ties the
 * department code box to its name panel and look-up button. CheckInput then goes through that
 * reference before it requires the vehicle number.
 */
#include "M_MusenSyaryou.h"

#include "DM_Musen.h"
#include "ui_M_MusenSyaryou.h"

namespace vornex {

TM_MusenSyaryouForm::TM_MusenSyaryouForm(QWidget *parent)
    : TReferenceForm(
          {.caption = QStringLiteral("無線車両マスタ"),
           .searchTitle = QStringLiteral("無線車両マスタ検索"),
           .deletionNote = QStringLiteral("無線車両マスタデータ削除"),
           .askNameDuplicates = false,
           .notesUpdates = false,
           .unstoredHistory = QStringLiteral("履歴：0/0")},
          [] { return std::make_unique<TMusenRec>(); }, parent),
      ui_(std::make_unique<Ui::MusenSyaryouPanel>()) {
    ui_->setupUi(FieldPanel());
    MusenCode = ui_->MusenCode;
    MusenName = ui_->MusenName;
    MusenKana = ui_->MusenKana;
    MusenBuCode = ui_->MusenBuCode;
    MusenBuName = ui_->MusenBuName;
    MusenBuKensakuBtn = ui_->MusenBuKensakuBtn;
    // MusenKana is bound although hidden; its caption is written out instead of being read from a
    // label.
    Bind({{MusenCode, QStringLiteral("CODE"), ui_->MusenCodeLabel->text()},
          {MusenName, QStringLiteral("SYARYOU"), ui_->MusenNameLabel->text()},
          {MusenKana, QStringLiteral("KANA"), QStringLiteral("無線車両ｶﾅ")},
          {MusenBuCode, QStringLiteral("BUSYO"), ui_->MusenBuCodeLabel->text()}});
    ImeOff(MusenBuCode);
    BindReference(DepartmentMaster(), MusenBuCode, MusenBuName, MusenBuKensakuBtn);
}

TM_MusenSyaryouForm::~TM_MusenSyaryouForm() = default;

void TM_MusenSyaryouForm::CheckInput() {
    // Only the department and the vehicle number are checked here; the hidden reading is not.
    CheckReference(QStringLiteral("[必須]部署コードが正しく設定されていません"));
    FailIfEmpty(MusenName, QStringLiteral("[必須]無線車両名が正しく設定されていません"));
}

} // namespace vornex
