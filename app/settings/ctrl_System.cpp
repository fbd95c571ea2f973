#include "ctrl_System.h"

#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vornex {

namespace {

QSpinBox *makeSpin(QWidget *parent, const char *name, int from, int to) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(from, to);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(80);
    return box;
}

QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &title) {
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// One line of a group: widgets side by side, left-aligned.
void addLine(QGroupBox *group, std::initializer_list<QWidget *> widgets) {
    auto *outer = qobject_cast<QVBoxLayout *>(group->layout());
    if (!outer)
        outer = new QVBoxLayout(group);
    auto *line = new QHBoxLayout;
    for (QWidget *w : widgets)
        line->addWidget(w);
    line->addStretch(1);
    outer->addLayout(line);
}

int readInt(const ctl::NumberKey &key) {
    return int(RoundToInt(DM->Setting(key)));
}

} // namespace

QString TFrSystem::TenkaText(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("0");
    case 1:
        return QStringLiteral("4");
    case 2:
        return QStringLiteral("9");
    default:
        return QString();
    }
}

int TFrSystem::ClampGyou(int lines) {
    return lines < 30 ? 30 : lines >= 100 ? 99 : lines;
}

TFrSystem::TFrSystem(QWidget *parent) : TFrTblBase(parent) {
    setObjectName(QStringLiteral("FrSystem"));

    GroupBox1 = makeGroup(this, "GroupBox1", QStringLiteral("計算方法"));
    tenka = new QComboBox(GroupBox1);
    tenka->setObjectName(QStringLiteral("tenka"));
    tenka->addItems(
        {QStringLiteral("切り捨て"), QStringLiteral("四捨五入"), QStringLiteral("切り上げ")});
    // The tax rate is a whole percentage; the box only keeps out what no rate can be.
    zei = makeSpin(GroupBox1, "zei", 0, 100);
    addLine(GroupBox1, {new QLabel(QStringLiteral("転嫁方法"), GroupBox1), tenka});
    addLine(GroupBox1, {new QLabel(QStringLiteral("消費税"), GroupBox1), zei,
                        new QLabel(QStringLiteral("%"), GroupBox1)});

    GroupBox2 = makeGroup(this, "GroupBox2", QStringLiteral("伝票画面"));
    Gyousuu = makeSpin(GroupBox2, "Gyousuu", 10, 99);
    addLine(GroupBox2, {new QLabel(QStringLiteral("行数"), GroupBox2), Gyousuu,
                        new QLabel(QStringLiteral("行"), GroupBox2)});

    GroupBox3 = makeGroup(this, "GroupBox3", QStringLiteral("印刷初期値"));
    PreviewChk = new QCheckBox(QStringLiteral("印刷処理時にプレビューを表示する"), GroupBox3);
    PreviewChk->setObjectName(QStringLiteral("PreviewChk"));
    addLine(GroupBox3, {PreviewChk});

    GroupBox4 = makeGroup(this, "GroupBox4", QStringLiteral("検索初期値"));
    Aimai = new QCheckBox(QStringLiteral("(※)あいまい検索を行う"), GroupBox4);
    Aimai->setObjectName(QStringLiteral("Aimai"));
    addLine(GroupBox4, {Aimai});

    GroupBox5 = makeGroup(this, "GroupBox5", QStringLiteral("データ期間"));
    EditBlock = makeSpin(GroupBox5, "EditBlock", 2, 12);
    addLine(GroupBox5,
            {new QLabel(QStringLiteral("編集可能期間"), GroupBox5), EditBlock,
             new QLabel(QStringLiteral("ヶ月（期間外の編集をブロックします）"), GroupBox5)});
    SaveMonthLabel = new QLabel(QStringLiteral("請求書保存"), GroupBox5);
    SaveMonth = makeSpin(GroupBox5, "SaveMonth", 12, 999);
    addLine(GroupBox5, {SaveMonthLabel, SaveMonth});
    SaveMonthLabel->hide();
    SaveMonth->hide();

    GroupBox6 = makeGroup(this, "GroupBox6", QStringLiteral("データーバックアップ"));
    AutoBackupChk = new QCheckBox(
        QStringLiteral("システム終了時にバックアップを自動実行する（OFF時を確認表示する）"),
        GroupBox6);
    AutoBackupChk->setObjectName(QStringLiteral("AutoBackupChk"));
    BKSedai = makeSpin(GroupBox6, "BKSedai", 1, 10);
    addLine(GroupBox6, {AutoBackupChk});
    addLine(GroupBox6, {new QLabel(QStringLiteral("保存数"), GroupBox6), BKSedai,
                        new QLabel(QStringLiteral("世代分"), GroupBox6)});

    NoteLabel = new QLabel(QStringLiteral("(※)このパソコン用の設定です"), this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    QPalette red = NoteLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    NoteLabel->setPalette(red);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    grid->addWidget(GroupBox1, 0, 0);
    grid->addWidget(GroupBox2, 0, 1);
    grid->addWidget(GroupBox3, 1, 0);
    grid->addWidget(GroupBox4, 1, 1);
    grid->addWidget(GroupBox5, 2, 0, 1, 2);
    grid->addWidget(GroupBox6, 3, 0, 1, 2);
    grid->addWidget(NoteLabel, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
}

void TFrSystem::clear() {
    const QString stored = DM->Setting(ctl::Tenka);
    for (int i = 0; i < tenka->count(); ++i)
        if (TenkaText(i) == stored)
            tenka->setCurrentIndex(i);
    loadedTenka_ = tenka->currentIndex();
    zei->setValue(readInt(ctl::Zei));
    Gyousuu->setValue(readInt(ctl::Gyou));
    EditBlock->setValue(readInt(ctl::EditBlock));
    SaveMonth->setValue(readInt(ctl::SeikyuHoji));
    BKSedai->setValue(readInt(ctl::BackupSedai));
    PreviewChk->setChecked(readInt(ctl::Preview) == 1);
    AutoBackupChk->setChecked(readInt(ctl::AutoBackup) == 1);
    Aimai->setChecked(DM->ini->ReadBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), true));
}

void TFrSystem::save() {
    if (tenka->currentIndex() != loadedTenka_ && tenka->currentIndex() >= 0)
        DM->SetSetting(ctl::Tenka, TenkaText(tenka->currentIndex()));
    if (zei->value() != DM->Setting(ctl::Zei))
        DM->SetSetting(ctl::Zei, zei->value());
    if (Gyousuu->value() != DM->Setting(ctl::Gyou)) {
        const int lines = ClampGyou(Gyousuu->value());
        Gyousuu->setValue(lines);
        DM->SetSetting(ctl::Gyou, lines);
    }
    DM->SetSetting(ctl::Preview, PreviewChk->isChecked() ? 1 : 0);
    DM->ini->WriteBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), Aimai->isChecked());
    DM->SetSetting(ctl::EditBlock, EditBlock->value());
    DM->SetSetting(ctl::SeikyuHoji, SaveMonth->value());
    DM->SetSetting(ctl::AutoBackup, AutoBackupChk->isChecked() ? 1 : 0);
    DM->SetSetting(ctl::BackupSedai, BKSedai->value());
}

} // namespace vornex
