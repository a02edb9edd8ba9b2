/*
 * Runs the Recording Properties dialog, where the user picks the device, format, destination and
 * start and stop rules of a recording. The controls are the working state: DialogSettings copies
 * them into a plain structure, and ApplyDialogSettings puts one back. The constructor loads the
 * stored settings that way and the destructor saves them, while GetSettings turns the same
 * snapshot into what the recorder takes. Changes of format or file name pass through
 * eFilenameChange and UpdateFileLine, which refresh the free space, the warning and whether Start
 * can be pressed. Start closes the dialog only after the owner's target check, if one is set, has
 * run without an error.
 */
#include "recording/RecordFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtGlobal>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "audio/PcmFormat.h"
#include "platform/AppServices.h"
#include "platform/Errors.h"
#include "platform/SystemQueries.h"
#include "recording/WaveInfoForm.h"
#include "recording/DeviceNames.h"

namespace sw {

namespace {

// Names a new widget and hands back the same pointer with its own type, so that making, naming and
// assigning fit in one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    return Named(new QLabel(text, parent), name);
}

QSpinBox* MakeUpDown(QWidget* parent, const char* name, const TUpDownRange& range, int position,
                     const QString& hint) {
    auto* box = Named(new QSpinBox(parent), name);
    // Positions show with thousands separators ("30,720").
    box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    box->setGroupSeparatorShown(true);
    // The range must come before the value. A new QSpinBox runs from 0 to 99 and setValue clamps,
    // so a start of 30720 set first would end up as 99.
    box->setRange(range.Min, range.Max);
    box->setSingleStep(range.Step);
    box->setValue(position);
    box->setWrapping(false);
    SetHint(box, hint);
    return box;
}

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Both texts share the label lFileExists, and UpdateFileLine compares the label with
// kNoFileNameText to learn which one is up. Set the label from these constants, not from other
// wording.
constexpr const char* kFileExistsText = "Warning: File already exists";
constexpr const char* kNoFileNameText = "No file name: enter one, or choose test mode";

// The error_code form doesn't throw when the current folder can't be read, for instance because it
// was deleted; the root folder stands in then.
std::string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("/") : folder.string();
}

}  // namespace

// The order matters: the device list must be filled before ApplyDialogSettings looks a device up
// by name. The connections below follow the loading, so their handlers don't run for each value
// being restored.
TDlgRecord::TDlgRecord(QWidget* parent, const TSettingsStore& store, TWaveSystem& devices)
    : TFormatForm(parent), FStore(store), FDevices(devices) {
    setObjectName("DlgRecord");
    setWindowTitle("Recording Properties");
    setProperty("helpContext", kHelpContext);
    CreateControls();

    FillDeviceList();
    // Reads over the controls' starting values, so a setting that isn't filled in keeps the one
    // from CreateControls.
    TRecDialogSettings values = DialogSettings();
    ReadRecDialogSettings(FStore, values);
    ApplyDialogSettings(values);

    // The format has to be checked again, since another device may refuse what the last one took.
    connect(cbDriver, &QComboBox::currentIndexChanged, this, [this] { CheckValid(); });
    connect(eFilename, &QLineEdit::textChanged, this, [this] { eFilenameChange(); });
    // Radio buttons with the same parent exclude each other, so this one signal also covers a
    // switch to test mode.
    connect(rbToFile, &QRadioButton::toggled, this, [this] { UpdateFileLine(); });
    eFilename->installEventFilter(this);
    connect(BtnBrowse, &QToolButton::clicked, this, [this] { BtnBrowseClick(); });
    connect(BtnInfo, &QPushButton::clicked, this, [this] {
        RunReportingErrors(this, [this] { BtnInfoClick(); });
    });
    connect(eSilence, &QSpinBox::valueChanged, this, [this] { eSilenceChange(); });
    connect(eLoud, &QSpinBox::valueChanged, this, [this] { eLoudChange(); });
    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            [this] { BtnHelpClick(); });
    // The levels were set before their handlers were connected, so the percent labels are filled
    // by hand here.
    eSilenceChange();
    eLoudChange();

    FormCreate();
}

// The controls are children that the base classes delete later, so their values can still be read
// at this point.
TDlgRecord::~TDlgRecord() { FormDestroy(); }

// Makes the controls with their starting values and lays them out, but connects no handlers.
// GrpFormat and its combo boxes must already exist, as the device row is added to them.
void TDlgRecord::CreateControls() {
    // The format group: the device row above the base class's combo boxes.
    Label10 = MakeLabel(GrpFormat, "Label10", "Device:");
    cbDriver = Named(new QComboBox(GrpFormat), "cbDriver");
    // The width follows the minimum length of 16 characters, not the longest entry, so a long
    // device name can't stretch the dialog.
    cbDriver->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDriver->setMinimumContentsLength(16);
    BtnInfo = Named(new QPushButton(GrpFormat), "BtnInfo");
    BtnInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // Push buttons in a dialog are auto-default and would take the Enter key from Start while they
    // have the focus.
    BtnInfo->setAutoDefault(false);
    SetHint(BtnInfo, "Device information");
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(Label10);
    deviceRow->addWidget(cbDriver, 1);
    deviceRow->addWidget(BtnInfo);
    FormatGroupLayout()->insertLayout(0, deviceRow);
    {
        // Refilling the list would send change signals. A handler that led to FormatChanged now
        // would use eFilename, which isn't made until further down.
        const QSignalBlocker quiet(cbFrequency);
        cbFrequency->clear();
        for (uint32_t rate : kRecordingRates) cbFrequency->addItem(QString::number(rate));
        cbFrequency->setEditText("44100");
    }

    GrpDestination = Named(new QGroupBox("Destination", this), "GrpDestination");
    rbTestMode = Named(new QRadioButton("&Test mode, do not write to any file", GrpDestination),
                       "rbTestMode");
    SetHint(rbTestMode, "Select this if you don't want to write to disk");
    rbToFile = Named(new QRadioButton("&File:", GrpDestination), "rbToFile");
    SetHint(rbToFile, "Select the wave file to create");
    rbToFile->setChecked(true);
    eFilename = Named(new QLineEdit(GrpDestination), "eFilename");
    SetHint(eFilename, "Enter a filename here, or use the browse button to pick one.");
    BtnBrowse = Named(new QToolButton(GrpDestination), "BtnBrowse");
    BtnBrowse->setText("&Browse");
    SetHint(BtnBrowse, "Browse");
    lFreeLabel = MakeLabel(GrpDestination, "lFreeLabel", "Free space on disk:");
    lFreeSpace = MakeLabel(GrpDestination, "lFreeSpace", "<?>");
    // Keeps the angle brackets of the placeholder from being read as markup.
    lFreeSpace->setTextFormat(Qt::PlainText);
    lFileExists = MakeLabel(GrpDestination, "lFileExists", kFileExistsText);
    lFileExists->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetTextColor(lFileExists, Qt::red);
    lFileExists->hide();
    auto* destination = new QGridLayout(GrpDestination);
    destination->addWidget(rbTestMode, 0, 0, 1, 3);
    destination->addWidget(rbToFile, 1, 0);
    destination->addWidget(eFilename, 1, 1);
    destination->addWidget(BtnBrowse, 1, 2);
    auto* freeRow = new QHBoxLayout;
    freeRow->addWidget(lFreeLabel);
    freeRow->addWidget(lFreeSpace);
    freeRow->addStretch(1);
    // Keeps its room while hidden, so the line does not move when the warning shows.
    QSizePolicy keepRoom = lFileExists->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    lFileExists->setSizePolicy(keepRoom);
    freeRow->addWidget(lFileExists);
    destination->addLayout(freeRow, 2, 1, 1, 2);
    destination->setColumnStretch(1, 1);

    GrpOptions = Named(new QGroupBox("Options", this), "GrpOptions");
    cbVoiceActivated =
        Named(new QCheckBox("\"&Voice activated\" start", GrpOptions), "cbVoiceActivated");
    SetHint(cbVoiceActivated, "Starts recording as soon as input raises above silence");
    Label3 = MakeLabel(GrpOptions, "Label3", "&Silence is below:");
    // Both names point to one spin box, as with the other pairs below: the ud name is used to read
    // and set the value, the e name for layout, buddies and signals.
    eSilence = udSilence = MakeUpDown(GrpOptions, "udSilence", kSilenceRange, 512, "Silence level");
    lSilence = MakeLabel(GrpOptions, "lSilence", QString());
    Label5 = MakeLabel(GrpOptions, "Label5", "Percent");
    Label4 = MakeLabel(GrpOptions, "Label4", "&Loud is above:");
    eLoud = udLoud = MakeUpDown(GrpOptions, "udLoud", kLoudRange, 30720, "Clip warning level");
    lLoud = MakeLabel(GrpOptions, "lLoud", QString());
    Label6 = MakeLabel(GrpOptions, "Label6", "Percent");
    Label3->setBuddy(eSilence);
    Label4->setBuddy(eLoud);
    for (QLabel* percent : {lSilence, lLoud}) {
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for the widest text expected, so the columns don't shift as the digits change.
        percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance("100.00") + 4);
    }
    auto* options = new QGridLayout(GrpOptions);
    options->addWidget(cbVoiceActivated, 0, 0, 1, 4);
    options->addWidget(Label3, 1, 0);
    options->addWidget(eSilence, 1, 1);
    options->addWidget(lSilence, 1, 2);
    options->addWidget(Label5, 1, 3);
    options->addWidget(Label4, 2, 0);
    options->addWidget(eLoud, 2, 1);
    options->addWidget(lLoud, 2, 2);
    options->addWidget(Label6, 2, 3);
    lPreRoll = MakeLabel(GrpOptions, "lPreRoll", "&Pre-roll:");
    ePreRoll = Named(new QDoubleSpinBox(GrpOptions), "ePreRoll");
    ePreRoll->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ePreRoll->setDecimals(1);
    // The range is kept in milliseconds and shown in seconds. Dividing by 1000.0 keeps the
    // fraction: 500 becomes 0.5, where whole-number division would give 0.
    ePreRoll->setRange(kPreRollRange.Min / 1000.0, kPreRollRange.Max / 1000.0);
    ePreRoll->setSingleStep(kPreRollRange.Step / 1000.0);
    ePreRoll->setValue(1.0);
    SetHint(ePreRoll, "Audio kept from before a voice-activated start, so the recording begins "
                      "with the first note's attack");
    lPreRoll->setBuddy(ePreRoll);
    lPreRollUnit = MakeLabel(GrpOptions, "lPreRollUnit", "Seconds");
    options->addWidget(lPreRoll, 3, 0);
    options->addWidget(ePreRoll, 3, 1);
    options->addWidget(lPreRollUnit, 3, 2, 1, 2);
    options->setRowStretch(4, 1);

    GrpStop = Named(new QGroupBox("Stop Criteria", this), "GrpStop");
    cbStopTime = Named(new QCheckBox("Stop recording after:", GrpStop), "cbStopTime");
    SetHint(cbStopTime, "Check this if you want to limit the maximum recording time");
    eStopTime = udStopTime = MakeUpDown(GrpStop, "udStopTime", kStopTimeRange, 30, "Record timeout");
    Label1 = MakeLabel(GrpStop, "Label1", "&Minutes");
    Label1->setBuddy(eStopTime);
    cbStopSilence = Named(new QCheckBox("Stop recording after:", GrpStop), "cbStopSilence");
    SetHint(cbStopSilence, "Check this if you want to end recording after the input goes silent");
    eStopSilence = udStopSilence = MakeUpDown(GrpStop, "udStopSilence", kStopSilenceRange, 15,
                                              "Time to wait silently before recording ends");
    Label2 = MakeLabel(GrpStop, "Label2", "S&econds silence");
    Label2->setBuddy(eStopSilence);
    auto* stop = new QGridLayout(GrpStop);
    stop->addWidget(cbStopTime, 0, 0);
    stop->addWidget(eStopTime, 0, 1);
    stop->addWidget(Label1, 0, 2);
    stop->addWidget(cbStopSilence, 1, 0);
    stop->addWidget(eStopSilence, 1, 1);
    stop->addWidget(Label2, 1, 2);
    cbEndOfSide = Named(new QCheckBox("Stop at the end of side after:", GrpStop), "cbEndOfSide");
    SetHint(cbEndOfSide, "Check this to end recording when the side has played: groove noise or "
                         "silence after the music, longer than this");
    eEndOfSide = udEndOfSide = MakeUpDown(GrpStop, "udEndOfSide", kEndOfSideRange, 15,
                                          "Time of run-out groove before recording ends");
    lEndOfSide = MakeLabel(GrpStop, "lEndOfSide", "Seconds r&un-out, keeping");
    lEndOfSide->setBuddy(eEndOfSide);
    eEndOfSideMargin = udEndOfSideMargin =
        MakeUpDown(GrpStop, "udEndOfSideMargin", kEndOfSideMarginRange, 2,
                   "Seconds of the run-out left at the end of the file");
    lEndOfSideMargin = MakeLabel(GrpStop, "lEndOfSideMargin", "Seconds");
    auto* endOfSide = new QHBoxLayout;
    endOfSide->addWidget(lEndOfSide);
    endOfSide->addWidget(eEndOfSideMargin);
    endOfSide->addWidget(lEndOfSideMargin);
    endOfSide->addStretch(1);
    stop->addWidget(cbEndOfSide, 2, 0);
    stop->addWidget(eEndOfSide, 2, 1);
    stop->addLayout(endOfSide, 2, 2);
    stop->setColumnStretch(2, 1);

    BtnStart = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Start", this),
                     "BtnStart");
    BtnStart->setDefault(true);
    SetHint(BtnStart, "Press this to start recording");
    BtnCancel = Named(
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this),
        "BtnCancel");
    BtnCancel->setAutoDefault(false);
    SetHint(BtnCancel, "Woops. Don't wanna record after all.");
    BtnHelp = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "&Help", this),
                    "BtnHelp");
    BtnHelp->setAutoDefault(false);

    // Made once and used for every Browse, so ApplyDialogSettings can point it at the stored
    // folder in advance.
    SaveDialog = Named(new QFileDialog(this, "Recording destination file"), "SaveDialog");
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    // An existing file is only flagged by the red warning, never asked about.
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an extension gets one: "side1" comes back as "side1.wav".
    SaveDialog->setDefaultSuffix("wav");
    SaveDialog->setNameFilter("Wave audio (*.wav)");
    SaveDialog->setDirectory(QDir::currentPath());

    // Destination across the top; format and options side by side; stop criteria beside the
    // buttons.
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnStart);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    auto* layout = new QGridLayout(this);
    layout->addWidget(GrpDestination, 0, 0, 1, 2);
    layout->addWidget(GrpFormat, 1, 0);
    layout->addWidget(GrpOptions, 1, 1);
    layout->addWidget(GrpStop, 2, 0);
    layout->addLayout(buttons, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    // Takes the larger of the two in each direction, so a hint of 520 by 360 gives 520 by 377.
    // Larger fonts can make the dialog grow, but the user can't resize it.
    const QSize size = layout->sizeHint().expandedTo(QSize(489, 377));
    setFixedSize(size);
}

// The list starts with id -1, the wave mapper, so it has an entry even when there are no devices.
// Signals are held back because the list passes through half-filled states.
void TDlgRecord::FillDeviceList() {
    const QSignalBlocker quiet(cbDriver);
    cbDriver->clear();
    const int32_t count = int32_t(FDevices.InNumDevs());
    for (int32_t id = -1; id < count; ++id)
        cbDriver->addItem(QString::fromStdString(InputDeviceName(FDevices, id)));
    cbDriver->setCurrentIndex(0);
}

// Undoes the shift made by the leading -1 entry: index 0 is id -1, and index 3 is id 2.
int32_t TDlgRecord::SelectedDeviceId() const { return int32_t(cbDriver->currentIndex()) - 1; }

// Some values aren't stored as shown. Channels is the index plus 1, Resolution is the bare index,
// and of the file name only the folder is kept. The device goes by name because its number can
// change as devices are plugged in and removed.
TRecDialogSettings TDlgRecord::DialogSettings() const {
    TRecDialogSettings v;
    v.FileMode = rbToFile->isChecked();
    v.StopOnTime = cbStopTime->isChecked();
    v.StopOnSilence = cbStopSilence->isChecked();
    v.StartOnVoice = cbVoiceActivated->isChecked();
    v.Loud = udLoud->value();
    v.Silence = udSilence->value();
    v.StopTime = udStopTime->value();
    v.StopSilence = udStopSilence->value();
    v.RecDir = FolderPartOf(eFilename->text().toStdString());
    v.SampleFreq = cbFrequency->currentText().toStdString();
    v.Channels = cbChannels->currentIndex() + 1;
    v.Resolution = cbResolution->currentIndex();
    v.InputDevice = cbDriver->currentText().toStdString();
    // Rounded, because most tenths have no exact binary form and a product a hair below a whole
    // number would lose a millisecond if cut.
    v.PreRoll = int(std::lround(ePreRoll->value() * 1000));
    v.StopOnEndOfSide = cbEndOfSide->isChecked();
    v.EndOfSideTime = udEndOfSide->value();
    v.EndOfSideMargin = udEndOfSideMargin->value();
    return v;
}

// The device, rate and channels go in before UpdateResolutions, which asks about just that
// combination, and the resolution goes in last, once its list is right. The stored folder goes to
// the Browse dialog; the file name field is left alone.
void TDlgRecord::ApplyDialogSettings(const TRecDialogSettings& v) {
    rbToFile->setChecked(v.FileMode);
    rbTestMode->setChecked(!v.FileMode);
    cbStopTime->setChecked(v.StopOnTime);
    cbStopSilence->setChecked(v.StopOnSilence);
    cbVoiceActivated->setChecked(v.StartOnVoice);
    udLoud->setValue(v.Loud);
    udSilence->setValue(v.Silence);
    udStopTime->setValue(v.StopTime);
    udStopSilence->setValue(v.StopSilence);
    if (!v.RecDir.empty()) SaveDialog->setDirectory(QString::fromStdString(v.RecDir));
    cbFrequency->setEditText(QString::fromStdString(v.SampleFreq));
    if (v.Channels >= 1 && v.Channels <= cbChannels->count()) cbChannels->setCurrentIndex(v.Channels - 1);
    // Compares whole names without regard to case. A device that is no longer there gives -1, and
    // the current choice stays.
    const int device =
        cbDriver->findText(QString::fromStdString(v.InputDevice), Qt::MatchFixedString);
    if (device >= 0) cbDriver->setCurrentIndex(device);
    ePreRoll->setValue(v.PreRoll / 1000.0);
    cbEndOfSide->setChecked(v.StopOnEndOfSide);
    udEndOfSide->setValue(v.EndOfSideTime);
    udEndOfSideMargin->setValue(v.EndOfSideMargin);
    // The list holds 24 bits only where the device now chosen takes them.
    UpdateResolutions();
    // An index of 2 is passed over when the list has just two entries, which leaves the current
    // resolution selected.
    if (v.Resolution >= 0 && v.Resolution < cbResolution->count()) cbResolution->setCurrentIndex(v.Resolution);
}

// Offers 24 bits only while the chosen device accepts it at the current rate and channel count, by
// adding or removing the third entry.
void TDlgRecord::UpdateResolutions() {
    WAVEFORMATEX format;
    try {
        GetFormat(format);
    } catch (const EUserError&) {
        return;  // no rate to ask about: the list stays as it is
    }
    // Keeps the rate and channels but always asks about 24 bits, whatever resolution is selected
    // now.
    format = PcmFormat(format.nSamplesPerSec, format.nChannels, 24);
    const bool takes24 =
        TWaveIn::QueryFormat(FDevices, WaveDeviceId(SelectedDeviceId()), format) == MMSYSERR_NOERROR;
    constexpr int k24Bit = 2;  // the index gives the bits: (index + 1) * 8
    // The count tells whether the entry is there already, so repeated calls don't add it twice.
    if (takes24 && cbResolution->count() == k24Bit) {
        cbResolution->addItem("24 bit");
    } else if (!takes24 && cbResolution->count() > k24Bit) {
        // Falls back to 16 bits before the entry in use goes away.
        if (cbResolution->currentIndex() == k24Bit) cbResolution->setCurrentIndex(1);
        cbResolution->removeItem(k24Bit);
    }
}

// A frequency text that is no number makes GetFormat throw EUserError, which goes on to the caller
// with settings unchanged.
void TDlgRecord::GetSettings(TRecSettings& settings) const {
    WAVEFORMATEX format;
    GetFormat(format);
    settings = MakeRecSettings(DialogSettings(), SelectedDeviceId(), format.nAvgBytesPerSec);
}

// False for a rate that can't be read, without asking the device; otherwise the chosen device
// decides.
bool TDlgRecord::IsFormatValid() {
    WAVEFORMATEX format;
    try {
        GetFormat(format);
    } catch (const EUserError&) {
        return false;
    }
    return TWaveIn::QueryFormat(FDevices, WaveDeviceId(SelectedDeviceId()), format) ==
           MMSYSERR_NOERROR;
}

// The resolutions come first because dropping 24 bits changes the byte rate that the free space
// text is worked out from: 44100 Hz stereo needs 264600 bytes a second at 24 bits and 176400 at
// 16.
void TDlgRecord::FormatChanged() {
    UpdateResolutions();
    eFilenameChange();
}

// Start needs both a valid format and, unless in test mode, a file name. A missing name takes over
// the warning label.
void TDlgRecord::UpdateFileLine() {
    const bool noName = rbToFile->isChecked() && eFilename->text().isEmpty();
    BtnStart->setEnabled(FValid && !noName);
    if (noName) {
        lFileExists->setText(kNoFileNameText);
        lFileExists->setVisible(true);
    } else if (lFileExists->text() == kNoFileNameText) {
        // Reached when the missing-name message is no longer due, so the label gets its usual text
        // back and shows only if the file exists.
        lFileExists->setText(kFileExistsText);
        lFileExists->setVisible(RecordingFileExists(eFilename->text().toStdString()));
    }
}

// There are three ways out. An error in the check is shown and the dialog stays open with the name
// selected for retyping; a check that returns false closes it as cancelled; true, or no check at
// all, accepts.
void TDlgRecord::BtnStartClick() {
    bool record = true;
    if (fTargetCheck && !RunReportingErrors(this, [&] { record = fTargetCheck(); })) {
        eFilename->setFocus();
        eFilename->selectAll();
        return;
    }
    if (record)
        accept();
    else
        reject();
}

// Called from the destructor, where an escaping exception would end the program, so a failed write
// is caught here.
void TDlgRecord::FormDestroy() {
    // The program is ending: there is no one left to show a failure to but the log.
    try {
        WriteRecDialogSettings(FStore, DialogSettings());
    } catch (const std::exception& error) {
        qWarning("Recording settings not saved: %s", error.what());
    }
}

// An unreadable frequency must not stop the file checks, so the exception is swallowed and a byte
// rate of 0 is passed on to FreeSpaceText.
void TDlgRecord::eFilenameChange() {
    uint32_t bytesPerSecond = 0;  // none: a frequency text that is no number
    try {
        WAVEFORMATEX format;
        GetFormat(format);
        bytesPerSecond = format.nAvgBytesPerSec;
    } catch (const EUserError&) {
    }
    const std::string name = eFilename->text().toStdString();
    const int64_t free = GetDiskFreeBytes(FreeSpacePathOf(name, CurrentFolder()));
    lFreeSpace->setText(QString::fromStdString(FreeSpaceText(free, bytesPerSecond)));
    // With a negative free count the warning keeps its last state.
    if (free >= 0) lFileExists->setVisible(RecordingFileExists(name));
    // Comes last because an empty name has to bring up its own message on the label that the line
    // above may just have hidden.
    UpdateFileLine();
}

// Runs when the field loses the focus. The text is replaced only if it differs, since setText
// clears the undo history and moves the cursor; a real change goes on to eFilenameChange.
void TDlgRecord::eFilenameExit() {
    const QString completed = QString::fromStdString(
        CompleteRecordingFileName(eFilename->text().toStdString(), CurrentFolder()));
    if (completed != eFilename->text()) eFilename->setText(completed);
}

void TDlgRecord::BtnBrowseClick() {
    if (SaveDialog->exec() != QDialog::Accepted) return;
    const QStringList files = SaveDialog->selectedFiles();
    if (files.isEmpty()) return;
    eFilename->setText(files.front());
    // Picking the name already in the field sends no textChanged, so the warning is brought up to
    // date here as well.
    lFileExists->setVisible(RecordingFileExists(files.front().toStdString()));
    UpdateFileLine();
}

void TDlgRecord::BtnInfoClick() {
    // A fresh dialog for every press, freed when it closes.
    auto info = std::make_unique<TWaveInfoForm>(this);
    // Deleting a child also takes it off its parent's list, so the form isn't deleted twice. It is
    // freed too if this call throws.
    info->ShowDevice(FDevices, SelectedDeviceId());
    info->exec();
}

void TDlgRecord::eSilenceChange() {
    lSilence->setText(QString::fromStdString(RecLevelPercentText(udSilence->value())));
}

void TDlgRecord::eLoudChange() {
    lLoud->setText(QString::fromStdString(RecLevelPercentText(udLoud->value())));
}

void TDlgRecord::BtnHelpClick() { ShowHelpContext(this, kHelpContext); }

void TDlgRecord::showEvent(QShowEvent* event) {
    TFormatForm::showEvent(event);
    // The disk and the file may have changed since the dialog was last open, so both are looked at
    // again on showing.
    eFilenameChange();
}

// Completes the name when the field loses the focus, except to a popup such as its own context
// menu, where the user hasn't left the field yet. The event is passed on, so the line edit still
// handles it.
bool TDlgRecord::eventFilter(QObject* watched, QEvent* event) {
    if (watched == eFilename && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        eFilenameExit();
    return TFormatForm::eventFilter(watched, event);
}

}  // namespace sw
