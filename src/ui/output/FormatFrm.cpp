/*
 * Holds the format controls shared by several dialogs and moves their values to and from a
 * WAVEFORMATEX. A change in a combo box runs CheckValid, which asks IsFormatValid, shows or hides
 * the warning label and then calls FormatChanged. Both of those calls are virtual, so the
 * constructor leaves the first check to FormCreate, which the most derived constructor calls once
 * its own controls exist. The combo box indexes carry meaning: channels are the index plus one,
 * and resolution is the index plus one, times eight.
 */
#include "output/FormatFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include "audio/PcmFormat.h"
#include "platform/AppServices.h"
#include "platform/Errors.h"

namespace sw {

uint32_t SampleRateFromText(const QString& text) {
    // As the toolkit's integer conversion: leading blanks, an optional sign, decimal digits,
    // nothing after them, within the signed 32-bit range.
    const QString digits = QString(text).remove(QRegularExpression("^\\s+"));
    // toInt ignores trailing blanks, so they are refused here: "44100 " throws although "  44100"
    // passes. The emptiness test comes first because back() needs a character.
    bool ok = !digits.isEmpty() && !digits.back().isSpace();
    const int32_t value = ok ? digits.toInt(&ok, 10) : 0;
    if (!ok) throw EUserError(("'" + text + "' is not a valid integer value").toStdString());
    // A negative number wraps to its unsigned pattern: "-1" gives 4294967295. Zero becomes 1, so
    // no caller receives a rate of 0.
    return value == 0 ? 1u : uint32_t(value);
}

TFormatForm::TFormatForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    GrpFormat = new QGroupBox("Format", this);
    GrpFormat->setObjectName("GrpFormat");

    auto label = [this](const char* name, const QString& caption) {
        auto* l = new QLabel(caption, GrpFormat);
        l->setObjectName(name);
        return l;
    };
    Label7 = label("Label7", "Fre&quency:");
    Label8 = label("Label8", "Channels");
    Label9 = label("Label9", "Resolution");

    cbFrequency = new QComboBox(GrpFormat);
    cbFrequency->setObjectName("cbFrequency");
    cbFrequency->setEditable(true);
    cbFrequency->setInsertPolicy(QComboBox::NoInsert);
    cbFrequency->addItems({"44100", "32075", "22050", "16000", "11025", "8000"});
    cbFrequency->setEditText("44100");
    SetHint(cbFrequency, "Type or select a sample rate");

    cbChannels = new QComboBox(GrpFormat);
    cbChannels->setObjectName("cbChannels");
    cbChannels->addItems({"Mono", "Stereo"});
    cbChannels->setCurrentIndex(1);
    SetHint(cbChannels, "Recording channels. Mono or Stereo");

    cbResolution = new QComboBox(GrpFormat);
    cbResolution->setObjectName("cbResolution");
    cbResolution->addItems({"8 bit", "16 bit"});
    cbResolution->setCurrentIndex(1);
    SetHint(cbResolution, "Number of bits per sample (8 or 16)");

    Label7->setBuddy(cbFrequency);
    Label8->setBuddy(cbChannels);
    Label9->setBuddy(cbResolution);

    lUnsupported = label("lUnsupported", "Not supported!");
    QPalette red = lUnsupported->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lUnsupported->setPalette(red);
    lUnsupported->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(Label7, 0, 0);
    grid->addWidget(cbFrequency, 0, 1);
    grid->addWidget(Label8, 1, 0);
    grid->addWidget(cbChannels, 1, 1);
    grid->addWidget(Label9, 2, 0);
    grid->addWidget(cbResolution, 2, 1);
    // The column keeps its width while the label is hidden, so nothing moves when it shows.
    grid->addWidget(lUnsupported, 1, 2);
    grid->setColumnMinimumWidth(2, lUnsupported->sizeHint().width());
    grid->setColumnStretch(1, 1);
    fGroupLayout = new QVBoxLayout(GrpFormat);
    fGroupLayout->addLayout(grid);

    // Connected only after the starting values are in, so filling the boxes does not run
    // CheckValid; from inside this constructor it would reach the base versions of the virtual
    // methods, not a descendant's.
    connect(cbFrequency, &QComboBox::currentTextChanged, this, [this] { CheckValid(); });
    connect(cbChannels, &QComboBox::currentIndexChanged, this, [this] { CheckValid(); });
    connect(cbResolution, &QComboBox::currentIndexChanged, this, [this] { CheckValid(); });
}

void TFormatForm::FormCreate() { CheckValid(); }

void TFormatForm::GetFormat(WAVEFORMATEX& format) const {
    // Built aside, so a frequency text that is no number leaves the caller's record whole
    // (it may be the document's own format).
    const uint32_t rate = SampleRateFromText(cbFrequency->currentText());
    // Stereo is index 1 and gives 2 channels; "16 bit" is index 1 and gives (1 + 1) * 8 = 16.
    format = PcmFormat(rate, uint16_t(cbChannels->currentIndex() + 1),
                       uint16_t((cbResolution->currentIndex() + 1) * 8));
}

void TFormatForm::SetFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM && format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        throw EUserError("Invalid format type, must be PCM");
    cbChannels->setCurrentIndex(int(format.nChannels) - 1);
    cbFrequency->setEditText(QString::number(format.nSamplesPerSec));
    // A deeper document's resolution gets its entry, so that it shows.
    const int resolution = int(format.wBitsPerSample / 8) - 1;
    // 24 bits give index 2, so one pass adds "24 bit"; 32 bits give 3 and add both 24 and 32. The
    // limit of four entries ends the loop for deeper values. Added entries stay in the list for
    // later formats.
    while (resolution >= cbResolution->count() && cbResolution->count() < 4)
        cbResolution->addItem(QString::number((cbResolution->count() + 1) * 8) + " bit");
    cbResolution->setCurrentIndex(resolution);
    // The setters above signal only on a real change, and between them the boxes mix old and new
    // values; this last call judges the complete format in either case.
    CheckValid();
}

void TFormatForm::CheckValid() {
    FValid = IsFormatValid();
    lUnsupported->setVisible(!FValid);
    FormatChanged();
}

// The caller's pointers receive the buttons, which belong to the dialog but are in no layout yet;
// placing them is up to the descendant.
void TFormatForm::CreateOkCancelButtons(QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    ok->setObjectName("BitBtn1");
    ok->setDefault(true);
    cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    cancel->setObjectName("BitBtn2");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace sw
