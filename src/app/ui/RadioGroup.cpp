/*
 * Shows a list of texts as exclusive radio buttons whose ids in the button group are their
 * positions in the list. Filling the list assigns the ids, and reading or setting the checked item
 * goes through them, so no separate index has to be kept in step.
 */
#include "app/ui/RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace morvaine {

TRadioGroup::TRadioGroup(QWidget* parent)
    : QFrame(parent), FGroup(new QButtonGroup(this)), FLayout(new QVBoxLayout(this)) {
  // A light grey stroke and no fill.
  setObjectName("rgCSVTarget");
  // The rule is tied to the object name so that the border stays on the frame and does not spread
  // to the child buttons.
  setStyleSheet("#rgCSVTarget { border: 1px solid lightgrey; background: transparent; }");
  FLayout->setContentsMargins(6, 5, 6, 5);
  FLayout->setSpacing(0);
  FGroup->setExclusive(true);
}

void TRadioGroup::SetItems(const std::vector<std::u16string>& items) {
  // The group returns its buttons as a separate list, so removing them inside the loop does not
  // disturb it.
  for (QAbstractButton* b : FGroup->buttons()) {
    FGroup->removeButton(b);
    delete b;
  }
  FItems = items;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(QString::fromStdU16String(items[i]), this);
    b->setFixedHeight(20);
    FGroup->addButton(b, static_cast<int>(i));
    FLayout->addWidget(b);
  }
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = FGroup->button(index)) {
    b->setChecked(true);
    return;
  }
  // Unchecking the checked button of an exclusive group needs the exclusivity lifted for a moment.
  if (QAbstractButton* checked = FGroup->checkedButton()) {
    FGroup->setExclusive(false);
    checked->setChecked(false);
    FGroup->setExclusive(true);
  }
}

} // namespace morvaine
