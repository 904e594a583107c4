/*
 * Offers one static maker per kind of drawing object, each returning a new option table that the
 * caller owns. The makers take the drawing group cache, the drawing cache and the parent container
 * the table will belong to, and need no instance of the struct. Makers of objects without a
 * picture share one signature, so one can be picked through a function pointer; those with a
 * picture also take its bytes, its type and the caller's image settings.
 */
#pragma once
// The option tables new objects start from, one per kind of object, and the drawing group's
// defaults: which options each states and with which values.
#include <memory>
#include <span>
#include <string>

#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

// A declaration is enough here because the makers take the settings by reference; code that reads
// them needs the full header.
class TBaseImageProperties;

// TMaker fits the makers that take just the two caches and the parent. The picture makers have
// longer parameter lists and cannot be stored in it.
struct TOptionTemplates {
  using TMaker = std::unique_ptr<TEscherOPTRecord> (*)(TEscherDwgGroupCache*, TEscherDwgCache*,
                                                        TEscherContainerRecord*);
  // Works from a table prepared once and copied for each note, so a change to the returned table
  // does not reach later notes.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataNote(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                              TEscherContainerRecord* p);
  // Built afresh from its constants at each call, as are the other tables below that take no
  // picture.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataShape(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                               TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataGroup(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                               TEscherContainerRecord* p);
  // Carries the defaults of the drawing group as a whole, not of a single group object;
  // CreateFromDataGroup makes the table for that.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataGlobalGroup(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                     TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataAutoFilter(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                    TEscherContainerRecord* p);
  // One table serves both controls, so nothing in it tells a radio button from a check box.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataRadioOrCheckbox(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                         TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataButton(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataGroupBox(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                  TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataComboBox(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                  TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataListBox(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                 TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataLabel(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                               TEscherContainerRecord* p);
  // Shared by spinners and scroll bars; which of the two an object is must be recorded elsewhere.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataSpinScroll(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                    TEscherContainerRecord* p);
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataChart(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                               TEscherContainerRecord* p);

  // Objects that show a picture: the picture joins the workbook's blip store (an equal one is
  // shared) and the image settings are applied. Without a blip store they fail.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataImg(std::span<const uint8_t> data, TXlsImgType imageType,
                                                             const TBaseImageProperties& props,
                                                             const std::u16string& shapeName, TEscherDwgGroupCache* g,
                                                             TEscherDwgCache* d, TEscherContainerRecord* p);
  // Differs from the plain image in its starting entries only; storing the picture and applying
  // props and shapeName follow the same steps.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataActiveX(std::span<const uint8_t> data, TXlsImgType imageType,
                                                                 const TBaseImageProperties& props,
                                                                 const std::u16string& shapeName,
                                                                 TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                 TEscherContainerRecord* p);
  // showAsIcon chooses the starting value of one flag entry; the picture itself is the one passed
  // in data either way.
  static std::unique_ptr<TEscherOPTRecord> CreateFromDataOleObject(std::span<const uint8_t> data,
                                                                   TXlsImgType imageType,
                                                                   const TBaseImageProperties& props,
                                                                   const std::u16string& shapeName, bool showAsIcon,
                                                                   TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                   TEscherContainerRecord* p);
};

} // namespace sarvex
