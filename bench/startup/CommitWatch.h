#pragma once

// An entry screen that notes when its save has committed, for the benchmarks of saves: the save
// clears the screen at once after the commit (TBaseMstForm::RunSave), so the first Clear after
// the timer is set marks it.

#include <QElapsedTimer>

namespace vornex::sample {

template <class Form> class CommitWatch : public Form {
public:
    using Form::Form;
    QElapsedTimer *timer = nullptr;
    qint64 committedAt = -1;
    void ClearBtnClick() override {
        if (timer && committedAt < 0)
            committedAt = timer->nsecsElapsed();
        Form::ClearBtnClick();
    }
};

} // namespace vornex::sample
