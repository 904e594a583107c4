#pragma once
// The radio-button groups of one sheet drawing. A BIFF8 file does not store groups: each button
// names the next button of its group and carries a first-in-group flag, and group boxes enclose
// their buttons on the sheet. The cache rebuilds the groups from both when asked, keeps the
// chain of buttons it places a ring, and keeps a group's cell link on its first button.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sarvex {

class TCellAddress;
class TEscherClientDataRecord;
class TEscherContainerRecord;
class IRowColSize;
class TExcelFile;
class TParsedTokenList;

struct TRadioGroupCache {
  // The group box that defines the group; null for the default group.
  TEscherClientDataRecord* GroupBox = nullptr;
  // The group's buttons in group order (not owned).
  std::shared_ptr<std::vector<TEscherClientDataRecord*>> Buttons;

  static TRadioGroupCache Create(TEscherClientDataRecord* groupBox) {
    return {groupBox, std::make_shared<std::vector<TEscherClientDataRecord*>>()};
  }
};

class TRadioButtonCache {
public:
  TRadioButtonCache();
  TRadioButtonCache(const TRadioButtonCache&) = delete;
  TRadioButtonCache& operator=(const TRadioButtonCache&) = delete;

  // A record that received OBJ data: radio buttons wait to be placed, group boxes open a group.
  void Add(TEscherClientDataRecord* record, bool copied);
  // A record about to be freed. The buttons of a removed group box wait to be placed again.
  void Remove(TEscherClientDataRecord* record);
  // Places every waiting button in a group; sizes (the sheet's rows and columns, may be null for
  // the default ones) place shapes inside groups.
  void BuildTree(const IRowColSize* sizes);
  // The buttons of the group of the container's radio button, in group order; null when the
  // button is in no group.
  const std::vector<TEscherClientDataRecord*>* Find(const TEscherContainerRecord* container,
                                                    const IRowColSize* sizes = nullptr);
  // Checks in every group the button its linked cell names (sheetIndex: 0-based, the drawing's).
  void FixLinks(TExcelFile& xls, int32_t sheetIndex);
  // Sets the cell link of the button's group (on its first button); null tokens remove it.
  void ChangeFmla(TEscherClientDataRecord* record, bool skipRebuild, std::unique_ptr<TParsedTokenList> tokens,
                  const IRowColSize* sizes = nullptr);

private:
  void ProcessNewEntries(const IRowColSize& sizes);
  void ProcessCopiedEntries(std::vector<TEscherClientDataRecord*>& entries, const IRowColSize& sizes);
  bool AddToTree(TEscherClientDataRecord* record, bool copied, const IRowColSize& sizes);
  void AddRadioButton(TEscherClientDataRecord* record, TRadioGroupCache& group);
  void CheckRadioButtons(TExcelFile& xls, int32_t sheetIndex, const TRadioGroupCache& group,
                         const TCellAddress& linkedCell);
  static void CheckGroup(const TRadioGroupCache& group, int32_t position);
  TRadioGroupCache* GroupOf(const TEscherClientDataRecord* record) const;

  // Entry 0 is the default group; one per group box after it, in the order they registered.
  std::vector<TRadioGroupCache> Groups;
  std::unordered_map<const TEscherClientDataRecord*, size_t> GroupIndex;
  std::vector<TEscherClientDataRecord*> NewEntries;
  std::vector<TEscherClientDataRecord*> CopiedEntries;
};

} // namespace sarvex
