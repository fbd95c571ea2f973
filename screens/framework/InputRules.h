#pragma once

// The rules every entry screen applies to what the clerk types, in one place:
// - a text box holds at most what its column stores, counted as the column counts (Shift-JIS
//   bytes): LimitBytes refuses a key, a paste or an input-method commit that would go beyond
//   it, and ByteLimitMessage names the limit where a text still arrives too long (set by the
//   program, or a box whose limit was not applied);
// - the checks before a save are collected by InputChecks: each failing check notes its message
//   and the box to put the focus on; the last failure noted is the one shown.

#include <QPointer>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace vornex {

class TableDef;

// The Shift-JIS bytes of `text` as a column counts them: half-width letters, digits and katakana
// one byte, other characters two (a character Shift-JIS cannot hold counts two, as LeftBytes
// counts it).
int SjisByteCount(const QString &text);

// Keeps the box's text within `bytes` Shift-JIS bytes as the clerk types, pastes with Ctrl+V or
// commits from the input method: of what was put in, only the characters that fit are kept (a
// key beyond the limit does nothing; a commit of 21 full-width characters into a box of 40
// bytes keeps 20). The validator the box had before (digits only, a range ...) still applies
// first. A text set by the program (setText: a look-up's result) or pasted from the box's menu
// is not cut, and a box holding one stays editable: it is named at the save
// (ByteLimitMessage).
class ByteLimitValidator : public QValidator {
    Q_OBJECT
public:
    ByteLimitValidator(int bytes, const QValidator *inner, QLineEdit *box);
    int bytes() const { return bytes_; }
    // The box's own validator, applied first; null when it had none.
    const QValidator *inner() const { return inner_; }
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

protected:
    // Notes whether the box's current change comes from a key or the input method.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int bytes_;
    QPointer<const QValidator> inner_;
    // The text last validated: the box's text before the change being validated.
    mutable QString last_;
    bool typing_ = false;
};

// Gives `box` the limit of `bytes` Shift-JIS bytes (ByteLimitValidator over its own validator).
// A box with an input mask is left as it is: the mask sets its length. Applying it again
// replaces the limit.
void LimitBytes(QLineEdit *box, int bytes);

// The limit of field `field` of `def` in bytes, for a text or a code; 0 for a field of any other
// kind or width counted in characters, and for a name the definition does not have.
int FieldByteLimit(const TableDef &def, const QString &field);

// The message for a text longer than its column: "<caption>は全角20文字（40バイト）までです";
// for a code, or a column of an odd width: "<caption>は半角4文字までです".
QString ByteLimitMessage(const QString &caption, int bytes, bool halfWidth = false);

// The caption a message uses for `box`: the one given with SetBoxCaption; otherwise the text of
// the label the box stands beside (the nearest label on its left on the same row, else the nearest
// above it), without a trailing colon; "この欄" when there is none.
QString BoxCaption(const QWidget *box);
void SetBoxCaption(QWidget *box, const QString &caption);

// Boxes of codes, numbers, amounts, dates, times and postcodes take half-width text only, with
// the input method left on all day:
// - the box answers false to the input method's ImEnabled query (and keeps the attribute off),
//   so fcitx5 and ibus send it plain keys while Mozc stays on;
// - what still arrives committed by an input method, or pasted with Ctrl+V / Shift+Insert, is
//   made half-width (ToHalfWidthInput); a line edit refuses a text that keeps a character it
//   cannot take (not ASCII, or refused by its validator) with the message
//   "<caption>に「<text>」は入力できません" (BoxCaption), and the box keeps its text.
// A spin box or date picker only converts: its own rules, or TDateBox, judge the text. Applying
// it again changes nothing.
void RefuseInputMethod(QWidget *box);

// Kana boxes hold half-width katakana: hiragana and full-width katakana committed by the input
// method or pasted are converted at once, and what was typed otherwise when the clerk leaves the
// box (ToHalfWidthKana; the box is marked modified when that changed its text).
void KeepHalfWidthKana(QLineEdit *box);

// The checks before a save: every check that fails calls Fail with its message and the box the
// clerk must correct; Report then shows the last failure noted (its message, the focus on its
// box). Reset before each save.
class InputChecks {
public:
    void Reset();
    // A failed check: its message and the box to put the focus on (may be null). A later failure
    // replaces both.
    void Fail(QWidget *box, const QString &message);
    // Fail(box, message) when the box holds nothing but blanks.
    void FailIfEmpty(QLineEdit *box, const QString &message);
    // Fail(box, ByteLimitMessage(caption, bytes)) when the box's text is longer than `bytes`
    // Shift-JIS bytes; a limit of 0 or less checks nothing.
    void FailIfTooLong(QLineEdit *box, const QString &caption, int bytes);

    bool Failed() const { return !message_.isEmpty(); }
    QString Message() const { return message_; }
    QWidget *Box() const { return box_; }
    // When a check failed: the focus on its box, its message shown as an error; answers whether
    // a check failed.
    bool Report();

private:
    QString message_;
    QPointer<QWidget> box_;
};

} // namespace vornex
