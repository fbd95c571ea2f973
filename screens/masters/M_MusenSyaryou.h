#pragma once

// TM_MusenSyaryouForm: the radio-numbered vehicle master (M50), radio number, vehicle number
// and the vehicle's department, looked up in the department master. The reading is kept but
// not shown.

#include "ReferenceForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace Ui {
class MusenSyaryouPanel;
}

namespace vornex {

class TM_MusenSyaryouForm : public TReferenceForm {
    Q_OBJECT
public:
    explicit TM_MusenSyaryouForm(QWidget *parent = nullptr);
    ~TM_MusenSyaryouForm() override;

    QLineEdit *MusenCode = nullptr;   // "無線№", 4 characters
    QLineEdit *MusenName = nullptr;   // "車両№", the vehicle number; the record keeps 4
    QLineEdit *MusenKana = nullptr;   // "無線車両ｶﾅ", hidden
    QLineEdit *MusenBuCode = nullptr; // "部署コード", 2 characters
    QLabel *MusenBuName = nullptr;    // the department's name
    QToolButton *MusenBuKensakuBtn = nullptr;

protected:
    // The department must be a live one, then the vehicle number must be given; the last
    // failing check's message stays.
    void CheckInput() override;

private:
    std::unique_ptr<Ui::MusenSyaryouPanel> ui_;
};

} // namespace vornex
