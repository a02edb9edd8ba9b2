/*
 * Asks where and how tracks are exported: the target folder, the file format and the repairs.
 * fDirectory holds the chosen folder, and the label and the folder tree are drawn from it; the
 * tree fills in the background, so the folder is revealed again as parts arrive. A change of
 * format asks the caller's callback for the required bytes, which are then compared with the free
 * space of the drive. Callers give the document format and the callback before exec and read the
 * getters after it. Choices are loaded in the constructor and saved by done, on OK only.
 */
#include "output/SelectDirFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "output/SampleConvert.h"
#include "platform/AppServices.h"
#include "platform/SettingsStore.h"
#include "platform/MountPoints.h"
#include "platform/SystemQueries.h"

namespace sw {

namespace {

// The format group's choice, a TExportFormat, under the program's key.
constexpr std::string_view kExportFormatValue = "ExportFormat";
// The Repair group's choices: 0 no click repair, else 1 + the TClickStrength; 0 or 1.
constexpr std::string_view kRepairClicksValue = "RepairClicks";
constexpr std::string_view kRemoveRumbleValue = "RemoveRumble";

const QColor kMaroon(128, 0, 0);

bool IsPathUnder(const QString& path, const QString& folder) {
    // The sw:: prefix reaches the string version, which this overload hides inside the unnamed
    // namespace.
    return sw::IsPathUnder(path.toStdString(), folder.toStdString());
}

// The folders of one drive: its mount point as the top entry, the folders under it, and
// not the other file systems mounted inside it (they are drives of their own, or no place
// for tracks).
class TDriveFolders : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetDrive(const QString& root, const QSet<QString>& otherMounts) {
        fRoot = root;
        fOtherMounts = otherMounts;
        // Both members change before the one refilter, so no row is judged by a new root with old
        // mounts.
        invalidateFilter();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // The top entry shows its whole path, /media/disk rather than just disk.
        if (role == Qt::DisplayRole && index.column() == 0 && FilePath(mapToSource(index)) == fRoot)
            return fRoot;
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    // A proxy model drops everything below a refused row, so the ancestors of the root must pass
    // too. With the root /media/disk, / and /media pass as ancestors, /media/disk/music passes as
    // a folder inside, /home is refused, and /media/disk/usb is refused if another file system is
    // mounted there.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QString path = FilePath(sourceModel()->index(row, 0, parent));
        if (path == fRoot || IsPathUnder(fRoot, path)) return true;  // the root and its ancestors
        return IsPathUnder(path, fRoot) && !fOtherMounts.contains(path);
    }

private:
    QString FilePath(const QModelIndex& index) const {
        // The cast holds only while the source is the QFileSystemModel that the dialog's
        // constructor sets.
        return static_cast<const QFileSystemModel*>(sourceModel())->filePath(index);
    }

    QString fRoot = "/";
    QSet<QString> fOtherMounts;
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TSelectDirDlg::TSelectDirDlg(QWidget* parent, const TSettingsStore* store) : TFormatForm(parent), fStore(store) {
    setObjectName("SelectDirDlg");
    setWindowTitle("Select Output");

    Label1 = MakeLabel(this, "Label1", "Location:");
    lDirectory = MakeLabel(this, "lDirectory", QString());
    lDirectory->setMinimumWidth(1);  // its text is shortened to fit, never the other way

    fModel = new QFileSystemModel(this);
    fModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    fModel->setReadOnly(true);
    fFolders = new TDriveFolders(this);
    fFolders->setSourceModel(fModel);
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(fFolders);
    DirectoryListBox1->setHeaderHidden(true);
    for (int column = 1; column < fModel->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->setSortingEnabled(true);
    DirectoryListBox1->sortByColumn(0, Qt::AscendingOrder);
    DirectoryListBox1->installEventFilter(this);
    connect(DirectoryListBox1, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        SetDirectory(fModel->filePath(fFolders->mapToSource(index)));
    });
    // A single click chooses the folder as it stands in the list, without folding the list up.
    connect(DirectoryListBox1, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        ChooseListedFolder(index);
    });

    // Only the chosen folder and those above it matter: a folder loaded elsewhere, say by the user
    // opening it, must not scroll the list back.
    connect(fModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (fDirectory == path || IsPathUnder(fDirectory, path)) RevealDirectory();
    });

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");

    GroupBox1 = new QGroupBox("Space", this);
    GroupBox1->setObjectName("GroupBox1");
    Label2 = MakeLabel(GroupBox1, "Label2", "Required:");
    lRequired = MakeLabel(GroupBox1, "lRequired", "0");
    Label4 = MakeLabel(GroupBox1, "Label4", "kB");
    Label3 = MakeLabel(GroupBox1, "Label3", "Available:");
    lAvailable = MakeLabel(GroupBox1, "lAvailable", "0");
    Label5 = MakeLabel(GroupBox1, "Label5", "kB");
    for (QLabel* figure : {lRequired, lAvailable}) {
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figure->setMinimumWidth(figure->fontMetrics().horizontalAdvance("unknown") + 4);
    }
    auto* space = new QGridLayout(GroupBox1);
    space->addWidget(Label2, 0, 0);
    space->addWidget(lRequired, 0, 1);
    space->addWidget(Label4, 0, 2);
    space->addWidget(Label3, 1, 0);
    space->addWidget(lAvailable, 1, 1);
    space->addWidget(Label5, 1, 2);
    space->setColumnStretch(1, 1);

    CreateOkCancelButtons(BitBtn1, BitBtn2);

    // The group chooses what the tracks are written as; the PCM controls it inherits describe
    // no choice here and stay hidden.
    for (QWidget* inherited : std::initializer_list<QWidget*>{Label7, Label8, Label9, cbFrequency, cbChannels,
                                                               cbResolution, lUnsupported})
        inherited->hide();
    rbAsRecorded = new QRadioButton("As recorded", GrpFormat);
    rbAsRecorded->setObjectName("rbAsRecorded");
    rbCdAudio = new QRadioButton("CD audio", GrpFormat);
    rbCdAudio->setObjectName("rbCdAudio");
    rbCdAudio->setToolTip("44100 Hz, 16-bit, stereo WAV files");
    rbFlac = new QRadioButton("FLAC", GrpFormat);
    rbFlac->setObjectName("rbFlac");
    cbFlacFormat = new QComboBox(GrpFormat);
    cbFlacFormat->setObjectName("cbFlacFormat");
    cbFlacFormat->addItems({"at the document's format", "at CD format"});
    // Under its button, indented as far as the button's text: beside it, its longest choice
    // would widen the group at the folder tree's cost.
    auto* flacRow = new QHBoxLayout;
    flacRow->addSpacing(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                        style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing));
    flacRow->addWidget(cbFlacFormat, 1);
    FormatGroupLayout()->insertWidget(0, rbAsRecorded);
    FormatGroupLayout()->insertWidget(1, rbCdAudio);
    FormatGroupLayout()->insertWidget(2, rbFlac);
    FormatGroupLayout()->insertLayout(3, flacRow);
    rbAsRecorded->setChecked(true);
    for (QRadioButton* button : {rbAsRecorded, rbCdAudio, rbFlac})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // Moving from one button to another sends toggled twice, off for the old and on for
            // the new; taking only the second computes the required space once.
            if (on) ExportFormatChange();
        });
    connect(cbFlacFormat, &QComboBox::currentIndexChanged, this, [this] { ExportFormatChange(); });
    // A stored number outside the range of TExportFormat is ignored, as is a missing one. A valid
    // one sets fFormatChosen, which keeps SetDocumentFormat from replacing it with its own
    // proposal.
    if (fStore)
        if (const std::optional<TSettingsKey> key = TSettingsKey::Open(*fStore, kSplicewellKey))
            if (const std::optional<int32_t> stored = key->ReadInteger(kExportFormatValue);
                stored && *stored >= 0 && *stored <= int32_t(TExportFormat::FlacCd)) {
                SetExportFormat(TExportFormat(*stored));
                fFormatChosen = true;
            }

    GrpRepair = new QGroupBox("Repair", this);
    GrpRepair->setObjectName("GrpRepair");
    cbRepairClicks = new QCheckBox("Repair &clicks", GrpRepair);
    cbRepairClicks->setObjectName("cbRepairClicks");
    cbRepairClicks->setToolTip("Clicks and crackle filled in from the music around them; the recording stays as it is");
    cbClickStrength = new QComboBox(GrpRepair);
    cbClickStrength->setObjectName("cbClickStrength");
    // The strength itself is kept as item data, so Repair and SetRepair work by value and do not
    // depend on the order of the entries.
    for (const TClickStrength strength : {TClickStrength::Gentle, TClickStrength::Normal, TClickStrength::Strong})
        cbClickStrength->addItem(ClickStrengthName(strength), int(strength));
    cbClickStrength->setToolTip("Gentle takes only plain clicks, strong also faint ones");
    cbRumble = new QCheckBox("Remove &rumble", GrpRepair);
    cbRumble->setObjectName("cbRumble");
    cbRumble->setToolTip("The DC offset and the rumble below 15 Hz");
    auto* clicksRow = new QHBoxLayout;
    clicksRow->addWidget(cbRepairClicks);
    clicksRow->addWidget(cbClickStrength, 1);
    auto* repairLayout = new QVBoxLayout(GrpRepair);
    repairLayout->addLayout(clicksRow);
    repairLayout->addWidget(cbRumble);
    SetRepair({});
    connect(cbRepairClicks, &QCheckBox::toggled, this, [this] { RepairChange(); });
    if (fStore)
        if (const std::optional<TSettingsKey> key = TSettingsKey::Open(*fStore, kSplicewellKey)) {
            // A stored 2 means click repair on with the strength of value 1. With 0, a missing
            // value or one out of range, these two members keep their defaults.
            TRepairSettings repair;
            if (const std::optional<int32_t> clicks = key->ReadInteger(kRepairClicksValue);
                clicks && *clicks >= 1 && *clicks <= 1 + int32_t(TClickStrength::Strong)) {
                repair.Declick = true;
                repair.Strength = TClickStrength(*clicks - 1);
            }
            if (const std::optional<int32_t> rumble = key->ReadInteger(kRemoveRumbleValue)) repair.Rumble = *rumble == 1;
            SetRepair(repair);
        }

    auto* location = new QHBoxLayout;
    location->addWidget(Label1);
    location->addWidget(lDirectory, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    BtnNewFolder = new QPushButton("New Folder...", this);
    BtnNewFolder->setObjectName("BtnNewFolder");
    BtnNewFolder->setAutoDefault(false);  // Enter stays with OK
    connect(BtnNewFolder, &QPushButton::clicked, this, &TSelectDirDlg::BtnNewFolderClick);
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addWidget(BtnNewFolder);
    right->addWidget(GrpFormat);
    right->addWidget(GrpRepair);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* grid = new QGridLayout(this);
    grid->addLayout(location, 0, 0, 1, 2);
    grid->addWidget(DirectoryListBox1, 1, 0);
    grid->addWidget(DriveComboBox1, 2, 0);
    grid->addLayout(right, 1, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
    // Room to choose a folder in, whatever the font: the size follows from it and from the
    // controls beside it.
    const QFontMetrics metrics = DirectoryListBox1->fontMetrics();
    DirectoryListBox1->setMinimumSize(22 * metrics.averageCharWidth(), 12 * metrics.height());
    setFixedSize(grid->sizeHint().expandedTo(QSize(369, 361)));

    // The drive and folder of the process at this moment.
    const QString start = QDir::currentPath();
    std::vector<std::string> drives = DriveMountPoints(ReadMounts());
    for (const std::string& drive : drives) {
        const QString point = QFile::decodeName(drive.c_str());
        DriveComboBox1->addItem(point, point);
    }
    // Set ahead of ShowDrive, which starts the model reading folders: the directoryLoaded handler
    // compares what arrives with fDirectory.
    fDirectory = start;
    ShowDrive(QFile::decodeName(DriveOf(drives, QFile::encodeName(start).toStdString()).c_str()));
    SetDirectory(start);
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        SetDirectory(Drive());
        DriveComboBox1Change();
    });

    FormCreate();
    DirectoryListBox1->setFocus();
}

QString TSelectDirDlg::Drive() const { return DriveComboBox1->currentData().toString(); }

namespace {

void ShowSpace(QLabel* figure, QLabel* unit, int64_t bytes) {
    const TSpaceText text = SpaceText(bytes);
    figure->setText(QString::fromStdString(text.Figure));
    unit->setText(QString::fromStdString(text.Unit));
}

}  // namespace

void TSelectDirDlg::SetRequired(int64_t bytes) {
    FRequired = bytes;
    ShowSpace(lRequired, Label4, bytes);
    ColorAvailable();
}

void TSelectDirDlg::SetAvailable(int64_t bytes) {
    FAvailable = bytes;
    ShowSpace(lAvailable, Label5, bytes);
    ColorAvailable();
}

void TSelectDirDlg::ColorAvailable() {
    QPalette palette = lAvailable->palette();
    // A negative FAvailable never counts as a shortage. With 700 required, 500 available turns
    // maroon and 700 does not. The normal colour comes from the application's palette, since the
    // label's own may still be maroon from an earlier call.
    palette.setColor(QPalette::WindowText, FAvailable >= 0 && FAvailable < FRequired
                                               ? kMaroon
                                               : QApplication::palette(lAvailable).color(
                                                     QPalette::WindowText));
    lAvailable->setPalette(palette);
}

QString TSelectDirDlg::GetOutputFolder() const {
    // /music becomes /music/, while the root / stays as it is. The path is built from fDirectory,
    // not from the label, whose text may be shortened.
    return fDirectory.endsWith('/') ? fDirectory : fDirectory + '/';
}

void TSelectDirDlg::DriveComboBox1Change() {
    const QString root = Drive().endsWith('/') ? Drive() : Drive() + '/';
    // The space is measured at the mount point, not at the chosen folder, so moving about within a
    // drive needs no new query.
    SetAvailable(GetDiskFreeBytes(QFile::encodeName(root).toStdString()));
}

void TSelectDirDlg::SetDocumentFormat(const WAVEFORMATEX& format) {
    // Other formats skip the inherited controls: SetFormat would add resolution entries for deeper
    // samples and throws for a tag it does not know.
    if (format.wFormatTag == WAVE_FORMAT_PCM && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16))
        SetFormat(format);
    // Until the user has a choice of their own, a document already in CD format is proposed as
    // recorded and another one as CD audio.
    if (!fFormatChosen) SetExportFormat(IsCdFormat(format) ? TExportFormat::AsRecorded : TExportFormat::Cd);
}

void TSelectDirDlg::SetRequiredFor(std::function<uint64_t(TExportFormat)> required) {
    fRequiredFor = std::move(required);
    ExportFormatChange();
}

TExportFormat TSelectDirDlg::ExportFormat() const {
    if (rbCdAudio->isChecked()) return TExportFormat::Cd;
    // The FLAC box keeps its index while another button is chosen, so it counts only when rbFlac
    // is checked.
    if (rbFlac->isChecked()) return cbFlacFormat->currentIndex() == 1 ? TExportFormat::FlacCd : TExportFormat::Flac;
    return TExportFormat::AsRecorded;
}

void TSelectDirDlg::SetExportFormat(TExportFormat format) {
    switch (format) {
    case TExportFormat::AsRecorded: rbAsRecorded->setChecked(true); break;
    case TExportFormat::Cd: rbCdAudio->setChecked(true); break;
    case TExportFormat::Flac:
    case TExportFormat::FlacCd:
        // The variant is set before the button: when the button signals its change, ExportFormat
        // already returns the final choice.
        cbFlacFormat->setCurrentIndex(format == TExportFormat::FlacCd ? 1 : 0);
        rbFlac->setChecked(true);
        break;
    }
    // Setting a control to the value it already has sends no signal, so the call is made directly;
    // repeating it only computes the same figure again.
    ExportFormatChange();
}

void TSelectDirDlg::ExportFormatChange() {
    cbFlacFormat->setEnabled(rbFlac->isChecked());
    if (fRequiredFor) SetRequired(int64_t(fRequiredFor(ExportFormat())));
}

TRepairSettings TSelectDirDlg::Repair() const {
    TRepairSettings repair;
    repair.Declick = cbRepairClicks->isChecked();
    // Filled in even with click repair off, so the shown strength can be read on its own.
    repair.Strength = TClickStrength(cbClickStrength->currentData().toInt());
    repair.Rumble = cbRumble->isChecked();
    return repair;
}

void TSelectDirDlg::SetRepair(const TRepairSettings& repair) {
    cbRepairClicks->setChecked(repair.Declick);
    cbClickStrength->setCurrentIndex(cbClickStrength->findData(int(repair.Strength)));
    cbRumble->setChecked(repair.Rumble);
    // toggled does not fire when the box keeps its state, and during the constructor's first call
    // it is not connected yet.
    RepairChange();
}

void TSelectDirDlg::RepairChange() { cbClickStrength->setEnabled(cbRepairClicks->isChecked()); }

void TSelectDirDlg::done(int result) {
    // Cancel and closing the window also come through here and save nothing.
    if (result == QDialog::Accepted) {
        // Set without a store too: for the rest of this dialog's life SetDocumentFormat leaves the
        // accepted format alone.
        fFormatChosen = true;
        if (fStore) {
            // A settings file that cannot be written costs only the choice at the next start.
            try {
                TSettingsKey key = TSettingsKey::CreateForSaving(*fStore, kSplicewellKey);
                key.WriteInteger(kExportFormatValue, int32_t(ExportFormat()));
                const TRepairSettings repair = Repair();
                // 0 stands for no repair, so the strength is shifted up by one; a strength picked
                // while repair is off is not saved.
                key.WriteInteger(kRepairClicksValue, repair.Declick ? 1 + int32_t(repair.Strength) : 0);
                key.WriteInteger(kRemoveRumbleValue, repair.Rumble ? 1 : 0);
                key.Flush();
            } catch (const std::exception&) {
            }
        }
    }
    TFormatForm::done(result);
}

void TSelectDirDlg::ShowDrive(const QString& mountPoint) {
    const int index = DriveComboBox1->findData(mountPoint);
    {
        // With signals on, the change handler would call SetDirectory with the mount point and
        // replace the folder being chosen.
        const QSignalBlocker quiet(DriveComboBox1);
        DriveComboBox1->setCurrentIndex(index);
    }
    QSet<QString> otherMounts;
    // The mounts are read again on each call, so file systems mounted since the dialog was made
    // are also left out of the tree.
    for (const TMountEntry& m : ReadMounts()) {
        const QString point = QFile::decodeName(m.MountPoint.c_str());
        if (point != mountPoint) otherMounts.insert(point);
    }
    fModel->setRootPath(mountPoint);
    // The filter takes the new root before the index is mapped below; under the old drive's filter
    // the row could be refused and the index come out invalid.
    static_cast<TDriveFolders*>(fFolders)->SetDrive(mountPoint, otherMounts);
    // The view hangs from the parent, so that the mount point itself is the top entry. For / the
    // parent is the invalid index, which is the top of the model.
    DirectoryListBox1->setRootIndex(fFolders->mapFromSource(fModel->index(mountPoint).parent()));
}

void TSelectDirDlg::SetDirectory(const QString& path) {
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    std::vector<std::string> drives;
    for (int i = 0; i < DriveComboBox1->count(); ++i)
        drives.push_back(QFile::encodeName(DriveComboBox1->itemData(i).toString()).toStdString());
    const QString drive =
        QFile::decodeName(DriveOf(drives, QFile::encodeName(folder).toStdString()).c_str());
    // Stored before the tree is touched, as RevealDirectory and the directoryLoaded handler both
    // read it.
    fDirectory = folder;
    if (drive != Drive()) {
        ShowDrive(drive);
        // ShowDrive blocks the box's signal, so the free space is refreshed here. Before the first
        // showing it is left to showEvent.
        if (fDrivesShown) DriveComboBox1Change();
    }
    // Folding everything first leaves only the way to the new folder open.
    DirectoryListBox1->collapseAll();
    RevealDirectory();
    ShowDirectoryLabel();
}

// The list opens the folders down to the current one and shows it; the model reads folders
// in the background, so this runs again as each folder on the way arrives.
void TSelectDirDlg::RevealDirectory() {
    const QModelIndex current = fFolders->mapFromSource(fModel->index(fDirectory));
    if (!current.isValid()) return;
    for (QModelIndex up = current.parent(); up.isValid(); up = up.parent())
        DirectoryListBox1->expand(up);
    DirectoryListBox1->setCurrentIndex(current);
    DirectoryListBox1->scrollTo(current);
}

void TSelectDirDlg::ShowDirectoryLabel() {
    // The cut depends on the label's present width, so showEvent and resizeEvent come here again;
    // the tool tip has the full path.
    lDirectory->setText(
        lDirectory->fontMetrics().elidedText(fDirectory, Qt::ElideMiddle, lDirectory->width()));
    lDirectory->setToolTip(fDirectory);
}

void TSelectDirDlg::showEvent(QShowEvent* event) {
    TFormatForm::showEvent(event);
    // The drive list is filled as the window is first made; its change handler runs then,
    // and later showings keep the figure of the last drive change.
    if (!fDrivesShown) {
        fDrivesShown = true;
        DriveComboBox1Change();
    }
    ShowDirectoryLabel();
    DirectoryListBox1->setFocus();
}

void TSelectDirDlg::resizeEvent(QResizeEvent* event) {
    TFormatForm::resizeEvent(event);
    ShowDirectoryLabel();
}

// Made in the chosen folder, and chosen in its turn.
void TSelectDirDlg::BtnNewFolderClick() {
    bool ok = false;
    const QString name = QInputDialog::getText(this, "New Folder", "Name of the new folder:",
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty()) return;
    const QString path = QDir(fDirectory).filePath(name);
    // The name must make a direct child: a slash, . or .. would lead elsewhere and is refused
    // before mkdir. mkdir also fails for a folder that already exists, which gives the same
    // message.
    if (name.contains('/') || name == "." || name == ".." || !QDir(fDirectory).mkdir(name)) {
        ShowErrorBox(this, "Unable to create folder \"" + path + "\".");
        return;
    }
    SetDirectory(path);
}

void TSelectDirDlg::ChooseListedFolder(const QModelIndex& index) {
    if (!index.isValid()) return;
    // Unlike SetDirectory this leaves the tree and the free space figure alone: the folder is
    // already visible.
    fDirectory = QDir::cleanPath(fModel->filePath(fFolders->mapToSource(index)));
    ShowDirectoryLabel();
}

// Enter in the folder list takes the highlighted folder and presses OK.
bool TSelectDirDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DirectoryListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Moving the highlight with the arrow keys does not change fDirectory, so the folder
            // is taken before OK closes the dialog with it.
            ChooseListedFolder(DirectoryListBox1->currentIndex());
            BitBtn1->click();
            // Consumed, so the tree does not act on the same key as well.
            return true;
        }
    }
    return TFormatForm::eventFilter(watched, event);
}

}  // namespace sw
