#pragma once
// An ini file held in memory: the whole file is read when opened, sections of key=value lines
// are kept in file order (section and key names compared without regard to ASCII case), and the
// whole file is written back by UpdateFile.
//
// Values that would not survive a plain key=value line (line breaks, surrounding blanks, a
// leading double quote) are written between double quotes with \\, \", \n and \r escapes, so
// whatever is written reads back unchanged and a value can never start a new key or section.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine::runtime {

class TMemIniFile {
public:
  // Reads the file at path (UTF-8 path). An absent file gives an empty ini; any other read
  // failure throws EFileError.
  explicit TMemIniFile(std::string path);

  const std::string& FileName() const { return FFileName; }

  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;
  // The stored text of the key, or def when the key is absent.
  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def) const;
  void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // The key names of a section, in file order.
  std::vector<std::u16string> ReadSection(std::u16string_view section) const;
  void DeleteKey(std::u16string_view section, std::u16string_view key);
  void EraseSection(std::u16string_view section);

  // The file's text as UpdateFile writes it (UTF-8, LF line ends).
  std::string ToText() const;
  // Writes the whole ini to its file through a temporary file and a rename. A file that does not
  // exist yet is created readable and writable by the user alone. Throws EFileError.
  void UpdateFile() const;

private:
  struct TSection {
    std::u16string Name;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
  };
  const TSection* FindSection(std::u16string_view name) const;
  TSection* FindSection(std::u16string_view name);
  void Parse(std::u16string_view text);

  std::string FFileName;
  std::vector<TSection> FSections;
};

} // namespace morvaine::runtime
