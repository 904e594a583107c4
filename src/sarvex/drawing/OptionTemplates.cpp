#include "sarvex/drawing/OptionTemplates.h"

#include <initializer_list>
#include <utility>

namespace sarvex {

namespace {

using TOption = std::pair<int32_t, uint32_t>;

// A table of the options given, complete.
std::unique_ptr<TEscherOPTRecord> Make(std::initializer_list<TOption> options, TEscherDwgGroupCache* g,
                                       TEscherDwgCache* d, TEscherContainerRecord* p) {
  auto result = std::make_unique<TEscherOPTRecord>(g, d, p);
  for (const auto& [id, value] : options) result->SetUIntProperty(id, value);
  return result;
}

} // namespace

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataNote(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                       TEscherContainerRecord* p) {
  return Make({{0x080, 0}, {0x0BF, 0x00080008}, {0x158, 0}, {0x181, 0x08000050}, {0x183, 0x08000050},
               {0x1BF, 0x00110010}, {0x201, 0}, {0x23F, 0x00030003}, {0x3BF, 0x000A0002}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataShape(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  return Make({{0x0BF, 0x00080008}, {0x181, 0x08000050}, {0x183, 0x08000050}, {0x1BF, 0x00110010}, {0x1C0, 0},
               {0x201, 0}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGroup(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  return Make({{0x004, 0}, {0x07F, 0x00040004}, {0x3BF, 0}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGlobalGroup(TEscherDwgGroupCache* g,
                                                                              TEscherDwgCache* d,
                                                                              TEscherContainerRecord* p) {
  return Make({{0x0BF, 0x00080008}, {0x181, 0x08000009}, {0x1C0, 0x08000040}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataAutoFilter(TEscherDwgGroupCache* g,
                                                                             TEscherDwgCache* d,
                                                                             TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x1FF, 0x00080000}, {0x3BF, 0x00020000}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataRadioOrCheckbox(TEscherDwgGroupCache* g,
                                                                                  TEscherDwgCache* d,
                                                                                  TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x17F, 0x00290029},
               {0x181, 0x08000041}, {0x1BF, 0x00100000}, {0x1C0, 0x08000040}, {0x1FF, 0x00080000}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataButton(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                         TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x181, 0x08000043},
               {0x183, 0x08000043}, {0x1BF, 0x00110011}, {0x1C0, 0x08000040}, {0x3BF, 0x00080008}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataGroupBox(TEscherDwgGroupCache* g,
                                                                           TEscherDwgCache* d,
                                                                           TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01000100}, {0x080, 0}, {0x085, 1}, {0x08B, 2}, {0x0BF, 0x001A0008}, {0x1BF, 0x00100000},
               {0x1C0, 0x08000040}, {0x1FF, 0x00080008}},
              g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataComboBox(TEscherDwgGroupCache* g,
                                                                           TEscherDwgCache* d,
                                                                           TEscherContainerRecord* p) {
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
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x1C0, 0x08000040}}, g, d, p);
}

std::unique_ptr<TEscherOPTRecord> TOptionTemplates::CreateFromDataChart(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                        TEscherContainerRecord* p) {
  return Make({{0x07F, 0x01040104}, {0x0BF, 0x00080008}, {0x181, 0x0800004E}, {0x1BF, 0x00100010},
               {0x3BF, 0x00020000}},
              g, d, p);
}

} // namespace sarvex
