/*
 * Moves company details between the edits of a settings page and the control store, fills them
 * from a corporate-number search and opens the public page of a registration number. These paths
 * share each edit's modified flag: clear resets it, typing sets it, and save writes just the edits
 * that carry it. Because setText drops the flag, code that fills an edit has to set it afterwards,
 * or save skips the value. Search, chooser and browser can each be replaced from outside; without
 * a replacement the built-in way is used.
 */
#include "ctrl_Kaisya.h"

#include "BaseMst.h"
#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Internet.h"
#include "JapaneseText.h"

#include "ui_ctrl_Kaisya.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace vornex {

namespace {

const QString kInvoiceSite = QStringLiteral("https://www.invoice-kohyo.nta.go.jp");

// Each edit of the page and its key in the control store.
struct EditKey {
    QLineEdit *TFrKaisya::*edit;
    const ctl::TextKey &key;
};

// clear and save both walk this table, so an edit added here is loaded and stored without further
// code. The closing day and the account type are not line edits and are handled separately in
// both.
const EditKey kEditKeys[] = {
    {&TFrKaisya::KaisyaNM, ctl::Company},
    {&TFrKaisya::PostNo, ctl::PostNo},
    {&TFrKaisya::Address, ctl::Address},
    {&TFrKaisya::TelNo, ctl::TelNo},
    {&TFrKaisya::FaxNo, ctl::FaxNo},
    {&TFrKaisya::Tourokubango, ctl::Tourokubango},
    {&TFrKaisya::Ginkou, ctl::Ginkou},
    {&TFrKaisya::Siten, ctl::Siten},
    {&TFrKaisya::Kouzabangou, ctl::Kouzabangou},
    {&TFrKaisya::Meigi, ctl::Meigi},
};

// The width of the widest label in the first column of `grid`.
int labelColumnWidth(const QGridLayout *grid) {
    int width = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // itemAtPosition gives null for an empty cell. A cell with another widget is skipped too,
        // so a wide field or box starting in this column does not count as a label. Without labels
        // the result is 0.
        const QLayoutItem *item = grid->itemAtPosition(row, 0);
        if (item && qobject_cast<const QLabel *>(item->widget()))
            width = std::max(width, item->sizeHint().width());
    }
    return width;
}

QString describe(const THoujinRecord &r) {
    return r.Name + QStringLiteral("　") + r.PrefectureName + r.CityName + r.StreetNumber +
           QStringLiteral("　(") + r.CorporateNumber + QLatin1Char(')');
}

} // namespace

QUrl InvoiceRegistrationUrl(const QString &numberWithoutT) {
    QUrl url(kInvoiceSite + QStringLiteral("/regno-search/detail"));
    // The number is encoded before it is joined to the key, so a "&" in it arrives as "%26" and
    // cannot begin a second query item. StrictMode takes the text as already encoded.
    url.setQuery(QStringLiteral("selRegNo=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(numberWithoutT)),
                 QUrl::StrictMode);
    return url;
}

HoujinApiSettings HoujinSettingsFromIni(const IniFile &ini) {
    HoujinApiSettings settings;
    settings.applicationId =
        ini.ReadString(QStringLiteral("WebAPI"), QStringLiteral("HoujinAppId"), QString())
            .trimmed();
    settings.caFile =
        ini.ReadString(QStringLiteral("WebAPI"), QStringLiteral("HoujinCaFile"), QString())
            .trimmed();
    return settings;
}

TFrKaisya::TFrKaisya(QWidget *parent) : TFrTblBase(parent), ui_(std::make_unique<Ui::FrKaisya>()) {
    ui_->setupUi(this);
    KaisyaNM = ui_->KaisyaNM;
    HoujinBtn = ui_->HoujinBtn;
    PostNo = ui_->PostNo;
    Address = ui_->Address;
    TelNo = ui_->TelNo;
    FaxNo = ui_->FaxNo;
    Simebi = ui_->Simebi;
    Tourokubango = ui_->Tourokubango;
    InvoiceBtn = ui_->InvoiceBtn;
    GroupBox1 = ui_->GroupBox1;
    Ginkou = ui_->Ginkou;
    Siten = ui_->Siten;
    Syurui = ui_->Syurui;
    Kouzabangou = ui_->Kouzabangou;
    Meigi = ui_->Meigi;
    // Numbers are typed half-width with the input method left on; the account holder is kept
    // in half-width katakana.
    for (QLineEdit *box : {PostNo, TelNo, FaxNo, Tourokubango, Kouzabangou})
        TBaseMstForm::ImeOff(box);
    KeepHalfWidthKana(Meigi);

    // The account fields start where the fields above them do: the group's label column ends
    // where the page's ends, whatever the labels measure in the screen font.
    const int inset = GroupBox1->contentsMargins().left() + ui_->BankGrid->contentsMargins().left();
    // With page labels 90 wide, bank labels 80 and an inset of 20, column becomes max(90, 100) =
    // 100, and the group's own label column gets 100 - 20 = 80.
    const int column =
        std::max(labelColumnWidth(ui_->PageGrid), labelColumnWidth(ui_->BankGrid) + inset);
    ui_->PageGrid->setColumnMinimumWidth(0, column);
    ui_->BankGrid->setColumnMinimumWidth(0, column - inset);

    KaisyaNM->installEventFilter(this);
    connect(HoujinBtn, &QPushButton::clicked, this, [this] { HoujinBtnClick(); });
    connect(InvoiceBtn, &QPushButton::clicked, this, [this] { InvoiceBtnClick(); });
}

// Defined here because the header only forward-declares Ui::FrKaisya, and unique_ptr needs the
// complete type to delete it.
TFrKaisya::~TFrKaisya() = default;

bool TFrKaisya::eventFilter(QObject *watched, QEvent *event) {
    if (watched == KaisyaNM && event->type() == QEvent::FocusOut)
        KaisyaNMExit();
    return TFrTblBase::eventFilter(watched, event);
}

void TFrKaisya::clear() {
    for (const EditKey &e : kEditKeys) {
        (this->*e.edit)->setText(DM->Setting(e.key));
        (this->*e.edit)->setModified(false);
    }
    SelectComboItem(*Syurui, DM->Setting(ctl::Syurui));
    Simebi->setValue(int(RoundToInt(DM->Setting(ctl::Simebi))));
}

void TFrKaisya::save() {
    for (const EditKey &e : kEditKeys) {
        // An untouched edit is not written, so a default that clear merely displayed is not turned
        // into a stored value.
        if ((this->*e.edit)->isModified())
            DM->SetSetting(e.key, (this->*e.edit)->text());
    }
    DM->SetSetting(ctl::Simebi, Simebi->value());
    DM->SetSetting(ctl::Syurui, Syurui->currentText());
}

void TFrKaisya::KaisyaNMExit() {
    if (!KaisyaNM->text().trimmed().isEmpty() && Meigi->text().trimmed().isEmpty())
        Meigi->setText(TBaseMstForm::GetKana(KaisyaNM->text()));
    // Set after setText, which clears the flag; otherwise the generated kana would not reach the
    // store.
    Meigi->setModified(true);
}

void TFrKaisya::HoujinBtnClick() {
    if (!IsInternetConnected(true))
        return;
    const QString name = KaisyaNM->text().trimmed();
    if (name.isEmpty())
        return;
    QList<THoujinRecord> found;
    try {
        if (search_) {
            found = search_->search(name);
        } else {
            // Built anew for each search. Without a data module or its ini file the default
            // settings are used instead of dereferencing null.
            HoujinApiSearch api(DM && DM->ini ? HoujinSettingsFromIni(*DM->ini)
                                              : HoujinApiSettings{});
            found = api.search(name);
        }
    } catch (const HoujinSearchError &error) {
        ShowError(error.message());
        return;
    }
    if (found.isEmpty()) {
        ShowInfo(QStringLiteral("該当する法人が見つかりませんでした"));
        return;
    }
    int chosen = 0;
    if (found.size() > 1) {
        chosen = chooseAmong(found);
        // Covers the -1 of a cancelled choice and also an index outside the list from a replaced
        // chooser, since at() requires a valid one.
        if (chosen < 0 || chosen >= found.size())
            return;
    }
    fillFrom(found.at(chosen));
}

void TFrKaisya::fillFrom(const THoujinRecord &record) {
    // A record without a sequence number is treated as no record: fields, flags and focus stay as
    // they are.
    if (record.SequenceNumber.isEmpty())
        return;
    Tourokubango->setText(QStringLiteral("T") + record.CorporateNumber);
    KaisyaNM->setText(record.Name);
    Meigi->setText(ToHalfWidthKatakana(record.Furigana));
    // A corporation registered abroad has no postcode; "-" alone would be stored otherwise.
    static const QRegularExpression sevenDigits(QStringLiteral("^[0-9]{7}$"));
    // For example "1000001" becomes "100-0001"; a value that does not match empties the edit.
    PostNo->setText(sevenDigits.match(record.PostCode).hasMatch()
                        ? record.PostCode.left(3) + QLatin1Char('-') + record.PostCode.mid(3, 4)
                        : QString());
    Address->setText(record.PrefectureName + record.CityName + record.StreetNumber);
    for (QLineEdit *edit : {Tourokubango, KaisyaNM, Meigi, PostNo, Address})
        edit->setModified(true);
    TelNo->setFocus();
}

int TFrKaisya::chooseAmong(const QList<THoujinRecord> &found) {
    if (chooser_)
        return chooser_(found);
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("法人の選択"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("該当する法人が複数あります。登録する法人を選んでください"), &dialog));
    auto *list = new QListWidget(&dialog);
    for (const THoujinRecord &r : found)
        list->addItem(describe(r));
    // Preselected, so accepting without a click returns index 0. Rows follow the order of found,
    // so the row number is also the index into it.
    list->setCurrentRow(0);
    list->setMinimumSize(560, 260);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("選択"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted ? list->currentRow() : -1;
}

void TFrKaisya::InvoiceBtnClick() {
    // Up to fourteen characters after the first are taken, one more than a valid number has. So
    // "T" with fourteen zeros does not equal the thirteen zeros below and falls to the pattern
    // check.
    const QString number = Tourokubango->text().trimmed().mid(1, 14);
    // Tested before the pattern, which "T" and thirteen zeros would also satisfy, so that the
    // clerk gets the more specific message.
    if (number == QLatin1String("0000000000000")) {
        ShowError(QStringLiteral("法人番号が未設定のデータです"));
        return;
    }
    // Anything but thirteen digits would only open the agency's page on an error.
    static const QRegularExpression registration(QStringLiteral("^T[0-9]{13}$"));
    if (!registration.match(Tourokubango->text().trimmed()).hasMatch()) {
        ShowError(QStringLiteral("登録番号は「T」と13桁の数字で入力してください"));
        return;
    }
    if (!IsInternetConnected(true))
        return;
    const QUrl url = InvoiceRegistrationUrl(number);
    const bool opened = opener_ ? opener_(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowError(QStringLiteral("ブラウザを開けませんでした"));
}

} // namespace vornex
