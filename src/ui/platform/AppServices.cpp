#include "AppServices.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "platform/Errors.h"

namespace sw {

// Not the display name: Qt would add that to every window caption.
QString ApplicationTitle() { return qApp->property("sw_title").toString(); }
void SetApplicationTitle(const QString& title) { qApp->setProperty("sw_title", title); }

// Kept on the application object, which is where the program's help file belongs.
QString ApplicationHelpFile() { return qApp->property("sw_helpFile").toString(); }
void SetApplicationHelpFile(const QString& path) { qApp->setProperty("sw_helpFile", path); }

QString HelpFileForProgram(const QString& programPath) {
    return QDir::cleanPath(QFileInfo(programPath).absolutePath() + "/../share/splicewell/help.html");
}

void ShowHelpContext(QWidget* parent, int context) {
    const QString file = ApplicationHelpFile();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        ShowErrorBox(parent, QString("The help file \"%1\" is missing, so help cannot be shown.")
                                 .arg(file));
        return;
    }
    const QString path = QFileInfo(file).canonicalFilePath();
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QString("context-%1").arg(context));
    // The whole path, so the user can open the file in a browser by hand.
    if (!QDesktopServices::openUrl(url))
        ShowErrorBox(parent, QString("No program is set up to show web pages, so the help cannot be "
                                     "opened. Open the help file in a web browser:\n%1").arg(path));
}

void AddFileDialogHelp(QFileDialog* dialog, int context) {
    dialog->setProperty("helpContext", context);
    const auto show = [dialog, context] { ShowHelpContext(dialog, context); };
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
        QObject::connect(box->addButton(QDialogButtonBox::Help), &QPushButton::clicked, dialog, show);
    QObject::connect(new QShortcut(QKeySequence::HelpContents, dialog), &QShortcut::activated,
                     dialog, show);
}

namespace {
template <typename Target>
void ApplyHint(Target* target, const QString& hint) {
    const qsizetype bar = hint.indexOf('|');
    target->setToolTip(bar < 0 ? hint : hint.left(bar));
    target->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
}  // namespace

void SetHint(QWidget* widget, const QString& hint) { ApplyHint(widget, hint); }
void SetHint(QAction* action, const QString& hint) { ApplyHint(action, hint); }

int MessageBoxWidthFor(const QString& title) {
    // The title bar's font is the window manager's; a bold application font is a fair guess,
    // and the allowance covers its icon and buttons.
    QFont font = QApplication::font("QMessageBox");
    font.setBold(true);
    constexpr int kTitleBarAllowance = 160;
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarAllowance;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // QMessageBox sizes itself to its text on showing; a spacer across its grid is the one
    // minimum width it keeps.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MessageBoxWidthFor(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    // Escape and the title bar's close button click the escape button, as in Qt's own boxes.
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    ShowMessageBox(parent, QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
}

void ShowException(QWidget* parent, const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error)) return;
    ShowErrorBox(parent, QString::fromUtf8(error.what()));
}

}  // namespace sw
