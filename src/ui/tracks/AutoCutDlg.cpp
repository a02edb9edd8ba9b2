#include "tracks/AutoCutDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "platform/AppServices.h"
#include "tracks/AutoCut.h"

namespace sw {
namespace {

// A spin box whose text field is reachable by its own name, as the edit beside an up-down.
QSpinBox* UpDown(QWidget* parent, const char* name, const char* editName, int minimum, int maximum,
                 int step, int position, int helpContext, QLineEdit*& edit) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(position);
    box->setWrapping(false);
    box->setProperty("helpContext", helpContext);
    edit = box->findChild<QLineEdit*>();
    edit->setObjectName(editName);
    edit->setProperty("helpContext", helpContext);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

QString LevelPercentText(int level) {
    return QString::asprintf("%3.2f%%", double(int16_t(level)) / 327.67);
}

TAutoCutDlg::TAutoCutDlg(QWidget* parent, TAutoSplit autoSplit)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowContextHelpButtonHint),
      fAutoSplit(std::move(autoSplit)) {
    setObjectName("AutoCutDlg");
    setWindowTitle("Auto-Split options");
    setProperty("helpContext", kHelpContext);

    GroupBox1 = new QGroupBox("Settings", this);
    GroupBox1->setObjectName("GroupBox1");

    Label1 = Label(GroupBox1, "Label1", "Silence &level:");
    udLevel = UpDown(GroupBox1, "udLevel", "eLevel", 1, 32767, 16, kAutoSplitDefaultLevel, 2011, eLevel);
    for (QWidget* w : {static_cast<QWidget*>(udLevel), static_cast<QWidget*>(eLevel)})
        SetHint(w, "Samples below this value are considered silence");
    Label1->setBuddy(udLevel);
    lPercent = Label(GroupBox1, "lPercent", "? %");

    Label2 = Label(GroupBox1, "Label2", "Silence &time for split:");
    udTime = UpDown(GroupBox1, "udTime", "eTime", 1, 1500, 5, kAutoSplitDefaultMinRun, 2012, eTime);
    for (QWidget* w : {static_cast<QWidget*>(udTime), static_cast<QWidget*>(eTime)})
        SetHint(w, "Silence longer than this is a split");
    Label2->setBuddy(udTime);
    Label3 = Label(GroupBox1, "Label3", "Sectors");
    Label4 = Label(GroupBox1, "Label4", "(75 sectors = 1 second)");

    Label5 = Label(GroupBox1, "Label5", "Relative split &position:");
    tbRelPos = new QSlider(Qt::Horizontal, GroupBox1);
    tbRelPos->setObjectName("tbRelPos");
    tbRelPos->setRange(0, 100);
    tbRelPos->setValue(kAutoSplitDefaultRelPos);
    tbRelPos->setPageStep(10);
    tbRelPos->setTickInterval(20);
    tbRelPos->setTickPosition(QSlider::TicksBelow);
    tbRelPos->setProperty("helpContext", 2013);
    tbRelPos->setMinimumWidth(150);
    Label5->setBuddy(tbRelPos);
    lRelPos = Label(GroupBox1, "lRelPos", "50%");
    lRelPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lRelPos->setMinimumWidth(lRelPos->fontMetrics().horizontalAdvance("100%"));

    auto* grid = new QGridLayout(GroupBox1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(udLevel, 0, 1);
    grid->addWidget(lPercent, 0, 2, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(udTime, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(Label4, 1, 3);
    grid->addWidget(Label5, 2, 0);
    grid->addWidget(tbRelPos, 2, 1, 1, 2);
    grid->addWidget(lRelPos, 2, 3);

    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnApply = new QPushButton("&Apply", this);
    btnApply->setObjectName("btnApply");
    btnHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "&Help", this);
    btnHelp->setObjectName("btnHelp");
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnOk, btnApply, btnHelp, btnCancel}) {
        b->setMinimumWidth(80);
        b->setAutoDefault(false);
    }
    btnOk->setAutoDefault(true);

    // As with a button whose modal result is OK: the dialog closes even when the run failed
    // (its error has been shown).
    connect(btnOk, &QPushButton::clicked, this, [this] {
        RunReportingErrors(this, [this] { btnApplyClick(); });
        accept();
    });
    connect(btnApply, &QPushButton::clicked, this,
            [this] { RunReportingErrors(this, [this] { btnApplyClick(); }); });
    connect(btnHelp, &QPushButton::clicked, this, &TAutoCutDlg::btnHelpClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &TAutoCutDlg::FieldHelp);

    connect(udLevel, &QSpinBox::textChanged, this, [this] { eLevelChange(); });
    connect(tbRelPos, &QSlider::valueChanged, this, [this] { tbRelPosChange(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnOk, btnApply, btnHelp, btnCancel}) buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(udLevel, udTime);
    setTabOrder(udTime, tbRelPos);
    // The edit's text is set when its up-down is attached, which reports the level at once.
    eLevelChange();
}

void TAutoCutDlg::btnApplyClick() {
    const auto level = int16_t(udLevel->value());
    const auto minRun = int16_t(udTime->value());
    if (fAutoSplit) fAutoSplit(int16_t(-level), level, tbRelPos->value(), uint32_t(minRun));
}

void TAutoCutDlg::eLevelChange() { lPercent->setText(LevelPercentText(udLevel->value())); }

void TAutoCutDlg::tbRelPosChange() { lRelPos->setText(QString("%1%").arg(tbRelPos->value())); }

void TAutoCutDlg::btnHelpClick() { ShowHelpContext(this, kHelpContext); }

void TAutoCutDlg::FieldHelp() {
    int context = kHelpContext;
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget()) {
        if (const QVariant field = w->property("helpContext"); field.isValid()) {
            context = field.toInt();
            break;
        }
    }
    ShowHelpContext(this, context);
}

void TAutoCutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    udLevel->setFocus();
    eLevel->selectAll();
}

bool TAutoCutDlg::event(QEvent* event) {
    // The title bar's help button opens the dialog's help page.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        QWhatsThis::leaveWhatsThisMode();
        btnHelpClick();
        return true;
    }
    return QDialog::event(event);
}

}  // namespace sw
