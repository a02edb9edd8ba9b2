/*
 * Edits the album's texts, disc and track numbers and front cover in a modal dialog, working on a
 * copy. SetAlbum must come before the showing: it keeps the album and the cover found beside the
 * recording, and fills the controls. While the dialog is open the controls hold the edits, and two
 * signals keep the cover line and the disc total in step. Album then lays the controls' values
 * over the kept copy and returns the result.
 */
#include "tracks/AlbumDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace sw {
namespace {

// The explicit length makes an embedded zero byte part of the text instead of its end.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string Std(const QString& s) { return s.toUtf8().toStdString(); }

// A spin box shows its special text in place of its minimum, so a box starting at 0 reads "none"
// while its value stays 0. An empty text leaves the plain number.
QSpinBox* NumberBox(int minimum, int maximum, const QString& none) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    if (!none.isEmpty()) box->setSpecialValueText(none);
    return box;
}

}  // namespace

TAlbumDlg::TAlbumDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("AlbumDlg");
    setWindowTitle("Album");
    edTitle = new QLineEdit;
    edArtist = new QLineEdit;
    edDate = new QLineEdit;
    edGenre = new QLineEdit;
    edComment = new QLineEdit;
    for (QLineEdit* edit : {edTitle, edArtist, edDate, edGenre, edComment}) edit->setMinimumWidth(320);
    edTitle->setPlaceholderText("the recording's name");
    edArtist->setToolTip("The album artist; a track's own artist comes from the Artist column");
    seDisc = NumberBox(0, kMaxDiscNumber, "none");
    seDiscTotal = NumberBox(0, kMaxDiscNumber, "none");
    seFirstTrack = NumberBox(1, kMaxTrackNumber, {});
    seFirstTrack->setToolTip("The first track's number: side B after a side A of six starts at 7");
    seTrackTotal = NumberBox(0, kMaxTrackNumber, "the last track's");
    edCover = new QLineEdit;
    edCover->setPlaceholderText("cover.jpg, folder.jpg or front.png beside the recording");
    btnCover = new QPushButton("C&hoose...");
    lCover = new QLabel;
    lCover->setObjectName("lCover");
    lCover->setWordWrap(true);

    auto* form = new QFormLayout;
    // The order of the rows matters: the buddy loop below finds the disc, first track and cover
    // rows by index, 5, 6 and 7.
    form->addRow("&Title:", edTitle);
    form->addRow("&Artist:", edArtist);
    form->addRow("&Date:", edDate);
    form->addRow("&Genre:", edGenre);
    form->addRow("C&omment:", edComment);
    auto* disc = new QHBoxLayout;
    disc->addWidget(seDisc);
    disc->addWidget(new QLabel("of"));
    disc->addWidget(seDiscTotal);
    disc->addStretch();
    form->addRow("D&isc:", disc);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(seFirstTrack);
    auto* totalLabel = new QLabel("Track &total:");
    totalLabel->setBuddy(seTrackTotal);
    numbers->addWidget(totalLabel);
    numbers->addWidget(seTrackTotal);
    numbers->addStretch();
    form->addRow("&First track:", numbers);
    auto* cover = new QHBoxLayout;
    cover->addWidget(edCover, 1);
    cover->addWidget(btnCover);
    form->addRow("&Cover:", cover);
    form->addRow(QString(), lCover);
    // The buddies of the rows with a layout for their field.
    for (auto [row, field] : {std::pair<int, QWidget*>{5, seDisc}, {6, seFirstTrack}, {7, edCover}})
        if (auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
            label->setBuddy(field);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    // The controls were made without a parent; adding the form to the dialog's own layout makes
    // the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnCover, &QPushButton::clicked, this, [this] { BtnCoverClick(); });
    // Fires for typed text and for setText alike, so BtnCoverClick need not refresh the line
    // itself.
    connect(edCover, &QLineEdit::textChanged, this, [this] { ShowCover(); });
    // Raises a total the disc has passed: disc 3 with total 2 gives 3 of 3, while a total of 0
    // stays unset. Lowering the total afterwards is not caught here but in Album.
    connect(seDisc, &QSpinBox::valueChanged, this, [this](int disc) {
        if (seDiscTotal->value() != 0 && seDiscTotal->value() < disc) seDiscTotal->setValue(disc);
    });
}

void TAlbumDlg::SetAlbum(const TAlbum& album, const std::string& foundCover) {
    fAlbum = album;
    fFoundCover = foundCover;
    edTitle->setText(Text(album.Title));
    edArtist->setText(Text(album.Artist));
    edDate->setText(Text(album.Date));
    edGenre->setText(Text(album.Genre));
    edComment->setText(Text(album.Comment));
    seDisc->setValue(album.DiscNumber);
    // Set after the disc, whose handler may just have raised a total left from the last showing;
    // this puts the album's own in its place.
    seDiscTotal->setValue(album.DiscTotal);
    seFirstTrack->setValue(album.FirstTrack);
    seTrackTotal->setValue(album.TrackTotal);
    edCover->setText(Text(album.CoverPath));
    // Needed although setText signals changes: an unchanged path sends no signal, yet the found
    // cover may differ from the last showing's.
    ShowCover();
    edTitle->setFocus();
    edTitle->selectAll();
}

TAlbum TAlbumDlg::Album() const {
    TAlbum album = fAlbum;
    album.Title = Std(edTitle->text());
    album.Artist = Std(edArtist->text());
    album.Date = Std(edDate->text());
    album.Genre = Std(edGenre->text());
    album.Comment = Std(edComment->text());
    album.DiscNumber = seDisc->value();
    // A total needs its disc and is never below it.
    const int total = seDiscTotal->value();
    // Disc 2 of 1 gives 2 of 2; a total of 3 without a disc gives 0.
    album.DiscTotal = album.DiscNumber == 0 || total == 0 ? 0 : std::max(total, album.DiscNumber);
    album.FirstTrack = seFirstTrack->value();
    album.TrackTotal = seTrackTotal->value();
    album.CoverPath = Std(edCover->text().trimmed());
    return album;
}

void TAlbumDlg::BtnCoverClick() {
    // The file dialog starts from the entered path, or else from the found cover. Cancelling it
    // returns an empty path, which leaves the field alone.
    const QString start = edCover->text().isEmpty() ? Text(fFoundCover) : edCover->text();
    const QString path = QFileDialog::getOpenFileName(this, "Front cover", start, "Images (*.jpg *.jpeg *.png)");
    if (!path.isEmpty()) edCover->setText(path);
}

// A chosen path goes before the found cover, and a field of blanks counts as empty, just as Album
// trims it.
void TAlbumDlg::ShowCover() {
    const QString chosen = edCover->text().trimmed();
    if (!chosen.isEmpty())
        lCover->setText("FLAC tracks embed " + QFileInfo(chosen).fileName() + ".");
    else if (!fFoundCover.empty())
        lCover->setText("FLAC tracks embed " + QFileInfo(Text(fFoundCover)).fileName() + ", found beside the recording.");
    else
        lCover->setText("No cover: none is chosen or beside the recording.");
}

}  // namespace sw
