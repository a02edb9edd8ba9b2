#pragma once
// Recording Properties: the input device and format, the destination, the stop criteria, the
// voice-activated start and the two levels. Made once at start-up (its settings read from the
// store) and shown before every recording; it keeps its values between showings and writes
// them back to the store when it is destroyed. Window thread only.
#include <QString>
#include <functional>

#include "output/FormatFrm.h"
#include "platform/HelpContexts.h"
#include "platform/SettingsStore.h"
#include "device/WaveDevice.h"
#include "recording/RecSettings.h"

class QCheckBox;
class QDoubleSpinBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace sw {

class TDlgRecord : public TFormatForm {
    Q_OBJECT
public:
    // Reads the settings from store; devices answers the questions about the input devices
    // (and must outlive the dialog).
    TDlgRecord(QWidget* parent, const TSettingsStore& store, TWaveSystem& devices);
    ~TDlgRecord() override;  // FormDestroy

    // The user's choices for the recorder; the format comes from GetFormat.
    void GetSettings(TRecSettings& settings) const;
    // The values the settings store keeps, as the controls hold them.
    TRecDialogSettings DialogSettings() const;
    void ApplyDialogSettings(const TRecDialogSettings& values);

    // The format query of the chosen device; a frequency text that is no number is no
    // format the device can take.
    bool IsFormatValid() override;
    // Start follows FValid; the free-space line follows the format.
    void FormatChanged() override;
    // Start needs a file name in file mode, and the file line says so when there is none.
    void UpdateFileLine();

    void FillDeviceList();
    // Offers 24 bits in the resolution list while the chosen device's format query takes
    // them at the chosen rate and channels (8 and 16 bits are always there).
    void UpdateResolutions();
    // The device id of the chosen entry: its index less one, -1 the wave mapper.
    int32_t SelectedDeviceId() const;

    // What Start asks before the dialog closes: true to record, false to give up (the dialog
    // closes as by Cancel); a refusal it throws is shown and the dialog stays open on the
    // file name, for another.
    void SetTargetCheck(std::function<bool()> check) { fTargetCheck = std::move(check); }

    // Handlers.
    void BtnStartClick();
    void FormDestroy();
    void eFilenameChange();
    void eFilenameExit();
    void BtnBrowseClick();
    void BtnInfoClick();
    void eSilenceChange();
    void eLoudChange();
    void BtnHelpClick();

    static constexpr int kHelpContext = hcRecording;

    QLabel* Label10;
    QComboBox* cbDriver;
    QPushButton* BtnInfo;
    QPushButton* BtnStart;
    QPushButton* BtnCancel;
    QGroupBox* GrpDestination;
    QRadioButton* rbTestMode;
    QRadioButton* rbToFile;
    QLineEdit* eFilename;
    QToolButton* BtnBrowse;
    QLabel* lFreeLabel;
    QLabel* lFreeSpace;
    QLabel* lFileExists;
    QGroupBox* GrpOptions;
    QCheckBox* cbVoiceActivated;
    QLabel* Label3;
    // Each edit and its up-down are one spin box: eSilence and udSilence name the same
    // control, and so on.
    QSpinBox* eSilence;
    QSpinBox* udSilence;
    QLabel* lSilence;
    QLabel* Label5;
    QLabel* Label4;
    QSpinBox* eLoud;
    QSpinBox* udLoud;
    QLabel* lLoud;
    QLabel* Label6;
    // The audio kept from before a voice-activated start, in seconds.
    QLabel* lPreRoll;
    QDoubleSpinBox* ePreRoll;
    QLabel* lPreRollUnit;
    QGroupBox* GrpStop;
    QCheckBox* cbStopTime;
    QSpinBox* eStopTime;
    QSpinBox* udStopTime;
    QLabel* Label1;
    QCheckBox* cbStopSilence;
    QSpinBox* eStopSilence;
    QSpinBox* udStopSilence;
    QLabel* Label2;
    // The end of side: a run of groove noise or silence after music longer than
    // udEndOfSide seconds stops; udEndOfSideMargin seconds of it stay in the file.
    QCheckBox* cbEndOfSide;
    QSpinBox* eEndOfSide;
    QSpinBox* udEndOfSide;
    QLabel* lEndOfSide;
    QSpinBox* eEndOfSideMargin;
    QSpinBox* udEndOfSideMargin;
    QLabel* lEndOfSideMargin;
    QPushButton* BtnHelp;
    QFileDialog* SaveDialog;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> fTargetCheck;
    void CreateControls();

    TSettingsStore FStore;
    TWaveSystem& FDevices;
};

}  // namespace sw
