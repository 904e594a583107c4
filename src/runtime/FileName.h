#pragma once
// Parts of a file path ('/' separates folders) and whether a file is there.
#include <string>
#include <string_view>

namespace morvaine::runtime {

// The folder of a path with its trailing separator ("/a/b.txt" -> "/a/"); empty without a folder.
std::u16string ExtractFilePath(std::u16string_view path);
// The folder of a path without its trailing separator ("/a/b.txt" -> "/a", "/b.txt" -> "/").
std::u16string ExtractFileDir(std::u16string_view path);
// The name after the last separator.
std::u16string ExtractFileName(std::u16string_view path);
// The extension of the name, from its last dot ("b.tar.gz" -> ".gz"); empty when the name has none.
std::u16string ExtractFileExt(std::u16string_view path);
// The path with the extension of its name replaced by ext (added when it has none).
std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view ext);
// True when something other than a folder is at the path (symbolic links followed).
bool FileExists(std::u16string_view path);

} // namespace morvaine::runtime
