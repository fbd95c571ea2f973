#include "CtrlMst.h"

#include "Calc45.h"
#include "Common.h"
#include "DataModule.h"
#include "SettingsRec.h"
#include "ctrl_About.h"
#include "ctrl_Kaisya.h"
#include "ctrl_Printer.h"
#include "ctrl_System.h"

#include <QGridLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>

namespace vornex {

namespace {

const QString kSaveFailed = QStringLiteral("コントロールマスタの更新処理に失敗しました");

} // namespace

TCtrlMstForm::TCtrlMstForm(std::shared_ptr<PrinterCatalog> printers, QWidget *parent)
    : TBaseMstForm(QStringLiteral("環境設定"), parent) {
    hasu = readHasu();

    Panel1 = new QWidget(MainPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *pageLayout = new QGridLayout(Panel1);
    pageLayout->setContentsMargins(5, 5, 5, 5);

    FrKaisya = new TFrKaisya(Panel1);
    FrSystem = new TFrSystem(Panel1);
    FrPrinter = new TFrPrinter(std::move(printers), Panel1);
    FrAbout = new TFrAbout(Panel1);
    pages = {FrKaisya, FrSystem, FrPrinter, FrAbout};
    // A database put back from a backup: the pages read it afresh, and a save compares with it.
    connect(FrSystem, &TFrSystem::restored, this, [this] {
        ClearBtnClick();
        TabSet1->setCurrentIndex(1);
    });
    for (TFrTblBase *page : pages)
        pageLayout->addWidget(page, 0, 0);

    TabSet1 = new QTabBar(MainPanel);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setShape(QTabBar::RoundedSouth);
    TabSet1->setExpanding(false);
    for (const QString &caption :
         {QStringLiteral("会社情報"), QStringLiteral("システム情報"),
          QStringLiteral("プリンター設定"), QStringLiteral("システム情報")})
        TabSet1->addTab(caption);

    auto *main = new QVBoxLayout(MainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Panel1, 1);
    main->addWidget(TabSet1);

    connect(TabSet1, &QTabBar::currentChanged, this, [this](int index) { TabSet1Change(index); });
    TabSet1->setCurrentIndex(0);
    TabSet1Change(0);

    SearchBtn->hide();
    DeleteBtn->hide();
    PrintBtn->hide();
    Panel0_5->hide();
    SystemInfomationPanel->hide();

    setFixedSize(694, 621);
}

TCtrlMstForm::~TCtrlMstForm() = default;

int TCtrlMstForm::readHasu() {
    return DM ? Calc45Hasu() : kHasuRound;
}

std::int64_t TCtrlMstForm::Calc45(std::int64_t amount) const {
    return vornex::Calc45(amount, hasu);
}

TSettingsRec &TCtrlMstForm::Stored() {
    if (!stored_)
        stored_ = std::make_unique<TSettingsRec>();
    return *stored_;
}

void TCtrlMstForm::FormShow() {
    TBaseMstForm::FormShow();
    ClearBtnClick();
}

void TCtrlMstForm::ClearBtnClick() {
    TBaseMstForm::ClearBtnClick();
    for (TFrTblBase *page : pages)
        page->clear();
    try {
        if (DM)
            Stored().NoteShown();
    } catch (const std::exception &) {
        // The pages have told of the database's failure; a save then checks nothing it did not
        // read.
        stored_.reset();
    }
    TabSet1->setCurrentIndex(0);
    TabSet1Change(0);
}

void TCtrlMstForm::TabSet1Change(int index) {
    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setVisible(i == index);
}

void TCtrlMstForm::SaveBtnClick() {
    TBaseMstForm::SaveBtnClick();
    bool failed = false;
    try {
        // A failed control write shows its own message and carries on; the save must not
        // commit with a key that lost its live row.
        const int failuresBefore = DM->ControlWriteFailures();
        db::TransactionGuard save(DM->FDTransaction1);
        if (stored_)
            stored_->EnsureUnchanged();
        for (TFrTblBase *page : pages)
            page->save();
        if (DM->ControlWriteFailures() != failuresBefore)
            throw VornexError(kSaveFailed);
        hasu = readHasu();
        save.commit();
    } catch (const SaveConflict &conflict) {
        // Rolled back; what was typed stays for the clerk to compare.
        hasu = readHasu();
        if (AskYesNo(conflict.message()))
            ClearBtnClick();
        return;
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        // What was read inside the rolled-back transaction is gone with it.
        hasu = readHasu();
        ShowError(kSaveFailed);
    }
    done(failed ? QDialog::Rejected : QDialog::Accepted);
}

void TCtrlMstForm::ESCBtnClick() {
    if (!ESCBtn->isEnabled())
        return;
    TBaseMstForm::ESCBtnClick();
}

void TCtrlMstForm::setBackEnabled(bool enabled) {
    ESCBtn->setEnabled(enabled);
}

void TCtrlMstForm::reject() {
    if (!ESCBtn->isEnabled())
        return;
    TBaseMstForm::reject();
}

} // namespace vornex
