// Help: every context of the program's help table has an anchor in the built help file whose
// section begins with the topic's title, and every Help button and F1 key of the program
// opens the help file at a context of that table.
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mainwindow/Startup.h"
#include "platform/AppServices.h"
#include "platform/HelpContexts.h"
#include "prefs/SettingsDialog.h"
#include "recording/RecordFrm.h"
#include "support/WavBytes.h"
#include "tracks/AutoCutDlg.h"

using namespace sw;

namespace {

std::string ReadHelpFile() {
    std::ifstream in(SW_HELP_FILE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text (tags dropped, white space folded) from each "context-N" anchor to the end of the
// file, by N.
std::map<int, std::vector<std::string>> AnchoredTexts(const std::string& html) {
    std::map<int, std::vector<std::string>> texts;
    const std::regex anchor(R"re(<[a-zA-Z0-9]+[^>]*\bid="context-(\d+)"[^>]*>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), anchor); it != std::sregex_iterator(); ++it) {
        std::string rest = html.substr(size_t(it->position() + it->length()));
        rest = std::regex_replace(rest, std::regex("<[^>]*>"), "");
        rest = std::regex_replace(rest, std::regex(R"(\s+)"), " ");
        texts[std::stoi((*it)[1])].push_back(rest);
    }
    return texts;
}

bool InTable(int context) {
    for (const THelpTopic& topic : kHelpTopics)
        if (topic.Context == context) return true;
    return false;
}

}  // namespace

TEST(HelpFile, EveryContextOfTheTableHasOneAnchorStartingWithItsTitle) {
    const std::string html = ReadHelpFile();
    ASSERT_FALSE(html.empty()) << "no help file at " << SW_HELP_FILE;
    const auto texts = AnchoredTexts(html);
    for (const THelpTopic& topic : kHelpTopics) {
        SCOPED_TRACE(topic.Context);
        const auto found = texts.find(topic.Context);
        ASSERT_NE(found, texts.end()) << "no anchor context-" << topic.Context;
        ASSERT_EQ(found->second.size(), 1u) << "anchor context-" << topic.Context << " twice";
        EXPECT_EQ(found->second.front().rfind(topic.Title, 0), 0u)
            << "the section starts: " << found->second.front().substr(0, 60);
    }
    // The contents' own links lead to anchors that are there.
    const std::regex link(R"re(href="#context-(\d+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(texts.count(std::stoi((*it)[1]))) << "link to a missing anchor: " << it->str();
}

// Takes the URLs the help viewer is asked to open, instead of the desktop.
class THelpUrls : public QObject {
    Q_OBJECT
public:
    THelpUrls() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~THelpUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    // The context the last opened URL asks for, -1 if none; forgets it.
    int Take() {
        const int context = fLast.startsWith("context-") ? fLast.mid(8).toInt() : -1;
        fLast.clear();
        return context;
    }
public slots:
    void Open(const QUrl& url) {
        EXPECT_EQ(url.toLocalFile(), QFileInfo(SW_HELP_FILE).absoluteFilePath());
        fLast = url.fragment();
    }

private:
    QString fLast;
};

class HelpKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = swtest::TempDir() + "/helpfile-settings.reg";
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        SetApplicationHelpFile(SW_HELP_FILE);
    }
    void TearDown() override {
        forms.reset();
        std::remove(settingsFile.c_str());
    }

    // Shows the dialog, gives focus its widget and presses F1, then the dialog's Help button;
    // returns the contexts opened (-1: none).
    std::pair<int, int> PressHelp(QWidget* dialog, QWidget* focus) {
        dialog->show();
        QApplication::setActiveWindow(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        const int byKey = urls.Take();
        int byButton = -1;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text().contains("Help")) {
                button->click();
                byButton = urls.Take();
            }
        dialog->hide();
        return {byKey, byButton};
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    THelpUrls urls;
};

TEST_F(HelpKeysTest, F1AndEveryHelpButtonOpenTheirDialogsContextFromTheTable) {
    TMainForm& form = *forms->MainForm;
    TAutoCutDlg& autoCut = *form.TrackCommands().AutoCutDialog();
    struct TCase {
        const char* Name;
        QWidget* Dialog;
        QWidget* Focus;
        int Key;     // what F1 opens there
        int Button;  // what the Help button opens
    };
    const std::vector<TCase> cases = {
        {"open file", form.OpenDialog(), form.OpenDialog(), hcOpenFile, hcOpenFile},
        {"save cue sheet", form.TrackCommands().SaveCueDialog(), form.TrackCommands().SaveCueDialog(), hcSaveCueSheet, hcSaveCueSheet},
        {"load cue sheet", form.TrackCommands().OpenCueDialog(), form.TrackCommands().OpenCueDialog(), hcLoadCueSheet, hcLoadCueSheet},
        {"recording", form.RecordCommands().DlgRecord(), form.RecordCommands().DlgRecord(), hcRecording, hcRecording},
        {"settings", forms->MainForm->SettingsDialog(), forms->MainForm->SettingsDialog(), hcSettings, hcSettings},
        {"auto split", &autoCut, autoCut.btnApply, hcAutoSplit, hcAutoSplit},
        {"auto split level", &autoCut, autoCut.eLevel, hcAutoSplitLevel, hcAutoSplit},
        {"auto split time", &autoCut, autoCut.eTime, hcAutoSplitTime, hcAutoSplit},
        {"auto split position", &autoCut, autoCut.tbRelPos, hcAutoSplitPosition, hcAutoSplit},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Dialog && c.Focus);
        const auto [byKey, byButton] = PressHelp(c.Dialog, c.Focus);
        EXPECT_EQ(byKey, c.Key);
        EXPECT_EQ(byButton, c.Button);
        EXPECT_TRUE(InTable(byKey));
        EXPECT_EQ(c.Dialog->property("helpContext").toInt(), c.Button);
    }
    form.HelpContents1Click();
    EXPECT_EQ(urls.Take(), hcContents);
}

// Whatever carries a help context, in any of the program's windows, names one of the table.
TEST_F(HelpKeysTest, EveryHelpContextPropertyIsInTheTable) {
    TMainForm& form = *forms->MainForm;
    // The dialogs made on first use, made here so that their contexts are seen.
    form.OpenDialog();
    form.TrackCommands().SaveCueDialog();
    form.TrackCommands().OpenCueDialog();
    std::vector<QObject*> roots = {forms->MainForm.get(), form.TrackCommands().AutoCutDialog(),
                                   forms->MainForm->SettingsDialog(), form.RecordCommands().DlgRecord(),
                                   form.OutputCommands().AdjustFormatForm(), form.OutputCommands().SelectDirDlg()};
    std::set<int> seen;
    for (QObject* root : roots) {
        std::vector<QObject*> objects = {root};
        for (QObject* child : root->findChildren<QObject*>()) objects.push_back(child);
        for (QObject* object : objects)
            if (const QVariant context = object->property("helpContext"); context.isValid()) {
                EXPECT_TRUE(InTable(context.toInt()))
                    << object->objectName().toStdString() << " has help context " << context.toInt();
                seen.insert(context.toInt());
            }
    }
    for (const THelpTopic& topic : kHelpTopics)
        if (topic.Context != hcContents) {
            EXPECT_TRUE(seen.count(topic.Context)) << topic.Context << " unused";
        }
}

#include "test_helpfile.moc"
