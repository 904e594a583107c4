#pragma once
// Folders the tests read from: the sample corpus, the small fixtures, the test tools and the
// source tree. New test code reaches them only through these functions.
#include <string>

namespace morvaine::test {

inline std::string CorpusDir() { return MORVAINE_CORPUS_DIR; }
inline std::string TestDataDir() { return MORVAINE_TEST_DATA_DIR; }
inline std::string ToolsDir() { return MORVAINE_TOOLS_DIR; }
inline std::string SourceDir() { return MORVAINE_SOURCE_DIR; }

} // namespace morvaine::test
