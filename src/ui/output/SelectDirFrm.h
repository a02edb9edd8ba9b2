#pragma once
// Select Output: the folder that receives the exported tracks, with the space the export
// needs beside the space free there. Made once at start-up and reused, so the folder chosen
// last is offered again. Window thread only.
#include <QString>
#include <cstdint>
#include <functional>

#include "output/FormatFrm.h"
#include "output/TrackWriter.h"

class QCheckBox;
class QComboBox;
class QModelIndex;
class QFileSystemModel;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTreeView;

namespace sw {

class TSettingsStore;

class TSelectDirDlg : public TFormatForm {
    Q_OBJECT
public:
    // store: where the format chosen with OK is kept for the next start (none: not kept).
    explicit TSelectDirDlg(QWidget* parent, const TSettingsStore* store = nullptr);

    void SetRequired(int64_t bytes);
    // A negative count: the free space is unknown, and nothing is marked short.
    void SetAvailable(int64_t bytes);
    // The folder list's current folder, always ending in '/'.
    QString GetOutputFolder() const;
    // The drive list's change handler: refreshes Available from the chosen mount.
    void DriveComboBox1Change();
    // The document the tracks are written from: its format goes into the format controls
    // (a PCM one), and the format group offers "As recorded" first for a CD-format document,
    // "CD audio" for any other, until the user has chosen with OK.
    void SetDocumentFormat(const WAVEFORMATEX& format);
    // What the export needs for each choice of the format group; Required follows the choice.
    void SetRequiredFor(std::function<uint64_t(TExportFormat)> required);
    // What the format group says the tracks are written as.
    TExportFormat ExportFormat() const;
    void SetExportFormat(TExportFormat format);
    // The format group's change handler.
    void ExportFormatChange();
    // What the Repair group says is taken out of the tracks as they are written.
    TRepairSettings Repair() const;
    void SetRepair(const TRepairSettings& repair);
    // The Repair group's change handler: the strength only with the clicks repaired.
    void RepairChange();
    // Asks for a name, makes that folder in the current one and makes it current.
    void BtnNewFolderClick();

    // Makes path the folder list's current folder, as opening it there does; the drive list
    // follows when path lies on another drive.
    void SetDirectory(const QString& path);
    const QString& Directory() const { return fDirectory; }
    // The mount point chosen in the drive list.
    QString Drive() const;

    QLabel* Label1;
    QLabel* lDirectory;
    QTreeView* DirectoryListBox1;
    QComboBox* DriveComboBox1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* lRequired;
    QLabel* Label4;
    QLabel* Label3;
    QLabel* lAvailable;
    QLabel* Label5;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel
    QPushButton* BtnNewFolder;
    QRadioButton* rbAsRecorded;
    QRadioButton* rbCdAudio;
    QRadioButton* rbFlac;
    QComboBox* cbFlacFormat;  // "at the document's format", "at CD format"
    QGroupBox* GrpRepair;
    QCheckBox* cbRepairClicks;
    QComboBox* cbClickStrength;  // "gentle", "normal", "strong"
    QCheckBox* cbRumble;

    int64_t FRequired = 0;
    int64_t FAvailable = 0;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDrive(const QString& mountPoint);
    void RevealDirectory();
    void ShowDirectoryLabel();
    void ChooseListedFolder(const QModelIndex& index);
    void ColorAvailable();

    QFileSystemModel* fModel;
    QSortFilterProxyModel* fFolders;
    QString fDirectory;
    bool fDrivesShown = false;  // the drive list's first fill ran its change handler
    const TSettingsStore* fStore;
    bool fFormatChosen = false;  // the user chose the format with OK (now or at an earlier start)
    std::function<uint64_t(TExportFormat)> fRequiredFor;
};

}  // namespace sw
