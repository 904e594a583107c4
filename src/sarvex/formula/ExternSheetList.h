#pragma once
// The sheet references met while an old-format file is read. Its formulas are transcoded before
// the workbook's own reference table can take entries, so the distinct references are collected
// here first, each keeping the index written into the converted tokens; when loading ends they are
// added to the workbook in index order. A second list holds the EXTERNSHEET texts of a BIFF2-4
// file, which its sheet-prefix tokens point into.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// Where the collected references go when loading ends: the workbook's reference table. Each
// returns the index the entry received there.
class IExternSheetReferences {
public:
  virtual ~IExternSheetReferences() = default;
  virtual int32_t AddSheet(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet) = 0;
  virtual int32_t AddSheetFromExternalFile(const std::u16string& fileName, const std::u16string& firstSheetName,
                                           const std::u16string& lastSheetName) = 0;
};

class TExternSheetEntry : public TSarvexObject {
public:
  virtual bool LocalEquals(int32_t firstSheet, int32_t lastSheet) const = 0;
  virtual bool ExtEquals(const std::u16string& fileName, const std::u16string& firstSheetName,
                         const std::u16string& lastSheetName) const = 0;
  virtual int32_t AddReference(int32_t sheetCount, IExternSheetReferences& references) const = 0;
};

// Sheets of the workbook being read, by 0-based index.
class TExternSheetLocalEntry : public TExternSheetEntry {
public:
  TExternSheetLocalEntry(int32_t firstSheet, int32_t lastSheet) : FirstSheet(firstSheet), LastSheet(lastSheet) {}
  bool LocalEquals(int32_t firstSheet, int32_t lastSheet) const override {
    return FirstSheet == firstSheet && LastSheet == lastSheet;
  }
  bool ExtEquals(const std::u16string&, const std::u16string&, const std::u16string&) const override { return false; }
  int32_t AddReference(int32_t sheetCount, IExternSheetReferences& references) const override {
    return references.AddSheet(sheetCount, FirstSheet, LastSheet);
  }
  int32_t FirstSheet, LastSheet;
};

// Sheets of another workbook file, by name.
class TExternSheetExternEntry : public TExternSheetEntry {
public:
  TExternSheetExternEntry(std::u16string fileName, std::u16string firstSheetName, std::u16string lastSheetName)
      : FileName(std::move(fileName)), FirstSheetName(std::move(firstSheetName)), LastSheetName(std::move(lastSheetName)) {}
  bool LocalEquals(int32_t, int32_t) const override { return false; }
  // Texts compare without regard to case.
  bool ExtEquals(const std::u16string& fileName, const std::u16string& firstSheetName,
                 const std::u16string& lastSheetName) const override;
  int32_t AddReference(int32_t, IExternSheetReferences& references) const override {
    return references.AddSheetFromExternalFile(FileName, FirstSheetName, LastSheetName);
  }
  std::u16string FileName, FirstSheetName, LastSheetName;
};

class TExternSheetList : public TSarvexObject {
public:
  TExternSheetList() { FEntries.reserve(4); }
  // The index of the equal entry, appended when there is none; indexes never change.
  int32_t AddExternSheet(int32_t firstSheet, int32_t lastSheet);
  int32_t AddExternSheet(const std::u16string& fileName, const std::u16string& firstSheetName,
                         const std::u16string& lastSheetName);
  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  const TExternSheetEntry& Get_Item(int32_t index) const { return *FEntries[static_cast<size_t>(index)]; }
  // Adds every entry in index order; each must land at its own index, which the converted
  // formulas already hold ("Index Should be equal to i" otherwise).
  void AddReferences(int32_t sheetCount, IExternSheetReferences& references, bool checkIndexes) const;

  // The sheets the file has listed so far (0 or less: none yet): references past them are
  // references to deleted sheets.
  int32_t SheetCount = -1;

private:
  std::vector<std::unique_ptr<TExternSheetEntry>> FEntries;
};

// The decoded text of one EXTERNSHEET record of a BIFF2-4 file.
class TExternSheetInFileEntry : public TSarvexObject {
public:
  explicit TExternSheetInFileEntry(std::u16string text) : Text(std::move(text)) {}
  bool IsRefToLocalSheet() const { return Text.size() == 1 && (Text[0] == 0x02 || Text[0] == 0x00); }
  bool IsAddin() const { return Text.size() >= 2 && Text[0] == 0x01 && Text[1] == u':'; }
  std::u16string FileName() const;
  // The file holds one sheet, named after the file without folder and extension.
  std::u16string SheetName() const;
  std::u16string Text;
};

class TExternSheetInFileList : public TSarvexObject {
public:
  void Add(std::u16string text) { FEntries.push_back(std::make_unique<TExternSheetInFileEntry>(std::move(text))); }
  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  bool InBounds(int32_t index) const { return index >= 0 && index < Count(); }
  // Out of bounds: false and empty texts.
  bool IsAddin(int32_t index) const { return InBounds(index) && Item(index).IsAddin(); }
  bool IsRefToLocalSheet(int32_t index) const { return InBounds(index) && Item(index).IsRefToLocalSheet(); }
  std::u16string FileName(int32_t index) const { return InBounds(index) ? Item(index).FileName() : std::u16string(); }
  std::u16string SheetName(int32_t index) const { return InBounds(index) ? Item(index).SheetName() : std::u16string(); }

private:
  const TExternSheetInFileEntry& Item(int32_t index) const { return *FEntries[static_cast<size_t>(index)]; }
  std::vector<std::unique_ptr<TExternSheetInFileEntry>> FEntries;
};

} // namespace sarvex
