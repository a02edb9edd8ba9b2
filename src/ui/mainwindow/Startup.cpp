#include "Startup.h"

#include <QApplication>
#include <QFile>

#include "ShutdownWatch.h"
#include "platform/AppServices.h"

namespace sw {

TStartupForms::~TStartupForms() {
    SelectDirDlg.reset();
    AdjustFormatForm.reset();
    DlgRecord.reset();  // writes the recording settings
    SettingsDialog.reset();
    AutoCutDlg.reset();
    MainForm.reset();
}

std::unique_ptr<TStartupForms> CreateStartupForms(const TSettingsStore& store) {
    SetApplicationTitle("Splicewell Editor");
    SetApplicationHelpFile("Splicewell.hlp");
    auto forms = std::make_unique<TStartupForms>();
    forms->Store = store;
    forms->MainForm = std::make_unique<TMainForm>();
    TMainForm* main = forms->MainForm.get();
    forms->AutoCutDlg = std::make_unique<TAutoCutDlg>(
        main, [main](int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
            main->AutoSplit(lo, hi, relpos, minRun);
        },
        [main](const TRelativeSplitOptions& options) { return main->AutoSplitRelative(options); });
    main->SetAutoCutDialog(forms->AutoCutDlg.get());
    forms->SettingsDialog = std::make_unique<TSettingsDialog>(main, forms->Store,
                                                              [main] { main->ApplySettings(); });
    // ApplySettings ran inside the dialog's creation, before the main window knew the dialog.
    main->SetSettingsDialog(forms->SettingsDialog.get());
    main->ApplySettings();
    forms->DlgRecord = std::make_unique<TDlgRecord>(main, forms->Store, main->WaveSystem());
    forms->AdjustFormatForm = std::make_unique<TAdjustFormatForm>(main);
    main->SetAdjustFormatForm(forms->AdjustFormatForm.get());
    forms->SelectDirDlg = std::make_unique<TSelectDirDlg>(main, &forms->Store);
    main->SetSelectDirDlg(forms->SelectDirDlg.get());
    main->SetRecentStore(forms->Store);
    main->RestorePlacement(forms->Store);
    return forms;
}

void OpenCommandLineFile(TMainForm& main, const QStringList& args) {
    if (args.size() > 1) RunReportingErrors(&main, [&] { main.OpenDocument(args.at(1)); });
}

int RunEditor(int argc, char** argv) {
    QApplication app(argc, argv);
    // Ties the windows to the installed launcher, whose icon the desktop then shows for them.
    QGuiApplication::setDesktopFileName("org.splicewell.Editor");
    std::unique_ptr<TStartupForms> forms;
    try {
        forms = CreateStartupForms();
    } catch (const std::exception& error) {
        ShowException(nullptr, error);
        return 1;
    }
    new TShutdownWatch(*forms->MainForm);  // a child of the window
    OpenCommandLineFile(*forms->MainForm, QApplication::arguments());
    forms->MainForm->show();
    return app.exec();
}

}  // namespace sw
