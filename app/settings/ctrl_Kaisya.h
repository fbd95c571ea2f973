#pragma once

// TFrKaisya: the company page of the settings dialog ("会社情報"). Company name, postcode,
// address, telephone, fax, own closing day, business registration number and bank account, all
// kept in the control store C30. Beside the company name a search in the tax agency's
// corporate-number register fills the fields; beside the registration number a button opens the
// agency's public invoice-registration page for it. Laid out in ctrl_Kaisya.ui.

#include "HoujinNoKensaku.h"
#include "ctrl_Base.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class FrKaisya;
}

namespace vornex {

class IniFile;

// The public invoice-registration page of a registration number: the number without its "T"
// goes percent-encoded into the query key "selRegNo" of "/regno-search/detail".
QUrl InvoiceRegistrationUrl(const QString &numberWithoutT);

// The register's search as the installation configures it: the application id is
// "WebAPI"/"HoujinAppId" of the ini file, a CA file (for a proxy that re-signs) is
// "WebAPI"/"HoujinCaFile"; the endpoint is the agency's.
HoujinApiSettings HoujinSettingsFromIni(const IniFile &ini);

class TFrKaisya : public TFrTblBase {
    Q_OBJECT
public:
    // Picks one of several corporations: answers its index, or -1 when the clerk cancelled.
    using Chooser = std::function<int(const QList<THoujinRecord> &found)>;
    // Opens a page in the desktop's browser; answers whether it opened.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    explicit TFrKaisya(QWidget *parent = nullptr);
    ~TFrKaisya() override;

    // Reads every key of the page with its registry default (ControlKeys.h; the closing day
    // rounded); the edits are then unmodified.
    void clear() override;
    // Writes each edit modified since clear under its key, and always the closing day
    // (ctl::Simebi) and the account type (ctl::Syurui).
    void save() override;

    // Leaving the company name: when the name is not blank and the holder kana is, the kana
    // becomes the half-width reading of the name without its corporate form. The kana edit is
    // marked modified in any case.
    void KaisyaNMExit();
    // The corporate-number search for the trimmed company name (nothing when offline, which
    // IsInternetConnected tells the clerk, or when the name is blank). One corporation fills
    // the fields, several are offered to the chooser, none gives
    // "該当する法人が見つかりませんでした"; a failed search shows its reason. The fields filled
    // (registration number "T" + corporate number, name, holder kana in half-width katakana,
    // postcode "nnn-nnnn" when the register has seven digits, address) are marked modified and
    // the focus moves to the telephone number.
    void HoujinBtnClick();
    // The invoice-registration check: "法人番号が未設定のデータです" for "T" and thirteen zeros,
    // "登録番号は「T」と13桁の数字で入力してください" for any other number that is not "T" and
    // thirteen digits; otherwise, when online, opens InvoiceRegistrationUrl in the browser.
    void InvoiceBtnClick();

    // The search used by HoujinBtnClick; none (the start): a Web-API client configured from
    // DM->ini at each search.
    void setHoujinSearch(std::shared_ptr<HoujinSearch> search) { search_ = std::move(search); }
    // Start: a modal list of the corporations (name, address, corporate number).
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    // Start: QDesktopServices::openUrl.
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    QLineEdit *KaisyaNM = nullptr;
    QPushButton *HoujinBtn = nullptr;
    QLineEdit *PostNo = nullptr;
    QLineEdit *Address = nullptr;
    QLineEdit *TelNo = nullptr;
    QLineEdit *FaxNo = nullptr;
    QSpinBox *Simebi = nullptr;
    QLineEdit *Tourokubango = nullptr;
    QPushButton *InvoiceBtn = nullptr;
    QGroupBox *GroupBox1 = nullptr; // "口座情報"
    QLineEdit *Ginkou = nullptr;
    QLineEdit *Siten = nullptr;
    QComboBox *Syurui = nullptr;
    QLineEdit *Kouzabangou = nullptr;
    QLineEdit *Meigi = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillFrom(const THoujinRecord &record);
    int chooseAmong(const QList<THoujinRecord> &found);

    std::unique_ptr<Ui::FrKaisya> ui_;
    std::shared_ptr<HoujinSearch> search_;
    Chooser chooser_;
    UrlOpener opener_;
};

} // namespace vornex
