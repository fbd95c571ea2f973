#include "TE_Nyukin.h"

#include "CodeLookup.h"
#include "Common.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "DateBox.h"
#include "EntryDate.h"
#include "JapaneseText.h"
#include "NyukinKensaku.h"
#include "Queries.h"
#include "TypedValues.h"
#include "ui_TE_Nyukin.h"

#include <QKeyEvent>

#include <cmath>

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("入金入力");

// Which of bank, number and maturity date a kind of payment has: a transfer its bank, a cheque
// its bank and number, a bill all three.
struct KindFields {
    bool bank = false;
    bool number = false;
    bool maturity = false;
};

KindFields fieldsOfKind(int kubun) {
    switch (kubun) {
    case 2: // 小切手
        return {true, true, false};
    case 3: // 振込
        return {true, false, false};
    case 4: // 手形
        return {true, true, true};
    default:
        return {};
    }
}

int kindCode(const QComboBox *box) {
    const QList<CodeNameEntry> &kinds = NyukinKubunList();
    return NameToCode(kinds.constData(), int(kinds.size()) - 1, box->currentText());
}

QString lineText(int line) {
    return QStringLiteral("(%1行目)").arg(line);
}

// The maturity date's digits ("20240531"); the mask's separators and blanks left out.
QString maturityDigits(const QLineEdit *box) {
    // Everything but the mask's slashes and blanks: a character that is no digit makes the
    // text no date, to be named, rather than being dropped.
    QString digits;
    for (const QChar c : box->text())
        if (c != u'/' && !c.isSpace())
            digits += c;
    return digits;
}

} // namespace

const QStringList &TE_NyukinForm::KindItems() {
    static const QStringList items = {
        QString(),
        QStringLiteral("現金"),
        QStringLiteral("小切手"),
        QStringLiteral("振込"),
        QStringLiteral("手形"),
        QStringLiteral("手数料"),
        QStringLiteral("相殺"),
        QStringLiteral("クレジット"),
        QStringLiteral("QR決済"),
        QStringLiteral("値引き"),
        QStringLiteral("その他"),
    };
    return items;
}

TE_NyukinForm::TE_NyukinForm(QWidget *parent)
    : TBaseMstForm(kCaption, parent), ui_(std::make_unique<Ui::NyukinPanel>()) {
    auto *panel = new QWidget(MainPanel);
    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    ui_->setupUi(panel);
    // The print and CSV groups are not used here.
    Panel0_2->hide();
    Panel0_5->hide();
    // Client area 622 x 399.
    setFixedSize(622, 399);
    // The history panels as wide as their texts need: the frame's widths fill 770 pixels.
    const int panelWidths[] = {70, 135, 110, 135, 110};
    for (int i = 0; i < 5; ++i)
        if (auto *panel = StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i)))
            panel->setMinimumWidth(panelWidths[i]);

    DenNo = ui_->DenNo;
    NSHiduke = ui_->NSHiduke;
    TokuisakiCD = ui_->TokuisakiCD;
    KitakusyaKensakuBtn = ui_->KitakusyaKensakuBtn;
    TokuisakiNM = ui_->TokuisakiNM;
    Keissaibi = ui_->Keissaibi;
    KurikoshiGaku = ui_->KurikoshiGaku;
    TorihikiCmb = {ui_->TorihikiCmb_1, ui_->TorihikiCmb_2, ui_->TorihikiCmb_3};
    Amount = {ui_->Amount_1, ui_->Amount_2, ui_->Amount_3};
    Ginkou = {ui_->Ginkou_1, ui_->Ginkou_2, ui_->Ginkou_3};
    Tegata = {ui_->Tegata_1, ui_->Tegata_2, ui_->Tegata_3};
    Makibi = {ui_->Makibi_1, ui_->Makibi_2, ui_->Makibi_3};
    Goukei = ui_->Goukei;

    ImeOff(TokuisakiCD);
    NSHiduke->setDate(QDate::currentDate());
    TDateBox::Attach(NSHiduke, QStringLiteral("入金日付"));
    TDateBox::Attach(Keissaibi, QStringLiteral("決済日"));
    for (int i = 0; i < 3; ++i) {
        TorihikiCmb[i]->addItems(KindItems());
        // Every amount typed stays as typed; the save names one that is not an amount.
        Amount[i]->AcceptAnyText();
        ImeOff(Makibi[i]);
        connect(TorihikiCmb[i], &QComboBox::currentIndexChanged, this,
                [this, i] { UpdateLineFields(i); });
        connect(Amount[i], &QLineEdit::textChanged, this, [this] { UpdateTotal(); });
    }
    TCodeLookup::Setup customer;
    customer.code = TokuisakiCD;
    customer.nameBox = TokuisakiNM;
    customer.width = TTokuisakiRec::Def().field(0).bytes;
    customer.table = QStringLiteral("M10");
    customer.title = QStringLiteral("得意先検索");
    customer.next = Keissaibi;
    customer.name = [this](const QString &code) { return Customers().Code2Name(code); };
    customer.found = [this](const QString &) { UpdateSettlement(); };
    customer.caption = QStringLiteral("得意先コード");
    customerLookup_ = new TCodeLookup(this, customer);
    connect(KitakusyaKensakuBtn, &QToolButton::clicked, this, &TE_NyukinForm::CustomerLookup);
    connect(NSHiduke, &QDateEdit::dateChanged, this, [this] { UpdateSettlement(); });
    connect(TokuisakiCD, &QLineEdit::textChanged, this, [this] {
        if (filling_)
            return;
        // A name shown belongs to the code it was found for.
        TokuisakiNM->clear();
        UpdateSettlement();
    });
}

TE_NyukinForm::~TE_NyukinForm() {
    // The window hides while it is destroyed, and a box losing the focus (the code box, an
    // amount reformatted) must not reach this half-destroyed screen.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // Nor the look-up, which would fill the code of a screen no longer there.
    delete customerLookup_;
}

// --- Records ------------------------------------------------------------------------------------

TNyukinRec &TE_NyukinForm::NyukinRec(int line) {
    // Made when first needed: the screen is made with the menu, before the database may be
    // reachable.
    std::unique_ptr<TNyukinRec> &rec = lines_.at(line - 1);
    if (!rec) {
        rec = std::make_unique<TNyukinRec>(QStringLiteral("T20"));
        rec->RecRead(0, line, 0);
    }
    return *rec;
}

TTokuisakiRec &TE_NyukinForm::Customers() {
    if (!customers_)
        customers_ = std::make_unique<TTokuisakiRec>();
    return *customers_;
}

TNyukinRec &TE_NyukinForm::Header() {
    for (int line = 1; line <= 3; ++line)
        if (found_.at(line - 1))
            return NyukinRec(line);
    return NyukinRec(1);
}

double TE_NyukinForm::VoucherNumber() const {
    return double(RoundToInt(DenNo->text().toDouble()));
}

bool TE_NyukinForm::ReadVoucher(double number, int version) {
    bool any = false;
    for (int line = 1; line <= 3; ++line) {
        found_.at(line - 1) = NyukinRec(line).RecRead(number, line, version);
        any = any || found_.at(line - 1);
    }
    return any;
}

// --- Screen and records -------------------------------------------------------------------------

void TE_NyukinForm::TBL2GUI() {
    filling_ = true;
    const QList<CodeNameEntry> &kinds = NyukinKubunList();
    TNyukinRec &header = Header();
    const double number = found_ == std::array<bool, 3>{} ? 0.0 : header.CODES();
    DenNo->setText(QString::number(number, 'f', 0));
    NSHiduke->setDate(header.DATES());
    TokuisakiCD->setText(header.M10_CODE());
    TokuisakiNM->setText(header.M10_CODE().isEmpty() ? QString()
                                                     : Customers().Code2Name(header.M10_CODE()));
    Keissaibi->setDate(header.SDATE());
    KurikoshiGaku->setValue(header.M10_CODE().isEmpty()
                                ? 0.0
                                : Customers().GetKurikoshi(header.M10_CODE(), header.SDATE()));
    for (int i = 0; i < 3; ++i) {
        const TNyukinRec &rec = NyukinRec(i + 1);
        // A code outside the table selects the empty entry.
        TorihikiCmb[i]->setCurrentIndex(0);
        SelectComboItem(*TorihikiCmb[i],
                        CodeToName(kinds.constData(), int(kinds.size()) - 1, rec.KUBUN()));
        Amount[i]->setValue(rec.AMOUNT());
        // The beginning of a long bank name shows, not its end.
        Ginkou[i]->setText(rec.GINKOU());
        Ginkou[i]->setCursorPosition(0);
        Tegata[i]->setText(rec.TEGNO());
        Tegata[i]->setCursorPosition(0);
        Makibi[i]->setText(rec.MANKBI().isValid() ? DateToYmd(rec.MANKBI()) : QString());
    }
    UpdateTotal();
    ShowHistoryStatus(header, number == 0 ? -1 : query::PaymentHistoryMax(number));
    filling_ = false;
    DenNo->setModified(false);
    if (isVisible())
        DenNo->setFocus();
}

void TE_NyukinForm::GUI2TBL() {
    const QList<CodeNameEntry> &kinds = NyukinKubunList();
    for (int i = 0; i < 3; ++i) {
        TNyukinRec &rec = NyukinRec(i + 1);
        rec.setCODES(VoucherNumber());
        rec.setLINES(i);
        rec.setDATES(NSHiduke->date());
        rec.setM10_CODE(TokuisakiCD->text());
        rec.setSDATE(Keissaibi->date());
        rec.setKUBUN(std::max(0, NameToCode(kinds.constData(), int(kinds.size()) - 1,
                                            TorihikiCmb[i]->currentText())));
        rec.setAMOUNT(Amount[i]->value());
        rec.setGINKOU(Ginkou[i]->text());
        rec.setTEGNO(Tegata[i]->text());
        const QString maturity = maturityDigits(Makibi[i]);
        rec.setMANKBI(maturity.isEmpty() ? QDate() : YmdToDate(maturity));
    }
}

bool TE_NyukinForm::ShowVersion(int version) {
    const double number = VoucherNumber();
    if (number == 0 || !ReadVoucher(number, version)) {
        // The screen stays as it was: the version shown before is read again.
        ReadVoucher(number, ShownVersion());
        return false;
    }
    TBL2GUI();
    return true;
}

QString TE_NyukinForm::ChangeNote() const {
    return ScreenTitle() +
           (VoucherNumber() != 0 ? QStringLiteral("で更新") : QStringLiteral("で登録"));
}

QString TE_NyukinForm::FieldCaption(const QString &column) const {
    const struct {
        const char *column;
        const char16_t *caption;
    } captions[] = {
        {"T20_M10_CODE", u"得意先コード"}, {"T20_GINKOU", u"銀行"}, {"T20_TEGNO", u"手形番号"}};
    for (const auto &c : captions)
        if (column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(c.caption);
    return QString();
}

// --- Derived values -----------------------------------------------------------------------------

void TE_NyukinForm::UpdateSettlement() {
    if (filling_ || !DM)
        return;
    const QString code = TokuisakiCD->text();
    if (code.isEmpty())
        return;
    Keissaibi->setDate(Customers().GetSeikyubi(code, NSHiduke->date()));
    KurikoshiGaku->setValue(Customers().GetKurikoshi(code, Keissaibi->date()));
}

void TE_NyukinForm::UpdateTotal() {
    double total = 0;
    for (const TAmountEdit *amount : Amount)
        total += amount->value();
    Goukei->setValue(total);
}

void TE_NyukinForm::UpdateLineFields(int i) {
    const KindFields uses = fieldsOfKind(kindCode(TorihikiCmb[i]));
    const std::pair<QLineEdit *, bool> fields[] = {
        {Ginkou[i], uses.bank}, {Tegata[i], uses.number}, {Makibi[i], uses.maturity}};
    for (const auto &[box, used] : fields) {
        if (!used && !filling_)
            box->clear();
        box->setEnabled(used);
    }
}

// --- Actions ------------------------------------------------------------------------------------

void TE_NyukinForm::FormShow() {
    TBaseMstForm::FormShow();
    ClearBtnClick();
}

void TE_NyukinForm::ClearBtnClick() {
    TBaseMstForm::ClearBtnClick();
    SaveHiduke(NSHiduke->date());
    if (DM)
        Kurikoshibi = EntryDateRule::Today().LastClosedDay();
    Customers().RecRead(QString(), 0);
    found_ = {};
    for (int line = 1; line <= 3; ++line)
        NyukinRec(line).RecRead(0, line, 0);
    TBL2GUI();
    filling_ = true;
    NSHiduke->setDate(LoadHiduke());
    filling_ = false;
    shownValues_ = TypedValues(MainPanel, DenNo);
}

QString TE_NyukinForm::ChooseVoucher() {
    TNyukinKensakuForm search(this);
    search.exec();
    return search.res1;
}

void TE_NyukinForm::SearchBtnClick() {
    const QString chosen = ChooseVoucher();
    if (chosen.isEmpty())
        return;
    // Typed values are dropped only when the clerk agrees.
    if (TypedValues(MainPanel, DenNo) != shownValues_ &&
        !AskYesNo(QStringLiteral("入力中の内容は保存されていません\r\n"
                                 "破棄して伝票番号%1の入金伝票を呼び出してもよろしいですか？")
                      .arg(chosen)))
        return;
    ClearBtnClick();
    if (!ReadVoucher(chosen.toDouble(), 0)) {
        // Deleted by someone else since it was listed.
        ClearBtnClick();
        return;
    }
    RecordLoaded = true;
    TBL2GUI();
    DeleteBtn->setEnabled(true);
    shownValues_ = TypedValues(MainPanel, DenNo);
}

void TE_NyukinForm::ReloadStored() {
    const double number = VoucherNumber();
    ClearBtnClick();
    if (number == 0 || !ReadVoucher(number, 0)) {
        // Deleted by the other PC: the screen stays a new voucher.
        ClearBtnClick();
        return;
    }
    RecordLoaded = true;
    TBL2GUI();
    DeleteBtn->setEnabled(true);
    shownValues_ = TypedValues(MainPanel, DenNo);
}

void TE_NyukinForm::CustomerLookup() {
    customerLookup_->Run();
}

bool TE_NyukinForm::FormKeyDown(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        focusWidget() == TokuisakiCD) {
        CustomerLookup();
        // A customer found by its code moves on to the closing date as Enter does; the search
        // list has put the focus where it belongs.
        if (!TokuisakiNM->text().isEmpty() && focusWidget() == TokuisakiCD)
            Keissaibi->setFocus();
        return true;
    }
    return TBaseMstForm::FormKeyDown(event);
}

// --- Save and delete ----------------------------------------------------------------------------

bool TE_NyukinForm::CheckTypedValues() {
    for (int i = 0; i < 3; ++i) {
        const int line = i + 1;
        switch (Amount[i]->parsed()) {
        case TAmountEdit::Parsed::NotANumber:
            Amount[i]->setFocus();
            ShowError(QStringLiteral("金額") + lineText(line) +
                      QStringLiteral("には数字だけを入力してください"));
            return false;
        case TAmountEdit::Parsed::OutOfRange:
            Amount[i]->setFocus();
            ShowError(QStringLiteral("金額") + lineText(line) +
                      QStringLiteral("が扱える範囲を超えています"));
            return false;
        case TAmountEdit::Parsed::Amount:
            break;
        }
        const QString maturity = maturityDigits(Makibi[i]);
        if (!maturity.isEmpty() && (maturity.size() != 8 || YmdToDate(maturity) == zeroDate())) {
            Makibi[i]->setFocus();
            ShowError(QStringLiteral("満期日") + lineText(line) +
                      QStringLiteral("の日付が正しくありません"));
            return false;
        }
    }
    return true;
}

void TE_NyukinForm::CheckInput() {
    Checks.Reset();
    bool anyAmount = false;
    bool anyKind = false;
    for (int i = 2; i >= 0; --i) {
        const bool kind = TorihikiCmb[i]->currentIndex() > 0;
        const bool amount = Amount[i]->value() != 0;
        anyAmount = anyAmount || amount;
        anyKind = anyKind || kind;
        const QString message =
            QStringLiteral("[必須]入金情報") + lineText(i + 1) + QStringLiteral("に誤りがあります");
        if (kind && !amount)
            Fail(Amount[i], message);
        else if (amount && !kind)
            Fail(TorihikiCmb[i], message);
    }
    if (!anyAmount)
        Fail(Amount[0], QStringLiteral("[必須]入金金額が入力されていません"));
    if (!anyKind)
        Fail(TorihikiCmb[0], QStringLiteral("[必須]入金区分が設定されていません"));
    // The code filled by its rule and found in the master.
    if (const QString message = customerLookup_->Check(); !message.isEmpty())
        Fail(TokuisakiCD, message);
    if (const QString refusal = DateRefusal(EntryDateRule::Action::Save); !refusal.isEmpty())
        Fail(NSHiduke, refusal);
}

QDate TE_NyukinForm::StoredVoucherDate(double number) {
    if (number == 0)
        return {};
    if (!probe_)
        probe_ = std::make_unique<TNyukinRec>(QStringLiteral("T20"));
    for (int line = 1; line <= 3; ++line)
        if (probe_->RecRead(number, line, 0))
            return probe_->DATES();
    return {};
}

QString TE_NyukinForm::DateRefusal(EntryDateRule::Action action) {
    const EntryDateRule rule = EntryDateRule::Today();
    // A stored voucher of a closed period stays as it is, whatever date the screen shows now.
    const QDate stored = StoredVoucherDate(VoucherNumber());
    if (stored.isValid() && rule.IsClosed(stored))
        return rule.ClosedMessage();
    return rule.Refusal(NSHiduke->date(), action);
}

void TE_NyukinForm::FlagStoredInvoices(double number) {
    // The live lines as stored now, not as the screen read them: a version paged back to, or a
    // voucher changed on another PC since, may name other invoices than the lines it replaces.
    if (!probe_)
        probe_ = std::make_unique<TNyukinRec>(QStringLiteral("T20"));
    QList<double> flagged;
    for (int line = 1; line <= 3; ++line) {
        if (!probe_->RecRead(number, line, 0))
            continue;
        const double invoice = probe_->T40_CODE();
        if (invoice == 0 || flagged.contains(invoice))
            continue;
        if (!invoices_)
            invoices_ = std::make_unique<TSeikyusyoRec>(QStringLiteral("T40"));
        if (!invoices_->SetReCall(invoice))
            trnrec::RaiseReCallFailed(QStringLiteral("履歴作成エラー"), invoice);
        flagged << invoice;
    }
}

void TE_NyukinForm::SaveBtnClick() {
    if (!CheckTypedValues())
        return;
    CheckInput();
    if (Checks.Report())
        return;
    RunSave([this](const QString &note) {
        TNyukinRec &first = NyukinRec(1);
        double number = first.CODES();
        if (number == 0) {
            // A number drawn is used up even when the save then fails.
            first.GetNewCode();
            number = first.CODES();
        } else {
            // The voucher's lines as they were read, or refused.
            first.setReadVersion(
                LiveVersion::Newest({NyukinRec(1).ReadVersion(), NyukinRec(2).ReadVersion(),
                                     NyukinRec(3).ReadVersion()}));
            first.EnsureUnchanged();
        }
        QList<TNyukinRec *> lines;
        for (int line = 1; line <= 3; ++line) {
            TNyukinRec &rec = NyukinRec(line);
            rec.setCODES(number);
            if (rec.KUBUN() == 0 || rec.AMOUNT() == 0)
                continue;
            rec.setSYSINFO(note);
            lines << &rec;
        }
        // The invoices' flags, the history step and the lines in one statement.
        if (!writes_)
            writes_ = std::make_unique<TNyukinWrites>();
        if (writes_->Write(first, lines))
            return true;

        // Refused (nothing of it stored): written operation by operation, so that the line
        // refused is named.
        FlagStoredInvoices(number);
        first.Rec_del(number);
        for (TNyukinRec *rec : lines)
            rec->EnsureWritten(rec->RecWrite());
        return true;
    });
}

void TE_NyukinForm::DeleteBtnClick() {
    const double number = VoucherNumber();
    if (number == 0)
        return;
    // The carry-over limit binds a delete as it binds a save.
    if (const QString refusal = DateRefusal(EntryDateRule::Action::Delete); !refusal.isEmpty()) {
        NSHiduke->setFocus();
        ShowError(refusal);
        return;
    }
    if (!AskYesNo(QStringLiteral("データを削除してもよろしいですか？")))
        return;
    RunInTransaction(QStringLiteral("削除に失敗しました"), [this, number] {
        TNyukinRec &first = NyukinRec(1);
        first.setReadVersion(LiveVersion::Newest(
            {first.ReadVersion(), NyukinRec(2).ReadVersion(), NyukinRec(3).ReadVersion()}));
        first.setCODES(number);
        first.EnsureUnchanged(true);
        FlagStoredInvoices(number);
        return NyukinRec(1).Rec_del(number);
    });
}

} // namespace vornex
