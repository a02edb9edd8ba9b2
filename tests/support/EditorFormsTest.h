#pragma once
// A fixture with the editor's start-up forms over a settings file of the test's own, removed
// before and after.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mainwindow/Startup.h"
#include "support/WavBytes.h"

namespace swtest {

class EditorFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        settingsFile = TempDir() + "/forms-" + test->test_suite_name() + "-" + test->name() + ".reg";
        std::remove(settingsFile.c_str());
        forms = sw::CreateStartupForms(sw::TSettingsStore(settingsFile));
        form = forms->MainForm.get();
    }
    void TearDown() override {
        forms.reset();
        std::remove(settingsFile.c_str());
    }

    std::string settingsFile;
    std::unique_ptr<sw::TStartupForms> forms;
    sw::TMainForm* form = nullptr;
};

}  // namespace swtest
