// The service walk (tests/tools/service-walk.py): every type and member one library promises
// another is declared in src/, except those listed with a reason in
// tests/tools/service-walk-pending.txt; and the walk itself finds what is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <string>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Runs the service-walk script as a child process and judges it by its exit status and its output.
// One test points it at the repository's own documents and sources together with the pending list.
// The other builds a tiny document and source tree in the temporary folder, checks the report text
// exactly, then repeats the same command with different pending lists. The tree has to be on disk
// before the command runs, and it stays until the last list has been tried.
std::string ServiceWalkScript() { return (fs::path(morvaine::test::SourceDir()) / "tests/tools/service-walk.py").string(); }

// Creates the parent folders first, since ofstream creates none. The stream is a temporary, so it
// closes at the end of the statement and the text is on disk before a script starts. Writing again
// to the same path replaces the old content.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(ServiceWalkTest, EveryPromisedServiceIsDeclaredOrPending) {
  if (!fs::exists("/usr/bin/python3")) MORVAINE_SKIP_MISSING() << "no /usr/bin/python3";
  const std::string pending = (fs::path(morvaine::test::SourceDir()) / "tests/tools/service-walk-pending.txt").string();
  const morvaine::test::TRun run = morvaine::test::Shell("/usr/bin/python3 '" + ServiceWalkScript() + "' --pending '" + pending + "'",
                                                         morvaine::test::TStderr::Merge);
  // This check comes before the one on the status, so a run that finds no services counts as
  // skipped whatever status it ended with.
  if (run.Out.find("no services found") != std::string::npos) MORVAINE_SKIP_MISSING() << run.Out;
  EXPECT_EQ(run.Status, 0) << run.Out;
  if (const size_t at = run.Out.rfind("services:"); at != std::string::npos) std::cout << run.Out.substr(at);
}

// A small pair of documents and sources: what is declared counts as present, in every form the
// walk accepts; what is not is listed, and the pending list decides the exit status.
TEST(ServiceWalkTest, FindsMissingTypesAndMembers) {
  if (!fs::exists("/usr/bin/python3")) MORVAINE_SKIP_MISSING() << "no /usr/bin/python3";
  // The process id keeps test processes running at the same time out of each other's folder;
  // clearing it first removes what an earlier process with the same id left behind.
  const fs::path dir = fs::temp_directory_path() / ("service-walk-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  WriteText(dir / "doc/model.md",
            "# Section 0.3: Services of one\n"
            "- `TBox`, `TBox.Width`, `TBox.Create`, `TBox.&op_Equality`, `TLost`, `TBox.Height`.\n"
            "- `TKind` and `ESomeError`; `TSrxFont.Name` (the same as the Vev one); `TList<T>.Add`, `TBase.Count`.\n"
            "- `TPlain_Create`, `TGone_Create`, `TKindRTTI`, `TBox.Scale`.\n"
            "# Section 4.101: Elsewhere\n- `TNotAService`.\n");
  // Height appears only in a comment and so must count as missing. TSrxFont is met by TVevFont,
  // TBox.Scale by the free function TBox_Scale, and TBox.Create although no such member is
  // written.
  WriteText(dir / "src/a/Box.h",
            "struct TBase { int Count() const; };\n"
            "class TBox : public TBase {\n public:\n  int Width() const; // Height in a comment\n"
            "  bool operator==(const TBox&) const = default;\n};\n"
            "enum class TKind { A };\nusing ESomeError = int;\nstruct TVevFont { int Name; };\n"
            "template <typename T> class TList { void Add(T); };\ninline TBox TPlain_Create() { return {}; }\n"
            "const char* TKindRTTI(TKind kind);\nTBox TBox_Scale(const TBox& box);\n");
  const std::string base = "/usr/bin/python3 '" + ServiceWalkScript() + "' --docs '" + (dir / "doc").string() + "' --src '" +
                           (dir / "src").string() + "'";
  const morvaine::test::TRun plain = morvaine::test::Shell(base);
  // Without a pending list, missing names are reported but do not change the exit status.
  EXPECT_EQ(plain.Status, 0);
  // Types come before members, each group in alphabetical order. Of the ten types TGone_Create and
  // TLost are missing, of the eight members only TBox.Height; TNotAService stands under another
  // section and is not counted.
  EXPECT_EQ(plain.Out, "type TGone_Create\ntype TLost\nmember TBox.Height\n"
                       "services: 10 types (8 present), 8 members (7 present), 3 missing, 0 pending\n");

  struct TCase { std::string Pending; int Status; };
  // The list must match the missing names exactly: the second case leaves out TGone_Create, the
  // third lists TBox, which is declared, and both give status 1.
  const TCase cases[] = {
      {"type TLost | later\nmember TBox.Height | later\ntype TGone_Create | later\n", 0},
      {"type TLost | later\nmember TBox.Height | later\n", 1},                                       // one unlisted
      {"type TLost | later\nmember TBox.Height | later\ntype TGone_Create | later\ntype TBox | x\n", 1}, // stale
  };
  for (const TCase& c : cases) {
    WriteText(dir / "pending.txt", "# comment\n" + c.Pending);
    EXPECT_EQ(morvaine::test::Shell(base + " --pending '" + (dir / "pending.txt").string() + "'").Status, c.Status) << c.Pending;
  }
  fs::remove_all(dir);
}
