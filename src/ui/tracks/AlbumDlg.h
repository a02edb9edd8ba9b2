#pragma once
// The Album dialog: the album's title, artist, date, genre, comment, disc and track numbering
// and its front cover, for the tracks' tags and the cue sheets. Window thread only.
#include <QDialog>
#include <string>

#include "tracks/AlbumTags.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace sw {

class TAlbumDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAlbumDlg(QWidget* parent);

    // Shows album; foundCover is the cover the export takes when none is chosen ("" for none).
    void SetAlbum(const TAlbum& album, const std::string& foundCover);
    // The fields as typed, over the album given (what the dialog does not show stays).
    TAlbum Album() const;

    QLineEdit* edTitle;
    QLineEdit* edArtist;
    QLineEdit* edDate;
    QLineEdit* edGenre;
    QLineEdit* edComment;
    QSpinBox* seDisc;        // 0: none
    QSpinBox* seDiscTotal;   // 0: none
    QSpinBox* seFirstTrack;
    QSpinBox* seTrackTotal;  // 0: the last track's number
    QLineEdit* edCover;
    QPushButton* btnCover;
    QLabel* lCover;          // what the export embeds
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void BtnCoverClick();
    void ShowCover();

    TAlbum fAlbum;
    std::string fFoundCover;
};

}  // namespace sw
