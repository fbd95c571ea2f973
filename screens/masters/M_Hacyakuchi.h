#pragma once

// TM_HacyakuchiForm: the departure and arrival place master (M40), code, name and its
// reading.

#include "MasterForm.h"

#include <QLineEdit>

#include <memory>

namespace Ui {
class HacyakuchiPanel;
}

namespace vornex {

class TM_HacyakuchiForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TM_HacyakuchiForm(QWidget *parent = nullptr);
    ~TM_HacyakuchiForm() override;

    QLineEdit *TiCode = nullptr; // "発着地コード", 4 characters
    QLineEdit *TiName = nullptr; // "発着地名称", 40 characters
    QLineEdit *TiKana = nullptr; // "発着地カナ", 20 characters

protected:
    // The reading, then the name, must be given; the last failing check's message stays.
    void CheckInput() override;

private:
    std::unique_ptr<Ui::HacyakuchiPanel> ui_;
};

} // namespace vornex
