#pragma once
// Small text utilities shared by the model, the readers, the writers and the output views.
#include <functional>
#include <string>
#include <vector>

namespace morvaine {

class TDateHelper;

// a when the condition holds, b otherwise.
std::u16string iif(bool condition, const std::u16string& a, const std::u16string& b);

// Every item passed through prepare (unchanged when prepare is empty), with the separator between items.
using TPrepareTextFunc = std::function<std::u16string(const std::u16string&)>;
std::u16string join(const std::u16string& separator, const std::vector<std::u16string>& items,
                    const TPrepareTextFunc& prepare = nullptr);

// b when b > a, otherwise a.
int mymaxint(int a, int b);

// The 32-bit FNV-1a hash of the text's UTF-8 bytes as unsigned decimal text.
std::u16string FNV1aHash(const std::u16string& text);

// A memo made fit to serve as a payee: bank phrases ("BILL PAYMENT TO", ...), a leading date word
// longer than eight characters and a trailing ten-character date are removed; "#" becomes a blank.
std::u16string CleanupMemoForPayee(const std::u16string& text, TDateHelper& dates);

} // namespace morvaine
