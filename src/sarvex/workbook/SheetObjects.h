#pragma once
// The drawing objects of a sheet as the workbook API reaches them: the API sits below the drawing
// layer, so it asks the sheet drawing (ISheetDrawing::Objects) through this interface. Object
// and image indexes are 0-based here; anchors and object properties go in and out 1-based, as
// the API gives and takes them. A path that is not empty names a shape inside a group ("\1\2",
// "@Name", "|1025"); one that names nothing raises "Can't find the ObjectPath "{0}". ".
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/workbook/DrawingLayer.h"

namespace morvaine::runtime {
class TStream;
}

namespace sarvex {

using morvaine::runtime::TStream;
class TCellAddress;
class TClientAnchor;
class TDrawingColor;
class TDrawingRichString;
class TRichString;
class TExcelFile;
class TImageProperties;
class TNoteList;
class TObjectProperties;
class TParsedTokenList;
class TShapeProperties;
class TRichString;
struct TSpinProperties;
struct TXlsCellRange;
struct TXls3DRange;
enum class TXlsImgType : int32_t;
enum class TCheckboxState : int32_t;

// Refuses an edit a member cannot follow yet, naming it (DrawingLayer.h).
[[noreturn]] void ThrowUnsupportedMember(std::u16string_view member);

enum class TObjectFormulaKind : int32_t { LinkedCell, InputRange, Macro };

// The form controls the API adds.
enum class TFormControlKind : int32_t { CheckBox, RadioButton, GroupBox, Label, ComboBox, ListBox, Spinner, ScrollBar, Button };

class ISheetObjects {
public:
  virtual ~ISheetObjects() = default;

  // ---- Lookup
  virtual int32_t ObjectCount() const = 0;
  // Pictures: the shapes whose option table shows one.
  virtual int32_t ImageCount() const = 0;
  virtual std::u16string ObjectName(int32_t objectIndex) const = 0;
  // -1 for an object without an option table.
  virtual int64_t ObjectShapeId(int32_t objectIndex) const = 0;
  // -1 when the object has no option table, or the option table no anchored object.
  virtual int32_t ObjectIndexToImageIndex(int32_t objectIndex) const = 0;
  virtual int32_t ImageIndexToObjectIndex(int32_t imageIndex) const = 0;
  // "@" and the name when exactly one shape bears it, else empty.
  virtual std::u16string FindObjectPath(std::u16string_view name) = 0;
  // The top-level object holding the shape (-1 for none) and the path of the shape inside it
  // (empty for the object itself).
  virtual int32_t FindObjectByShapeId(int64_t shapeId, std::u16string& path) = 0;
  // The 0-based indexes of the objects wholly inside the 0-based range that move with its cells.
  virtual std::vector<int32_t> GetObjectsInRange(const TXlsCellRange& range) const = 0;

  // ---- Anchors, names, options and texts of an object (or of the shape the path names)
  virtual std::unique_ptr<TClientAnchor> GetObjectAnchor(int32_t objectIndex, std::u16string_view path) = 0;
  virtual void SetObjectAnchor(int32_t objectIndex, std::u16string_view path, const TClientAnchor& anchor) = 0;
  virtual std::unique_ptr<TObjectProperties> GetObjectProperties(int32_t objectIndex, std::u16string_view path,
                                                                 TExcelFile& workbook, bool withOptions) = 0;
  // Null when no shape has the id.
  virtual std::unique_ptr<TObjectProperties> GetObjectPropertiesByShapeId(int64_t shapeId, TExcelFile& workbook,
                                                                          bool withOptions) = 0;
  virtual void SetObjectName(int32_t objectIndex, std::u16string_view path, std::u16string_view name) = 0;
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, int32_t value) = 0;
  // Sets the bit of the option's flag word that belongs to optionId (a Boolean option id).
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId, bool value) = 0;
  virtual void SetObjectProperty(int32_t objectIndex, std::u16string_view path, int32_t optionId,
                                 std::u16string_view value) = 0;

  // ---- Form controls: the values stored with the control (the API reads and writes the cells)
  // The formulas of a control's linked cell, input range and macro; null for none.
  virtual const TParsedTokenList* GetObjectFormula(int32_t objectIndex, std::u16string_view path,
                                                   TObjectFormulaKind kind) = 0;
  // Null or empty tokens remove the formula.
  virtual void SetObjectFormula(int32_t objectIndex, std::u16string_view path, TObjectFormulaKind kind,
                                std::unique_ptr<TParsedTokenList> tokens) = 0;
  // The OBJ type of the object (or of the shape the path names); -1 for a shape without one.
  virtual int32_t GetObjectType(int32_t objectIndex, std::u16string_view path) = 0;
  virtual TCheckboxState GetStoredCheckboxState(int32_t objectIndex, std::u16string_view path) = 0;
  virtual void SetStoredCheckboxState(int32_t objectIndex, std::u16string_view path, TCheckboxState state) = 0;

  // ---- Drawing order (indexes outside the objects change nothing)
  // A comment goes with its NOTE record in notes (may be null).
  virtual void DeleteObject(int32_t objectIndex, std::u16string_view path, TNoteList* notes) = 0;
  virtual void SendToBack(int32_t objectIndex) = 0;
  virtual void BringToFront(int32_t objectIndex) = 0;
  virtual void SendBack(int32_t objectIndex) = 0;
  virtual void SendForward(int32_t objectIndex) = 0;

  // ---- Pictures
  virtual std::u16string ImageName(int32_t imageIndex) const = 0;
  // Writes the stored picture of the image (or, byObject, of the object) and gives its type;
  // Unknown and nothing written for a shape without a picture.
  virtual TXlsImgType GetImage(int32_t index, std::u16string_view path, bool byObject, TStream& output) = 0;
  // Replaces the picture's bytes; empty data clears it to the blank picture.
  virtual void SetImage(int32_t index, std::u16string_view path, bool byObject, std::span<const uint8_t> data,
                        TXlsImgType type) = 0;
  virtual void ClearImage(int32_t imageIndex) = 0;
  virtual void DeleteImage(int32_t imageIndex) = 0;
  virtual std::unique_ptr<TImageProperties> GetImageProperties(int32_t imageIndex, TExcelFile& workbook) = 0;
  virtual void SetImageProperties(int32_t imageIndex, const TImageProperties& properties) = 0;
  // Adds a picture over the properties' anchor; orientation is the JPEG's EXIF value (1 upright).
  virtual void AddImage(std::span<const uint8_t> data, TXlsImgType type, const TImageProperties& properties,
                        int32_t orientation, TExcelFile& workbook) = 0;

  // ---- Texts and colour options (the drawing layer's DrawingText.cpp). The rich text goes into
  // the text box as given, keeping the font the old text started with when it has no runs of
  // its own; the drawing text is kept as DrawingML and given to the text box as a rich text.
  virtual void SetObjectText(int32_t /*objectIndex*/, std::u16string_view /*path*/, const TRichString& /*text*/,
                             TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"object texts");
  }
  virtual void SetObjectText(int32_t /*objectIndex*/, std::u16string_view /*path*/,
                             const TDrawingRichString& /*text*/, TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"object texts");
  }
  virtual void SetObjectProperty(int32_t /*objectIndex*/, std::u16string_view /*path*/, int32_t /*optionId*/,
                                 const TDrawingColor& /*value*/, TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"colour options");
  }

  // ---- Shapes
  // Adds the shape the properties describe over their anchor; "shapes" refused where the
  // drawing cannot take them.
  virtual void AddAutoShape(const TShapeProperties&, TExcelFile&) { ThrowUnsupportedMember(u"shapes"); }
  // ---- Form controls added, and the states stored with them (the API reads and writes the cells)
  // A new control over the 1-based anchor, with its caption (check boxes, radio buttons, group
  // boxes, labels and buttons) and name; option is a check box's initial state or a list box's
  // selection type. Gives the 0-based index of the new object.
  virtual int32_t AddFormControl(TFormControlKind /*kind*/, const TClientAnchor& /*anchor*/,
                                 const TRichString& /*text*/, std::u16string_view /*name*/, int32_t /*option*/,
                                 TExcelFile& /*workbook*/) {
    ThrowUnsupportedMember(u"form controls");
  }
  // Whether a radio button is checked (false for any other object).
  virtual bool GetStoredRadioButton(int32_t /*objectIndex*/, std::u16string_view /*path*/) { return false; }
  // The 1-based place of a radio button in its group; 0 when it is in none.
  virtual int32_t GetRadioButtonPosition(int32_t /*objectIndex*/, std::u16string_view /*path*/) { return 0; }
  // Checks (leaving the other buttons of its group unchecked) or unchecks a radio button. False
  // when the object is none; position is the button's place when checked, else 0.
  virtual bool SetStoredRadioButton(int32_t /*objectIndex*/, std::u16string_view /*path*/, bool /*checked*/,
                                    int32_t& position) {
    position = 0;
    return false;
  }
  // The selected item of a list or combo box, and the value of a spinner or scroll bar.
  virtual int32_t GetStoredSelection(int32_t /*objectIndex*/, std::u16string_view /*path*/) { return 0; }
  virtual void SetStoredSelection(int32_t /*objectIndex*/, std::u16string_view /*path*/, int32_t /*value*/) {}
  virtual int32_t GetStoredSpinValue(int32_t /*objectIndex*/, std::u16string_view /*path*/) { return 0; }
  virtual void SetStoredSpinValue(int32_t /*objectIndex*/, std::u16string_view /*path*/, int32_t /*value*/) {}
  // Null for an object without scroll data; the setter changes spinners, scroll bars and lists.
  virtual std::unique_ptr<TSpinProperties> GetSpinProperties(int32_t objectIndex, std::u16string_view path) = 0;
  virtual void SetSpinProperties(int32_t /*objectIndex*/, std::u16string_view /*path*/,
                                 const TSpinProperties& /*properties*/) {}
  // The 1-based cell a control links to (a null cell removes the link), and the 1-based range
  // that fills a list or combo box; a sheet other than the workbook's active one is named.
  virtual void SetObjectLink(int32_t /*objectIndex*/, std::u16string_view /*path*/, const TCellAddress& /*cell*/,
                             TExcelFile& /*workbook*/) {}
  virtual void SetObjectInputRange(int32_t /*objectIndex*/, std::u16string_view /*path*/,
                                   const TXls3DRange& /*range*/, TExcelFile& /*workbook*/) {}
};

} // namespace sarvex
