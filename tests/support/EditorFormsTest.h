#pragma once
// A fixture with the editor's start-up forms over a settings file of the test's own, removed
// before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "mainwindow/Startup.h"
#include "prefs/Preferences.h"
#include "support/WavBytes.h"

namespace swtest {

// Writes the preferences into settingsFile with "Confirm unsaved changes" as given and the
// rest as a new file has them, for a test that replaces documents with unsaved splits and must
// not be stopped by the question (a new file has it on).
inline void StateConfirmChanges(const std::string& settingsFile, bool confirm) {
    sw::TPreferences prefs;
    prefs.ConfChanges = confirm;
    sw::WritePreferences(sw::TSettingsStore(settingsFile), prefs);
}

class EditorFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        settingsFile = TempDir() + "/forms-" + test->test_suite_name() + "-" + test->name() + ".reg";
        std::remove(settingsFile.c_str());
        if (confirmChanges) StateConfirmChanges(settingsFile, *confirmChanges);
        forms = sw::CreateStartupForms(sw::TSettingsStore(settingsFile));
        form = forms->MainForm.get();
    }
    void TearDown() override {
        forms.reset();
        std::remove(settingsFile.c_str());
    }

    std::string settingsFile;
    std::optional<bool> confirmChanges;  // set: written into the settings file first
    std::unique_ptr<sw::TStartupForms> forms;
    sw::TMainForm* form = nullptr;
};

}  // namespace swtest
