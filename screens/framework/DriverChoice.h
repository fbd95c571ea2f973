#pragma once

// The driver box of the print windows (work schedule, daily report listing): a code box, its
// search button and a name panel that shows "全て" while the box is empty, for every driver.
// The code goes through the drivers' look-up (TCodeLookup over M30): Enter or the button fills
// it by the code rule and shows the name, or opens the drivers' search list; nothing chosen
// there leaves every driver.

#include <QString>

#include <memory>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace vornex {

class TBaseForm;
class TCodeLookup;
class TUntensyaRec;

class DriverChoice {
public:
    // The boxes on `parent` of `form` ("UntensyuCD", "SpeedButton1", "UntensyuNM"); after a
    // choice in the search list the focus goes to `next`.
    DriverChoice(TBaseForm *form, QWidget *parent, QWidget *next, int codeWidth,
                 int nameMinimumWidth);
    ~DriverChoice();
    DriverChoice(const DriverChoice &) = delete;
    DriverChoice &operator=(const DriverChoice &) = delete;

    // The code box, the button and the name panel in a row, the panel taking the room left.
    QHBoxLayout *Row() const;

    // Every driver: the box empty, "全て" in the panel.
    void Clear();
    // A driver by its code (empty: every driver), the name from the master.
    void Show(const QString &code);
    // The button: the look-up; nothing chosen in the search list is every driver.
    void Search();
    // Enter in the code box: the look-up, then on to the next box when a driver was found.
    // Answers whether the key was the code box's.
    bool Enter();
    // A code typed and not yet left: filled and its name shown before a print reads it.
    void Fill();

    QString Code() const;
    QString Name() const;

    QLineEdit *const CodeBox;
    QToolButton *const SearchButton;
    QLabel *const NamePanel;

private:
    TUntensyaRec &drivers();

    TBaseForm *form_;
    std::unique_ptr<TUntensyaRec> drivers_;
    TCodeLookup *lookup_ = nullptr;
};

} // namespace vornex
