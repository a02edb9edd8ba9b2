#pragma once
// Adjust Waveform Format: relabels the document's sample rate and channel count without
// touching its bytes (the Change Format command). Made once at start-up; window thread only.
#include "output/FormatFrm.h"

class QPushButton;

namespace sw {

class TAdjustFormatForm : public TFormatForm {
    Q_OBJECT
public:
    explicit TAdjustFormatForm(QWidget* parent);

    QLabel* Label1;
    QPushButton* BitBtn1;  // OK
    QPushButton* BitBtn2;  // Cancel
};

}  // namespace sw
