/*
 * Builds the settings dialog and carries preferences between its controls and the settings store.
 * Values and SetValues are the two directions of that path. FormCreate takes the controls'
 * starting values, lets ReadPreferences change them, shows the result and then has the settings
 * applied; OK gathers the controls again and writes them. Because FormCreate reads the controls,
 * it can run only after they have all been made. Combo box positions stand for values, so a change
 * to the order of their entries must be matched in both Values and SetValues.
 */
#include "prefs/SettingsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/AppServices.h"

namespace sw {

namespace {

QColor ToQColor(const TRgb& c) { return QColor(c.Red, c.Green, c.Blue); }

// Converts to RGB once, since a QColor may hold another colour model such as HSV. Each component
// is then 0 to 255, so the casts to uint8_t lose nothing; alpha is dropped.
TRgb ToRgb(const QColor& c) {
    const QColor rgb = c.toRgb();
    return TRgb{uint8_t(rgb.red()), uint8_t(rgb.green()), uint8_t(rgb.blue())};
}

}  // namespace

// The store is kept by reference and must outlive the dialog. The values given to controls here
// are fallbacks: they stay in force for settings that ReadPreferences leaves alone.
TSettingsDialog::TSettingsDialog(QWidget* parent, TSettingsStore& store,
                                 std::function<void()> applySettings)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      FStore(store),
      FApplySettings(std::move(applySettings)) {
    setObjectName("SettingsDialog");
    setWindowTitle("Splicewell - Settings");
    setProperty("helpContext", kHelpContext);

    GroupBox2 = new QGroupBox("Layout", this);
    GroupBox2->setObjectName("GroupBox2");
    cbFlat = new QCheckBox("Use '97 style &flat buttons", GroupBox2);
    cbFlat->setObjectName("cbFlat");
    SetHint(cbFlat, "Changes the appearance of the toolbar buttons");
    cbFlat->setChecked(true);
    auto* layoutBox = new QVBoxLayout(GroupBox2);
    layoutBox->addWidget(cbFlat);

    GroupBox1 = new QGroupBox("Track colors", this);
    GroupBox1->setObjectName("GroupBox1");
    const QString colorHint = "Click on any colored panel to modify that color";
    SetHint(GroupBox1, colorHint);
    auto* colorGrid = new QGridLayout(GroupBox1);
    colorGrid->setHorizontalSpacing(8);
    colorGrid->setVerticalSpacing(8);
    // Holds the addresses of the eight members, so that the loop can fill them by number. Entry k
    // - 1 belongs to panel k, the same numbering that Panels and Panel use.
    TColorPanel** panels[kTrackColorCount] = {&Panel1, &Panel2, &Panel3, &Panel4,
                                              &Panel5, &Panel6, &Panel7, &Panel8};
    const TTrackColors defaults = DefaultTrackColors();
    for (int k = 1; k <= kTrackColorCount; ++k) {
        auto* panel = new TColorPanel(QString("&%1").arg(k), GroupBox1);
        panel->setObjectName(QString("Panel%1").arg(k));
        panel->setProperty("Tag", k);
        panel->SetColor(ToQColor(defaults[size_t(k - 1)]));
        SetHint(panel, colorHint);
        connect(panel, &QPushButton::clicked, this, [this, panel] { Panel1Click(panel); });
        // Four panels to a row: panel 4 lands at row 0, column 3, and panel 6 at row 5 / 4 = 1,
        // column 5 % 4 = 1.
        colorGrid->addWidget(panel, (k - 1) / 4, (k - 1) % 4);
        *panels[k - 1] = panel;
    }

    PerfBoost = new TRadioGroup("Recording &Priority Boost", {"&Normal", "H&igh", "&Real-time"}, this);
    PerfBoost->setObjectName("PerfBoost");
    PerfBoost->SetItemIndex(1);

    GroupBox3 = new QGroupBox("Problem solving", this);
    GroupBox3->setObjectName("GroupBox3");
    Label1 = new QLabel("Recording mode", GroupBox3);
    Label1->setObjectName("Label1");
    tbRecMode = new QSlider(Qt::Horizontal, GroupBox3);
    tbRecMode->setObjectName("tbRecMode");
    // The position is stored as it is in RecThdMode: 0 at the Compatibility end, 2 at the
    // Performance end. A stored value outside this range is pulled to the nearer end by setValue.
    tbRecMode->setRange(0, 2);
    tbRecMode->setPageStep(1);
    tbRecMode->setSingleStep(1);
    tbRecMode->setTickInterval(1);
    tbRecMode->setTickPosition(QSlider::TicksBelow);
    tbRecMode->setValue(2);
    tbRecMode->setMinimumWidth(210);
    SetHint(tbRecMode, "Toggles between 'Window', 'Indirect Thread' and 'Direct Thread' modes");
    Label1->setBuddy(tbRecMode);
    lCompatibility = new QLabel("Compatibility", GroupBox3);
    lCompatibility->setObjectName("lCompatibility");
    lPerformance = new QLabel("Performance", GroupBox3);
    lPerformance->setObjectName("lPerformance");
    lPerformance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* modeBox = new QVBoxLayout(GroupBox3);
    modeBox->addWidget(Label1);
    modeBox->addWidget(tbRecMode);
    auto* ends = new QHBoxLayout;
    ends->addWidget(lCompatibility);
    ends->addStretch(1);
    ends->addWidget(lPerformance);
    modeBox->addLayout(ends);

    GroupBox4 = new QGroupBox("Confirmations", this);
    GroupBox4->setObjectName("GroupBox4");
    cbConfChanges = new QCheckBox("Confirm unsaved changes on exit/new/open", GroupBox4);
    cbConfChanges->setObjectName("cbConfChanges");
    cbConfChanges->setChecked(TPreferences{}.ConfChanges);  // what a new settings file holds
    auto* confirmBox = new QVBoxLayout(GroupBox4);
    confirmBox->addWidget(cbConfChanges);

    GrpCdWriting = new QGroupBox("CD writing", this);
    GrpCdWriting->setObjectName("GrpCdWriting");
    cbDiscMinutes = new QComboBox(GrpCdWriting);
    cbDiscMinutes->setObjectName("cbDiscMinutes");
    // Values and SetValues take index 0 for 74 minutes and index 1 for 80, so the order of these
    // entries matters.
    cbDiscMinutes->addItems({"74 min", "80 min"});
    cbDiscMinutes->setCurrentIndex(1);
    auto* discBox = new QHBoxLayout(GrpCdWriting);
    discBox->addWidget(new QLabel("Disc length:", GrpCdWriting));
    discBox->addWidget(cbDiscMinutes);
    discBox->addStretch(1);

    GrpSplits = new QGroupBox("Splits", this);
    GrpSplits->setObjectName("GrpSplits");
    cbSnapSplits = new QCheckBox("S&nap splits made by hand to the quietest sector within 0.5 s", GrpSplits);
    cbSnapSplits->setObjectName("cbSnapSplits");
    cbSnapSplits->setChecked(false);
    seReviewSeconds = new QSpinBox(GrpSplits);
    seReviewSeconds->setObjectName("seReviewSeconds");
    seReviewSeconds->setRange(kReviewSecondsMin, kReviewSecondsMax);
    seReviewSeconds->setValue(3);
    seReviewSeconds->setSuffix(" s");
    cbReviewDoubtful = new QComboBox(GrpSplits);
    cbReviewDoubtful->setObjectName("cbReviewDoubtful");
    // Index 1, "only", is what Values reports as ReviewDoubtfulOnly.
    cbReviewDoubtful->addItems({"first", "only"});
    auto* splitsBox = new QGridLayout(GrpSplits);
    splitsBox->addWidget(cbSnapSplits, 0, 0, 1, 3);
    auto* secondsLabel = new QLabel("Re&view plays each side of a split:", GrpSplits);
    secondsLabel->setBuddy(seReviewSeconds);
    splitsBox->addWidget(secondsLabel, 1, 0);
    splitsBox->addWidget(seReviewSeconds, 1, 1);
    auto* doubtfulLabel = new QLabel("Doubtful splits in the review:", GrpSplits);
    doubtfulLabel->setBuddy(cbReviewDoubtful);
    splitsBox->addWidget(doubtfulLabel, 2, 0);
    splitsBox->addWidget(cbReviewDoubtful, 2, 1);
    splitsBox->setColumnStretch(2, 1);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "&Help", this);
    BitBtn3->setObjectName("BitBtn3");
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->setMinimumWidth(80);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // As with a button whose modal result is OK: the dialog closes with OK even when
        // storing fails (the error has been shown).
        RunReportingErrors(this, [this] { BitBtn1Click(); });
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TSettingsDialog::BitBtn3Click);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, &TSettingsDialog::BitBtn3Click);

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    ColorDialog1->setOptions({});  // solid colours: no alpha channel

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(GroupBox2, 0, 0);
    // The two columns overlap in rows: the colours take rows 1 and 2 on the left, while the
    // priority group takes rows 0 and 1 on the right, with the problem solving group below it.
    grid->addWidget(GroupBox1, 1, 0, 2, 1);
    grid->addWidget(PerfBoost, 0, 1, 2, 1);
    grid->addWidget(GroupBox3, 2, 1);
    grid->addWidget(GroupBox4, 3, 0, 1, 2);
    grid->addWidget(GrpCdWriting, 4, 0, 1, 2);
    grid->addWidget(GrpSplits, 5, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(4);
    top->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user can't resize it and it follows its
    // contents if they grow.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Comes last because it reads and sets the controls made above, and may call back into the
    // owner through FApplySettings.
    FormCreate();
}

std::array<TColorPanel*, kTrackColorCount> TSettingsDialog::Panels() const {
    return {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel8};
}

// Panels are numbered from 1. A number outside 1 to kTrackColorCount gives nullptr, so callers
// with an unchecked k must test the result.
TColorPanel* TSettingsDialog::Panel(int k) const {
    if (k < 1 || k > kTrackColorCount) return nullptr;
    return Panels()[size_t(k - 1)];
}

// A number without a panel gives black instead of failing.
QColor TSettingsDialog::PanelColor(int k) const {
    const TColorPanel* panel = Panel(k);
    return panel ? panel->Color() : QColor(Qt::black);
}

// A snapshot of what the controls show now, saved or not. It changes nothing.
TPreferences TSettingsDialog::Values() const {
    TPreferences prefs;
    prefs.PerfBoost = PerfBoost->ItemIndex();
    prefs.Flat = cbFlat->isChecked();
    for (int k = 1; k <= kTrackColorCount; ++k) prefs.Colors[size_t(k - 1)] = ToRgb(PanelColor(k));
    prefs.RecThdMode = tbRecMode->value();
    prefs.ConfChanges = cbConfChanges->isChecked();
    // Two entries, two lengths: index 0 gives 74 and anything else gives 80.
    prefs.DiscMinutes = cbDiscMinutes->currentIndex() == 0 ? 74 : 80;
    prefs.SnapSplits = cbSnapSplits->isChecked();
    prefs.ReviewSeconds = seReviewSeconds->value();
    prefs.ReviewDoubtfulOnly = cbReviewDoubtful->currentIndex() == 1;
    return prefs;
}

// The reverse of Values, though not an exact one for odd input: a DiscMinutes of 90 shows as "80
// min" and reads back as 80, and the slider and the spin box clamp to their ranges. The store
// isn't touched.
void TSettingsDialog::SetValues(const TPreferences& prefs) {
    PerfBoost->SetItemIndex(prefs.PerfBoost);
    cbFlat->setChecked(prefs.Flat);
    for (int k = 1; k <= kTrackColorCount; ++k) Panel(k)->SetColor(ToQColor(prefs.Colors[size_t(k - 1)]));
    tbRecMode->setValue(prefs.RecThdMode);
    cbConfChanges->setChecked(prefs.ConfChanges);
    cbDiscMinutes->setCurrentIndex(prefs.DiscMinutes == 74 ? 0 : 1);
    cbSnapSplits->setChecked(prefs.SnapSplits);
    seReviewSeconds->setValue(prefs.ReviewSeconds);
    cbReviewDoubtful->setCurrentIndex(prefs.ReviewDoubtfulOnly ? 1 : 0);
}

// Starts from the controls' present values, so a setting that ReadPreferences doesn't fill keeps
// what the control shows. Calling it again replaces unsaved edits with what is read from the
// store.
void TSettingsDialog::FormCreate() {
    TPreferences prefs = Values();
    ReadPreferences(FStore, prefs);
    SetValues(prefs);
    // Calling an empty std::function would throw, so a dialog made without a callback skips this
    // step.
    if (FApplySettings) FApplySettings();
}

// Writes all the settings together, changed or not. A failure here leaves as an exception, which
// the OK button's handler reports before it closes the dialog.
void TSettingsDialog::BitBtn1Click() { WritePreferences(FStore, Values()); }

// The colour dialog is shared by the panels, so it is first set to the clicked panel's colour.
// Cancel leaves the panel as it was; a picked colour stays in the panel until OK stores it.
void TSettingsDialog::Panel1Click(TColorPanel* panel) {
    if (!panel) return;
    ColorDialog1->setCurrentColor(panel->Color());
    if (ColorDialog1->exec() == QDialog::Accepted) panel->SetColor(ColorDialog1->selectedColor());
}

void TSettingsDialog::BitBtn3Click() { ShowHelpContext(this, kHelpContext); }

}  // namespace sw
