/*
 * Builds a column of radio buttons whose ids in the button group are their positions in items, so
 * an item index serves directly as a button id.
 */
#include "prefs/RadioGroup.h"

#include <QButtonGroup>
#include <QVBoxLayout>

namespace sw {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), FButtons(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        FButtons->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch(1);
}

int TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    // An index outside 0 to Count() - 1, such as -1, clears the selection instead.
    if (index >= 0 && index < Count()) {
        FButtons->button(index)->setChecked(true);
        return;
    }
    // An exclusive group will not uncheck its last checked button.
    FButtons->setExclusive(false);
    for (QAbstractButton* button : FButtons->buttons()) button->setChecked(false);
    FButtons->setExclusive(true);
}

int TRadioGroup::Count() const { return int(FButtons->buttons().size()); }

QRadioButton* TRadioGroup::Item(int index) const {
    // An index without a button gives null, which the cast passes on.
    return qobject_cast<QRadioButton*>(FButtons->button(index));
}

}  // namespace sw
