#pragma once

// TCodeLookup: the look-up of one master code typed into a box of an entry screen (a driver,
// a radio number, a customer, a place): the code box, the box showing the master's name, the
// width the code is padded to, the master's table and the title of its search list.
//
// What the clerk gets, the same on every screen:
// - leaving the code box (Enter, Tab, a click elsewhere) after typing in it fills the code by
//   the code rule (digits zero-padded to the width: "7" -> "0007"; any other text trimmed) and
//   shows the master's name for it, empty when the master has no such code; left without
//   Enter, a text that is neither a number nor a code of the master stays exactly as typed;
// - Enter (or the look-up button) opens the search list on the master when the code is not in
//   it, with the code as keyword; a chosen code fills the two boxes and the focus goes to the
//   next box, otherwise it comes back to the code box;
// - the save asks Check(): a code typed and not yet left is filled first, and a code that is
//   not in the master is refused with a message naming the box:
//   "[必須]<caption>が正しく設定されていません<where>" ("[必須]" for a required box only).
// A code box not typed in since it was filled (by the screen showing a record, or by a look-up)
// keeps its name box as it stands: a name the clerk may edit (a place's) is not written over.
//
// The search list is asked through the form's ChooseCode, the one chooser every look-up goes
// through (tests answer it). The look-up is a child of its code box and lives as long as it.
// Enter reaches the screen's key handling first (key preview): the screen hands it on with
// TCodeLookup::Of(focused box)->Run().

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace vornex {

class TBaseForm;

class TCodeLookup : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QLineEdit *code = nullptr;
        QWidget *nameBox = nullptr; // a QLineEdit or a QLabel
        int width = 4;              // the master's code width
        QString table;              // "M30"
        QString title;              // "運転者検索"
        QWidget *next = nullptr;    // takes the focus after a choice in the search list
        // The master's name of a code (empty when the master has no such code).
        std::function<QString(const QString &code)> name;
        // A code found in the master or chosen in the search list (e.g. a customer's closing
        // date filled in); not called for a code the master does not have.
        std::function<void(const QString &code)> found = {};
        // The box as the check's message names it ("運転者コード"), and what follows the
        // message ("(3行目)" for a box of a line).
        QString caption = {};
        QString where = {};
        // An empty box fails the check too; the message then starts with "[必須]".
        bool required = true;
        // What the name box shows for an empty code box ("全て" where no code means every one).
        QString emptyName = {};
    };

    // The look-up of `setup.code` on `form`. The code box's look-up until it is destroyed.
    TCodeLookup(TBaseForm *form, Setup setup);
    ~TCodeLookup() override;

    // The look-up of `box` (a code box), or nullptr.
    static TCodeLookup *Of(const QObject *box);

    // The code rule: a text of the digits 0-9 (blanks around allowed) zero-padded on the left
    // to `width` digits ("7" -> "0007", "12345" -> "12345"); any other text trimmed.
    static QString Padded(const QString &typed, int width);

    QLineEdit *CodeBox() const { return setup_.code; }
    const Setup &setup() const { return setup_; }

    // Enter in the code box, or its button: fills the code and its name; when the master has
    // no such code, the search list (see above). Answers whether the search list was opened
    // (the focus has then been placed).
    bool Run();
    // Fills the code by the rule and shows its name, when the box was typed in since it was
    // last filled; found() for a code the master has.
    void Fill();
    // Whether the code as it stands (padded) is in the master; false for an empty box.
    bool Exists();
    // The save's check: Fill(), then the message when the box is empty (required) or its code
    // is not in the master; empty when the code may be saved.
    QString Check();
    // The message of a failed check.
    QString Message() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts `code` and its name into the boxes; answers whether the master has it.
    bool show(const QString &code);

    QPointer<TBaseForm> form_;
    Setup setup_;
};

} // namespace vornex
