/*
 * Builds the starting option table of each kind of drawing object from constant lists of id words
 * and values. Creators without a picture pass their list to Make, which sets plain numbers
 * directly and sends flagged entries through Load as stored bytes. Picture creators go through
 * MakePicture, which stores the picture first, writes its position into the list, loads the table
 * and only then lays the caller's settings over it. The blip store of the drawing group is shared
 * state that this last path can extend.
 */
#include "sarvex/drawing/OptionTemplates.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherGraphToBSE.h"
#include "sarvex/drawing/ImageProperties.h"

namespace sarvex {

namespace {

// An id word (with its flags) and its value, as a table entry is stored.
using TOption = std::pair<uint16_t, uint32_t>;

// Property 0x104 with the 0x4000 flag set in its id word. The flag is what marks the value as a
// position in the blip store and not a plain number.
constexpr uint16_t PibWithBlipFlag = 0x4104;

// The table read from its stored bytes, as one loaded from a file would be: entries with the
// blip flag take a reference to their picture.
std::unique_ptr<TEscherOPTRecord> Load(const std::vector<TOption>& options, TEscherDwgGroupCache* g,
                                       TEscherDwgCache* d, TEscherContainerRecord* p) {
  const auto n = static_cast<int64_t>(options.size());
  // The low four bits of the first header word hold 3 and the bits above them the entry count;
  // each entry takes 6 bytes. Three entries give 3 | (3 << 4) = 0x33 and a size of 18.
  auto result = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader(3 | (n << 4), TEscherOPTRecord::RecordType, 6 * n),
                                                   g, d, p);
  // The buffer gets its full size first, since the loop below writes by offset and does not grow
  // it.
  result->Data.assign(static_cast<size_t>(6 * n), 0);
  int32_t at = 0;
  for (const auto& [word, value] : options) {
    // Two bytes of id word, then four of value: the first entry fills bytes 0 to 5, the second
    // starts at 6.
    BitOps::SetWord(result->Data, at, word);
    BitOps::SetCardinal(result->Data, at + 2, value);
    at += 6;
  }
  // The record is marked as completely read before AfterCreate runs, because its bytes were
  // written here and no reader will count them in.
  result->LoadedDataSize = result->TotalDataSize;
  result->AfterCreate();
  return result;
}

// A table of plain numbers is set up directly; one with pictures or complex data is read from
// its bytes.
std::unique_ptr<TEscherOPTRecord> Make(std::initializer_list<TOption> options, TEscherDwgGroupCache* g,
                                       TEscherDwgCache* d, TEscherContainerRecord* p) {
  // Tests the two top bits of each id word, 0x4000 for a blip and 0x8000 for complex data. One
  // flagged entry is enough to send the whole list through Load; 0x0BF has neither bit, 0x4104 has
  // the first.
  for (const auto& [word, value] : options)
    if (word & 0xC000) return Load(std::vector<TOption>(options), g, d, p);
  // The header starts with no entries and no size, as the table is still empty until SetNumbers
  // fills it.
  auto result = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader(3, TEscherOPTRecord::RecordType, 0), g, d, p);
  result->SetNumbers(std::span<const TOption>(options.begin(), options.size()));
  return result;
}

// Puts the picture into the workbook's blip store, or finds an equal one there, and returns its
// 1-based position. The option table that refers to it takes the reference.
uint32_t StorePicture(std::span<const uint8_t> data, TXlsImgType imageType, TEscherDwgGroupCache* g,
                      TEscherDwgCache* d) {
  // A missing drawing group and a group without a store end in the same internal error, so callers
  // need no separate test for g.
  TEscherBStoreRecord* store = g ? g->BStore : nullptr;
  if (!store) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // The search compares records, so the picture is converted even when an equal one turns out to
  // be stored already; the new record is then dropped on return.
  std::unique_ptr<TEscherBSERecord> entry = EscherGraphToBSE::Convert(data, imageType, g, d);
  int32_t index = 0;
  // Find fills index in both cases: with the place of the equal record, or with the place where
  // the new one has to go. Insert takes ownership of the record.
  if (!store->ContainedRecords->Find(entry.get(), index)) store->ContainedRecords->Insert(index, std::move(entry));
  // List positions count from 0 and blip references from 1, so the first picture is returned as 1.
  return static_cast<uint32_t>(index + 1);
}

// The caller's picture settings over a new picture table; defaults are left unstated.
void ApplyImageSettings(TEscherOPTRecord& opt, const TBaseImageProperties& props, const std::u16string& shapeName) {
  opt.IsPicture = true;
  opt.SetStringProperty(0x105, props.FileName);
  opt.Set_ShapeName(shapeName);
  // 0xFFFFFFFF is the default here, so a TransparentColor of -1 becomes that value in the cast and
  // counts as unset.
  opt.SetUIntProperty(0x107, static_cast<uint32_t>(props.TransparentColor), 0xFFFFFFFFu);
  opt.SetIntProperty(0x109, props.Brightness, 0);
  // Contrast rests at 0x10000, which is 1.0 in 16.16 fixed point, while brightness and gamma rest
  // at 0.
  opt.SetIntProperty(0x108, props.Contrast, 0x10000);
  opt.SetIntProperty(0x10A, props.Gamma, 0);
  // fPreferRelativeResize and fLockAspectRatio default to true on pictures: only false is stated.
  if (!props.PreferRelativeSize) opt.SetUIntProperty(0x33F, (opt.GetUInt(0x33F, 0) & ~0x00100010u) | 0x00100000u);
  // In these flag properties the high half says which bits are stated and the low half gives their
  // values. Clearing both bits and setting only the high one states an explicit false: 0 and
  // 0x00800080 both become 0x00800000, and the other flags are kept.
  if (!props.LockAspectRatio) opt.SetUIntProperty(0x07F, (opt.GetUInt(0x07F, 0) & ~0x00800080u) | 0x00800000u);
  // Black-and-white and greyscale live in the same property, so each line reads the current value
  // and adds its own pair of bits. With both set the result is 0x00060006 on top of what was
  // there.
  if (props.BiLevel) opt.SetUIntProperty(0x13F, opt.GetUInt(0x13F, 0) | 0x00020002u);
  if (props.Grayscale) opt.SetUIntProperty(0x13F, opt.GetUInt(0x13F, 0) | 0x00040004u);
  const TCropArea& crop = props.Get_CropArea();
  // With no crop the four entries are taken out altogether, so values from an earlier table cannot
  // linger.
  if (crop.IsNull()) {
    opt.RemoveProperties(0x100, 0x103);
  } else {
    // Each side is judged alone: a crop of the top only states 0x100 and leaves the three zero
    // sides out.
    opt.SetIntProperty(0x100, crop.CropFromTop, 0);
    opt.SetIntProperty(0x101, crop.CropFromBottom, 0);
    opt.SetIntProperty(0x102, crop.CropFromLeft, 0);
    opt.SetIntProperty(0x103, crop.CropFromRight, 0);
  }
}

// Takes the option list by value so that the picture position can be patched in. pibAt is the
// index of the blip entry in that list and must match its place there.
std::unique_ptr<TEscherOPTRecord> MakePicture(std::vector<TOption> options, size_t pibAt,
                                              std::span<const uint8_t> data, TXlsImgType imageType,
                                              const TBaseImageProperties& props, const std::u16string& shapeName,
                                              TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                              TEscherContainerRecord* p) {
  // Has to come before Load, which takes the reference to the picture from this value.
  options[pibAt].second = StorePicture(data, imageType, g, d);
  std::unique_ptr<TEscherOPTRecord> result = Load(options, g, d, p);
  // Runs last so that the caller's settings win over the template's entries; the flag settings
  // merge with the bits already loaded.
  ApplyImageSettings(*result, props, shapeName);
  return result;
}

} // namespace

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataNote(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                       TEscherContainerRecord* p) {
  // A file can hold thousands of notes: the table, with its bytes, is made once, outside any
  // drawing, and each note takes a copy bound to its own.
  static const std::unique_ptr<const TEscherOPTRecord> prepared =
      Make({{0x080, 0}, {0x0BF, 0x00080008}, {0x158, 0}, {0x181, 0x08000050}, {0x183, 0x08000050},
            {0x1BF, 0x00110010}, {0x201, 0}, {0x23F, 0x00030003}, {0x3BF, 0x000A0002}},
           nullptr, nullptr, nullptr);
  // The clone comes back as a base pointer. Ownership is released and taken up again at once under
  // the real type.
  std::unique_ptr<TEscherOPTRecord> result(static_cast<TEscherOPTRecord*>(prepared->MemberwiseClone().release()));
  // The prepared table was made with null caches and no parent, so the copy is bound to its
  // drawing before AddShapeId files it.
  result->DwgGroupCache = g;
  result->DwgCache = d;
  result->Parent = p;
  // As a table made in the drawing files itself: the template has no name and no picture, so
  // only its shape id is filed.
  result->AddShapeId();
  return result;
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataShape(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  // 0x1BF shows how to read the flag values: in 0x00110010 the high half states bits 0 and 4, and
  // the low half turns on bit 4 only, so bit 0 is explicitly off.
  return Make({{0x0BF, 0x00080008}, {0x181, 0x08000050}, {0x183, 0x08000050}, {0x1BF, 0x00110010}, {0x1C0, 0},
               {0x201, 0}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGroup(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  // 0x07F states bit 2 as on. The 0x3BF entry is present but states no bit, as its high half is
  // zero.
  return Make({{0x004, 0}, {0x07F, 0x00040004}, {0x3BF, 0}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGlobalGroup(TEscherDwgGroupCache* g,
                                                                              TEscherDwgCache* d,
                                                                              TEscherContainerRecord* p) {
  // Holds fewer entries than an object's table usually does, because these are defaults for the
  // drawing group and not the look of one object.
  return Make({{0x0BF, 0x00080008}, {0x181, 0x08000009}, {0x1C0, 0x08000040}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataAutoFilter(TEscherDwgGroupCache* g,
                                                                             TEscherDwgCache* d,
                                                                             TEscherContainerRecord* p) {
  // 0x01040104 states bits 2 and 8 of 0x07F, both on, where most form controls state only bit 8
  // with 0x01000100.
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x1FF, 0x00080000}, {0x3BF, 0x00020000}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataRadioOrCheckbox(TEscherDwgGroupCache* g,
                                                                                  TEscherDwgCache* d,
                                                                                  TEscherContainerRecord* p) {
  // The same entries and values as the label's table, plus 0x17F. In 0x0BF, 0x001A0008 states bits
  // 1, 3 and 4 but turns on only bit 3.
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x17F, 0x00290029},
               {0x181, 0x08000041}, {0x1BF, 0x00100000}, {0x1C0, 0x08000040}, {0x1FF, 0x00080000}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataButton(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                         TEscherContainerRecord* p) {
  // Unlike the check box and label tables, this one turns on bit 0 as well as bit 4 in 0x1BF and
  // gives 0x181 and 0x183 the same value.
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x181, 0x08000043},
               {0x183, 0x08000043}, {0x1BF, 0x00110011}, {0x1C0, 0x08000040}, {0x3BF, 0x00080008}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGroupBox(TEscherDwgGroupCache* g,
                                                                           TEscherDwgCache* d,
                                                                           TEscherContainerRecord* p) {
  // States bit 3 of 0x1FF as on; the check box, label, combo box and list box tables state the
  // same bit as off.
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x1BF, 0x00100000},
               {0x1C0, 0x08000040}, {0x1FF, 0x00080008}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataComboBox(TEscherDwgGroupCache* g,
                                                                           TEscherDwgCache* d,
                                                                           TEscherContainerRecord* p) {
  // Matches the list box table but for the added 0x085 entry, so a change to one probably concerns
  // the other.
  return Make({{0x07F, 0x01000100}, {0x085, 1}, {0x0BF, 0x00080008}, {0x1C0, 0x08000040}, {0x1FF, 0x00080000}}, g, d,
              p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataListBox(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                          TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01000100}, {0x0BF, 0x00080008}, {0x1C0, 0x08000040}, {0x1FF, 0x00080000}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataLabel(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x181, 0x08000041},
               {0x1BF, 0x00100000}, {0x1C0, 0x08000040}, {0x1FF, 0x00080000}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataSpinScroll(TEscherDwgGroupCache* g,
                                                                             TEscherDwgCache* d,
                                                                             TEscherContainerRecord* p) {
  // States nothing in 0x1FF, unlike the list and combo box tables, so that property keeps its
  // default.
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x1C0, 0x08000040}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataChart(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  // Bit 4 of 0x1BF is stated as on and bit 1 of 0x3BF as off; bit 0 of 0x1BF is left unstated.
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x181, 0x0800004E}, {0x1BF, 0x00100010},
               {0x3BF, 0x00020000}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataImg(std::span<const uint8_t> data,
                                                                      TXlsImgType imageType,
                                                                      const TBaseImageProperties& props,
                                                                      const std::u16string& shapeName,
                                                                      TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                      TEscherContainerRecord* p) {
  // The blip entry stands first, hence index 0. Its value 0 is overwritten with the stored
  // position before the table is loaded.
  return MakePicture({{PibWithBlipFlag, 0}, {0x1BF, 0x00010000}, {0x3BF, 0x00080000}}, 0, data, imageType, props,
                     shapeName, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataActiveX(std::span<const uint8_t> data,
                                                                          TXlsImgType imageType,
                                                                          const TBaseImageProperties& props,
                                                                          const std::u16string& shapeName,
                                                                          TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                          TEscherContainerRecord* p) {
  // Here the blip entry is the second in the list, so the index passed is 1; moving entries around
  // means changing it too.
  return MakePicture({{0x0BF, 0x00080008}, {PibWithBlipFlag, 0}, {0x10B, 1}, {0x181, 0x08000009},
                      {0x183, 0x08000009}, {0x1FF, 0x00080000}},
                     1, data, imageType, props, shapeName, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataOleObject(
    std::span<const uint8_t> data, TXlsImgType imageType, const TBaseImageProperties& props,
    const std::u16string& shapeName, bool showAsIcon, TEscherDwgGroupCache* g, TEscherDwgCache* d,
    TEscherContainerRecord* p) {
  // Index 1 again names the blip entry. 0x33F is listed even when no icon is shown, with the value
  // 0, which states no bit.
  return MakePicture({{0x0BF, 0x00080008}, {PibWithBlipFlag, 0}, {0x10B, 1}, {0x181, 0x08000041},
                      {0x183, 0x08000041}, {0x1FF, 0x00080008}, {0x1C0, 0x08000040},
                      {0x33F, showAsIcon ? 0x00100010u : 0u}},
                     1, data, imageType, props, shapeName, g, d, p);
}

} // namespace sarvex
