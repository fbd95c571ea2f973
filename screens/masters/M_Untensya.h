#pragma once

// TM_UntensyaForm: the driver master (M30), code, name, its reading and the driver's
// department, looked up in the department master.

#include "ReferenceForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace Ui {
class UntensyaPanel;
}

namespace vornex {

class TM_UntensyaForm : public TReferenceForm {
    Q_OBJECT
public:
    explicit TM_UntensyaForm(QWidget *parent = nullptr);
    ~TM_UntensyaForm() override;

    QLineEdit *UntensyaCode = nullptr; // "運転者コード", 4 characters
    QLineEdit *UntensyaName = nullptr; // "運転者名", 40 characters
    QLineEdit *UntensyaKana = nullptr; // "運転者名ｶﾅ", 20 characters
    QLineEdit *BuCode = nullptr;       // "部署", 2 characters
    QLabel *BuNAME = nullptr;          // the department's name
    QToolButton *BuKensakuBtn = nullptr;

protected:
    // The department must be a live one, then the reading and the name must be given; the
    // last failing check's message stays.
    void CheckInput() override;

private:
    std::unique_ptr<Ui::UntensyaPanel> ui_;
};

} // namespace vornex
