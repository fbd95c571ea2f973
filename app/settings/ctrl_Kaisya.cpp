#include "ctrl_Kaisya.h"

#include "BaseMst.h"
#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Internet.h"
#include "JapaneseText.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vornex {

namespace {

const QString kInvoiceSite = QStringLiteral("https://www.invoice-kohyo.nta.go.jp");

// Each edit of the page and its key in the control store.
struct EditKey {
    QLineEdit *TFrKaisya::*edit;
    const ctl::TextKey &key;
};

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

QLineEdit *makeEdit(QWidget *parent, const char *name, int width) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(width);
    return edit;
}

QLabel *makeLabel(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QString describe(const THoujinRecord &r) {
    return r.Name + QStringLiteral("　") + r.PrefectureName + r.CityName + r.StreetNumber +
           QStringLiteral("　(") + r.CorporateNumber + QLatin1Char(')');
}

} // namespace

QUrl InvoiceRegistrationUrl(const QString &numberWithoutT) {
    QUrl url(kInvoiceSite + QStringLiteral("/regno-search/detail"));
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

TFrKaisya::TFrKaisya(QWidget *parent) : TFrTblBase(parent) {
    setObjectName(QStringLiteral("FrKaisya"));

    KaisyaNM = makeEdit(this, "KaisyaNM", 300);
    HoujinBtn = new QPushButton(QStringLiteral("法人番号検索"), this);
    HoujinBtn->setObjectName(QStringLiteral("HoujinBtn"));
    HoujinBtn->setToolTip(
        QStringLiteral("会社名から国税局の法人番号データベースを参照し、情報を検索"));
    PostNo = makeEdit(this, "PostNo", 110);
    Address = makeEdit(this, "Address", 420);
    TelNo = makeEdit(this, "TelNo", 180);
    FaxNo = makeEdit(this, "FaxNo", 180);
    Simebi = new QSpinBox(this);
    Simebi->setObjectName(QStringLiteral("Simebi"));
    Simebi->setRange(16, 99);
    Simebi->setToolTip(QStringLiteral("伝票日付から指定日数を超えた場合アラートを表示する"));
    Tourokubango = makeEdit(this, "Tourokubango", 180);
    Tourokubango->setMaxLength(14);
    InvoiceBtn = new QPushButton(QStringLiteral("※インボイス登録確認※"), this);
    InvoiceBtn->setObjectName(QStringLiteral("InvoiceBtn"));

    GroupBox1 = new QGroupBox(QStringLiteral("口座情報"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Ginkou = makeEdit(GroupBox1, "Ginkou", 240);
    Siten = makeEdit(GroupBox1, "Siten", 240);
    Syurui = new QComboBox(GroupBox1);
    Syurui->setObjectName(QStringLiteral("Syurui"));
    Syurui->addItems({QStringLiteral("(普)"), QStringLiteral("(当)")});
    Kouzabangou = makeEdit(GroupBox1, "Kouzabangou", 180);
    Meigi = makeEdit(GroupBox1, "Meigi", 300);

    // Numbers are typed with the input method off.
    for (QLineEdit *edit : {PostNo, TelNo, FaxNo, Tourokubango, Kouzabangou})
        edit->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    auto addRow = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        grid->addWidget(makeLabel(this, label), row, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(field);
        if (extra)
            line->addWidget(extra);
        line->addStretch(1);
        grid->addLayout(line, row, 1);
        ++row;
    };
    addRow(QStringLiteral("会社名"), KaisyaNM, HoujinBtn);
    addRow(QStringLiteral("〒"), PostNo);
    addRow(QStringLiteral("住所"), Address);
    addRow(QStringLiteral("電話番号"), TelNo);
    addRow(QStringLiteral("FAX番号"), FaxNo);
    auto *unit = new QLabel(QStringLiteral("日"), this);
    addRow(QStringLiteral("自社締日"), Simebi, unit);
    addRow(QStringLiteral("事業者登録№"), Tourokubango, InvoiceBtn);

    auto *bank = new QGridLayout(GroupBox1);
    bank->setHorizontalSpacing(8);
    bank->setVerticalSpacing(8);
    int bankRow = 0;
    auto addBank = [&](const QString &label, QWidget *field) {
        bank->addWidget(makeLabel(GroupBox1, label), bankRow, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(field);
        line->addStretch(1);
        bank->addLayout(line, bankRow, 1);
        ++bankRow;
    };
    addBank(QStringLiteral("銀行名"), Ginkou);
    addBank(QStringLiteral("支店名"), Siten);
    addBank(QStringLiteral("口座種別"), Syurui);
    addBank(QStringLiteral("口座番号"), Kouzabangou);
    addBank(QStringLiteral("名義(ｶﾅ)"), Meigi);
    grid->addWidget(GroupBox1, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    KaisyaNM->installEventFilter(this);
    connect(HoujinBtn, &QPushButton::clicked, this, [this] { HoujinBtnClick(); });
    connect(InvoiceBtn, &QPushButton::clicked, this, [this] { InvoiceBtnClick(); });
}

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
        if ((this->*e.edit)->isModified())
            DM->SetSetting(e.key, (this->*e.edit)->text());
    }
    DM->SetSetting(ctl::Simebi, Simebi->value());
    DM->SetSetting(ctl::Syurui, Syurui->currentText());
}

void TFrKaisya::KaisyaNMExit() {
    if (!KaisyaNM->text().trimmed().isEmpty() && Meigi->text().trimmed().isEmpty())
        Meigi->setText(TBaseMstForm::GetKana(KaisyaNM->text()));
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
        if (chosen < 0 || chosen >= found.size())
            return;
    }
    fillFrom(found.at(chosen));
}

void TFrKaisya::fillFrom(const THoujinRecord &record) {
    if (record.SequenceNumber.isEmpty())
        return;
    Tourokubango->setText(QStringLiteral("T") + record.CorporateNumber);
    KaisyaNM->setText(record.Name);
    Meigi->setText(ToHalfWidthKatakana(record.Furigana));
    // A corporation registered abroad has no postcode; "-" alone would be stored otherwise.
    static const QRegularExpression sevenDigits(QStringLiteral("^[0-9]{7}$"));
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
    const QString number = Tourokubango->text().trimmed().mid(1, 14);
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
