#pragma once

// TBaseMstForm: the frame of every screen that edits records (the master screens, the daily
// report, payment and work-schedule entries, the settings dialog).
//
// Top to bottom: the toolbar Panel0_0 with the function-key buttons, MainPanel for the screen's
// fields, the change-note strip SystemInfomationPanel, and the five-panel history status bar
// StatusBar (the base form's StatusBar1 is hidden). The keys F2 Save, F3 Search, F4 Clear,
// F5 Delete, F8 Print act only while their button is enabled and visible; Page Up Previous,
// Page Down Next and Home Current only while the history group is visible too. A function key
// whose action ran is consumed (one press, one action); Page Up/Down and Home reach the focused
// box as well. Enter moves to the next tab stop (Shift: previous); Esc, 戻る, the window's close
// button and Alt+F4 all ask "閉じてもよろしいですか？" before closing, and do nothing while 戻る
// is disabled.
//
// A derived screen
// - puts its fields on MainPanel (its own layout or a .ui form set up on it);
// - overrides the actions it needs (SaveBtnClick ...); an override of ClearBtnClick calls the
//   base first;
// - implements TBL2GUI / GUI2TBL, calling ShowHistoryStatus from TBL2GUI;
// - implements ShowVersion so that Previous, Current and Next page through a record's stored
//   versions;
// - saves and deletes through RunSave and RunDelete, which own the confirmation, the change
//   note, the transaction on DM->FDTransaction1, the messages and the rollback.

#include "Base.h"
#include "InputRules.h"

#include <QLineEdit>
#include <QString>
#include <QToolButton>

#include <functional>

class QHBoxLayout;

namespace vornex {

class TTblRec;

class TBaseMstForm : public TBaseForm {
    Q_OBJECT
public:
    // Client area 894 x 566, fixed size. Initial state: StatusBar1 hidden, print group and
    // history group hidden, CSV group shown; Save enabled, Delete and Print disabled.
    explicit TBaseMstForm(const QString &caption = QString(), QWidget *parent = nullptr);
    ~TBaseMstForm() override;

    // --- Components -----------------------------------------------------------------------------

    QWidget *Panel0_0 = nullptr;        // toolbar, 66 px
    QWidget *Panel0_1 = nullptr;        // Save, Search, Clear, Delete
    QWidget *Panel0_2 = nullptr;        // Print
    QWidget *Panel0_5 = nullptr;        // CSV
    QWidget *Panel0_3 = nullptr;        // history navigation, pale yellow
    QWidget *Panel0_4 = nullptr;        // Back, at the right
    QToolButton *SaveBtn = nullptr;     // "保存(F2)"
    QToolButton *SearchBtn = nullptr;   // "検索(F3)"
    QToolButton *ClearBtn = nullptr;    // "クリア(F4)"
    QToolButton *DeleteBtn = nullptr;   // "削除(F5)"
    QToolButton *PrintBtn = nullptr;    // "印刷(F8)"
    QToolButton *CsvBtn = nullptr;      // "CSV(F9)"; runs from its button only
    QToolButton *PreviousBtn = nullptr; // "前": toward older versions
    QToolButton *HomeBtn = nullptr;     // "現在": back to the live version
    QToolButton *NextBtn = nullptr;     // "次": toward newer versions
    QToolButton *ESCBtn = nullptr;      // "戻る(ESC)"
    // The derived screen's fields.
    QWidget *MainPanel = nullptr;
    // The record's change note (its SYSINFO), small red text, 19 px.
    QLabel *SystemInfomationPanel = nullptr;
    // "管理コード" and a right-aligned read-only number; hidden unless a screen shows them.
    QLabel *KanriPanel = nullptr;
    QLineEdit *KanriNo = nullptr;
    // Five panels of 70, 150, 200, 150 and 200 px; a click enters history check mode.
    QStatusBar *StatusBar = nullptr;

    // The text of status panel `index` (0 to 4).
    QString StatusText(int index) const;
    void SetStatusText(int index, const QString &text);

    // --- Actions (one per button; the keys and buttons run these) -----------------------------

    virtual void SaveBtnClick() {}
    virtual void SearchBtnClick() {}
    // Enables Save, disables Delete and Print, leaves history check mode (hides the history
    // group) and forgets that a record was loaded (RecordLoaded false).
    virtual void ClearBtnClick();
    virtual void DeleteBtnClick() {}
    virtual void PrintBtnClick() {}
    virtual void CsvBtnClick() {}
    // History paging through ShowVersion: Previous one version older, Next one newer, Home the
    // live version 0. Each does nothing when its button is disabled.
    virtual void PreviousBtnClick();
    virtual void HomeBtnClick();
    virtual void NextBtnClick();
    // Closes the window, through its close event: the question "閉じてもよろしいですか？"
    // (closeEvent).
    virtual void ESCBtnClick();
    // Asks "履歴確認モードに移行してもよろしいですか？"; Yes shows the history group and
    // disables Delete and Print.
    virtual void StatusBarClick();

    // True while the history navigation group is shown.
    bool HistoryCheckMode() const;

    // --- Record display -------------------------------------------------------------------------

    // Copies the record object into the controls / the controls into the record object. Each
    // screen implements both; TBL2GUI calls ShowHistoryStatus.
    virtual void TBL2GUI() {}
    virtual void GUI2TBL() {}

    // Fills the status bar and the change-note strip from the audit fields of `record` (the
    // version it holds is record.HISTORY_NO()) and `historyMax` (TTblRec::HistoryMax of its
    // code: negative when the code has no stored version), and enables Next while the shown
    // version is above 0 and Previous while it is below historyMax.
    void ShowHistoryStatus(const TTblRec &record, int historyMax);
    // Blank status bar ("履歴", "更：", "更：", "作：", "作："), empty change note, Previous
    // and Next disabled.
    void ClearHistoryStatus();
    // The version shown and the highest stored one, as last given to ShowHistoryStatus
    // (0 and -1 after ClearHistoryStatus).
    int ShownVersion() const { return shownVersion_; }
    int ShownHistoryMax() const { return shownHistoryMax_; }

    // Reads version `version` of the shown record's code and shows it (TBL2GUI). Answers false
    // when there is no such version; the screen then stays as it was. Base: false.
    virtual bool ShowVersion(int version);

    // --- Save and delete ------------------------------------------------------------------------

    // True when the shown record was read from the database (set by the derived screen after a
    // search or a version read), false after Clear: decides "で更新" or "で登録".
    bool RecordLoaded = false;

    // The screen title in change notes ("得意先マスタ"): the window title unless overridden.
    virtual QString ScreenTitle() const;
    // The change note of a save: ScreenTitle() + "で更新" when RecordLoaded, else + "で登録".
    virtual QString ChangeNote() const;

    // The save pattern. Asks "保存してもよろしいですか？" (No: answers false, nothing changes);
    // runs GUI2TBL; starts DM->FDTransaction1; calls write(note) with the change note, which sets
    // it on every record it writes and answers whether all writes succeeded; commits and runs
    // ClearBtnClick. When write answers false or raises, or the commit fails: rollback, the
    // note + "に失敗しました", then the clerk's message of the error when there is one
    // (ClerkMessage: a write the database refused names its field by FieldCaption); the
    // screen's contents stay as they are. Answers whether the save was committed. A write
    // step reports a record's failure with EnsureWritten(record.RecWrite()), which raises it.
    bool RunSave(const std::function<bool(const QString &note)> &write);
    // The delete pattern. Asks "削除してもよろしいですか？" (No: answers false);
    // starts DM->FDTransaction1; calls remove(), which writes the deletion
    // version and pushes all versions into history; commits and runs ClearBtnClick. When remove
    // answers false or raises, or the commit fails: rollback, masterName + "の削除に失敗しました",
    // then the clerk's message of the error when there is one. Answers whether it was committed.
    bool RunDelete(const QString &masterName, const std::function<bool()> &remove);

    // After a save or delete refused because another PC saved the record meanwhile
    // (SaveConflict, raised by a record's EnsureUnchanged inside the work of RunSave, RunDelete
    // or RunInTransaction): the transaction is rolled back, the conflict's question asked, and
    // Yes calls this to show the stored record. Base: nothing.
    virtual void ReloadStored() {}

    // The caption of a field on this screen, for the message of a write the database refused
    // ("M20_NAME" -> "部署名"); empty (the message names no field) unless the screen knows it.
    virtual QString FieldCaption(const QString &column) const;

    // The delete step of a master record (`Rec` a TMstTblRec class with RecRead / RecWrite /
    // setSYSINFO / Rec_del): reads the live version of `code`, writes it again as a new version
    // with the deletion note, then pushes every version of the code into history, so the code
    // has no live row but keeps its history. Answers false when the live row cannot be read or
    // written; database errors reach the caller.
    template <typename Rec>
    static bool DeleteMasterRecord(Rec &record, const QString &code, const QString &deletionNote) {
        if (!record.RecRead(code, 0))
            return false;
        record.setSYSINFO(deletionNote);
        if (!record.RecWrite())
            return false;
        return record.Rec_del(code);
    }

    // --- Input helpers --------------------------------------------------------------------------

    // The half-width katakana reading of a name: empty for a name of spaces only (KAKASI is not
    // called); otherwise full-width letters and digits made half-width, the corporate form
    // stripped, then the KAKASI reading (empty when its dictionaries are missing).
    static QString GetKana(const QString &s);

    // Code, number, amount, date, time and postcode fields: the input method refused and what
    // still arrives made half-width (RefuseInputMethod), hints for digits and Latin letters.
    static void ImeOff(QWidget *field);

protected:
    // F2 Save, F3 Search, F4 Clear, F5 Delete, F8 Print, Page Up Previous, Page Down Next, Home
    // Current, as described above. Consumes a function key whose action ran; Page Up/Down and
    // Home are never consumed.
    bool FormKeyDown(QKeyEvent *event) override;
    // Enter: next / previous tab stop; Esc: ESCBtnClick. Both consumed.
    bool FormKeyPress(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Every way of closing a shown window (Esc, 戻る, the close button, Alt+F4): nothing while
    // 戻る is disabled; otherwise "閉じてもよろしいですか？", and No keeps the window open.
    void closeEvent(QCloseEvent *event) override;

    // The checks before a save (InputRules): each failing check calls Fail; the last failure
    // noted is shown with the focus on its box (Checks.Report()).
    InputChecks Checks;
    void Fail(QWidget *box, const QString &message) { Checks.Fail(box, message); }
    void FailIfEmpty(QLineEdit *box, const QString &message) { Checks.FailIfEmpty(box, message); }

    // A toolbar button of the screen's own in `group` (a widget with a layout, e.g. one made
    // by MakeToolGroup), looking like the function-key buttons.
    QToolButton *AddToolButton(QWidget *group, const QString &text,
                               const std::function<void()> &action);
    // A new button group in the toolbar, after the print group.
    QWidget *MakeToolGroup(const QString &name);
    // Runs a toolbar button's action if the button is enabled and visible; answers whether it
    // ran.
    bool RunIfAvailable(QToolButton *button, void (TBaseMstForm::*action)());

    // Runs `work` in DM->FDTransaction1 under a TransactionGuard: committed and the screen
    // cleared when it answers true; otherwise, or when it raises or the commit fails, rolled
    // back and `failure` shown, then the error's clerk message (ClerkMessage) when there is one.
    // Answers whether it was committed. For a screen's own delete, which asks its own question
    // and names its own failure.
    bool RunInTransaction(const QString &failure, const std::function<bool()> &work);

private:
    QToolButton *makeButton(QWidget *group, const QString &text, void (TBaseMstForm::*action)());
    void showFailure(const QString &message, const QString &detail);

    QList<QLabel *> statusPanels_;
    int shownVersion_ = 0;
    int shownHistoryMax_ = -1;
};

// A number field: right-aligned, input method off, digits, one leading minus and up to
// `decimals` places only; shows the number with separators ("#,##0.0" for one place) when not
// being edited and the bare number while it is. A text that is not a number is left as it
// stands, for the screen's check to name.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
public:
    explicit TNumberEdit(QWidget *parent = nullptr);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    // The number typed, rounded to `decimals` places; 0 for an empty field or a text that is
    // not a number.
    double value() const;
    void setValue(double number);
    // Separators every three digits and exactly `decimals` places: (1234.56, 1) -> "1,234.6",
    // (-1500, 0) -> "-1,500".
    static QString FormatNumber(double number, int decimals);

    // Whether the text is a number the program can keep: empty (0), or digits with an optional
    // leading minus, separators and up to `decimals` places, within the currency range (about
    // ±922 trillion, recfield::CurrencyFromYen).
    enum class Parsed { Amount, NotANumber, OutOfRange };
    Parsed parsed() const;
    // The message for a box whose text cannot be kept, naming it by `caption`:
    // "<caption>には数字だけを入力してください" or "<caption>が扱える範囲を超えています";
    // empty when the text is a number the program can keep.
    QString ParseMessage(const QString &caption) const;
    static Parsed ParseNumber(const QString &text, int decimals, double *number = nullptr);
    // Lets any text be typed, for a screen that checks the box when saving and names what is
    // wrong (a letter typed in the middle of an amount is then reported, not dropped).
    void AcceptAnyText();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString bare(double number) const;
    int decimals_ = 0;
    bool anyText_ = false;
};

// A money field: a number field of whole yen, shown "###,###,##0" when not being edited.
class TAmountEdit : public TNumberEdit {
    Q_OBJECT
public:
    explicit TAmountEdit(QWidget *parent = nullptr);
    // "###,###,##0": 1234567 -> "1,234,567", 0 -> "0", -1500 -> "-1,500".
    static QString FormatAmount(double yen) { return FormatNumber(yen, 0); }
    // Whole yen: ParseNumber with no places.
    static Parsed ParseAmount(const QString &text, double *yen = nullptr) {
        return ParseNumber(text, 0, yen);
    }
};

// Time boxes (masks "99:99" and "00:00"): the hours and the minutes typed, each side of the
// colon zero-filled on the left, as four digits ("8:3" -> "0803", "12:" -> "1200", ":5" ->
// "0005"); empty when no digit was typed.
QString TimeBoxDigits(const QString &text);
// The message for a time box whose minutes are 60 or more, naming it by `caption`:
// "<caption>の時刻が正しくありません"; empty for a time that can be kept (hours past 24 are
// kept: a shift may end after midnight).
QString TimeBoxMessage(const QString &text, const QString &caption);

} // namespace vornex
