/*
 * Builds a read-only dialog that shows a device's name and a grid of twelve check boxes, one for
 * each format bit. The constructor lays out the grid and stores each box's bit in its "tag"
 * property, which later links capability data to boxes. ShowDevice queries the device and passes a
 * successful answer to ShowCaps, which sets the name and tests each tag against the format mask.
 */
#include "recording/WaveInfoForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "recording/DeviceNames.h"

namespace sw {

namespace {

QLabel* Heading(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QFrame* Bevel(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return frame;
}

}  // namespace

TWaveInfoForm::TWaveInfoForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("WaveInfoForm");
    setWindowTitle("Information for device");

    lDriverName = new QLabel("?", this);
    lDriverName->setObjectName("lDriverName");
    lDriverName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lDriverName->setMinimumHeight(lDriverName->sizeHint().height() + 4);

    GroupBox1 = new QGroupBox("Capabilities", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* grid = new QGridLayout(GroupBox1);
    grid->setHorizontalSpacing(12);

    // Rows: the channel headings, the resolution headings, then one row per rate. Columns:
    // the rate headings, mono 8/16 bit, stereo 8/16 bit.
    for (int row : {2, 3, 4}) grid->addWidget(Bevel(GroupBox1), row, 0, 1, 5);
    // These two frames cover all five rows, one behind the mono pair of columns and one behind the
    // stereo pair. Sibling widgets created later stack on top, so the frames must be made before
    // the headings and boxes that share their cells.
    grid->addWidget(Bevel(GroupBox1), 0, 1, 5, 2);
    grid->addWidget(Bevel(GroupBox1), 0, 3, 5, 2);
    grid->addWidget(Heading("Mono", GroupBox1), 0, 1, 1, 2);
    grid->addWidget(Heading("Stereo", GroupBox1), 0, 3, 1, 2);
    const char* resolutions[] = {"8-bit", "16-bit", "8-bit", "16-bit"};
    for (int column = 0; column < 4; ++column)
        grid->addWidget(Heading(resolutions[column], GroupBox1), 1, column + 1);

    const char* rates[] = {"11025 Hz", "22050 Hz", "44100 Hz"};
    for (int rate = 0; rate < 3; ++rate) {
        grid->addWidget(Heading(rates[rate], GroupBox1, Qt::AlignRight), rate + 2, 0);
        // Within a rate the bits run mono 8, stereo 8, mono 16, stereo 16.
        const int columnOfBit[] = {1, 3, 2, 4};
        for (int k = 0; k < 4; ++k) {
            // Each rate owns four consecutive bits. For 44100 Hz (rate 2) and k = 1, index is 9,
            // bit is 512 and the column is 3, which is stereo 8-bit.
            const int index = rate * 4 + k;
            const uint32_t bit = 1u << index;
            auto* box = new QCheckBox(GroupBox1);
            box->setObjectName(QString("c%1").arg(bit));
            box->setProperty("tag", bit);
            // Shown, never changed by the user.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Ignoring the mouse is not enough: a box with the focus could still be toggled with
            // the space bar.
            box->setFocusPolicy(Qt::NoFocus);
            FBoxes[size_t(index)] = box;
            grid->addWidget(box, rate + 2, columnOfBit[k], Qt::AlignCenter);
        }
    }

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lDriverName);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so it grows by itself when ShowCaps puts in a
    // longer name.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TWaveInfoForm::ShowDevice(TWaveSystem& system, int32_t id) {
    WAVEINCAPS caps;
    // On any error ShowCaps is not called and the dialog keeps what it showed before.
    if (system.InGetDevCaps(WaveDeviceId(id), caps) == MMSYSERR_NOERROR) ShowCaps(caps);
}

void TWaveInfoForm::ShowCaps(const WAVEINCAPS& caps) {
    lDriverName->setText(QString::fromStdString(CapsName(caps)));
    // Each box is set both ways, so a second call also clears old marks. A dwFormats of 3 checks
    // only c1 and c2, the two 8-bit formats at 11025 Hz.
    for (QCheckBox* box : FBoxes)
        box->setChecked((caps.dwFormats & box->property("tag").toUInt()) != 0);
}

QCheckBox* TWaveInfoForm::BoxOfBit(uint32_t bit) const {
    // The whole value is compared, so a combined mask such as 3 finds no box.
    for (QCheckBox* box : FBoxes)
        if (box->property("tag").toUInt() == bit) return box;
    return nullptr;
}

}  // namespace sw
