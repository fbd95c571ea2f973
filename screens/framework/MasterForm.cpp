#include "MasterForm.h"

#include "Common.h"
#include "DM_Tokuisaki.h"
#include "InputRules.h"
#include "RecordError.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace vornex {

TMasterForm::TMasterForm(MasterScreenTexts texts,
                         std::function<std::unique_ptr<TMasterRec>()> makeRecord, QWidget *parent)
    : TBaseMstForm(texts.caption, parent), texts_(std::move(texts)),
      makeRecord_(std::move(makeRecord)) {}

TMasterForm::~TMasterForm() = default;

TMasterRec &TMasterForm::Record() {
    if (!record_)
        record_ = makeRecord_();
    return *record_;
}

void TMasterForm::FormShow() {
    TBaseMstForm::FormShow();
    if (!limitsApplied_) {
        // The record's table definition gives each box its width; the record is made here, once
        // the database can be reached, not with the screen.
        limitsApplied_ = true;
        for (const FieldBinding &b : bindings_)
            if (!qobject_cast<TNumberEdit *>(b.edit))
                LimitBytes(b.edit, FieldByteLimit(Record().Def(), b.field));
    }
    ClearBtnClick();
}

QWidget *TMasterForm::FieldPanel() {
    auto *panel = new QWidget(MainPanel);
    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

void TMasterForm::Bind(QList<FieldBinding> bindings) {
    bindings_ = std::move(bindings);
    for (const FieldBinding &b : bindings_) {
        SetBoxCaption(b.edit, b.caption);
        if (b.field == QLatin1String("KANA"))
            KeepHalfWidthKana(b.edit);
    }
    if (QLineEdit *code = codeBox())
        ImeOff(code);
}

QLineEdit *TMasterForm::boxOf(const QString &field) const {
    for (const FieldBinding &b : bindings_)
        if (b.field == field)
            return b.edit;
    return nullptr;
}

QString TMasterForm::FieldCaption(const QString &column) const {
    // A refusal can only come from a record already made.
    if (!record_)
        return QString();
    const QString prefix = record_->TBLNM + QLatin1Char('_');
    for (const FieldBinding &b : bindings_)
        if (column.compare(prefix + b.field, Qt::CaseInsensitive) == 0)
            return b.caption;
    return QString();
}

void TMasterForm::ClearBtnClick() {
    TBaseMstForm::ClearBtnClick();
    Record().RecRead(QString(), 0);
    TBL2GUI();
}

void TMasterForm::TBL2GUI() {
    for (const FieldBinding &b : bindings_) {
        const Value value = Record().Field(b.field);
        b.edit->setText(b.show ? b.show(value) : value.toString());
    }
    const int historyMax = Record().HistoryMax(Record().CODES());
    ShowHistoryStatus(Record(), historyMax);
    if (historyMax < 0 && !texts_.unstoredHistory.isEmpty())
        SetStatusText(0, texts_.unstoredHistory);
    loadedCode_ = RecordLoaded ? Record().CODES() : QString();
    shownValues_.clear();
    for (const FieldBinding &b : bindings_)
        shownValues_ << taken(b);
    if (isVisible() && codeBox() && !keepFocus_)
        codeBox()->setFocus();
}

Value TMasterForm::taken(const FieldBinding &binding) {
    return binding.take ? binding.take(binding.edit->text()) : Value(binding.edit->text());
}

bool TMasterForm::Edited() const {
    // The code box is not compared: a code typed over the loaded one is what the question is
    // about.
    for (qsizetype i = 1; i < bindings_.size() && i < shownValues_.size(); ++i)
        if (taken(bindings_.at(i)).toString() != shownValues_.at(i).toString())
            return true;
    return false;
}

QString TMasterForm::fillCode() {
    QLineEdit *code = codeBox();
    if (!code)
        return QString();
    const int index = Record().Def().indexOf(bindings_.first().field);
    const int width = index < 0 ? 0 : Record().Def().field(index).bytes;
    const QString filled = recfield::UncutCode(code->text(), width);
    // A number is shown zero-filled; any other code is left as typed, blanks and all, for a
    // refusal to show what was typed.
    const QString typed = code->text().trimmed();
    const bool number = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (number && filled != code->text())
        code->setText(filled);
    return filled;
}

bool TMasterForm::refuseOtherCode(const QString &refusal) {
    // A code typed without Enter (F2 at once) is filled here, before anything compares it.
    if (fillCode() == loadedCode_ || !RecordLoaded)
        return false;
    codeBox()->setFocus();
    ShowError(bindings_.first().caption + refusal);
    return true;
}

void TMasterForm::lookUpTypedCode() {
    if (lookingUp_ || !codeBox())
        return;
    const QScopedValueRollback busy(lookingUp_, true);
    const QString code = fillCode();
    if (!RecordLoaded || code.isEmpty() || code == loadedCode_)
        return;
    // A code no stored record has stays as typed: a save or delete then refuses it.
    if (!makeRecord_()->RecRead(code, 0))
        return;
    if (Edited() && !AskYesNo(QStringLiteral("表示中のデータが変更されています。\r\n"
                                             "変更を破棄して%1を読み込んでもよろしいですか？")
                                  .arg(code))) {
        codeBox()->setText(loadedCode_);
        return;
    }
    // The focus stays where the clerk was going.
    const QScopedValueRollback stay(keepFocus_, true);
    loadCode(code);
}

void TMasterForm::loadCode(const QString &code) {
    ClearBtnClick();
    Record().RecRead(code, 0);
    RecordLoaded = true;
    TBL2GUI();
    DeleteBtn->setEnabled(true);
}

void TMasterForm::GUI2TBL() {
    for (const FieldBinding &b : bindings_)
        Record().SetField(b.field, b.take ? b.take(b.edit->text()) : Value(b.edit->text()));
}

bool TMasterForm::ShowVersion(int version) {
    const QString code = Record().CODES();
    if (code.isEmpty() || !Record().RecRead(code, version)) {
        // The screen stays as it was: the version shown before is read again.
        Record().RecRead(code, ShownVersion());
        return false;
    }
    TBL2GUI();
    return true;
}

void TMasterForm::SearchBtnClick() {
    const QString code = ChooseCode(Record().TBLNM, texts_.searchTitle, QString());
    if (code.isEmpty())
        return;
    loadCode(code);
}

void TMasterForm::CheckKanaAndName(QLineEdit *kana, QLineEdit *name) {
    FailIfEmpty(kana, QStringLiteral("[必須]得意先名かなが正しく設定されていません"));
    FailIfEmpty(name, QStringLiteral("[必須]得意先名が正しく設定されていません"));
}

QString TMasterForm::ChangeNote() const {
    return texts_.notesUpdates ? TBaseMstForm::ChangeNote()
                               : ScreenTitle() + QStringLiteral("で登録");
}

bool TMasterForm::askDuplicate(bool found, const QString &list) {
    return !found ||
           AskYesNo(list + QStringLiteral("がすでに登録されていますが登録を続行しますか？"));
}

void TMasterForm::SaveBtnClick() {
    if (refuseOtherCode(QStringLiteral("が読み込んだデータと異なるため保存できません\r\n"
                                       "新しく登録するときはクリア(F4)してから入力してください")))
        return;
    Checks.Reset();
    CheckInput();
    for (const FieldBinding &b : bindings_) {
        // An amount that is no number the record can keep would be saved as 0.
        if (auto *number = qobject_cast<TNumberEdit *>(b.edit)) {
            if (const QString message = number->ParseMessage(b.caption); !message.isEmpty())
                Fail(number, message);
            continue;
        }
        // A text longer than its column (set by the program, or pasted past the box's limit).
        const int index = Record().Def().indexOf(b.field);
        const int bytes = FieldByteLimit(Record().Def(), b.field);
        if (bytes > 0 && SjisByteCount(taken(b).toString()) > bytes)
            Fail(b.edit, ByteLimitMessage(b.caption, bytes,
                                          Record().Def().field(index).kind == FieldKind::Code));
    }
    QLineEdit *code = codeBox();
    if (code && code->text().trimmed().isEmpty())
        code->setText(Record().LastKanriNo());
    if (Checks.Report())
        return;
    // The live row the save may replace: the one loaded, or for a new record none, or the one
    // the clerk was shown registered under the code and chose to write over.
    LiveVersion expected = Record().ReadVersion();
    if (!RecordLoaded) {
        QString list;
        // The code as it will be stored ("1" is department "01"), so that no stored row is
        // written over unasked.
        const QString stored =
            Record().Def().normalised(0, code ? code->text() : QString()).toString();
        const bool registered = Record().DoubleEntoryCechkCD(stored, list);
        if (registered) {
            const std::unique_ptr<TMasterRec> shown = makeRecord_();
            shown->RecRead(stored, 0);
            expected = shown->ReadVersion();
        }
        if (!askDuplicate(registered, list))
            return;
        QLineEdit *name = boxOf(QStringLiteral("NAME"));
        if (texts_.askNameDuplicates && name &&
            !askDuplicate(Record().DoubleEntoryCechkNM(name->text(), list), list))
            return;
    }
    RunSave([this, &expected](const QString &note) {
        Record().setReadVersion(expected);
        Record().EnsureUnchanged();
        Record().setSYSINFO(note);
        Record().EnsureWritten(Record().RecWrite());
        AfterWrite();
        return true;
    });
}

void TMasterForm::DeleteBtnClick() {
    if (!RecordLoaded ||
        refuseOtherCode(QStringLiteral("が読み込んだデータと異なるため削除できません")))
        return;
    const QString code = loadedCode_;
    RunDelete(texts_.caption, [this, &code] {
        Record().EnsureUnchanged(true);
        return DeleteMasterRecord(Record(), code, texts_.deletionNote);
    });
}

void TMasterForm::ReloadStored() {
    // The code saved or deleted: the one loaded, or the new one typed.
    const QString code = RecordLoaded ? loadedCode_ : fillCode();
    if (!code.isEmpty() && makeRecord_()->RecRead(code, 0)) {
        loadCode(code);
        return;
    }
    // Deleted by the other PC: nothing stored to show.
    ClearBtnClick();
}

const QStringList &TMasterForm::CsvFilters() {
    static const QStringList filters = {QStringLiteral("カンマ区切りテキスト(*.csv)"),
                                        QStringLiteral("タブ区切りテキスト(*.tsv)"),
                                        QStringLiteral("テキストファイル(*.txt)")};
    return filters;
}

namespace {

// A file name without its extension, and the extension with its dot ("list", ".csv").
std::pair<QString, QString> splitExtension(const QString &file) {
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.isEmpty())
        return {file, QString()};
    return {file.left(file.size() - suffix.size() - 1), QLatin1Char('.') + suffix};
}

} // namespace

QString TMasterForm::CsvFileName(const QString &chosen, int filter) {
    const QString extension = filter == 1   ? QStringLiteral(".tsv")
                              : filter == 2 ? QStringLiteral(".txt")
                                            : QStringLiteral(".csv");
    return splitExtension(chosen).first + extension;
}

QString TMasterForm::FreeFileName(const QString &file) {
    const auto [base, extension] = splitExtension(file);
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("~%1").arg(n) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool TMasterForm::ChooseCsvFile(QString &file, int &filter) {
    QString selected;
    file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                        CsvFilters().join(QStringLiteral(";;")), &selected);
    filter = qMax(0, int(CsvFilters().indexOf(selected)));
    return !file.isEmpty();
}

void TMasterForm::CsvBtnClick() {
    QString chosen;
    int filter = 0;
    if (!ChooseCsvFile(chosen, filter))
        return;
    QString file = CsvFileName(chosen, filter);
    if (QFileInfo::exists(file) &&
        !AskYesNo(QStringLiteral("同名のファイルが存在します。\r\n書きしてもよろしいですか？")))
        file = FreeFileName(file);
    try {
        Record().csvdata(file);
    } catch (const std::exception &error) {
        ShowError(ClerkMessage(error));
    }
}

void TMasterForm::FillKanaOnLeaving(QLineEdit *name, QLineEdit *kana,
                                    const QList<QLineEdit *> &boxes) {
    kanaName_ = name;
    kanaBox_ = kana;
    // The window's key preview (TBaseForm) sees the boxes' focus changes while it is shown; a
    // filter of their own would see their keys a second time.
    kanaLeaving_ = boxes;
}

bool TMasterForm::eventFilter(QObject *watched, QEvent *event) {
    // Leaving the code box for another box of the window (Enter, Tab, a click); a message box or
    // another window taking the focus is no leaving.
    if (event->type() == QEvent::FocusOut && watched == codeBox() && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            lookUpTypedCode();
    }
    if (event->type() == QEvent::FocusOut && kanaBox_ &&
        kanaLeaving_.contains(qobject_cast<QLineEdit *>(watched)) &&
        !kanaName_->text().trimmed().isEmpty() && kanaBox_->text().isEmpty())
        kanaBox_->setText(GetKana(kanaName_->text()));
    return TBaseMstForm::eventFilter(watched, event);
}

} // namespace vornex
