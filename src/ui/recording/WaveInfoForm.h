#pragma once
// The device information dialog: the product name of a wave input device and which of the
// twelve standard formats its driver reports. It only informs. Made for one showing and freed
// after it. Window thread only.
#include <QDialog>
#include <array>
#include <cstdint>

#include "device/WaveDevice.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace sw {

class TWaveInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TWaveInfoForm(QWidget* parent);

    // Asks the driver of device id (-1 the wave mapper) and fills the dialog; a device the
    // system rejects leaves "?" and no box checked.
    void ShowDevice(TWaveSystem& system, int32_t id);
    // The name and the twelve boxes from a capabilities record.
    void ShowCaps(const WAVEINCAPS& caps);

    // The box that shows format bit (1, 2, 4, ... 2048); null for any other value.
    QCheckBox* BoxOfBit(uint32_t bit) const;

    QLabel* lDriverName;
    QPushButton* Button1;
    QGroupBox* GroupBox1;
    // c1, c2, c4, ... c2048 in bit order; each carries its bit as the "tag" property.
    std::array<QCheckBox*, 12> FBoxes{};
};

}  // namespace sw
