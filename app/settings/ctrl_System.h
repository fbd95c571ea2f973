#pragma once

// TFrSystem: the system page of the settings dialog ("システム情報"): rounding and tax rate,
// lines of the slip screens, print preview, fuzzy search (this computer only), editable months,
// invoice retention and the backup at exit. All but the fuzzy search are kept in C30; the fuzzy
// search is "Edit"/"Aimai" of vornex.ini. Below them, this PC's database connection. Laid out in
// ctrl_System.ui.

#include "ctrl_Base.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace Ui {
class FrSystem;
}

namespace vornex {

class TDbConnectForm;

class TFrSystem : public TFrTblBase {
    Q_OBJECT
public:
    explicit TFrSystem(QWidget *parent = nullptr);
    ~TFrSystem() override;

    // The rounding entry of the stored "tenka" ("0", "4", "9"; another text leaves the list as
    // it is), remembered as loaded; zei, gyou, editblock, seikyuhoji and backupsedai rounded
    // into their boxes; preview and autobackup ticked when 1 (each with its registry default,
    // ControlKeys.h); Aimai from "Edit"/"Aimai" (true).
    void clear() override;
    // In this order: "tenka" when the entry differs from the one loaded; "zei" when it differs
    // from the stored value; "gyou" when it differs from the stored value, first raised to 30
    // or lowered to 99 (in the box too); "preview"; "Edit"/"Aimai"; then always "editblock",
    // "seikyuhoji", "autobackup" and "backupsedai".
    void save() override;

    // The stored text of a rounding entry: "0", "4", "9" for entries 0, 1, 2.
    static QString TenkaText(int index);
    // The lines of the slip screens as stored: raised to 30, lowered to 99.
    static int ClampGyou(int lines);

    QGroupBox *GroupBox1 = nullptr; // "計算方法"
    QComboBox *tenka = nullptr;
    // A whole percentage; the box (0 to 100) only keeps out what no rate can be.
    QSpinBox *zei = nullptr;
    QGroupBox *GroupBox2 = nullptr; // "伝票画面"
    QSpinBox *Gyousuu = nullptr;
    QGroupBox *GroupBox3 = nullptr; // "印刷初期値"
    QCheckBox *PreviewChk = nullptr;
    QGroupBox *GroupBox4 = nullptr; // "検索初期値"
    QCheckBox *Aimai = nullptr;
    QGroupBox *GroupBox5 = nullptr; // "データ期間"
    QSpinBox *EditBlock = nullptr;
    QLabel *SaveMonthLabel = nullptr;
    QSpinBox *SaveMonth = nullptr;  // hidden
    QGroupBox *GroupBox6 = nullptr; // "データーバックアップ"
    QCheckBox *AutoBackupChk = nullptr;
    QSpinBox *BKSedai = nullptr;
    // Puts the database back as a backup file holds it (a generation "dbbackup(N).fbk", a
    // carry-over's or any other physical copy): chosen through chooseBackup, checked, asked,
    // restored and validated, the database replaced kept as "<database>.before-restore"
    // (TDM::DataRestore). A database on a server is not restored from a PC.
    QPushButton *RestoreBtn = nullptr;
    // The file the clerk picks; empty when cancelled. Tests put their own in.
    std::function<QString(QWidget *parent, const QString &folder)> chooseBackup;
    QLabel *NoteLabel = nullptr; // "(※)このパソコン用の設定です"
    // This PC's database connection (vornex.ini and the credential store, not C30): the
    // database and the user shown, changed through the dialog the button opens. Not part of
    // save(): the dialog stores a connection only once it has been tried.
    QGroupBox *GroupBox7 = nullptr; // "データベース接続 ※"
    QLabel *DbLabel = nullptr;
    QPushButton *DbConnectBtn = nullptr;
    // Made on the first click; opened window-modal.
    TDbConnectForm *DbConnectForm = nullptr;

signals:
    // The database was replaced: every page shows what the restored one holds.
    void restored();

private:
    void restoreFromBackup();
    void showConnection();
    void openDbConnect();

    std::unique_ptr<Ui::FrSystem> ui_;
    int loadedTenka_ = -1;
};

} // namespace vornex
