#pragma once
// The text of a shape, text box, button or comment as DrawingML holds it (paragraphs of runs with
// full character properties), and its conversion to and from the rich string of cells (one text
// with font runs).
#include <cstdint>
#include <string>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/styles/DrawingTextParagraph.h"
#include "sarvex/styles/IShapeFont.h"

namespace sarvex {

class TExcelFile;

class TDrawingRichString {
public:
  // The null rich string: no paragraphs.
  TDrawingRichString() = default;
  // One paragraph with one run holding the whole text, line feeds included.
  TDrawingRichString(std::u16string text);
  TDrawingRichString(std::u16string text, TDrawingAlignment alignment);
  explicit TDrawingRichString(std::vector<TDrawingTextParagraph> paragraphs) : FParagraphs(std::move(paragraphs)) {}

  static TDrawingRichString Create(std::u16string text) { return TDrawingRichString(std::move(text)); }
  static TDrawingRichString Create(std::u16string text, TDrawingAlignment alignment) {
    return TDrawingRichString(std::move(text), alignment);
  }
  static TDrawingRichString Create(std::vector<TDrawingTextParagraph> paragraphs) {
    return TDrawingRichString(std::move(paragraphs));
  }
  static TDrawingRichString Null() { return {}; }
  bool IsNull() const { return FParagraphs.empty(); }
  bool HasValue() const { return !FParagraphs.empty(); }

  int32_t Get_ParagraphCount() const { return static_cast<int32_t>(FParagraphs.size()); }
  // Raises ERangeError outside the paragraphs.
  TDrawingTextParagraph Paragraph(int32_t index) const;
  // The paragraph texts joined by line feeds; remembered once computed.
  const std::u16string& Get_Value() const;
  const std::u16string& ToString() const { return Get_Value(); }
  bool HasUnknownXml() const;

  int32_t CompareTo(const TDrawingRichString& other) const;
  bool Equals(const TDrawingRichString& other) const { return CompareTo(other) == 0; }
  friend bool operator==(const TDrawingRichString& a, const TDrawingRichString& b) { return a.Equals(b); }

  static TDrawingAlignment DrawingHAlignFromAlign(THVevAlignment alignment);

  // One paragraph per line of the text, with runs split at the font runs and at line feeds.
  // A template with paragraphs supplies the paragraph, paragraph-end and run properties.
  static TDrawingRichString FromRichString(const TRichString& text, TExcelFile* workbook,
                                           const TDrawingRichString& templ, TDrawingAlignment alignment);
  static TDrawingRichString FromRichString(const TRichString& text, TExcelFile* workbook, TDrawingAlignment alignment) {
    return FromRichString(text, workbook, Null(), alignment);
  }
  // The new text with this rich string's first paragraph as template.
  TDrawingRichString ReplaceText(const TRichString& text, TExcelFile* workbook) const {
    return FromRichString(text, workbook, *this, TDrawingAlignment::Left);
  }
  // Paragraphs joined by line feeds; a run adds a font run when it has properties or a shape
  // font is given.
  TRichString ToRichString(TExcelFile* workbook, const IShapeFont* shapeFont) const;
  // The font run of the first character; first character -1 and the null font when there is
  // no paragraph or the first properties are empty.
  TRTFRun FirstRun(TExcelFile* workbook, const IShapeFont* shapeFont) const;

  static TRTFRun GetRTFRun(int32_t firstChar, const TDrawingTextProperties& properties, const IShapeFont* shapeFont,
                           TExcelFile* workbook);
  static TDrawingTextProperties GetTextProps(const TVevFont& font, const TDrawingTextProperties& templ,
                                             TExcelFile* workbook);
  // A set typeface replaces the font's name, scheme, family and character set.
  static void GetTypeFace(TExcelFile* workbook, const Nullable<TThemeTextFont>& typeface, TVevFont& font);
  // "+mn-lt" or "+mj-lt" for scheme fonts, else the font's name.
  static std::u16string GetFontName(const TVevFont& font);
  static TPitchFamily GetPitchAndFamily(const TVevFont& font);
  static uint8_t GetFontFamily(TPitchFamily pitchFamily);
  static uint8_t GetFontCharSet(const TVevFont& font) { return font.CharSet; }
  static int32_t GetFontCharSet(TFontCharSet charSet) { return static_cast<int32_t>(charSet); }
  // Tahoma 8 pt black: the font of a run when there is no workbook.
  static TVevFont DefaultFont();

private:
  std::vector<TDrawingTextParagraph> FParagraphs;
  mutable std::u16string FValueCache;
};

} // namespace sarvex
