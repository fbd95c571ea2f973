#pragma once

// TM_BusyoForm: the department master (M20), code, name and its reading. The reference of the
// master screens: its layout is M_Busyo.ui, its fields a binding table, and only its checks
// are its own.

#include "MasterForm.h"

#include <memory>

namespace Ui {
class BusyoPanel;
}

namespace vornex {

class TM_BusyoForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TM_BusyoForm(QWidget *parent = nullptr);
    ~TM_BusyoForm() override;

    QLineEdit *BuCode = nullptr; // "部署コード", 2 characters
    QLineEdit *BuName = nullptr; // "部署名", 40 characters
    QLineEdit *BuKana = nullptr; // "部署名カナ", 20 characters

protected:
    // The reading, then the name, must be given; the last failing check's message stays.
    void CheckInput() override;

private:
    std::unique_ptr<Ui::BusyoPanel> ui_;
};

} // namespace vornex
