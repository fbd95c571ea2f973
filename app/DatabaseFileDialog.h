#pragma once

#include "DataModule.h"

class QWidget;

namespace vornex {

// The save-file dialog in which the user names the database file to create, or picks an
// existing one to use, when the configured database cannot be opened. An existing file is
// adopted as it is, so choosing one asks no overwrite question. Below the file list it offers
// "デモデータ入りで作成する" (create with demo data): a person trying the program sees a working
// month at once.
class DatabaseFileDialog final : public DatabaseFileChooser {
public:
    std::optional<QString> chooseDatabaseFile(const QString &proposedPath) override;

    // Whether the demo-data box was ticked when the file was last chosen.
    bool demoRequested() const { return demoRequested_; }

    // The caption of the demo-data box.
    static QString demoCaption();

private:
    bool demoRequested_ = false;
};

// Writes a month of generated demo data (this month, `vehicles` vehicles) into the database DM is
// connected to, behind a progress window, when that database holds no master, daily report or
// payment yet. Answers whether demo data was written; a failure is shown to the user, and what
// the generator wrote on earlier days stays.
bool FillWithDemoData(QWidget *parent = nullptr, int vehicles = 5);

} // namespace vornex
