#pragma once

// Driving the payment screens as a clerk does: windows shown and active offscreen on a real
// embedded database, digits typed key by key, kinds chosen with the arrow keys, message boxes
// answered by a recording sink; what was stored read back through the record classes.

#include "DM_Nyukin.h"
#include "DM_Tokuisaki.h"
#include "DataModuleFixture.h"
#include "RecordingMessageSink.h"
#include "TE_Nyukin.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vornex::test {

inline const QString kAskSave = QStringLiteral("保存してもよろしいですか？");

// Shown and active, as a window the clerk works in.
inline void showActive(QWidget &window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
}

// A customer of the master: code, name, closing day (31: month end) and opening balance.
inline void storeCustomer(const QString &code, const QString &name, int closingDay = 31,
                          double openingBalance = 0) {
    TTokuisakiRec rec;
    rec.setCODES(code);
    rec.setNAMES(name);
    rec.setSIME(closingDay);
    rec.setKURI(recfield::CurrencyFromYen(openingBalance));
    ASSERT_TRUE(rec.RecWrite());
}

// One payment line written through the record class, outside any screen.
struct StoredLine {
    double voucher;
    int line; // 1 to 3
    QDate date;
    QString customer;
    int kubun;
    double amount;
    QDate closing = {}; // none: the payment date
    QString bank = {};
    QString bill = {};
};

inline void storeLine(const StoredLine &l) {
    TNyukinRec rec;
    rec.RecRead(0, l.line, 0);
    rec.setCODES(l.voucher);
    rec.setDATES(l.date);
    rec.setM10_CODE(l.customer);
    rec.setKUBUN(l.kubun);
    rec.setAMOUNT(l.amount);
    rec.setSDATE(l.closing.isValid() ? l.closing : l.date);
    rec.setGINKOU(l.bank);
    rec.setTEGNO(l.bill);
    ASSERT_TRUE(rec.RecWrite());
}

// Line `line` of voucher `voucher` as stored (version `version`), null when there is none.
inline std::unique_ptr<TNyukinRec> storedLine(double voucher, int line, int version = 0) {
    auto rec = std::make_unique<TNyukinRec>();
    if (!rec->RecRead(voucher, line, version))
        return nullptr;
    return rec;
}

// The texts of the message boxes shown so far.
inline QStringList shownTexts(const RecordingMessageSink &sink) {
    QStringList texts;
    for (const auto &shown : sink.shown)
        texts << shown.text;
    return texts;
}

// Types into a box as a clerk does, focus first, no Enter: ASCII key by key, anything else as
// the input method hands it over (one committed string).
inline void type(QWidget *box, const QString &text) {
    box->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        edit->selectAll();
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        return;
    }
    QTest::keyClick(box, Qt::Key_Backspace);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

// A key on the widget that has the focus.
inline void press(int key) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
}

// The payment entry whose search lists answer from the test: `voucher` is the voucher chosen in
// the payment search, `customer` the code chosen in the customers' list (empty: none chosen);
// each customers' list opened is noted as "title|keyword".
class ScriptedNyukinForm : public TE_NyukinForm {
public:
    QString voucher;
    QString customer;
    QStringList lookups;

protected:
    QString ChooseVoucher() override { return voucher; }
    QString ChooseCode(const QString &, const QString &title, const QString &keyword) override {
        lookups << title + QLatin1Char('|') + keyword;
        return customer;
    }
};

} // namespace vornex::test
