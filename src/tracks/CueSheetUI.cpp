// The main window's auto-split and cue sheet commands.
#include "mainwindow/Main.h"

namespace sw {

void TMainForm::CreateCueSheetDialogs() {}
void TMainForm::BtnAutoSplitClick() {}

}  // namespace sw
