#pragma once

// A small department screen (M20) on the entry-screen base, the way the master screens use it,
// and helpers shared by the framework's widget tests.

#include "BaseMst.h"
#include "DM_Busyo.h"
#include "DataModuleFixture.h"
#include "RecordingMessageSink.h"
#include "Sjis.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vornex::test {

inline const QString kDeletionNote = QStringLiteral("部署マスタデータ削除");

class TestBusyoForm : public TBaseMstForm {
public:
    explicit TestBusyoForm(QWidget *parent = nullptr)
        : TBaseMstForm(QStringLiteral("部署テスト"), parent) {
        auto *layout = new QVBoxLayout(MainPanel);
        CodeEdit = new QLineEdit(MainPanel);
        CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
        NameEdit = new QLineEdit(MainPanel);
        NameEdit->setObjectName(QStringLiteral("NameEdit"));
        KanaEdit = new QLineEdit(MainPanel);
        KanaEdit->setObjectName(QStringLiteral("KanaEdit"));
        ImeOff(CodeEdit);
        layout->addWidget(CodeEdit);
        layout->addWidget(NameEdit);
        layout->addWidget(KanaEdit);
        layout->addStretch(1);
        ClearBtnClick();
    }

    void ClearBtnClick() override {
        TBaseMstForm::ClearBtnClick();
        rec = std::make_unique<TBusyoRec>();
        CodeEdit->clear();
        NameEdit->clear();
        KanaEdit->clear();
        ClearHistoryStatus();
    }

    void SearchBtnClick() override {
        if (!rec->RecRead(CodeEdit->text(), 0))
            return;
        RecordLoaded = true;
        TBL2GUI();
        DeleteBtn->setEnabled(true);
    }

    void SaveBtnClick() override {
        if (CodeEdit->text().trimmed().isEmpty()) {
            ShowError(QStringLiteral("コードを入力してください"));
            return;
        }
        RunSave([this](const QString &note) {
            rec->setSYSINFO(note);
            return rec->RecWrite();
        });
    }

    void DeleteBtnClick() override {
        const QString code = rec->CODES();
        RunDelete(QStringLiteral("部署マスタ"),
                  [this, code] { return DeleteMasterRecord(*rec, code, kDeletionNote); });
    }

    bool ShowVersion(int version) override {
        const QString code = rec->CODES();
        if (!rec->RecRead(code, version))
            return false;
        TBL2GUI();
        return true;
    }

    void TBL2GUI() override {
        CodeEdit->setText(rec->CODES());
        NameEdit->setText(rec->NAMES());
        KanaEdit->setText(rec->KANAS());
        ShowHistoryStatus(*rec, rec->HistoryMax(rec->CODES()));
    }

    void GUI2TBL() override {
        rec->setCODES(CodeEdit->text());
        rec->setNAMES(NameEdit->text());
        rec->setKANAS(KanaEdit->text());
    }

    // Shows the window and makes it the active one, as a clerk's screen would be.
    void showActive() {
        show();
        activateWindow();
        QApplication::setActiveWindow(this);
    }

    std::unique_ptr<TBusyoRec> rec;
    QLineEdit *CodeEdit = nullptr;
    QLineEdit *NameEdit = nullptr;
    QLineEdit *KanaEdit = nullptr;
};

// Writes one department version directly through the record class, outside any screen.
inline void storeBusyo(const QString &code, const QString &name, const QString &note = {}) {
    TBusyoRec rec;
    rec.setCODES(code);
    rec.setNAMES(name);
    rec.setSYSINFO(note);
    ASSERT_TRUE(rec.RecWrite());
}

// The texts of the message boxes shown so far.
inline QStringList shownTexts(const RecordingMessageSink &sink) {
    QStringList texts;
    for (const auto &shown : sink.shown)
        texts << shown.text;
    return texts;
}

// The action log of the test's program folder.
inline QString actionLog() {
    QFile file(programFile(QStringLiteral("action.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromSjis(file.readAll());
}

} // namespace vornex::test
