/*
 * Builds the dialog on top of TFormatForm's format group: it adds a note, locks the resolution box
 * and lays out the group above an OK and Cancel row.
 */
#include "output/AdjustFormatFrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sw {

TAdjustFormatForm::TAdjustFormatForm(QWidget* parent) : TFormatForm(parent) {
    setObjectName("AdjustFormatForm");
    setWindowTitle("Adjust Waveform Format");

    Label1 = new QLabel(
        "Note: Waveform data remains unchanged. This function only changes the implementation "
        "of it.",
        GrpFormat);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    FormatGroupLayout()->addWidget(Label1);
    // Only the rate and the channel count can be relabelled; the bits are still read back.
    cbResolution->setEnabled(false);

    // Sets both button pointers, so it must come before the row that uses them.
    CreateOkCancelButtons(BitBtn1, BitBtn2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GrpFormat);
    layout->addLayout(buttons);
    // The dialog keeps to the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GrpFormat->setMinimumWidth(260);

    // Runs last, once all the widgets and the layout exist.
    FormCreate();
}

}  // namespace sw
