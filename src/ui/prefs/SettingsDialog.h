#pragma once
// The Preferences dialog TSettingsDialog: global settings, read from the settings store when
// the dialog is made and written on OK. Created once at start-up; it keeps what the user last
// left in it, so cancelled changes are still there the next time it is shown. Window thread
// only.
// The controls are public members, so that tests can drive them; their types are included
// here.
#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <array>
#include <functional>

#include "platform/HelpContexts.h"
#include "platform/SettingsStore.h"
#include "prefs/ColorPanel.h"
#include "prefs/RadioGroup.h"
#include "prefs/Preferences.h"

namespace sw {

class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the store into the controls, then calls applySettings (the main window's
    // ApplySettings), whether or not anything was read.
    TSettingsDialog(QWidget* parent, TSettingsStore& store, std::function<void()> applySettings);

    // Colour of panel k, k = 1 to 8.
    QColor PanelColor(int k) const;
    TColorPanel* Panel(int k) const;

    // The controls' values, and setting them.
    TPreferences Values() const;
    void SetValues(const TPreferences& prefs);

    // Handlers, public so the main window and tests can drive them.
    void FormCreate();
    // Writes the controls to the store; runs before the dialog closes with OK.
    void BitBtn1Click();
    // Lets the user pick the colour of panel (the clicked one).
    void Panel1Click(TColorPanel* panel);
    void BitBtn3Click();

    QGroupBox* GroupBox2;  // Layout
    QCheckBox* cbFlat;
    QGroupBox* GroupBox1;  // Track colors
    TColorPanel* Panel1;
    TColorPanel* Panel2;
    TColorPanel* Panel3;
    TColorPanel* Panel4;
    TColorPanel* Panel5;
    TColorPanel* Panel6;
    TColorPanel* Panel7;
    TColorPanel* Panel8;
    TRadioGroup* PerfBoost;
    QGroupBox* GroupBox3;  // Problem solving
    QLabel* Label1;
    QLabel* lCompatibility;
    QLabel* lPerformance;
    QSlider* tbRecMode;
    QGroupBox* GroupBox4;  // Confirmations
    QCheckBox* cbConfChanges;
    QGroupBox* GrpCdWriting;
    QComboBox* cbDiscMinutes;  // "74 min", "80 min"
    QGroupBox* GrpSplits;
    QCheckBox* cbSnapSplits;
    QSpinBox* seReviewSeconds;
    QComboBox* cbReviewDoubtful;  // "first", "only"
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel
    QPushButton* BitBtn3;  // Help
    QColorDialog* ColorDialog1;

    static constexpr int kHelpContext = hcSettings;

private:
    std::array<TColorPanel*, kTrackColorCount> Panels() const;

    TSettingsStore& FStore;
    std::function<void()> FApplySettings;
};

}  // namespace sw
