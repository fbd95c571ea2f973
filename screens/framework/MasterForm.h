#pragma once

// TMasterForm: the master screens' base (departments, drivers, places, vehicles, customers).
//
// A master screen is
//   - a .ui file laid out on MainPanel (object names those of the screen's description),
//   - a binding table: each box of the screen and the field of its record's table definition
//     it shows, with the caption the clerk reads beside it,
//   - and only the rules that are its own: its checks before saving (CheckInput), and what a
//     save writes besides the record (AfterWrite).
// Clearing, record to screen and screen to record, search, history paging, save with the
// duplicate questions and delete come from here and from TBaseMstForm.

#include "BaseMst.h"
#include "MasterRec.h"

#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vornex {

// One box of a master screen: the field of the record's table definition it shows ("NAME")
// and its caption ("部署名"), which messages about the field use.
struct FieldBinding {
    QLineEdit *edit = nullptr;
    QString field;
    QString caption;
    // How the box shows the field's value and gives it back, where that is not its text
    // (amounts, masked numbers): none means the value's text and the box's text.
    std::function<QString(const Value &)> show = {};
    std::function<Value(const QString &)> take = {};
};

// The texts a master screen is made of.
struct MasterScreenTexts {
    QString caption;      // window title and change notes: "部署マスタ"
    QString searchTitle;  // title of the search list (F3): "部署マスタ検索"
    QString deletionNote; // change note of the deletion version: "部署マスタデータ削除"
    bool askNameDuplicates = true; // ask about a new record whose name is already registered
    // Change notes of saves: "<caption>で更新" for a loaded record and "<caption>で登録" for a
    // new one; false: "<caption>で登録" for every save.
    bool notesUpdates = true;
    // The first status panel while the shown code has no stored version; empty: the base's
    // "履歴".
    QString unstoredHistory = {};
};

class TMasterForm : public TBaseMstForm {
    Q_OBJECT
public:
    // `makeRecord` makes the screen's record when it is first needed: a screen is made with
    // the menu, before (and whether or not) the database can be reached.
    TMasterForm(MasterScreenTexts texts, std::function<std::unique_ptr<TMasterRec>()> makeRecord,
                QWidget *parent = nullptr);
    ~TMasterForm() override;

    TMasterRec &Record();

    // Base show; the first time, every bound text or code box limited to its column's width in
    // Shift-JIS bytes (LimitBytes); then Clear.
    void FormShow() override;

    // Base Clear, then a new record (RecRead of an empty code) on the screen.
    void ClearBtnClick() override;
    // The search list on the record's table with the search title, searched at once; a chosen
    // code is read (version 0), shown, marked loaded, and Delete is enabled.
    void SearchBtnClick() override;
    // A save or delete acts on the record loaded, or a save creates a new one. The code typed is
    // first filled by the code rule ("1" is "0001"). With a record loaded, a code that differs
    // from it is refused, naming the code box ("<caption>が読み込んだデータと異なるため保存でき
    // ません"), with the focus on it; leaving the code box (Enter, Tab, a click) with the code of
    // another stored record loads that record instead, asking first
    // ("表示中のデータが変更されています…") when a box was changed; No puts the loaded code back.
    //
    // Checks: the screen's own (CheckInput), every amount, every text or code no longer than its
    // column ("<caption>は全角20文字（40バイト）までです"), then an empty code box receives the
    // next free code (LastKanriNo); a failed check's message is shown with ShowError (the last
    // failed check's, with its focus) and nothing is saved. For a record not loaded, a code already
    // registered, and (askNameDuplicates) a name already registered, are asked about with
    // their list and "がすでに登録されていますが登録を続行しますか？"; No stops. Then the
    // save pattern of TBaseMstForm::RunSave: inside the transaction the live row must still be
    // the one read (loaded, or for a new record none, or the one the duplicate question showed),
    // else the save is refused (SaveConflict); the record written (a refusal names its field by
    // the binding's caption), AfterWrite, commit.
    void SaveBtnClick() override;
    // The delete pattern with the deletion note: every version of the loaded record into history.
    // A code box that no longer shows the loaded code is refused ("<caption>が読み込んだデータと
    // 異なるため削除できません").
    void DeleteBtnClick() override;
    // After a save or delete refused because another PC saved meanwhile, Yes to the question:
    // the stored record of the code (the one loaded, or the new one typed) is loaded; a screen
    // cleared when it no longer has a live row.
    void ReloadStored() override;
    // The live rows of the record's table into a file the clerk chooses (ChooseCsvFile): the
    // chosen filter decides the extension (CsvFileName); a file that exists is written over
    // after "同名のファイルが存在します。\r\n書きしてもよろしいですか？", or, answered No, the
    // next free name with "~1", "~2" ... before the extension. A file that cannot be written
    // is named in an error message.
    void CsvBtnClick() override;

    // The file dialog's filters, in order: comma-separated, tab-separated, plain text.
    static const QStringList &CsvFilters();
    // `chosen` with the extension of filter `filter` (0 ".csv", 1 ".tsv", 2 ".txt"), which
    // replaces any extension typed: "list.csv" with the tab filter is "list.tsv".
    static QString CsvFileName(const QString &chosen, int filter);
    // The first of "<base>~1<.ext>", "<base>~2<.ext>" ... that does not exist.
    static QString FreeFileName(const QString &file);
    // The bound boxes from the record, the history status; the focus on the code box once
    // the window is shown.
    void TBL2GUI() override;
    // The bound boxes into the record, through the fields' rules.
    void GUI2TBL() override;
    bool ShowVersion(int version) override;
    // The caption of the bound field whose column is `column` ("M20_NAME").
    QString FieldCaption(const QString &column) const override;
    // The base's note, or "<caption>で登録" for every save when the texts say so.
    QString ChangeNote() const override;

    const QList<FieldBinding> &Bindings() const { return bindings_; }
    // The code of the record loaded (search, look-up); empty while none is.
    QString LoadedCode() const { return loadedCode_; }
    // Whether a bound box holds another value than the record shown put there.
    bool Edited() const;

protected:
    // A plain widget filling MainPanel, for the screen's .ui to be set up on.
    QWidget *FieldPanel();
    // Set by the derived screen after its setupUi: the code's box first.
    void Bind(QList<FieldBinding> bindings);
    // The screen's own checks before saving, in order; each failing one calls Fail (TBaseMstForm:
    // the last failure noted is shown).
    virtual void CheckInput() {}
    // The checks of a name and its reading: the reading
    // ("[必須]得意先名かなが正しく設定されていません"), then the name
    // ("[必須]得意先名が正しく設定されていません") must be given.
    void CheckKanaAndName(QLineEdit *kana, QLineEdit *name);
    // Writes besides the record, inside the save's transaction; raise to fail the save.
    virtual void AfterWrite() {}
    // The file dialog of the CSV export: the chosen file and the index of the chosen filter in
    // CsvFilters(); false when cancelled.
    virtual bool ChooseCsvFile(QString &file, int &filter);
    // When the focus leaves one of `boxes`: an empty `kana` gets GetKana of a non-empty `name`.
    void FillKanaOnLeaving(QLineEdit *name, QLineEdit *kana, const QList<QLineEdit *> &boxes);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *codeBox() const { return bindings_.isEmpty() ? nullptr : bindings_.first().edit; }
    QLineEdit *boxOf(const QString &field) const;
    bool askDuplicate(bool found, const QString &list);
    // The value a bound box gives back (its `take`, or its text).
    static Value taken(const FieldBinding &binding);
    // The code box filled by the code rule; answers the code.
    QString fillCode();
    // True, after saying so, when a record is loaded and the code box shows another code.
    bool refuseOtherCode(const QString &refusal);
    // Leaving the code box: the code filled; another stored code than the loaded one is loaded.
    void lookUpTypedCode();
    void loadCode(const QString &code);

    MasterScreenTexts texts_;
    std::function<std::unique_ptr<TMasterRec>()> makeRecord_;
    std::unique_ptr<TMasterRec> record_;
    QList<FieldBinding> bindings_;
    QString loadedCode_;
    // What each bound box gave back when the record was shown.
    QList<Value> shownValues_;
    bool limitsApplied_ = false;
    bool lookingUp_ = false;
    bool keepFocus_ = false;
    QLineEdit *kanaName_ = nullptr;
    QLineEdit *kanaBox_ = nullptr;
    QList<QLineEdit *> kanaLeaving_;
};

} // namespace vornex
