#pragma once
// File > Import track list: a box to paste a published track list into (or read it from a
// file), what it reads as or the lines it cannot read, and the adjustment window. Window
// thread only.
#include <QDialog>
#include <vector>

#include "tracks/TrackListGuide.h"
#include "tracks/TrackListText.h"

class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class TTrackListDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTrackListDlg(QWidget* parent);

    // The list as read at the last change of the text; OK accepts only one that reads whole.
    const TParsedTrackList& Parsed() const { return fParsed; }
    TGuideOptions Options() const;
    // Puts text into the box as a paste does.
    void SetText(const QString& text);
    // Reads the file at path into the box; false, with the reason shown, when it cannot be read.
    bool ReadFile(const QString& path);

    QPlainTextEdit* teList;
    QPushButton* btnReadFile;
    QDoubleSpinBox* seWindow;
    QLabel* lResult;  // "12 tracks, 42:10 in all" or the lines it cannot read
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

private:
    void TextChanged();
    void BtnReadFileClick();
    void BtnOkClick();

    TParsedTrackList fParsed;
};

}  // namespace sw
