#pragma once

// "乗車データ取込": the window of the daily report entry's toolbar that loads the credit rides of a
// meter or dispatch CSV file. The clerk chooses a file and a profile, checks it (the problems
// with their file lines, the reports that would be made), imports, and opens a made report in
// the entry screen by double-clicking it. Nothing is written while a problem remains unless
// "誤りのある行を除いて取り込む" is ticked. The reading, checking and writing: RideImport.h.

#include "RideImport.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vornex {

class TRideImportForm : public QDialog {
    Q_OBJECT
public:
    explicit TRideImportForm(QWidget *parent = nullptr);
    ~TRideImportForm() override;

    QComboBox *ProfileBox = nullptr;
    QLineEdit *FileEdit = nullptr;
    QPushButton *FileBtn = nullptr;   // "参照..."
    QPushButton *CheckBtn = nullptr;  // "チェック"
    QPushButton *ImportBtn = nullptr; // "取込"
    QCheckBox *LeaveOutBox = nullptr; // "誤りのある行を除いて取り込む"
    QLabel *SummaryLabel = nullptr;
    QTableWidget *ProblemList = nullptr; // 行, 内容
    QTableWidget *ReportList = nullptr;  // 日付, 運転者, 無線, 車両, 件数, 日報番号

    // Reads and checks the file; answers whether it could be read.
    bool CheckFile();
    // Checks the file again and imports it; answers whether anything was written.
    bool ImportFile();
    // The report the clerk double-clicked, once the window has closed; 0 when none.
    double ChosenReport() const { return chosen_; }

protected:
    // The file chosen in the file dialog; empty when none. Tests answer it themselves.
    virtual QString ChooseFile();

private:
    void showCheck();
    void openReportAt(int row);

    std::optional<rides::CheckResult> check_;
    QList<double> made_;
    double chosen_ = 0;
};

} // namespace vornex
