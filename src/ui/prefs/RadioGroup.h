#pragma once
// A group of radio buttons read and set by item index, as the Preferences dialog's priority
// choice. Window thread only.
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

class QButtonGroup;

namespace sw {

// A titled group of radio buttons with the item index of the checked one, -1 for none.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;
    QRadioButton* Item(int index) const;

private:
    QButtonGroup* FButtons;
};

}  // namespace sw
