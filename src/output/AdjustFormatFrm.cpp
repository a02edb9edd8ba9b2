/*
 * Builds the dialog that gives a waveform another format label, with OK and Cancel mapped to
 * accept and reject. The format box and its fields come from TFormatForm, and the note is added to
 * that box.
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

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The stretch comes first and pushes both buttons to the right edge.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GrpFormat);
    layout->addLayout(buttons);
    // The user cannot resize the dialog: it follows its layout's size hint, so the minimum width
    // below decides how wide the wrapped note may run.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GrpFormat->setMinimumWidth(260);

    // Runs last, when the note and the buttons exist.
    FormCreate();
}

}  // namespace sw
