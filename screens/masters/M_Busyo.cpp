#include "M_Busyo.h"

#include "DM_Busyo.h"
#include "ui_M_Busyo.h"

#include <QVBoxLayout>

namespace vornex {

TM_BusyoForm::TM_BusyoForm(QWidget *parent)
    : TMasterForm(
          {QStringLiteral("部署マスタ"), QStringLiteral("部署マスタ検索"),
           QStringLiteral("部署マスタデータ削除")},
          [] { return std::make_unique<TBusyoRec>(); }, parent),
      ui_(std::make_unique<Ui::BusyoPanel>()) {
    auto *panel = new QWidget(MainPanel);
    ui_->setupUi(panel);
    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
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
    if (BuKana->text().trimmed().isEmpty())
        Fail(BuKana, QStringLiteral("[必須]得意先名かなが正しく設定されていません"));
    if (BuName->text().trimmed().isEmpty())
        Fail(BuName, QStringLiteral("[必須]得意先名が正しく設定されていません"));
}

} // namespace vornex
