#include "DriverChoice.h"

#include "Base.h"
#include "CodeLookup.h"
#include "DM_Untensya.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vornex {

namespace {

const QString kAll = QStringLiteral("全て");

} // namespace

DriverChoice::DriverChoice(TBaseForm *form, QWidget *parent, QWidget *next, int codeWidth,
                           int nameMinimumWidth)
    : CodeBox(new QLineEdit(parent)), SearchButton(new QToolButton(parent)),
      NamePanel(new QLabel(kAll, parent)), form_(form) {
    CodeBox->setObjectName(QStringLiteral("UntensyuCD"));
    CodeBox->setMaxLength(32);
    CodeBox->setFixedWidth(codeWidth);
    SearchButton->setObjectName(QStringLiteral("SpeedButton1"));
    SearchButton->setText(QStringLiteral("検索"));
    SearchButton->setFocusPolicy(Qt::NoFocus);
    NamePanel->setObjectName(QStringLiteral("UntensyuNM"));
    NamePanel->setFrameShape(QFrame::Panel);
    NamePanel->setFrameShadow(QFrame::Sunken);
    NamePanel->setAutoFillBackground(true);
    QPalette white = NamePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    NamePanel->setPalette(white);
    NamePanel->setFixedHeight(CodeBox->sizeHint().height());
    NamePanel->setMinimumWidth(nameMinimumWidth);

    lookup_ = new TCodeLookup(
        form, {.code = CodeBox,
               .nameBox = NamePanel,
               .width = 4,
               .table = QStringLiteral("M30"),
               .title = QStringLiteral("運転者検索"),
               .next = next,
               .name = [this](const QString &code) { return drivers().Code2Name(code); },
               .caption = QStringLiteral("運転者コード"),
               .required = false,
               .emptyName = kAll});
    QObject::connect(SearchButton, &QToolButton::clicked, form, [this] { Search(); });
}

DriverChoice::~DriverChoice() = default;

QHBoxLayout *DriverChoice::Row() const {
    auto *row = new QHBoxLayout;
    row->addWidget(CodeBox);
    row->addWidget(SearchButton);
    row->addWidget(NamePanel, 1);
    return row;
}

TUntensyaRec &DriverChoice::drivers() {
    // Made at the first look-up: the menu builds its screens before it is known whether the
    // database could be opened, and a record needs the connection.
    if (!drivers_)
        drivers_ = std::make_unique<TUntensyaRec>();
    return *drivers_;
}

void DriverChoice::Clear() {
    Show(QString());
}

void DriverChoice::Show(const QString &code) {
    CodeBox->setText(code);
    NamePanel->setText(code.trimmed().isEmpty() ? kAll : drivers().Code2Name(code));
}

void DriverChoice::Search() {
    // Nothing chosen in the search list: every driver.
    if (lookup_->Run() && NamePanel->text().isEmpty())
        Clear();
}

bool DriverChoice::Enter() {
    if (form_->focusWidget() != CodeBox)
        return false;
    Search();
    // A driver found by the code moves on as Enter does elsewhere; after the search list the
    // look-up has put the focus where the clerk goes next.
    if (form_->focusWidget() == CodeBox && NamePanel->text() != kAll &&
        !NamePanel->text().isEmpty())
        form_->SelectNext();
    return true;
}

void DriverChoice::Fill() {
    lookup_->Fill();
}

QString DriverChoice::Code() const {
    return CodeBox->text();
}

QString DriverChoice::Name() const {
    return NamePanel->text();
}

} // namespace vornex
