#pragma once

// TCtrlMstForm: the settings dialog "環境設定". Four pages chosen by the tab strip TabSet1 at the
// bottom: company ("会社情報"), system ("システム情報"), printers ("プリンター設定") and about
// (again "システム情報"). Every showing reloads all pages (unsaved edits are dropped); the save
// button "保存(F2)" stores every page in one transaction and closes the dialog; the clear button
// "クリア(F4)" reloads; the back button "戻る(ESC)" asks before closing and can be disabled from
// outside (the main menu does so when the database is new: the dialog then closes only by
// saving). The dialog also holds the rounding mode `hasu` of the amount rounding Calc45.
//
// Requires a QApplication and an installed, connected data module (DM) when shown or saved.

#include "BaseMst.h"

#include <QList>

#include <cstdint>
#include <memory>

class QTabBar;

namespace vornex {

class PrinterCatalog;
class TFrAbout;
class TFrKaisya;
class TFrPrinter;
class TFrSystem;
class TFrTblBase;
class TSettingsRec;

class TCtrlMstForm : public TBaseMstForm {
    Q_OBJECT
public:
    // The create step: base creation, `hasu` from "tenka" (default "4"), the four pages in tab
    // order, tab 0 chosen; the search, delete and print buttons, the CSV group and the
    // change-note strip hidden. Client area 694 x 621. `printers` lists the printers of the
    // printer page (null: the report engine's, through CUPS).
    explicit TCtrlMstForm(std::shared_ptr<PrinterCatalog> printers = nullptr,
                          QWidget *parent = nullptr);
    ~TCtrlMstForm() override;

    // The rounding mode: "tenka" as an integer (0 truncate, 4 half away from zero, 9 up; a text
    // that is not a number counts as 4). Loaded at creation and after every save.
    int hasu = 4;
    // `amount` in ten-thousandths of a yen rounded to whole yen by `hasu` (records/Calc45.h).
    std::int64_t Calc45(std::int64_t amount) const;

    // The pages in tab order.
    QList<TFrTblBase *> pages;
    TFrKaisya *FrKaisya = nullptr;
    TFrSystem *FrSystem = nullptr;
    TFrPrinter *FrPrinter = nullptr;
    TFrAbout *FrAbout = nullptr;
    QWidget *Panel1 = nullptr; // holds the pages
    QTabBar *TabSet1 = nullptr;

    // Base clear, then clear of every page, then tab 0.
    void ClearBtnClick() override;
    // Starts DM->FDTransaction1, saves every page in tab order, re-reads `hasu`, commits. Any
    // failure (a database error, a control-store write the data module reported as failed, a
    // configuration file that cannot be written) shows "コントロールマスタの更新処理に失敗しました"
    // and rolls the transaction back. The dialog closes in either case, except when another PC
    // saved the settings after the dialog read them: the save is refused (SaveConflict), the
    // dialog stays open with what was typed, and Yes to the question reads the stored settings.
    void SaveBtnClick() override;
    // Asks before closing, unless the back button is disabled: then nothing happens.
    void ESCBtnClick() override;
    // Shows the page of `index` and hides the others.
    void TabSet1Change(int index);

    // Enables or disables "戻る(ESC)". While disabled, Esc and the window's close button do
    // nothing either.
    void setBackEnabled(bool enabled);
    // Closes as the back button does, refused while the back button is disabled (Esc, the
    // window's close button).
    void reject() override;

protected:
    // Base showing, then the clear.
    void FormShow() override;

private:
    static int readHasu();
    // The settings as the pages read them; made when first needed.
    TSettingsRec &Stored();
    std::unique_ptr<TSettingsRec> stored_;
};

} // namespace vornex
