#pragma once
// The base of the dialogs that describe a PCM format (Recording Properties, Select Output,
// Adjust Waveform Format): the three format controls, converted to and from a WAVEFORMATEX,
// and the validity check its descendants refine. Never shown itself. Window thread only.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "platform/WinTypes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

class QPushButton;

namespace sw {

// nSamplesPerSec from the frequency text: a signed decimal integer stored as its 32-bit
// pattern, 0 replaced by 1. Throws EUserError "'text' is not a valid integer value" for
// anything else.
uint32_t SampleRateFromText(const QString& text);

class TFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TFormatForm(QWidget* parent);

    // From the controls. On a frequency text that is no whole number it throws and leaves
    // format as it was.
    void GetFormat(WAVEFORMATEX& format) const;
    // Into the controls (24 and 32 bits add their resolution entries); a record that is
    // neither PCM nor float throws "Invalid format type, must be PCM" and leaves them
    // unchanged. Ends with CheckValid.
    void SetFormat(const WAVEFORMATEX& format);
    // The three combo boxes' change handler.
    void CheckValid();
    // The creation handler: the most derived class calls it at the end of its constructor,
    // where its overrides are in place.
    void FormCreate();

    virtual bool IsFormatValid() { return true; }
    virtual void FormatChanged() {}

    QGroupBox* GrpFormat;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QComboBox* cbFrequency;
    QComboBox* cbChannels;
    QComboBox* cbResolution;
    QLabel* lUnsupported;
    bool FValid = true;

protected:
    // GrpFormat's rows, top down; descendants add controls above or below the combo boxes.
    QVBoxLayout* FormatGroupLayout() const { return fGroupLayout; }
    // The default OK button and the Cancel button of a descendant, closing the dialog.
    void CreateOkCancelButtons(QPushButton*& ok, QPushButton*& cancel);

private:
    QVBoxLayout* fGroupLayout;
};

}  // namespace sw
