// The Recording Properties dialog and the device information dialog on the offscreen platform,
// against the simulated wave devices and a set of several input devices of the test's own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/SystemQueries.h"
#include "platform/AppServices.h"
#include "platform/SettingsStore.h"
#include "device/WaveDeviceSim.h"
#include "recording/RecordFrm.h"
#include "recording/WaveInfoForm.h"
#include "support/ModalAnswer.h"

namespace {

namespace fs = std::filesystem;
using sw::TDlgRecord;
using sw::TSettingsKey;
using sw::TSettingsStore;
using sw::TWaveInfoForm;

// Input devices of the test's own: several, each with its name, its formats and whether its
// capabilities can be read. Format queries are recorded.
class TFakeInputs : public sw::TWaveSystem {
public:
    // One input as the tests describe it. The default mask 0x0FFF sets the twelve lowest bits, 1
    // to 2048, the same twelve that the device information form has boxes for. A failing device
    // still counts in InNumDevs, so it keeps its id and its place in the list.
    struct TDevice {
        std::string name;
        uint32_t formats = 0x0FFF;
        bool fails = false;
        uint32_t rate24 = 0;  // the one rate it takes 24 bits at (stereo); 0 none
    };
    // Answers for sw::WAVE_MAPPER and is not counted by InNumDevs. The dialog lists it first, so
    // entry n of cbDriver stands for device id n - 1.
    TDevice Mapper{"Default input", 0x0FFF, false};
    // The position in this vector is the device id. Tests may change it between two dialogs to
    // make a device appear different at the next start.
    std::vector<TDevice> Devices;
    // Ids in the order OpenIn was called, including calls that are refused. A test clears it
    // before a change and reads the last id afterwards.
    std::vector<uint32_t> Queried;

    std::string Name() const override { return "fake"; }
    uint32_t OutNumDevs() override { return 0; }
    sw::MMRESULT OpenOut(std::unique_ptr<sw::TWaveOutDevice>&, uint32_t, const sw::WAVEFORMATEX&,
                         sw::TMessageTarget&) override {
        return sw::MMSYSERR_NODRIVER;
    }
    uint32_t InNumDevs() override { return uint32_t(Devices.size()); }
    // Fails in the same two ways as OpenIn, for an unknown id and for a device marked as failing,
    // so the list, the information form and the format check agree about a broken device.
    sw::MMRESULT InGetDevCaps(uint32_t id, sw::WAVEINCAPS& caps) override {
        const TDevice* device = Find(id);
        if (!device) return sw::MMSYSERR_BADDEVICEID;
        if (device->fails) return sw::MMSYSERR_NODRIVER;
        // Clearing comes first, so a name shorter than the field is followed by zeros.
        caps = sw::WAVEINCAPS{};
        // The copy is cut at the size of the field. A name that fills it leaves no terminating
        // zero, so whoever reads szPname must stop at the end of the field. Two tests below use
        // such a name.
        std::memcpy(caps.szPname, device->name.data(), std::min(device->name.size(), sizeof caps.szPname));
        caps.dwFormats = device->formats;
        return sw::MMSYSERR_NOERROR;
    }
    // Only answers whether a format would be taken; no device object is ever handed out. The
    // checks run in a fixed order: unknown id, broken device, an open that is no query, then the
    // format itself.
    sw::MMRESULT OpenIn(std::unique_ptr<sw::TWaveInDevice>&, uint32_t id, const sw::WAVEFORMATEX& format,
                        const sw::TWaveCallback&, uint32_t flags) override {
        // Recorded before any check, so a refused device is seen as asked too.
        Queried.push_back(id);
        const TDevice* device = Find(id);
        if (!device) return sw::MMSYSERR_BADDEVICEID;
        if (device->fails) return sw::MMSYSERR_NODRIVER;
        // A real open reports the device as taken. The tests need the answer to the query and
        // nothing more.
        if (!(flags & sw::WAVE_FORMAT_QUERY)) return sw::MMSYSERR_ALLOCATED;
        // 24 bits have no bit in the formats mask and are decided by rate24 alone. The block must
        // be 6 bytes, 2 channels of 3 bytes each; a rate24 of 48000 therefore takes 48000 Hz
        // stereo and refuses 44100 Hz or mono.
        if (format.wBitsPerSample == 24)
            return format.nSamplesPerSec == device->rate24 && format.nChannels == 2 &&
                           format.nBlockAlign == 6
                       ? sw::MMSYSERR_NOERROR
                       : sw::WAVERR_BADFORMAT;
        // Formats without a standard bit, such as 48000 Hz at 16 bits, give 0 here and are
        // refused. With the mask WAVE_FORMAT_4S16 only 44100 Hz 16-bit stereo passes.
        const uint32_t bit = sw::StandardFormatBit(format);
        return bit && (device->formats & bit) ? sw::MMSYSERR_NOERROR : sw::WAVERR_BADFORMAT;
    }

private:
    // The mapper id is tested before the range, because it is a special value and no index. The
    // pointer leads into Devices, so it holds only until that vector is changed; the callers use
    // it at once.
    const TDevice* Find(uint32_t id) const {
        if (id == sw::WAVE_MAPPER) return &Mapper;
        return id < Devices.size() ? &Devices[id] : nullptr;
    }
};

// Gives each test a folder, a settings file and a set of input devices of its own. A dialog reads
// its settings when it is made and has written them once it is destroyed, so a test that looks at
// the stored values, or opens a second dialog on them, must let the first one go before that.
class RecordDialogTest : public testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override {
        // Unset and empty are treated alike: both fall back to /tmp.
        const char* tmp = std::getenv("SW_TEST_TMP");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/recordfrm-XXXXXX";
        // mkdtemp creates the last folder of the path only, so the folder above it has to exist
        // already.
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp replaces the six X in place, so the string must be writable, and pattern holds
        // the real name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FRoot = fs::path(pattern);
        // The config folder does not exist at this point, so a first dialog finds no stored values
        // and shows its defaults.
        FStore = TSettingsStore((FRoot / "config" / "settings.reg").string());
        // In the dialog these are entries 1, 2 and 3, after the mapper. "Mic A" takes 44100 Hz
        // 16-bit stereo alone, "Broken card" fails whatever its mask says, and "Line In" adds
        // 44100 Hz mono and 22050 Hz stereo, both at 16 bits. Several tests count on this order.
        FFake.Devices = {{"Mic A", sw::WAVE_FORMAT_4S16, false},
                         {"Broken card", 0x0FFF, true},
                         {"Line In", sw::WAVE_FORMAT_4M16 | sw::WAVE_FORMAT_4S16 | sw::WAVE_FORMAT_2S16, false}};
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    // The dialog goes on asking the devices after it is made, each time a control changes the
    // format. The wave system must therefore outlive it; tests with one of their own declare it
    // before the dialog.
    std::unique_ptr<TDlgRecord> Make(sw::TWaveSystem& devices) {
        return std::make_unique<TDlgRecord>(nullptr, FStore, devices);
    }
    std::unique_ptr<TDlgRecord> Make() { return Make(FFake); }
    // Prepares stored values before a dialog is made. The ASSERT leaves only this helper when the
    // key cannot be created; the calling test carries on with the failure noted.
    void WriteValues(const std::function<void(TSettingsKey&)>& write) {
        std::optional<TSettingsKey> key = TSettingsKey::Create(FStore, sw::kSplicewellKey);
        ASSERT_TRUE(key);
        write(*key);
        // Closed here so that the values are written before the next dialog opens the same store.
        key->Close();
    }
    // The texts in list order, so a comparison checks the order of the entries as well as their
    // presence.
    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    // The folder made by mkdtemp; what a test creates goes below it and disappears in TearDown.
    fs::path FRoot;
    // A placeholder until SetUp knows the folder and assigns the real store.
    TSettingsStore FStore{std::string()};
    // A member, so it outlives the dialogs that are local to a test body.
    TFakeInputs FFake;
};

// ---- Controls and defaults --------------------------------------------------------------

TEST_F(RecordDialogTest, OpensWithItsControlsAndDefaults) {
    // Declared before the dialog and thus destroyed after it.
    sw::TSimWaveSystem sim;
    auto dialog = Make(sim);
    EXPECT_EQ(dialog->windowTitle(), "Recording Properties");
    EXPECT_EQ(dialog->property("helpContext").toInt(), 1001);
    EXPECT_GE(dialog->width(), 489);
    EXPECT_GE(dialog->height(), 377);

    // One control with its expected text and tool tip. An empty hint demands that there is no tool
    // tip.
    struct TText {
        QWidget* control;
        QString text;
        QString hint;
    };
    // Finds the text by the kind of widget, since labels, buttons, group boxes, edits and spin
    // boxes each keep it under another name. Check boxes and radio buttons go through
    // QAbstractButton. A kind not listed gives an empty string, so a row for one would need a new
    // branch here.
    auto textOf = [](QWidget* w) -> QString {
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
        return QString();
    };
    // The percent texts are the level as a share of 32767, padded to five characters: 512 gives
    // 1.5625 and reads " 1.56", 30720 gives 93.753 and reads "93.75". The ampersands are part of
    // the text, because text() returns the mnemonic marks unchanged.
    const TText texts[] = {
        {dialog->Label10, "Device:", ""},
        {dialog->BtnInfo, "", "Device information"},
        {dialog->BtnStart, "Start", "Press this to start recording"},
        {dialog->BtnCancel, "Cancel", "Woops. Don't wanna record after all."},
        {dialog->GrpDestination, "Destination", ""},
        {dialog->rbTestMode, "&Test mode, do not write to any file", "Select this if you don't want to write to disk"},
        {dialog->rbToFile, "&File:", "Select the wave file to create"},
        {dialog->eFilename, "", "Enter a filename here, or use the browse button to pick one."},
        {dialog->BtnBrowse, "&Browse", "Browse"},
        {dialog->lFreeLabel, "Free space on disk:", ""},
        // No file name yet: the file line says why Start is off.
        {dialog->lFileExists, "No file name: enter one, or choose test mode", ""},
        {dialog->GrpOptions, "Options", ""},
        {dialog->cbVoiceActivated, "\"&Voice activated\" start", "Starts recording as soon as input raises above silence"},
        {dialog->Label3, "&Silence is below:", ""},
        {dialog->eSilence, "512", "Silence level"},
        {dialog->lSilence, " 1.56", ""},
        {dialog->Label5, "Percent", ""},
        {dialog->Label4, "&Loud is above:", ""},
        {dialog->eLoud, "30,720", "Clip warning level"},
        {dialog->lLoud, "93.75", ""},
        {dialog->Label6, "Percent", ""},
        {dialog->GrpStop, "Stop Criteria", ""},
        {dialog->cbStopTime, "Stop recording after:", "Check this if you want to limit the maximum recording time"},
        {dialog->eStopTime, "30", "Record timeout"},
        {dialog->Label1, "&Minutes", ""},
        {dialog->cbStopSilence, "Stop recording after:", "Check this if you want to end recording after the input goes silent"},
        {dialog->eStopSilence, "15", "Time to wait silently before recording ends"},
        {dialog->Label2, "S&econds silence", ""},
        {dialog->lPreRoll, "&Pre-roll:", ""},
        {dialog->ePreRoll, "1.0", "Audio kept from before a voice-activated start, so the recording begins with the first note's attack"},
        {dialog->lPreRollUnit, "Seconds", ""},
        {dialog->cbEndOfSide, "Stop at the end of side after:", "Check this to end recording when the side has played: groove noise or silence after the music, longer than this"},
        {dialog->eEndOfSide, "15", "Time of run-out groove before recording ends"},
        {dialog->lEndOfSide, "Seconds r&un-out, keeping", ""},
        {dialog->eEndOfSideMargin, "2", "Seconds of the run-out left at the end of the file"},
        {dialog->lEndOfSideMargin, "Seconds", ""},
    };
    for (const TText& t : texts) {
        // Names the control in a failure message; without it a mismatch in this loop would not
        // tell which row it came from.
        SCOPED_TRACE(t.control->objectName().toStdString());
        EXPECT_EQ(textOf(t.control), t.text);
        EXPECT_EQ(t.control->toolTip(), t.hint);
    }
    // The buddy receives the focus when the label's mnemonic is pressed, so Alt+S has to lead to
    // the silence level.
    EXPECT_EQ(dialog->Label3->buddy(), dialog->eSilence);
    EXPECT_EQ(dialog->Label4->buddy(), dialog->eLoud);
    EXPECT_EQ(dialog->Label1->buddy(), dialog->eStopTime);
    EXPECT_EQ(dialog->Label2->buddy(), dialog->eStopSilence);

    // The range, the step and the starting position of one spin box.
    struct TUpDown {
        QSpinBox* box;
        int min, max, step, position;
    };
    // The margin alone may be 0, which keeps nothing of the run-out. The other boxes begin at 1.
    const TUpDown upDowns[] = {{dialog->udSilence, 1, 32767, 32, 512},
                               {dialog->udLoud, 1, 32767, 128, 30720},
                               {dialog->udStopTime, 1, 200, 1, 30},
                               {dialog->udStopSilence, 1, 300, 1, 15},
                               {dialog->udEndOfSide, 1, 300, 1, 15},
                               {dialog->udEndOfSideMargin, 0, 30, 1, 2}};
    for (const TUpDown& u : upDowns) {
        SCOPED_TRACE(u.box->objectName().toStdString());
        EXPECT_EQ(u.box->minimum(), u.min);
        EXPECT_EQ(u.box->maximum(), u.max);
        EXPECT_EQ(u.box->singleStep(), u.step);
        EXPECT_EQ(u.box->value(), u.position);
        // Without wrapping a further step at the end of the range stays there and does not jump to
        // the other end.
        EXPECT_FALSE(u.box->wrapping());
    }

    // The positions matter beyond this test: later ones pick 44100 as index 2, and in the other
    // boxes mono and stereo as 0 and 1, 8, 16 and 24 bits as 0, 1 and 2.
    EXPECT_EQ(Items(dialog->cbFrequency),
              QStringList({"76440", "48000", "44100", "32075", "32000", "22050", "16000", "11025", "8000"}));
    EXPECT_EQ(dialog->cbFrequency->currentText(), "44100");
    EXPECT_EQ(dialog->cbChannels->currentText(), "Stereo");
    EXPECT_EQ(dialog->cbResolution->currentText(), "16 bit");
    // The mapper and the one simulated device carry the same name, so the list shows it twice.
    EXPECT_EQ(Items(dialog->cbDriver), QStringList({"Simulated input", "Simulated input"}));
    EXPECT_EQ(dialog->cbDriver->currentIndex(), 0);
    EXPECT_TRUE(dialog->rbToFile->isChecked());
    EXPECT_FALSE(dialog->rbTestMode->isChecked());
    EXPECT_FALSE(dialog->cbVoiceActivated->isChecked());
    EXPECT_FALSE(dialog->cbStopTime->isChecked());
    EXPECT_FALSE(dialog->cbStopSilence->isChecked());
    EXPECT_TRUE(dialog->BtnStart->isDefault());
    // File mode is the default and there is no name yet, so the default button starts out
    // disabled.
    EXPECT_FALSE(dialog->BtnStart->isEnabled());
    // isHidden is asked and not isVisible, because the dialog has not been shown: isVisible would
    // be false for each child, whatever its own state.
    EXPECT_FALSE(dialog->lFileExists->isHidden());
    EXPECT_TRUE(dialog->lUnsupported->isHidden());
    EXPECT_EQ(dialog->lFileExists->palette().color(QPalette::WindowText), QColor(Qt::red));
    // alignment() returns a set of flags, so the horizontal one is picked out with a mask and the
    // vertical one is left open.
    EXPECT_TRUE(dialog->lFileExists->alignment() & Qt::AlignRight);
    // The file dialog exists as soon as the record dialog does, so its settings can be read
    // without opening it.
    EXPECT_EQ(dialog->SaveDialog->windowTitle(), "Recording destination file");
    EXPECT_EQ(dialog->SaveDialog->defaultSuffix(), "wav");
    EXPECT_EQ(dialog->SaveDialog->nameFilters(), QStringList({"Wave audio (*.wav)"}));

    // The two radio buttons: exactly one checked.
    dialog->rbTestMode->click();
    EXPECT_FALSE(dialog->rbToFile->isChecked());
    dialog->rbToFile->click();
    EXPECT_FALSE(dialog->rbTestMode->isChecked());

    // The layout gives the groups their final places when the window is shown; the geometry checks
    // below would otherwise read positions not yet settled.
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // Saved beside the test's folder and not inside it, so the picture is still there after
    // TearDown. The name is fixed, and each run replaces the last picture.
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((FRoot.parent_path() / "recordfrm.png").string())));
    // Nothing overlaps: every group lies inside the dialog, side by side or one below another.
    const QRect area = dialog->rect();
    // geometry() is in the coordinates of the parent, so comparing it with the dialog's rect, and
    // the groups with each other, works while the groups are direct children of the dialog. A
    // group moved into another container would need its position mapped first.
    for (QWidget* group : std::initializer_list<QWidget*>{dialog->GrpDestination, dialog->GrpFormat,
                                                           dialog->GrpOptions, dialog->GrpStop})
        EXPECT_TRUE(area.contains(group->geometry())) << group->objectName().toStdString();
    EXPECT_FALSE(dialog->GrpFormat->geometry().intersects(dialog->GrpOptions->geometry()));
    EXPECT_FALSE(dialog->GrpDestination->geometry().intersects(dialog->GrpFormat->geometry()));
    EXPECT_FALSE(dialog->GrpFormat->geometry().intersects(dialog->GrpStop->geometry()));
    EXPECT_LT(dialog->GrpDestination->geometry().top(), dialog->GrpFormat->geometry().top());
}

// Sets the positions by program and expects the percent labels to follow at once, without the
// dialog being shown.
TEST_F(RecordDialogTest, LevelLabelsFollowTheUpDowns) {
    auto dialog = Make();
    struct TCase {
        QSpinBox* box;
        QLabel* label;
        int position;
        const char* text;
    };
    // 32767 is the full scale and reads 100.00. 1024 of 32767 is 3.1251 percent, hence " 3.13"; 1
    // is 0.003 percent and rounds to " 0.00" with the leading space of the five-character field.
    const TCase cases[] = {{dialog->udSilence, dialog->lSilence, 32767, "100.00"},
                           {dialog->udSilence, dialog->lSilence, 1024, " 3.13"},
                           {dialog->udLoud, dialog->lLoud, 16384, "50.00"},
                           {dialog->udLoud, dialog->lLoud, 1, " 0.00"}};
    for (const TCase& c : cases) {
        c.box->setValue(c.position);
        EXPECT_EQ(c.label->text(), c.text) << c.position;
    }
    // The arrow moves by the step and stops at the end.
    dialog->udLoud->setValue(32700);
    // 32700 + 128 would be 32828, so the box stops at its maximum of 32767.
    dialog->udLoud->stepUp();
    EXPECT_EQ(dialog->udLoud->value(), 32767);
    dialog->udSilence->setValue(512);
    // One step of 32 down from 512 is 480, and 480 of 32767 is 1.465 percent, cut by rounding to "
    // 1.46".
    dialog->udSilence->stepDown();
    EXPECT_EQ(dialog->udSilence->value(), 480);
    EXPECT_EQ(dialog->lSilence->text(), " 1.46");
}

// File mode with no name would record an hour into nothing: Start is off and the file line
// says why, until a name is given or test mode chosen; an existing name shows its warning.
TEST_F(RecordDialogTest, FileModeWithoutANameDisablesStartAndTheFileLineSaysWhy) {
    auto dialog = Make();
    const std::string existing = (FRoot / "take.wav").string();
    // The temporary stream is closed at the end of the statement, so the file is on the disk
    // before the dialog looks for it.
    std::ofstream(existing) << "audio";
    const std::string fresh = (FRoot / "no-such-take.wav").string();
    // The mode and the name to set, then whether Start is on and what the file line says.
    struct TCase {
        const char* what;
        bool toFile;
        std::string name;
        bool start;
        const char* line;  // nullptr: hidden
    } cases[] = {
        {"file mode, no name", true, "", false, "No file name: enter one, or choose test mode"},
        {"a new name", true, fresh, true, nullptr},
        {"no name again", true, "", false, "No file name: enter one, or choose test mode"},
        {"test mode, no name", false, "", true, nullptr},
        {"file mode again", true, "", false, "No file name: enter one, or choose test mode"},
        {"an existing name", true, existing, true, "Warning: File already exists"},
        {"test mode, an existing name", false, existing, true, "Warning: File already exists"},
    };
    // The cases share one dialog and build on each other, so they also show that the line
    // disappears and comes back. Their order is part of the test.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting the text it already has sends no change signal. In "test mode, no name" and
        // "file mode again" the name stays empty, so there the radio button alone must bring Start
        // and the line up to date.
        dialog->eFilename->setText(QString::fromStdString(c.name));
        (c.toFile ? dialog->rbToFile : dialog->rbTestMode)->setChecked(true);
        EXPECT_EQ(dialog->BtnStart->isEnabled(), c.start);
        // The warning about an existing file depends on the name and not on the mode: the last
        // case shows it in test mode too, with Start left on.
        EXPECT_EQ(dialog->lFileExists->isHidden(), c.line == nullptr);
        if (c.line) {
            EXPECT_EQ(dialog->lFileExists->text().toStdString(), c.line);
        }
    }
    // A format the device refuses keeps Start off whatever the name.
    dialog->eFilename->setText(QString::fromStdString(fresh));
    dialog->rbToFile->setChecked(true);
    // No rate can be read from this text, so there is no format to offer the device, although mode
    // and name are fine.
    dialog->cbFrequency->setEditText("no number");
    EXPECT_FALSE(dialog->BtnStart->isEnabled());
}

// Opens the same dialog four times and ends it in four ways. Values set before each showing must
// survive both results.
TEST_F(RecordDialogTest, StartClosesWithOkCancelWithCancelAndTheValuesStay) {
    auto dialog = Make();
    // Start has to be enabled, or the click on it and the Return key would have no effect and exec
    // would not end.
    dialog->eFilename->setText(QString::fromStdString((FRoot / "take.wav").string()));
    // The action that ends the dialog and the result exec must return for it.
    struct TCase {
        std::function<void(TDlgRecord*)> press;
        int result;
    };
    // Both keys go through the dialog: Escape rejects it, and Return pressed in a spin box reaches
    // the default button, Start.
    const TCase cases[] = {
        {[](TDlgRecord* d) { QTest::mouseClick(d->BtnStart, Qt::LeftButton); }, QDialog::Accepted},
        {[](TDlgRecord* d) { QTest::mouseClick(d->BtnCancel, Qt::LeftButton); }, QDialog::Rejected},
        {[](TDlgRecord* d) { QTest::keyClick(d, Qt::Key_Escape); }, QDialog::Rejected},
        {[](TDlgRecord* d) { QTest::keyClick(d->udStopTime, Qt::Key_Return); }, QDialog::Accepted},
    };
    int showing = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(showing);
        // A new number for each showing, 10 to 13, so a value left over from the showing before
        // cannot pass for the right one.
        dialog->udStopTime->setValue(10 + showing);
        // Set up before exec, because exec does not return until the dialog is closed. Any other
        // modal window that turns up is closed, so the test fails at the checks below and does not
        // hang.
        swtest::AnswerNextModal([&](QWidget* modal) {
            if (modal == dialog.get())
                c.press(dialog.get());
            else
                modal->close();
        });
        EXPECT_EQ(dialog->exec(), c.result);
        EXPECT_EQ(dialog->udStopTime->value(), 10 + showing);
        ++showing;
    }
}

// ---- Devices ----------------------------------------------------------------------------

TEST_F(RecordDialogTest, DeviceListStartsWithTheWaveMapper) {
    // The devices of one case, whether the mapper fails as well, and the expected entries of the
    // list.
    struct TCase {
        const char* what;
        std::vector<TFakeInputs::TDevice> devices;
        bool mapperFails;
        QStringList entries;
    };
    // A broken device gets a substitute text but keeps its place, so "Line In" is still entry 3
    // with id 2. Leaving it out would shift the ids of the devices after it. Without devices the
    // mapper entry remains. The last name has 32 characters and arrives without a terminating
    // zero.
    const TCase cases[] = {
        {"several, one failing",
         {{"Mic A"}, {"Broken card", 0x0FFF, true}, {"Line In"}},
         false,
         {"Default input", "Mic A", "Unknown device or multimedia error", "Line In"}},
        {"none", {}, false, {"Default input"}},
        {"none, the mapper failing too", {}, true, {"Unknown device or multimedia error"}},
        {"a name filling the field", {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}}, false,
         {"Default input", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeInputs fake;
        fake.Devices = c.devices;
        fake.Mapper.fails = c.mapperFails;
        auto dialog = Make(fake);
        EXPECT_EQ(Items(dialog->cbDriver), c.entries);
        EXPECT_EQ(dialog->cbDriver->currentIndex(), 0);
        // Entry 0 gives 0 - 1 = -1, the id of the mapper, in each case, even where the mapper
        // cannot be read.
        EXPECT_EQ(dialog->SelectedDeviceId(), -1);
    }
}

// The 24 bit entry comes and goes with device, rate and channels. When it goes while chosen, the
// choice falls back to 16 bit.
TEST_F(RecordDialogTest, TwentyFourBitsAreOfferedWhileTheDeviceTakesThem) {
    // "Studio" is entry 2 and takes 24 bits at 48000 Hz stereo only. "Mic A" and the mapper have
    // no 24-bit rate at all.
    FFake.Devices = {{"Mic A", sw::WAVE_FORMAT_4S16, false},
                     {"Studio", sw::WAVE_FORMAT_4S16, false, 48000}};
    auto dialog = Make();
    dialog->eFilename->setText(QString::fromStdString((FRoot / "take.wav").string()));
    const QStringList plain = {"8 bit", "16 bit"};
    const QStringList deep = {"8 bit", "16 bit", "24 bit"};
    EXPECT_EQ(Items(dialog->cbResolution), plain) << "the mapper takes no 24 bits";

    // One change to a control, then the list of resolutions and the chosen one expected after it.
    struct TStep {
        const char* what;
        std::function<void()> change;
        QStringList items;
        const char* chosen;
    };
    // Each step starts from the state the one before left. Mono takes the 24 bit entry away and
    // the choice drops to 16 bit; back in stereo the entry returns but the choice does not, so it
    // has to be made again. A rate that cannot be read leaves list and choice as they were.
    const TStep steps[] = {
        {"Studio at 44100", [&] { dialog->cbDriver->setCurrentIndex(2); }, plain, "16 bit"},
        {"Studio at 48000", [&] { dialog->cbFrequency->setEditText("48000"); }, deep, "16 bit"},
        {"24 bit chosen", [&] { dialog->cbResolution->setCurrentIndex(2); }, deep, "24 bit"},
        {"a text that is no number keeps the list",
         [&] { dialog->cbFrequency->setEditText("48k"); }, deep, "24 bit"},
        {"48000 again", [&] { dialog->cbFrequency->setEditText("48000"); }, deep, "24 bit"},
        {"mono: not at 24 bits", [&] { dialog->cbChannels->setCurrentIndex(0); }, plain, "16 bit"},
        {"stereo", [&] { dialog->cbChannels->setCurrentIndex(1); }, deep, "16 bit"},
        {"24 bit again", [&] { dialog->cbResolution->setCurrentIndex(2); }, deep, "24 bit"},
        {"Mic A", [&] { dialog->cbDriver->setCurrentIndex(1); }, plain, "16 bit"},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(Items(dialog->cbResolution), s.items);
        EXPECT_EQ(dialog->cbResolution->currentText(), s.chosen);
    }

    // The device comes first: "Mic A" is still chosen from the last step and offers two
    // resolutions, so index 2 exists only after the change to "Studio". Rate and channels are
    // still 48000 and stereo.
    dialog->cbDriver->setCurrentIndex(2);
    dialog->cbResolution->setCurrentIndex(2);
    EXPECT_TRUE(dialog->BtnStart->isEnabled());
    sw::WAVEFORMATEX format;
    dialog->GetFormat(format);
    // 2 channels of 3 bytes make a block of 6 bytes, and 48000 blocks a second make 288000 bytes.
    EXPECT_EQ(format, sw::PcmFormat(48000, 2, 24));
    EXPECT_EQ(format.nBlockAlign, 6);
    EXPECT_EQ(format.nAvgBytesPerSec, 288000u);

    // Kept and given back when the device still takes them.
    dialog.reset();
    // The first dialog was destroyed before this one is made, so its settings are already in the
    // store.
    auto again = Make();
    EXPECT_EQ(again->cbDriver->currentText(), "Studio");
    EXPECT_EQ(again->cbResolution->currentText(), "24 bit");
    again.reset();
    // 24 bit is still the stored choice, but now the device refuses it. The new dialog must
    // neither list it nor show it as chosen.
    FFake.Devices[1].rate24 = 0;
    auto without = Make();
    EXPECT_EQ(Items(without->cbResolution), plain);
    EXPECT_EQ(without->cbResolution->currentText(), "16 bit");
}

// Changes one property at a time away from the accepted format and back, and expects FValid, Start
// and the "Not supported!" label to move together.
TEST_F(RecordDialogTest, AFormatTheDeviceRejectsDisablesStart) {
    // The simulated device taking 44.1 kHz 16-bit stereo alone.
    sw::TSimWaveSystem sim;
    sim.InputFormats = sw::WAVE_FORMAT_4S16;
    // Makes the simulated device refuse formats without a standard bit too; the 48000 Hz step
    // needs that to count as unsupported.
    sim.InputAcceptsOthers = false;
    auto dialog = Make(sim);
    dialog->eFilename->setText(QString::fromStdString((FRoot / "take.wav").string()));
    EXPECT_TRUE(dialog->FValid);
    EXPECT_TRUE(dialog->BtnStart->isEnabled());
    EXPECT_TRUE(dialog->lUnsupported->isHidden());

    // One change to a control and whether the format is valid after it.
    struct TStep {
        const char* what;
        std::function<void()> change;
        bool valid;
    };
    // The steps run on one dialog. Most refused changes are undone by the next step, so a later
    // result is not spoilt by an earlier one. Text that is no number counts as unsupported without
    // a format to ask about.
    const TStep steps[] = {
        {"22050 Hz", [&] { dialog->cbFrequency->setCurrentText("22050"); }, false},
        {"back to 44100", [&] { dialog->cbFrequency->setCurrentIndex(2); }, true},
        {"mono", [&] { dialog->cbChannels->setCurrentIndex(0); }, false},
        {"stereo", [&] { dialog->cbChannels->setCurrentIndex(1); }, true},
        {"8 bit", [&] { dialog->cbResolution->setCurrentIndex(0); }, false},
        {"16 bit", [&] { dialog->cbResolution->setCurrentIndex(1); }, true},
        {"48000 typed (no format bit)", [&] { dialog->cbFrequency->setEditText("48000"); }, false},
        {"a text that is no number", [&] { dialog->cbFrequency->setEditText("44.1k"); }, false},
        {"44100 typed", [&] { dialog->cbFrequency->setEditText("44100"); }, true},
        {"the second entry", [&] { dialog->cbDriver->setCurrentIndex(1); }, true},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(dialog->FValid, s.valid);
        EXPECT_EQ(dialog->BtnStart->isEnabled(), s.valid);
        EXPECT_EQ(dialog->lUnsupported->isHidden(), s.valid);
        if (!s.valid) {
            EXPECT_EQ(dialog->lUnsupported->text(), "Not supported!");
        }
    }
}

// Checks that the entry chosen in the list is turned into the right device id when the format is
// queried.
TEST_F(RecordDialogTest, TheChosenDeviceIsAsked) {
    auto dialog = Make();
    dialog->eFilename->setText(QString::fromStdString((FRoot / "take.wav").string()));
    struct TCase {
        int entry;
        uint32_t deviceAsked;
        bool valid;  // 44.1 kHz 16-bit stereo
    };
    // The mapper comes last on purpose: the dialog opens on entry 0, and choosing the current
    // entry again changes nothing and would cause no query. Entry 2 is the broken card, which is
    // asked but refuses, so Start goes off.
    const TCase cases[] = {{1, 0, true}, {2, 1, false}, {3, 2, true}, {0, sw::WAVE_MAPPER, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // Drops what earlier changes asked, so only queries caused by this choice remain.
        FFake.Queried.clear();
        dialog->cbDriver->setCurrentIndex(c.entry);
        ASSERT_FALSE(FFake.Queried.empty());
        // Only the last query is compared, so the dialog is free to ask more than once for a
        // change.
        EXPECT_EQ(FFake.Queried.back(), c.deviceAsked);
        EXPECT_EQ(dialog->BtnStart->isEnabled(), c.valid);
    }
    // "Line In" takes 22050 Hz stereo, "Mic A" does not.
    dialog->cbFrequency->setEditText("22050");
    // Line In has the bit for 22050 Hz 16-bit stereo in its mask. Mic A has only the one for 44100
    // Hz, so the same rate turns Start off again.
    dialog->cbDriver->setCurrentIndex(3);
    EXPECT_TRUE(dialog->BtnStart->isEnabled());
    dialog->cbDriver->setCurrentIndex(1);
    EXPECT_FALSE(dialog->BtnStart->isEnabled());
}

// ---- Settings record ----------------------------------------------------------------------

TEST_F(RecordDialogTest, GetSettingsTakesTheControlsAndTheDialogsFormat) {
    auto dialog = Make();
    dialog->cbDriver->setCurrentIndex(3);
    dialog->rbTestMode->setChecked(true);
    dialog->cbStopTime->setChecked(true);
    dialog->cbVoiceActivated->setChecked(true);
    dialog->udStopTime->setValue(10);
    dialog->udStopSilence->setValue(20);
    dialog->udLoud->setValue(25600);
    dialog->udSilence->setValue(640);
    // Line In does not take 48000 Hz, yet the byte counts below follow this rate: GetSettings
    // works from the controls, whether or not the device accepts the format.
    dialog->cbFrequency->setEditText("48000");

    // Reused for the three calls below, so each call must overwrite what the one before put in.
    sw::TRecSettings s;
    dialog->GetSettings(s);
    EXPECT_EQ(s.DeviceID, 2);
    EXPECT_FALSE(s.ToFile);
    EXPECT_TRUE(s.StopOnTime);
    EXPECT_FALSE(s.StopOnSilence);
    EXPECT_TRUE(s.StartOnVoice);
    EXPECT_EQ(s.LoudLevel, 25600);
    EXPECT_EQ(s.SilenceLevel, 640);
    // 48000 Hz in 16-bit stereo is 192000 bytes a second, so 10 minutes are 10 * 60 * 192000 =
    // 115200000 bytes.
    EXPECT_EQ(s.StopAfterBytes, 10u * 60 * 192000);
    // With the silence stop off, its limit is set equal to the time limit, and silence cannot end
    // the recording earlier than the time does.
    EXPECT_EQ(s.SilenceStopBytes, s.StopAfterBytes);

    dialog->cbStopSilence->setChecked(true);
    // Mono halves the rate to 96000 bytes a second. Both limits must follow: 57600000 bytes for 10
    // minutes and 1920000 for 20 seconds of silence.
    dialog->cbChannels->setCurrentIndex(0);
    dialog->GetSettings(s);
    EXPECT_EQ(s.StopAfterBytes, 10u * 60 * 96000);
    EXPECT_EQ(s.SilenceStopBytes, 20u * 96000);

    dialog->cbStopTime->setChecked(false);
    dialog->cbStopSilence->setChecked(false);
    dialog->rbToFile->setChecked(true);
    dialog->cbDriver->setCurrentIndex(0);
    dialog->GetSettings(s);
    // With both stops off there is no time limit to take over, so both fields hold the value for
    // no limit.
    EXPECT_EQ(s.StopAfterBytes, sw::kNoRecordLimit);
    EXPECT_EQ(s.SilenceStopBytes, sw::kNoRecordLimit);
    EXPECT_TRUE(s.ToFile);
    EXPECT_EQ(s.DeviceID, -1);
}

// ---- Settings store -----------------------------------------------------------------------

TEST_F(RecordDialogTest, SettingsWrittenAtTheEndAreReadAtTheNextStart) {
    const fs::path folder = FRoot / "takes";
    // The folder has to be real, because the file dialog is expected to open in it at the next
    // start.
    fs::create_directories(folder);
    {
        // The inner block ends the dialog's life, and with it the settings are written, before the
        // store is opened below.
        auto dialog = Make();
        // The values from here on differ from the defaults, so a setting that was not kept shows
        // up as its default in the second dialog.
        dialog->rbTestMode->setChecked(true);
        dialog->cbStopTime->setChecked(true);
        dialog->cbStopSilence->setChecked(true);
        dialog->cbVoiceActivated->setChecked(true);
        dialog->udLoud->setValue(20000);
        dialog->udSilence->setValue(1024);
        dialog->udStopTime->setValue(45);
        dialog->udStopSilence->setValue(120);
        dialog->ePreRoll->setValue(2.5);
        dialog->cbEndOfSide->setChecked(true);
        dialog->udEndOfSide->setValue(30);
        dialog->udEndOfSideMargin->setValue(5);
        dialog->eFilename->setText(QString::fromStdString((folder / "side A.wav").string()));
        dialog->cbFrequency->setEditText("22050");
        dialog->cbChannels->setCurrentIndex(0);
        dialog->cbResolution->setCurrentIndex(0);
        dialog->cbDriver->setCurrentIndex(3);
    }
    {
        // Reads the store directly, to pin down the form of the values and not only that the
        // dialog understands its own.
        const std::optional<TSettingsKey> key = TSettingsKey::Open(FStore, sw::kSplicewellKey);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->ReadInteger("FileMode"), 0);
        // Only the folder of the file name is kept, with a slash at the end.
        EXPECT_EQ(key->ReadString("RecDir"), folder.string() + "/");
        EXPECT_EQ(key->ReadInteger("SampleFreq"), 22050);
        // Channels is stored as a count, 1 for mono, while Resolution is stored as the list
        // position, 0 for 8 bit. Mixing up the two would still give plausible numbers.
        EXPECT_EQ(key->ReadInteger("Channels"), 1);
        EXPECT_EQ(key->ReadInteger("Resolution"), 0);
        EXPECT_EQ(key->ReadString("InputDevice"), "Line In");
        // Stored in thousandths: 2.5 seconds become the integer 2500, the same figure GetSettings
        // gives as PreRollMs.
        EXPECT_EQ(key->ReadInteger("PreRoll"), 2500);
        EXPECT_EQ(key->ReadInteger("StopOnEndOfSide"), 1);
    }
    auto again = Make();
    EXPECT_TRUE(again->rbTestMode->isChecked());
    EXPECT_FALSE(again->rbToFile->isChecked());
    EXPECT_TRUE(again->cbStopTime->isChecked());
    EXPECT_TRUE(again->cbStopSilence->isChecked());
    EXPECT_TRUE(again->cbVoiceActivated->isChecked());
    EXPECT_EQ(again->udLoud->value(), 20000);
    EXPECT_EQ(again->eLoud->text(), "20,000");
    EXPECT_EQ(again->lLoud->text(), "61.04");
    EXPECT_EQ(again->udSilence->value(), 1024);
    EXPECT_EQ(again->udStopTime->value(), 45);
    EXPECT_EQ(again->udStopSilence->value(), 120);
    EXPECT_EQ(again->ePreRoll->value(), 2.5);
    EXPECT_TRUE(again->cbEndOfSide->isChecked());
    EXPECT_EQ(again->udEndOfSide->value(), 30);
    EXPECT_EQ(again->udEndOfSideMargin->value(), 5);
    // The stored values must reach the record as well as the controls.
    sw::TRecSettings chosen;
    again->GetSettings(chosen);
    EXPECT_EQ(chosen.PreRollMs, 2500u);
    EXPECT_TRUE(chosen.StopOnEndOfSide);
    EXPECT_EQ(chosen.EndOfSideSeconds, 30u);
    EXPECT_EQ(chosen.EndOfSideMarginSeconds, 5u);
    EXPECT_EQ(again->eFilename->text(), "") << "the file name itself is not kept";
    // absolutePath has no slash at the end, unlike the stored RecDir, so it is compared with the
    // plain folder.
    EXPECT_EQ(fs::path(again->SaveDialog->directory().absolutePath().toStdString()), folder);
    EXPECT_EQ(again->cbFrequency->currentText(), "22050");
    EXPECT_EQ(again->cbChannels->currentText(), "Mono");
    EXPECT_EQ(again->cbResolution->currentText(), "8 bit");
    EXPECT_EQ(again->cbDriver->currentText(), "Line In");
    // Line In has no 22050 Hz mono 8 bit.
    EXPECT_FALSE(again->BtnStart->isEnabled());
}

// Values are read in a fixed order, and the first one that is absent or of the wrong type ends the
// reading. What was read before it stays applied; what comes after keeps its default.
TEST_F(RecordDialogTest, StoredValuesAreAppliedUpToTheFirstMistypedOne) {
    struct TCase {
        const char* what;
        std::function<void(TSettingsKey&)> change;
        int loud, stopTime;
        QString frequency, device;
    };
    // A text in StopTime leaves Loud at the stored 25600, as it is read earlier, but time, rate
    // and device fall back to 30, 44100 and the mapper. Without Loud the stop already comes there.
    // A device name is matched without regard to case, and an unknown one gives the mapper without
    // disturbing the other values.
    const TCase cases[] = {
        {"all readable", [](TSettingsKey&) {}, 25600, 90, "32000", "Line In"},
        {"StopTime a text", [](TSettingsKey& k) { k.WriteString("StopTime", "90"); }, 25600, 30,
         "44100", "Default input"},
        {"Loud missing", [](TSettingsKey& k) { k.DeleteValue("Loud"); }, 30720, 30, "44100",
         "Default input"},
        {"device named in other case", [](TSettingsKey& k) { k.WriteString("InputDevice", "LINE in"); },
         25600, 90, "32000", "Line In"},
        {"device no longer there", [](TSettingsKey& k) { k.WriteString("InputDevice", "Gone"); },
         25600, 90, "32000", "Default input"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The dialog of the case before wrote its own settings when it went away. Removing the
        // folder keeps those out of this case.
        fs::remove_all(FRoot / "config", ignored);
        WriteValues([&](TSettingsKey& key) {
            key.WriteInteger("FileMode", 1);
            key.WriteInteger("StopOnTime", 1);
            key.WriteInteger("StopOnSilence", 0);
            key.WriteInteger("StartOnVoice", 0);
            key.WriteInteger("Loud", 25600);
            key.WriteInteger("Silence", 512);
            key.WriteInteger("StopTime", 90);
            key.WriteInteger("StopSilence", 15);
            key.WriteString("RecDir", "");
            key.WriteInteger("SampleFreq", 32000);
            key.WriteInteger("Channels", 2);
            key.WriteInteger("Resolution", 1);
            key.WriteString("InputDevice", "Line In");
            // Runs last, over a complete set of good values, so exactly one value differs from the
            // readable case.
            c.change(key);
        });
        auto dialog = Make();
        EXPECT_EQ(dialog->udLoud->value(), c.loud);
        EXPECT_EQ(dialog->udStopTime->value(), c.stopTime);
        EXPECT_EQ(dialog->cbFrequency->currentText(), c.frequency);
        EXPECT_EQ(dialog->cbDriver->currentText(), c.device);
        // True in each case, because StopOnTime is read before the values the cases spoil.
        EXPECT_EQ(dialog->cbStopTime->isChecked(), true);
    }
}

// Starts from stored values that hold no InputDevice. Channels and Resolution are read ahead of
// it, so they still apply.
TEST_F(RecordDialogTest, MonoAndEightBitAreRestored) {
    WriteValues([](TSettingsKey& key) {
        for (const char* name : {"FileMode", "StopOnTime", "StopOnSilence", "StartOnVoice"})
            key.WriteInteger(name, 0);
        // 100 lies within the range of each of the four boxes, the narrowest being StopTime with 1
        // to 200.
        for (const char* name : {"Loud", "Silence", "StopTime", "StopSilence"}) key.WriteInteger(name, 100);
        key.WriteString("RecDir", "");
        key.WriteInteger("SampleFreq", 11025);
        key.WriteInteger("Channels", 1);
        key.WriteInteger("Resolution", 0);
    });
    auto dialog = Make();
    EXPECT_EQ(dialog->cbChannels->currentText(), "Mono");
    EXPECT_EQ(dialog->cbResolution->currentText(), "8 bit");
    EXPECT_TRUE(dialog->rbTestMode->isChecked());
    sw::WAVEFORMATEX format;
    dialog->GetFormat(format);
    // One channel of one byte at 11025 Hz, so the bytes per second equal the rate.
    EXPECT_EQ(format.nAvgBytesPerSec, 11025u);
}

// The writing side has an order too: a rate that is no number ends it at SampleFreq. The values
// before it are stored, while Channels and InputDevice after it are not.
TEST_F(RecordDialogTest, AFrequencyTextThatIsNoNumberStopsTheWritingThere) {
    {
        auto dialog = Make();
        // Not the default of 15, so finding 77 in the store proves that the writing got this far.
        dialog->udStopSilence->setValue(77);
        // Changed as well, to show that even a changed value is left out once the writing has
        // stopped.
        dialog->cbChannels->setCurrentIndex(0);
        dialog->cbFrequency->setEditText("fast");
    }
    const std::optional<TSettingsKey> key = TSettingsKey::Open(FStore, sw::kSplicewellKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInteger("StopSilence"), 77);
    EXPECT_TRUE(key->ValueExists("RecDir"));
    EXPECT_FALSE(key->ValueExists("SampleFreq"));
    EXPECT_FALSE(key->ValueExists("Channels"));
    EXPECT_FALSE(key->ValueExists("InputDevice"));
}

// ---- File name and free space -----------------------------------------------------------

TEST_F(RecordDialogTest, FreeSpaceLineFollowsTheNameAndTheFormat) {
    auto dialog = Make();
    const std::string folder = FRoot.string();
    const int64_t free = sw::GetDiskFreeBytes(folder);
    // A negative figure would mean that the disk could not be asked, and the comparisons below
    // would have no basis.
    ASSERT_GE(free, 0);
    std::ofstream(FRoot / "old.wav") << "RIFF";

    // channels is the position in the list, 0 for mono and 1 for stereo; bytesPerSecond is what 16
    // bits at that rate come to.
    struct TCase {
        const char* what;
        QString name;
        QString frequency;
        int channels;
        uint32_t bytesPerSecond;
        bool exists;
    };
    // 44100 Hz stereo is 44100 * 4 = 176400 bytes a second, 48000 Hz is 192000, and mono half of
    // that. A name in a folder that does not exist yet must still get the figures of the disk it
    // would lie on.
    const TCase cases[] = {
        {"new file", QString::fromStdString(folder + "/new.wav"), "44100", 1, 176400, false},
        {"existing file", QString::fromStdString(folder + "/old.wav"), "44100", 1, 176400, true},
        {"folder yet to be made", QString::fromStdString(folder + "/later/new.wav"), "44100", 1, 176400, false},
        {"48 kHz", QString::fromStdString(folder + "/old.wav"), "48000", 1, 192000, true},
        {"mono", QString::fromStdString(folder + "/new.wav"), "48000", 0, 96000, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        dialog->eFilename->setText(c.name);
        dialog->cbFrequency->setEditText(c.frequency);
        dialog->cbChannels->setCurrentIndex(c.channels);
        // Others may write to the disk meanwhile, so the figures are compared within a margin.
        const QString text = dialog->lFreeSpace->text();
        // The first group takes the megabytes. The second keeps its leading spaces, so that the
        // padding can be checked.
        const QRegularExpressionMatch line =
            QRegularExpression("^(\\d+) MB - ( *\\d+) minutes$").match(text);
        ASSERT_TRUE(line.hasMatch()) << text.toStdString();
        // Asked again for each case, as close as possible to the moment the label was filled.
        const double freeNow = double(sw::GetDiskFreeBytes(folder));
        // The unit is 1048576 bytes, and 64 of them are allowed as a difference.
        EXPECT_NEAR(line.captured(1).toDouble(), freeNow / 1048576, 64);
        // Minutes are padded to at least three characters, so 7 would stand as two spaces and the
        // digit.
        EXPECT_GE(line.captured(2).size(), 3);
        // Free bytes divided by the bytes of a minute: 10737418240 free bytes at 176400 a second
        // give 10737418240 / 10584000, about 1014 minutes.
        EXPECT_NEAR(line.captured(2).trimmed().toDouble(), freeNow / (c.bytesPerSecond * 60.0), 1);
        EXPECT_EQ(!dialog->lFileExists->isHidden(), c.exists);
    }
    // With no number for the rate there are no minutes to give.
    dialog->cbFrequency->setEditText("");
    EXPECT_EQ(dialog->lFreeSpace->text(), "<Unknown>");
}

TEST_F(RecordDialogTest, LeavingTheNameCompletesIt) {
    auto dialog = Make();
    // Names without a folder are completed from the current directory of the test process, which
    // is therefore not written as a fixed path.
    const QString current = QDir::currentPath();
    struct TCase {
        QString typed;
        QString result;
    };
    // The suffix is added only where there is none, so .aiff stays. An absolute path keeps its
    // folder, and an empty name stays empty and is not turned into a bare ".wav".
    const TCase cases[] = {
        {"take1", current + "/take1.wav"},
        {"take1.aiff", current + "/take1.aiff"},
        {"/data/side b", "/data/side b.wav"},
        {"", ""},
    };
    dialog->show();
    // Focus changes reach the widgets only in an active window, and the completion depends on the
    // edit losing the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const TCase& c : cases) {
        // The edit must own the focus first; otherwise moving it to udLoud would not count as
        // leaving the edit.
        dialog->eFilename->setFocus();
        QApplication::processEvents();
        // Setting the text does not complete it; that waits until the edit is left.
        dialog->eFilename->setText(c.typed);
        dialog->udLoud->setFocus();  // leaving the edit
        QApplication::processEvents();
        EXPECT_EQ(dialog->eFilename->text(), c.result) << c.typed.toStdString();
    }
}

TEST_F(RecordDialogTest, BrowseSetsTheNameAndTheWarning) {
    auto dialog = Make();
    const QString existing = QString::fromStdString((FRoot / "old.wav").string());
    std::ofstream(existing.toStdString()) << "RIFF";
    const QString fresh = QString::fromStdString((FRoot / "fresh").string());

    // What is picked in the file dialog, then the name and the warning expected in the record
    // dialog.
    struct TCase {
        QString pick;   // empty: cancel
        QString name;   // eFilename afterwards
        bool warning;
    };
    // The last case cancels, and the name from the case before has to stay. The picked name
    // without a suffix comes back with .wav.
    const TCase cases[] = {
        {existing, existing, true},
        {fresh, fresh + ".wav", false},
        {"", fresh + ".wav", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pick.toStdString());
        // Shared by the handler and the test, so the title can still be read after the file dialog
        // has closed.
        auto seen = std::make_shared<QString>();
        // Must be in place before the click further down, which does not return until the file
        // dialog is closed.
        swtest::AnswerNextModal([&c, seen](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            if (!files) {
                modal->close();
                return;
            }
            *seen = files->windowTitle();
            if (c.pick.isEmpty()) {
                files->reject();
            } else {
                // As the user types it into the name field.
                auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
                // fileNameEdit is the object name inside Qt's own file dialog; a native dialog of
                // the platform has no such child.
                if (edit) edit->setText(c.pick);
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(files, "accept");
            }
        });
        dialog->BtnBrowse->click();
        EXPECT_EQ(*seen, "Recording destination file");
        EXPECT_EQ(dialog->eFilename->text().toStdString(), c.name.toStdString());
        EXPECT_EQ(!dialog->lFileExists->isHidden(), c.warning);
    }
}

TEST_F(RecordDialogTest, HelpOpensContext1001) {
    const fs::path help = FRoot / "splicewHLP";
    std::ofstream(help) << "<html><body>help</body></html>";
    // The path is set for the whole application, and the Help button takes it from there.
    sw::SetApplicationHelpFile(QString::fromStdString(help.string()));
    QTextBrowser viewer;
    // Catches file addresses that would go to the desktop and hands them to the viewer, whose
    // source then shows what was opened.
    QDesktopServices::setUrlHandler("file", &viewer, "setSource");
    auto dialog = Make();
    dialog->BtnHelp->click();
    // The handler is registered for the whole process while the viewer belongs to this test, so it
    // has to be removed before the viewer is destroyed.
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(viewer.source().toLocalFile().toStdString(), help.string());
    // The number is the dialog's helpContext property, 1001, turned into an anchor of the help
    // page.
    EXPECT_EQ(viewer.source().fragment(), "context-1001");
}

// ---- Device information -------------------------------------------------------------------

// Where each format bit's box stands: row of the rate, column of channels and resolution.
TEST(WaveInfoFormTest, EachBoxStandsInItsCellOfTheGrid) {
    TWaveInfoForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Information for device");
    EXPECT_EQ(form.GroupBox1->title(), "Capabilities");
    EXPECT_EQ(form.lDriverName->text(), "?");
    EXPECT_EQ(form.Button1->text(), "OK");
    EXPECT_TRUE(form.Button1->isDefault());

    // The checks depend on a grid layout; with another kind the cast gives null and the test ends
    // here.
    auto* grid = qobject_cast<QGridLayout*>(form.GroupBox1->layout());
    ASSERT_NE(grid, nullptr);
    // Looks for a label whose own cell is the given one. A heading that spans several columns is
    // found only at its first column, and a cell without a label gives an empty string.
    auto textAt = [grid](int row, int column) {
        for (int i = 0; i < grid->count(); ++i) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            if (r == row && c == column)
                if (auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget())) return label->text();
        }
        return QString();
    };
    EXPECT_EQ(textAt(0, 1), "Mono");
    EXPECT_EQ(textAt(0, 3), "Stereo");
    const QStringList resolutions = {"8-bit", "16-bit", "8-bit", "16-bit"};
    for (int column = 0; column < 4; ++column) EXPECT_EQ(textAt(1, column + 1), resolutions[column]);

    // A format bit and the three headings its box must stand under.
    struct TCell {
        uint32_t bit;
        const char* rate;
        const char* channels;
        const char* resolution;
    };
    // Each rate has four bits, and the next rate's are 16 times as large. Within a rate the order
    // is mono 8, stereo 8, mono 16, stereo 16, while the columns run mono 8, mono 16, stereo 8,
    // stereo 16. So bit 2 belongs in column 3 and bit 4 in column 2, a pair easily swapped.
    const TCell cells[] = {
        {1, "11025 Hz", "Mono", "8-bit"},     {2, "11025 Hz", "Stereo", "8-bit"},
        {4, "11025 Hz", "Mono", "16-bit"},    {8, "11025 Hz", "Stereo", "16-bit"},
        {16, "22050 Hz", "Mono", "8-bit"},    {32, "22050 Hz", "Stereo", "8-bit"},
        {64, "22050 Hz", "Mono", "16-bit"},   {128, "22050 Hz", "Stereo", "16-bit"},
        {256, "44100 Hz", "Mono", "8-bit"},   {512, "44100 Hz", "Stereo", "8-bit"},
        {1024, "44100 Hz", "Mono", "16-bit"}, {2048, "44100 Hz", "Stereo", "16-bit"},
    };
    for (const TCell& cell : cells) {
        SCOPED_TRACE(cell.bit);
        QCheckBox* box = form.BoxOfBit(cell.bit);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QString("c%1").arg(cell.bit));
        EXPECT_EQ(box->property("tag").toUInt(), cell.bit);
        int row, column, rowSpan, columnSpan;
        // Takes the place of the box from the layout and then reads the headings around it, so the
        // test checks what the user sees and not a table of positions.
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(textAt(row, 0), cell.rate);
        // The channel headings stand at columns 1 and 3: columns 1 and 2 belong to Mono, 3 and 4
        // to Stereo.
        EXPECT_EQ(textAt(0, column <= 2 ? 1 : 3), cell.channels);
        EXPECT_EQ(textAt(1, column), cell.resolution);
    }
    EXPECT_EQ(textAt(2, 0), "11025 Hz");
    EXPECT_EQ(textAt(4, 0), "44100 Hz");
}

TEST(WaveInfoFormTest, ShowsTheNameAndTheFormatsTheDriverReports) {
    // The name, mask and failure given to the device, then the name shown and the boxes checked.
    struct TCase {
        const char* what;
        std::string name;
        uint32_t mask;
        bool fails;
        QString shown;
        std::vector<uint32_t> checked;
    };
    // Bits above the twelve have no box and must leave the others alone. When the device cannot be
    // asked, the name stays "?" and no box is checked, although the mask is full.
    const TCase cases[] = {
        {"44.1 kHz 16-bit stereo only", "Card", 2048, false, "Card", {2048}},
        {"11025 Hz stereo 8-bit", "Card", 2, false, "Card", {2}},
        {"11025 Hz mono 16-bit", "Card", 4, false, "Card", {4}},
        {"every standard format", "Card", 0x0FFF, false, "Card", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}},
        {"only formats beyond the twelve", "Card", 0xFFFFF000u, false, "Card", {}},
        {"a name filling the field", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 1 | 1024, false,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {1, 1024}},
        {"the device cannot be asked", "Card", 0x0FFF, true, "?", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeInputs fake;
        // The device under test has id 1. The one at id 0 has another name and a full mask, so
        // asking the wrong id would be noticed.
        fake.Devices = {{"Other", 0x0FFF, false}, {c.name, c.mask, c.fails}};
        TWaveInfoForm form(nullptr);
        form.ShowDevice(fake, 1);
        EXPECT_EQ(form.lDriverName->text(), c.shown);
        // Goes through the twelve bits from 1 to 2048, so boxes that should be empty are checked
        // too.
        for (uint32_t bit = 1; bit <= 2048; bit <<= 1) {
            const bool expected = std::find(c.checked.begin(), c.checked.end(), bit) != c.checked.end();
            EXPECT_EQ(form.BoxOfBit(bit)->isChecked(), expected) << bit;
        }
    }
    TFakeInputs fake;
    TWaveInfoForm unknown(nullptr);
    // There are no devices at all here, so id 7 is out of range and the form keeps its question
    // mark.
    unknown.ShowDevice(fake, 7);
    EXPECT_EQ(unknown.lDriverName->text(), "?");
}

TEST_F(RecordDialogTest, TheInfoButtonShowsTheChosenDeviceInAFreshDialog) {
    auto dialog = Make();
    // The entry to choose, and the name and box mask the form must show for it.
    struct TCase {
        int entry;
        QString name;
        uint32_t checked;  // the one box checked, 0 for none
    };
    // Mic A comes again after the broken card, which shows that nothing of the failed form carries
    // over to the next one.
    const TCase cases[] = {{1, "Mic A", sw::WAVE_FORMAT_4S16}, {2, "?", 0}, {1, "Mic A", sw::WAVE_FORMAT_4S16}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.entry);
        dialog->cbDriver->setCurrentIndex(c.entry);
        // A QPointer turns null when its widget is deleted, so it can tell later that the form is
        // gone without touching it.
        auto seen = std::make_shared<QPointer<QWidget>>();
        // What the form shows is copied out while it is open, since the form no longer exists when
        // the checks run.
        auto wasInfo = std::make_shared<bool>(false);
        auto name = std::make_shared<QString>();
        auto boxes = std::make_shared<uint32_t>(0);
        swtest::AnswerNextModal([seen, wasInfo, name, boxes](QWidget* modal) {
            *seen = modal;
            if (auto* info = qobject_cast<TWaveInfoForm*>(modal)) {
                *wasInfo = true;
                *name = info->lDriverName->text();
                // Puts the checked boxes back together as a mask, which can be compared with the
                // mask of the device.
                for (uint32_t bit = 1; bit <= 2048; bit <<= 1)
                    if (info->BoxOfBit(bit)->isChecked()) *boxes |= bit;
                // Closes the form through its button, which also ends the wait in the click below.
                QTest::keyClick(info->Button1, Qt::Key_Return);
            } else {
                // An unexpected window is closed as well, and wasInfo stays false, so the test
                // reports it and does not hang.
                modal->close();
            }
        });
        // Returns only when the form has been closed, so the handler has already run by the next
        // line.
        dialog->BtnInfo->click();
        ASSERT_TRUE(*wasInfo) << "no device information dialog came";
        EXPECT_EQ(*name, c.name);
        EXPECT_EQ(*boxes, c.checked);
        // Gives events still waiting a chance to run before the test asks whether the form has
        // gone.
        QApplication::processEvents();
        EXPECT_TRUE(seen->isNull()) << "the dialog is freed after it closes";
        // Looks from the other side too: no form may stay behind as a child, or each press of the
        // button would add one.
        EXPECT_TRUE(dialog->findChildren<TWaveInfoForm*>().isEmpty());
    }
}

}  // namespace
