/*
 * Copies the window's settings between a plain record and the key/value storage, and turns the
 * stored target name into a list position.
 */
#include "app/WindowSettings.h"

#include "app/Storage.h"

#include <algorithm>

namespace morvaine {

TWindowSettings TWindowSettings::Read(const TStorage& storage, const TWindowSettings& current) {
  TWindowSettings s;
  s.CSVTarget = storage.ReadString(u"csvtarget", u"");
  s.OutputDateFormat = storage.ReadString(u"csvoutpudateformat", u"");
  s.LoadPath = storage.ReadString(u"loadpath", u"");
  s.SavePath = storage.ReadString(u"savepath", u"");
  s.OpenAfterSave = storage.ReadBoolean(u"OpenAfterSave", current.OpenAfterSave);
  s.ProcessAsIs = storage.ReadBoolean(u"nobodydetection", current.ProcessAsIs);
  s.SwitchPayeeMemo = storage.ReadBoolean(u"switchpayeedescription", current.SwitchPayeeMemo);
  s.Form.Width = storage.ReadInteger(u"formwidth", 0);
  s.Form.Height = storage.ReadInteger(u"formheight", current.Form.Height);
  s.Form.Left = storage.ReadInteger(u"formleft", current.Form.Left);
  s.Form.Top = storage.ReadInteger(u"formtop", current.Form.Top);
  s.Form.Maximized = storage.ReadBoolean(u"Maximized", current.Form.Maximized);
  return s;
}

void TWindowSettings::Write(TStorage& storage) const {
  // The values change in memory; the file is written once at the end, atomically.
  storage.BeginUpdate();
  try {
    storage.WriteString(u"loadpath", LoadPath);
    storage.WriteString(u"savepath", SavePath);
    storage.WriteInteger(u"formleft", Form.Left);
    storage.WriteInteger(u"formtop", Form.Top);
    storage.WriteInteger(u"formwidth", Form.Width);
    storage.WriteInteger(u"formheight", Form.Height);
    storage.WriteBoolean(u"Maximized", Form.Maximized);
    storage.WriteBoolean(u"OpenAfterSave", OpenAfterSave);
    storage.WriteBoolean(u"switchpayeedescription", SwitchPayeeMemo);
    storage.WriteBoolean(u"nobodydetection", ProcessAsIs);
    // An empty choice is skipped, so a name stored earlier stays in place instead of being
    // replaced by nothing.
    if (!CSVTarget.empty()) storage.WriteString(u"csvtarget", CSVTarget);
    if (!OutputDateFormat.empty()) storage.WriteString(u"csvoutpudateformat", OutputDateFormat);
  } catch (...) {
    // Keeps BeginUpdate and EndUpdate paired when a write throws, then passes the exception on.
    storage.EndUpdate();
    throw;
  }
  // Outside the try block, so a failure in this call does not run EndUpdate a second time.
  storage.EndUpdate();
}

int TWindowSettings::TargetIndex(const std::vector<std::u16string>& targets) const {
  const auto found = std::find(targets.begin(), targets.end(), CSVTarget);
  // The distance from begin is the index: with targets A, B, C and CSVTarget B it is 1. An empty
  // list also gives 0, so check the list before indexing with the result.
  return found == targets.end() ? 0 : static_cast<int>(found - targets.begin());
}

} // namespace morvaine
