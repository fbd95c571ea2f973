#pragma once

// TE_KinmuhyoForm: the work schedule entry ("勤務表入力"). One driver's month as a grid of day
// rows: per day the planned start and end, the clock-in and clock-out, the hours of total work,
// overtime, late night and at the wheel, and a remark; other hours are computed (total less the
// other three, negative allowed). Rows of days the month does not have are hidden; a row with
// nothing in it shows in silver.
//
// Saving writes every day of the month (empty days included) in one transaction; a day the
// database refuses cancels the whole save, which is rolled back with the failure named, and the
// screen keeps what was typed. Deleting moves the month's days into history, except the days on
// which the driver has a daily report: those hold the report's clock-in and clock-out.
//
// While the clerk types, the working-time rules of taxi drivers (WorkingTimeRules.h) are checked
// on the month: a clock-out box shows the day's restraint time in yellow (caution) or red
// (violation), a clock-in box the rest before it the same way, and the line under the grid the
// month's restraint total and the counts. The driver's shift type (日勤 / 隔日勤務) beside the
// name chooses the limits; it is kept per driver in the control store and saved with the month.
// The checks never refuse a save.
//
// Keys besides the toolbar's: Enter in the driver code looks the driver up; in the grid, Left and
// Right move along a row (wrapping from the planned start to the remark and back), Up and Down to
// the same box of the row above or below (wrapping between the first day and the month's last).

#include "BaseMst.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QScrollArea>
#include <QToolButton>

#include <memory>

namespace vornex {

class TCodeLookup;
class TKinmuDataRec;
class TKinmuDaysWrites;
class TKinmuhyoForm;
class TUntensyaRec;

// A time of day typed as hours and minutes: the mask "99:99", text centred, input method off;
// Digits() hands out the four digits without the colon (empty boxes give "").
class TTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTimeEdit(QWidget *parent = nullptr);
    QString Digits() const;
    // Empty, or "0000" (no time).
    bool IsEmptyTime() const;
};

// Hours with one decimal: right-aligned, input method off.
class TJikanEdit : public TNumberEdit {
    Q_OBJECT
public:
    explicit TJikanEdit(QWidget *parent = nullptr);
};

namespace kinmu {

// One day row of the work schedule grid: its panel, its eleven controls and its record.
class TMeisaiData {
public:
    static constexpr int kRowHeight = 27;
    // The boxes' tags, left to right.
    enum Column {
        ColYoteiSyusya = 1,
        ColYoteiTaisya = 2,
        ColSyusya = 3,
        ColTaisya = 4,
        ColSoujikan = 5,
        ColJikangai = 6,
        ColSinya = 7,
        ColHandru = 8,
        ColSonota = 9,
        ColTekiyou = 10,
    };

    TMeisaiData(int index, QWidget *parent, int width);
    ~TMeisaiData();

    const int Index;
    QWidget *LinePanel = nullptr;
    QLabel *GyouNumber = nullptr;
    TTimeEdit *YoteiSyusya = nullptr;
    TTimeEdit *YoteiTaisya = nullptr;
    TTimeEdit *Syusya = nullptr;
    TTimeEdit *Taisya = nullptr;
    TJikanEdit *Soujikan = nullptr;
    TJikanEdit *Jikangai = nullptr;
    TJikanEdit *Sinya = nullptr;
    TJikanEdit *Handru = nullptr;
    TJikanEdit *Sonota = nullptr;
    QLineEdit *Tekiyou = nullptr;
    std::unique_ptr<TKinmuDataRec> kinmu_Record;
    // The row's record, made when first needed.
    TKinmuDataRec &Rec();

    // The box of tag `column` (1 to 10), nullptr for another number.
    QLineEdit *Control(int column) const;
    // Every box empty or "0000", every number 0, the remark empty.
    bool IsEmpty() const;
};

} // namespace kinmu

class TE_KinmuhyoForm : public TBaseMstForm {
    Q_OBJECT
public:
    static constexpr int kDays = 31;

    explicit TE_KinmuhyoForm(QWidget *parent = nullptr);
    ~TE_KinmuhyoForm() override;

    QLabel *UntensyuLabel = nullptr; // "運転者コード"
    QLineEdit *UntensyuCD = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLabel *UntensyuNM = nullptr;
    QLabel *KinmuKeitaiLabel = nullptr; // "勤務形態"
    QComboBox *KinmuKeitai = nullptr;   // 日勤 / 隔日勤務
    QLabel *HidukeLabel = nullptr;      // "伝票日付"
    QDateEdit *YMHiduke = nullptr;      // the month, held as its first day
    QScrollArea *ScrollBox1 = nullptr;
    QLabel *KijunPanel = nullptr; // the month's working-time line

    // One row per possible day, index 0 = day 1.
    QList<kinmu::TMeisaiData *> ddat;
    // The last day of the month before the month `editblock` months before today: a month up to
    // it cannot be saved. Recomputed by every Clear.
    QDate Kurikoshibi;
    // Whether stored days were seen since the last Clear ("で更新" rather than "で登録").
    bool StoredDaysSeen() const { return UntensyuCD->property("tag").toInt() == 1; }

    // --- Actions --------------------------------------------------------------------------------

    // No driver, the current month, every day empty; Delete and Print off; focus on the code.
    void ClearBtnClick() override;
    // The checks, the question, every day of the month in one transaction.
    void SaveBtnClick() override;
    // "データを削除してもよろしいですか？": the days without a daily report into history.
    void DeleteBtnClick() override;
    // The driver's month read again, after a save or delete refused because another PC (or a
    // daily report) saved one of its days.
    void ReloadStored() override;
    // The work schedule print of the driver's month, through the print screen.
    void PrintBtnClick() override;
    // The driver look-up (Enter in the code or the button; TCodeLookup, its search list through
    // ChooseCode), then the month read again; asks first when typed days would be dropped.
    void SpeedButton1Click();
    // The month read again for the driver shown (the picker changed).
    void YMHidukeChange();

    // The driver whose month is shown (looked up by Enter, the button or leaving the code box);
    // empty when none. Saves, deletes and prints act on this driver only: a code typed over it
    // is looked up when the box is left, and refused by F2 and F5 until then.
    QString ShownDriver() const { return loadedDriver_; }
    // Whether the rows or the shift type differ from what was read or cleared.
    bool Modified() const;

    void TBL2GUI() override;
    void GUI2TBL() override;
    QString ScreenTitle() const override;
    // "勤務表入力で更新" once stored days were seen, else "勤務表入力で登録".
    QString ChangeNote() const override;
    QString FieldCaption(const QString &column) const override;

    // Every row of the month recoloured and the working-time checks run, as leaving a box does
    // (for boxes filled by a program rather than typed).
    void RefreshRows();

    // The days of the picked month.
    int DaysInMonth() const;
    // The shift type chosen for the driver shown.
    int ShiftType() const;

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *event) override;
    bool FormMouseWheel(QWidget *target, QWheelEvent *event) override;

    // The print screen the print goes through (made when first needed).
    virtual TKinmuhyoForm &PrintScreen();

private:
    // Reads the driver's days of the picked month into the rows (RecordRead), then TBL2GUI.
    void RecordRead();
    // The focus entering or leaving the driver code, the month or a day's box.
    void FollowFocus(QObject *watched, QEvent *event);
    void ShowRowsOfMonth();
    // Other hours of a row, then its colour.
    void ChangeTime(kinmu::TMeisaiData *row);
    void ColorChange(kinmu::TMeisaiData *row);
    // The working-time checks of the month as typed.
    void CheckRules();
    void MoveInGrid(int row, int column, int key);
    bool RowAndColumn(const QObject *object, int &row, int &column) const;
    QDate monthStart() const;
    TUntensyaRec &drivers();
    // The texts of the month's boxes and the shift type, to see whether anything was typed.
    QString RowsSnapshot() const;
    // Whether the code box, filled by the code rule, names another driver than the one shown.
    bool CodeDiffersFromShown() const;
    // Why the driver does not allow a save or delete (`action`: "保存", "削除"): none shown, no
    // longer in the master, or another code typed over it; empty when it allows it, the code box
    // then showing the shown driver's code.
    QString DriverProblem(const QString &action);

    std::unique_ptr<TUntensyaRec> UntensyaRec;
    std::unique_ptr<TKinmuhyoForm> print_;
    // The save's writes in one statement, prepared on the first save.
    std::unique_ptr<TKinmuDaysWrites> daysWrites_;
    QDate shownMonth_;
    bool filling_ = false;
    bool destroying_ = false;
    int storedShift_ = 0;   // the driver's shift type as stored
    int writingDay_ = -1;   // the row being written while a save runs
    QString loadedDriver_;  // the driver whose month is shown
    QString shownSnapshot_; // RowsSnapshot() as read
    bool lookingUp_ = false;
    QObject *focusFollower_ = nullptr;
    TCodeLookup *driverLookup_ = nullptr; // a child of the code box
    mutable QString failedColumn_;
};

} // namespace vornex
