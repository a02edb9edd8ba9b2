#include "Startup.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>

#include "PaintedExit.h"
#include "ShutdownWatch.h"
#include "platform/AppServices.h"
#include "platform/FontConfigWarmUp.h"

namespace sw {

TStartupForms::~TStartupForms() {
    // The main window outlives its dialogs here, and its own closing still asks them (the
    // repair strength, for one): it is told first that they are gone.
    if (MainForm) {
        MainForm->OutputCommands().SetSelectDirDlg(nullptr);
        MainForm->OutputCommands().SetAdjustFormatForm(nullptr);
        MainForm->SetSettingsDialog(nullptr);
        MainForm->TrackCommands().SetAutoCutDialog(nullptr);
    }
    SelectDirDlg.reset();
    AdjustFormatForm.reset();
    DlgRecord.reset();  // writes the recording settings
    SettingsDialog.reset();
    AutoCutDlg.reset();
    MainForm.reset();
}

std::unique_ptr<TStartupForms> CreateStartupForms(const TSettingsStore& store) {
    SetApplicationTitle(kProgramTitle);
    SetApplicationHelpFile("Splicewell.hlp");
    auto forms = std::make_unique<TStartupForms>();
    forms->Store = store;
    forms->MainForm = std::make_unique<TMainForm>();
    TMainForm* main = forms->MainForm.get();
    TStartupForms* f = forms.get();
    main->TrackCommands().SetAutoCutDialogMaker([f, main] {
        f->AutoCutDlg = std::make_unique<TAutoCutDlg>(
            main, [main](int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
                main->TrackCommands().AutoSplit(lo, hi, relpos, minRun);
            },
            [main](const TRelativeSplitOptions& options) { return main->TrackCommands().AutoSplitRelative(options); });
        f->AutoCutDlg->SetTrackCount([main] { return main->Session().Tracks().Count(); });
        return f->AutoCutDlg.get();
    });
    TPreferences settings;
    ReadPreferences(forms->Store, settings);
    main->ApplySettings(settings);
    main->SetSettingsDialogMaker([f, main] {
        f->SettingsDialog = std::make_unique<TSettingsDialog>(main, f->Store, nullptr);
        // What the window works with, as the store held it at start-up.
        f->SettingsDialog->SetValues(main->Settings());
        return f->SettingsDialog.get();
    });
    main->RecordCommands().SetDlgRecordMaker([f, main] {
        if (!f->DlgRecord) f->DlgRecord = std::make_unique<TDlgRecord>(main, f->Store, main->WaveSystem());
        return f->DlgRecord.get();
    });
    main->OutputCommands().SetAdjustFormatFormMaker([f, main] {
        f->AdjustFormatForm = std::make_unique<TAdjustFormatForm>(main);
        return f->AdjustFormatForm.get();
    });
    main->OutputCommands().SetSelectDirDlgMaker([f, main] {
        f->SelectDirDlg = std::make_unique<TSelectDirDlg>(main, &f->Store);
        return f->SelectDirDlg.get();
    });
    main->SetRecentStore(forms->Store);
    main->RestorePlacement(forms->Store);
    return forms;
}

void OpenCommandLineFile(TMainForm& main, const QStringList& args) {
    if (args.size() > 1) RunReportingErrors(&main, [&] { main.OpenDocument(args.at(1)); });
}

int RunEditor(int argc, char** argv) {
    // The file the command line names is read while Qt and the windows start (a cue sheet is
    // not: its WAV file is known only once it is parsed), and so is the font configuration.
    std::unique_ptr<TOpenAhead> ahead;
    if (argc > 1 && !QByteArray(argv[1]).toLower().endsWith(".cue"))
        ahead = std::make_unique<TOpenAhead>(argv[1]);
    TFontConfigWarmUp fonts;
    QApplication app(argc, argv);
    fonts.Wait();
    // Ties the windows to the installed launcher, whose icon the desktop then shows for them.
    QGuiApplication::setDesktopFileName("org.splicewell.Editor");
    std::unique_ptr<TStartupForms> forms;
    try {
        forms = CreateStartupForms(TSettingsStore());
    } catch (const std::exception& error) {
        ShowException(nullptr, error);
        return 1;
    }
    TMainForm& main = *forms->MainForm;
    main.HoldUntilFirstFrame();
    // The sound system's start (about 50 ms of probing the sound libraries, much of it in the
    // dynamic loader, which Qt's start needs too) comes after the first frame; the first
    // command that plays or records waits for what is left of it.
    main.AfterFirstFrame([&main] { main.StartWaveSystem(); });
    if (ahead) main.SetOpenAhead(std::move(ahead));
    new TShutdownWatch(main);  // a child of the window
    TPaintedExit::InstallIfWanted(main);
    // Shown (polished, laid out, its native window made and mapped) before the file is taken,
    // all while the reading ends: the views' caches are made at the sizes they show at, not
    // again in the first paint. Nothing paints before the event loop, so the first paint has
    // the document.
    main.show();
    OpenCommandLineFile(main, QApplication::arguments());
    return app.exec();
}

}  // namespace sw
