#pragma once
// The program's start-up forms, owned by the application: the main window; the long-lived
// dialogs are made the first time the window asks for them (each starts empty here).
// Destroyed in the reverse order.
#include <QStringList>
#include <memory>

#include "Main.h"
#include "platform/SettingsStore.h"
#include "prefs/SettingsDialog.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"
#include "recording/RecordFrm.h"
#include "tracks/AutoCutDlg.h"

namespace sw {

struct TStartupForms {
    TSettingsStore Store;
    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TAutoCutDlg> AutoCutDlg;
    std::unique_ptr<TSettingsDialog> SettingsDialog;
    std::unique_ptr<TDlgRecord> DlgRecord;
    std::unique_ptr<TAdjustFormatForm> AdjustFormatForm;
    std::unique_ptr<TSelectDirDlg> SelectDirDlg;
    ~TStartupForms();
};

// Sets the application title and help file, creates the forms and applies the settings the
// store holds.
std::unique_ptr<TStartupForms> CreateStartupForms(const TSettingsStore& store = TSettingsStore());

// Opens the file the first command-line parameter names (args[0] is the program): a WAV file,
// or a cue sheet that opens its WAV file and loads its splits. An error is shown in the
// standard error box and start-up goes on with no file.
void OpenCommandLineFile(TMainForm& main, const QStringList& args);

// The whole program entry: start-up forms, the command line's file, the message loop.
int RunEditor(int argc, char** argv);

}  // namespace sw
