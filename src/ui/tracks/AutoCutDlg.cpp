/*
 * Builds the two-mode auto-split dialog and turns its controls into the arguments of the two split
 * callbacks given to the constructor. btnApplyClick serves both OK and Apply: it runs the
 * fixed-level split or passes on to RunRelative, which writes the returned plan into the floor and
 * explanation labels. ForDocument has to come before the dialog is shown, because it pairs that
 * result with a document and clears it for another. RelativeOptions is the one reader of the
 * relative controls, shared by RunRelative and LiveSplitRule, so recording and applying use the
 * same values.
 */
#include "tracks/AutoCutDlg.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "platform/AppServices.h"
#include "tracks/AutoCut.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

// A spin box whose text field is reachable by its own name, as the edit beside an up-down.
QSpinBox* UpDown(QWidget* parent, const char* name, const char* editName, int minimum, int maximum,
                 int step, int position, int helpContext, QLineEdit*& edit) {
    // The range is set before the value, since a spin box clamps setValue to the range it has at
    // that moment.
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(position);
    box->setWrapping(false);
    box->setProperty("helpContext", helpContext);
    // The line edit is the child that QSpinBox creates for itself. The box owns it, so the pointer
    // handed back through edit is valid only as long as the box.
    edit = box->findChild<QLineEdit*>();
    edit->setObjectName(editName);
    // The help context is put on the edit as well as the box, so FieldHelp finds it on whichever
    // of the two it starts from.
    edit->setProperty("helpContext", helpContext);
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

QDoubleSpinBox* DecimalBox(QWidget* parent, const char* name, double minimum, double maximum, double step,
                        double value, const char* suffix, const char* hint) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // One decimal is set before the range and value because QDoubleSpinBox rounds both to its
    // current decimals. The 0.1 steps of the gap length need that one digit.
    box->setDecimals(1);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setSuffix(suffix);
    SetHint(box, hint);
    return box;
}

QSlider* PositionSlider(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // Positions are whole percentages from 0 to 100, which the read-outs print unchanged with "%"
    // added.
    slider->setRange(0, 100);
    slider->setValue(kAutoSplitDefaultRelPos);
    slider->setPageStep(10);
    slider->setTickInterval(20);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(150);
    return slider;
}

// The read-out of a position slider: right-aligned, wide enough for "100%".
QLabel* PercentLabel(QWidget* parent, const char* name) {
    QLabel* label = Label(parent, name, "50%");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width of the longest text is reserved up front, so going from "5%" to "100%" does not
    // shift the layout.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("100%"));
    return label;
}

}  // namespace

// The level is narrowed to 16 bits first, so it must lie within int16_t to come out as itself. The
// dialog's levels run from 1 to 32767: 16 gives "0.05%" and 32767 gives "100.00%".
QString LevelPercentText(int level) {
    return QString::asprintf("%3.2f%%", double(int16_t(level)) / 327.67);
}

// Creates all controls, then the layouts, then the connections, and last sets the state that
// depends on them. The connections come after the initial values, so setting those calls none of
// the handlers. Either callback may be empty: btnApplyClick and RunRelative test before calling.
TAutoCutDlg::TAutoCutDlg(QWidget* parent, TAutoSplit autoSplit, TRelativeSplit relativeSplit)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowContextHelpButtonHint),
      fAutoSplit(std::move(autoSplit)),
      fRelativeSplit(std::move(relativeSplit)) {
    setObjectName("AutoCutDlg");
    setWindowTitle("Auto-Split options");
    setProperty("helpContext", kHelpContext);

    GroupBox1 = new QGroupBox("Settings", this);
    GroupBox1->setObjectName("GroupBox1");

    Label1 = Label(GroupBox1, "Label1", "Silence &level:");
    // The upper bound of 32767 is the largest int16_t, so both the level and its negative fit when
    // btnApplyClick narrows them.
    udLevel = UpDown(GroupBox1, "udLevel", "eLevel", 1, 32767, 16, kAutoSplitDefaultLevel, hcAutoSplitLevel, eLevel);
    for (QWidget* w : {static_cast<QWidget*>(udLevel), static_cast<QWidget*>(eLevel)})
        SetHint(w, "Samples below this value are considered silence");
    Label1->setBuddy(udLevel);
    lPercent = Label(GroupBox1, "lPercent", "? %");

    Label2 = Label(GroupBox1, "Label2", "Silence &time for split:");
    udTime = UpDown(GroupBox1, "udTime", "eTime", 1, 1500, 5, kAutoSplitDefaultMinRun, hcAutoSplitTime, eTime);
    for (QWidget* w : {static_cast<QWidget*>(udTime), static_cast<QWidget*>(eTime)})
        SetHint(w, "Silence longer than this is a split");
    Label2->setBuddy(udTime);
    Label3 = Label(GroupBox1, "Label3", "Sectors");
    Label4 = Label(GroupBox1, "Label4", "(75 sectors = 1 second)");

    Label5 = Label(GroupBox1, "Label5", "Relative split &position:");
    tbRelPos = PositionSlider(GroupBox1, "tbRelPos");
    tbRelPos->setProperty("helpContext", hcAutoSplitPosition);
    Label5->setBuddy(tbRelPos);
    lRelPos = PercentLabel(GroupBox1, "lRelPos");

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

    // Both radio buttons have the dialog as parent, which makes them exclusive: checking one
    // unchecks the other. That is why listening to rbRelative alone is enough to follow the mode.
    rbFixed = new QRadioButton("&Fixed level", this);
    rbFixed->setObjectName("rbFixed");
    rbFixed->setChecked(true);
    rbRelative = new QRadioButton("Relative to &noise", this);
    rbRelative->setObjectName("rbRelative");
    SetHint(rbRelative, "Find the gaps of a noisy record or tape side against its own noise floor");

    GroupBox2 = new QGroupBox("Relative to noise", this);
    GroupBox2->setObjectName("GroupBox2");
    udMargin = DecimalBox(GroupBox2, "udMargin", 1, 40, 1, kRelativeDefaultMarginDb, " dB",
                       "A gap stays this far or less above the noise floor");
    udMinGap = DecimalBox(GroupBox2, "udMinGap", 0.1, 20, 0.1, kRelativeDefaultMinGapSeconds, " s",
                       "Gaps shorter than this are no split");
    udClicks = new QSpinBox(GroupBox2);
    udClicks->setObjectName("udClicks");
    udClicks->setRange(0, 500);
    udClicks->setSingleStep(5);
    udClicks->setValue(kRelativeDefaultClickMs);
    udClicks->setSuffix(" ms");
    SetHint(udClicks, "Clicks up to this long inside a gap do not end it");
    udMinTrack = DecimalBox(GroupBox2, "udMinTrack", 0, 600, 0.5, kRelativeDefaultMinTrackSeconds, " s",
                         "No track is made shorter than this");
    udTracks = new QSpinBox(GroupBox2);
    udTracks->setObjectName("udTracks");
    udTracks->setRange(1, kRelativeMaxTrackCount);
    udTracks->setValue(1);
    // Special value text is shown in place of the minimum, so 1 reads "Any" and RelativeOptions
    // turns it into 0. Asking for exactly one track is therefore not possible here.
    udTracks->setSpecialValueText("Any");
    SetHint(udTracks, "Exactly this many tracks, from the best gaps");
    tbGapPos = PositionSlider(GroupBox2, "tbGapPos");
    lGapPos = PercentLabel(GroupBox2, "lGapPos");
    lFloor = Label(GroupBox2, "lFloor", "");
    lExplain = Label(GroupBox2, "lExplain", "");
    // Needs lFloor and lExplain to exist already, as it writes the empty result into both.
    ForgetResult();
    lExplain->setWordWrap(true);
    lExplain->setMinimumWidth(320);
    // Room for the longest explanation from the start, so Apply does not resize the dialog.
    lExplain->setMinimumHeight(3 * lExplain->fontMetrics().lineSpacing());
    lExplain->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* relative = new QGridLayout(GroupBox2);
    relative->setHorizontalSpacing(8);
    relative->setVerticalSpacing(8);
    struct TRow {
        const char* name;
        const char* caption;
        QWidget* field;
    };
    int row = 0;
    for (const TRow& r : {TRow{"lMargin", "Gap &margin above the floor:", udMargin},
                          TRow{"lMinGap", "Minimum &gap:", udMinGap},
                          TRow{"lClicks", "Cl&icks ignored up to:", udClicks},
                          TRow{"lMinTrack", "Minimum trac&k length:", udMinTrack},
                          TRow{"lTracks", "Number of t&racks:", udTracks},
                          TRow{"lSplitPosition", "Split p&osition:", tbGapPos}}) {
        QLabel* label = Label(GroupBox2, r.name, r.caption);
        label->setBuddy(r.field);
        relative->addWidget(label, row, 0);
        relative->addWidget(r.field, row, 1);
        ++row;
    }
    // After the six rows of the loop row is 6, so row - 1 puts the percentage in row 5 beside its
    // slider. The floor then takes row 6 and the explanation row 7, each across all three columns.
    relative->addWidget(lGapPos, row - 1, 2);
    relative->addWidget(lFloor, row++, 0, 1, 3);
    relative->addWidget(lExplain, row, 0, 1, 3);

    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnApply = new QPushButton("&Apply", this);
    btnApply->setObjectName("btnApply");
    btnHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "&Help", this);
    btnHelp->setObjectName("btnHelp");
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    btnCancel->setObjectName("btnCancel");
    // A button with autoDefault becomes the default when it gets the focus. Turning that off for
    // all and on again for OK keeps Enter on OK while Apply, Help or Cancel has the focus.
    for (QPushButton* b : {btnOk, btnApply, btnHelp, btnCancel}) {
        b->setMinimumWidth(80);
        b->setAutoDefault(false);
    }
    btnOk->setAutoDefault(true);

    // As with a button whose modal result is OK: the dialog closes even when the run failed
    // (its error has been shown).
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // stay is assigned only when btnApplyClick returns. An exception leaves it false, and the
        // dialog is accepted.
        bool stay = false;
        RunReportingErrors(this, [this, &stay] { stay = btnApplyClick(); });
        if (!stay) accept();
    });
    // The return value is dropped because Apply leaves the dialog open in either case.
    connect(btnApply, &QPushButton::clicked, this,
            [this] { RunReportingErrors(this, [this] { btnApplyClick(); }); });
    connect(btnHelp, &QPushButton::clicked, this, &TAutoCutDlg::btnHelpClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &TAutoCutDlg::FieldHelp);

    connect(udLevel, &QSpinBox::textChanged, this, [this] { eLevelChange(); });
    connect(tbRelPos, &QSlider::valueChanged, this, [this] { tbRelPosChange(); });
    connect(tbGapPos, &QSlider::valueChanged, this,
            [this] { lGapPos->setText(QString("%1%").arg(tbGapPos->value())); });
    connect(rbRelative, &QRadioButton::toggled, this, [this] { ModeChange(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnOk, btnApply, btnHelp, btnCancel}) buttons->addWidget(b);
    auto* modes = new QHBoxLayout;
    modes->addWidget(rbFixed);
    modes->addWidget(rbRelative);
    modes->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(modes);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox2);
    main->addLayout(buttons);
    // The layout holds the dialog at its size hint, so the user cannot resize it and a label that
    // grows would make the whole window grow.
    main->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(udLevel, udTime);
    setTabOrder(udTime, tbRelPos);
    // The edit's text is set when its up-down is attached, which reports the level at once.
    eLevelChange();
    // toggled reports changes only, and none has happened since it was connected. This call
    // disables the group of the mode not chosen at the start.
    ModeChange();
}

// Relative mode runs and returns false, so OK closes after it. Fixed mode runs first and then
// looks at the number of tracks. True comes back only when the user accepted the offer and the
// relative run has been made.
bool TAutoCutDlg::btnApplyClick() {
    if (rbRelative->isChecked()) {
        RunRelative();
        return false;
    }
    const auto level = int16_t(udLevel->value());
    const auto minRun = int16_t(udTime->value());
    // The silence band is symmetric about zero: a level of 512 is passed as -512 to 512.
    if (fAutoSplit) fAutoSplit(int16_t(-level), level, tbRelPos->value(), uint32_t(minRun));
    // The offer needs a way to count the tracks, a count of 0 or 1, and a relative split to run.
    // Without any one of them the fixed run ends here quietly.
    if (!fTrackCount || fTrackCount() > 1 || !fRelativeSplit) return false;
    // Sectors become seconds at 75 to the second, so 150 sectors read "150 sectors (2.00 s)". The
    // level's own "%" is followed by a space in the text, so the later arg calls do not take it
    // for a place marker.
    const QString text =
        QString("No silence below %1 lasting longer than %2 sectors (%3 s) was found, so nothing was "
                "split.\n\nThe gaps between the songs of a record or tape side are seldom that quiet. "
                "Find them relative to the side's own noise instead?")
            .arg(LevelPercentText(level))
            .arg(minRun)
            .arg(minRun / 75.0, 0, 'f', 2);
    if (ShowMessageBox(this, QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes) != QMessageBox::Yes)
        return false;
    // Checking the button calls ModeChange at once, which enables GroupBox2. Only then can
    // udMargin take the focus, as a disabled widget refuses it.
    rbRelative->setChecked(true);
    udMargin->setFocus();
    RunRelative();
    return true;
}

// Clears only the result shown, never the settings. Opening the dialog again for the document of
// the last run keeps its floor and explanation.
void TAutoCutDlg::ForDocument(uint64_t document) {
    fDocument = document;
    if (fResultDocument != document) ForgetResult();
}

// fResultDocument stays as it was. Coming back to the earlier document finds the labels already
// empty and does not bring the old result back.
void TAutoCutDlg::ForgetResult() {
    lFloor->setText("Noise floor: ? dBFS");
    lFloor->setToolTip(QString());
    lExplain->clear();
}

void TAutoCutDlg::RunRelative() {
    // An empty std::function throws when called, so a dialog made without the relative split does
    // nothing here.
    if (!fRelativeSplit) return;
    const TRelativeSplitPlan plan = fRelativeSplit(RelativeOptions());
    // Set only after the run has returned. If it throws, the labels still show the earlier result
    // and fResultDocument still names the document it belongs to.
    fResultDocument = fDocument;
    // Where it was measured tells the user at once whether the floor is groove noise or music.
    lFloor->setText(plan.HasFloor ? QString("Noise floor: %1 dBFS at %2")
                                        .arg(plan.FloorDb, 0, 'f', 1)
                                        .arg(QString::fromStdString(SectorTimeText(plan.FloorSector)))
                                  : QString("Noise floor: ? dBFS"));
    // The first explanation line goes into the floor's tool tip when there is a floor, and the
    // other lines go into lExplain. Lines A, B, C give the tool tip A and the text B, C.
    lFloor->setToolTip(plan.HasFloor && !plan.Explanation.empty() ? QString::fromStdString(plan.Explanation[0])
                                                                  : QString());
    QStringList lines;
    for (size_t k = 1; k < plan.Explanation.size(); ++k) lines << QString::fromStdString(plan.Explanation[k]);
    // Without a floor there is no tool tip, so the first line is added to the visible text, after
    // the others: A, B, C show as B, C, A.
    if (!plan.HasFloor && !plan.Explanation.empty()) lines << QString::fromStdString(plan.Explanation[0]);
    lExplain->setText(lines.join('\n'));
}

TRelativeSplitOptions TAutoCutDlg::RelativeOptions() const {
    TRelativeSplitOptions options;
    options.MarginDb = udMargin->value();
    options.MinGapSeconds = udMinGap->value();
    options.ClickMs = udClicks->value();
    options.MinTrackSeconds = udMinTrack->value();
    // Compared with the box's minimum rather than a literal 1, so "Any" still maps to 0 if the
    // range is changed.
    options.TrackCount = udTracks->value() == udTracks->minimum() ? 0 : udTracks->value();
    options.RelPos = tbGapPos->value();
    return options;
}

// Reads the controls at the moment of the call, so later changes in the dialog do not reach a rule
// already handed out. Only the fields of the chosen mode are filled; the others keep the defaults
// of TLiveSplitRule.
TLiveSplitRule TAutoCutDlg::LiveSplitRule() const {
    TLiveSplitRule rule;
    if (rbRelative->isChecked()) {
        rule.Mode = TLiveSplitMode::Relative;
        rule.Relative = RelativeOptions();
        return rule;
    }
    // As btnApplyClick hands the values to the auto-split.
    const auto level = int16_t(udLevel->value());
    rule.Mode = TLiveSplitMode::Fixed;
    rule.Bounds = TSilenceBounds{int16_t(-level), level};
    rule.MinRun = uint32_t(int16_t(udTime->value()));
    rule.RelPos = tbRelPos->value();
    return rule;
}

void TAutoCutDlg::ModeChange() {
    const bool relative = rbRelative->isChecked();
    GroupBox1->setEnabled(!relative);
    GroupBox2->setEnabled(relative);
}

void TAutoCutDlg::eLevelChange() { lPercent->setText(LevelPercentText(udLevel->value())); }

void TAutoCutDlg::tbRelPosChange() { lRelPos->setText(QString("%1%").arg(tbRelPos->value())); }

void TAutoCutDlg::btnHelpClick() { ShowHelpContext(this, kHelpContext); }

// Walks from the focused widget up through its parents and takes the first helpContext it meets. A
// field without one, and no focus at all, end with the dialog's own context.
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

// Centres the dialog on its screen each time it is shown, then picks the first field of the active
// mode, since the other group is disabled and cannot take the focus.
void TAutoCutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen()) {
        // The frame geometry includes the title bar and borders, and move also places the frame,
        // so the whole window is centred rather than its contents.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (rbRelative->isChecked()) {
        udMargin->setFocus();
    } else {
        udLevel->setFocus();
        // With the text selected, typing replaces the old level at once.
        eLevel->selectAll();
    }
}

bool TAutoCutDlg::event(QEvent* event) {
    // The title bar's help button opens the dialog's help page.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        // What's This mode has to end first, else the user's next click would be taken as a
        // question about a widget.
        QWhatsThis::leaveWhatsThisMode();
        btnHelpClick();
        return true;
    }
    return QDialog::event(event);
}

}  // namespace sw
