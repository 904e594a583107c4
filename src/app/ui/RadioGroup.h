#pragma once
// A framed group of radio buttons with an item list and the index of the checked item, as the
// window lists its output targets.
#include <QFrame>

#include <string>
#include <vector>

class QButtonGroup;
class QVBoxLayout;

namespace morvaine {

class TRadioGroup : public QFrame {
  Q_OBJECT
public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  // Replaces the buttons; no item is checked afterwards.
  void SetItems(const std::vector<std::u16string>& items);
  const std::vector<std::u16string>& Items() const { return FItems; }
  // -1 when no item is checked.
  int ItemIndex() const;
  // An index outside the items unchecks every button.
  void SetItemIndex(int index);

private:
  std::vector<std::u16string> FItems;
  QButtonGroup* FGroup;
  QVBoxLayout* FLayout;
};

} // namespace morvaine
