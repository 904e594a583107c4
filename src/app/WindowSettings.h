#pragma once
// The main window's settings as a plain record: read from the product storage at start, written
// back when the window closes.
#include <string>
#include <vector>

namespace morvaine {

class TStorage;

// The window's geometry as stored in the settings.
struct TFormGeometry {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maximized = false;

  bool operator==(const TFormGeometry&) const = default;
};

struct TWindowSettings {
  std::u16string LoadPath;         // "loadpath": presets the open dialog; empty: the Downloads folder
  std::u16string SavePath;         // "savepath": presets the save dialog
  TFormGeometry Form;              // "formleft", "formtop", "formwidth", "formheight", "Maximized"
  bool OpenAfterSave = true;       // "OpenAfterSave"
  bool SwitchPayeeMemo = false;    // "switchpayeedescription"
  bool ProcessAsIs = false;        // "nobodydetection"
  std::u16string CSVTarget;        // "csvtarget": the name of the output target; empty: none chosen
  std::u16string OutputDateFormat; // "csvoutpudateformat": the output date format; empty: none chosen

  bool operator==(const TWindowSettings&) const = default;

  // Reads every key. An absent or unreadable key gives: an empty text for the paths, the target and
  // the date format; 0 for "formwidth" (the window is then centred at its design size); the value
  // in current for the others, that is the state the window has before its settings are restored.
  static TWindowSettings Read(const TStorage& storage, const TWindowSettings& current);

  // Stores every key, in a fixed order ("csvtarget" and "csvoutpudateformat" only when not empty),
  // and writes the settings file once. Throws EFileError when the file cannot be written.
  void Write(TStorage& storage) const;

  // The position of CSVTarget among the targets; 0 (the first) when none has that name.
  int TargetIndex(const std::vector<std::u16string>& targets) const;
};

} // namespace morvaine
