#pragma once
// Window-toolkit services of the application object: its title, the help file and the help
// viewer, and the standard error box. Window thread only. (Qt: built into the UI layer.)
#include <QMessageBox>
#include <QString>
#include <exception>

class QAction;
class QFileDialog;
class QWidget;

namespace sw {

// The program's name as its main window's caption shows it.
inline constexpr const char* kProgramTitle = "Splicewell Editor";

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& path);
// The help file for a program at programPath: share/splicewell/help.html under the folder
// above the program's, as installed (and as the build lays it out).
QString HelpFileForProgram(const QString& programPath);

// Opens the help file at a help context with the desktop's URL handler. A missing help file,
// or no handler for it, is reported in the standard error box.
void ShowHelpContext(QWidget* parent, int context);
// Gives a file dialog of our own (not the platform's) a Help button and the F1 key, both
// opening the help file at context, which the dialog also keeps as its "helpContext".
void AddFileDialogHelp(QFileDialog* dialog, int context);

// A hint "short|long": the short part is the tooltip, the long part the status line's text;
// a hint without "|" is both.
void SetHint(QWidget* widget, const QString& hint);
void SetHint(QAction* action, const QString& hint);

// A message box wide enough for its whole title: a short message makes a narrow box, whose
// title the window manager would cut to "Spl...itor". Returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The least width ShowMessageBox gives a box titled title.
int MessageBoxWidthFor(const QString& title);

// The standard error box: the message in a box titled with the application title.
void ShowErrorBox(QWidget* parent, const QString& message);
// Shows what an exception carries; a silent abort (EAbort) shows nothing.
void ShowException(QWidget* parent, const std::exception& error);

// Runs body and shows any exception that escapes it in the standard error box; returns
// false when something was shown or the user aborted.
template <typename Body>
bool RunReportingErrors(QWidget* parent, Body&& body);

}  // namespace sw

#include "RunReportingErrors.h"
