/*
 * Holds the transactions read from bank statements, the accounts they are listed in and the
 * securities they name. An account lists its transactions by raw pointer, while ownership lies
 * with the host, with the account (kept transactions) or with a parent transaction (split parts);
 * a transaction and its account undo the link from whichever side goes first. Split parts start as
 * compact records and become full transactions, listed in the same account, when a caller asks for
 * them. Removals leave holes in the list, and the date range goes stale; both are put right on a
 * later read. The registry owns the accounts and creates the list of securities on demand.
 */
#include "import/ParsedTransaction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>

#include "import/MatchHelper.h"
#include "runtime/FloatText.h"
#include "runtime/LargeBlock.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

namespace morvaine {

using runtime::AnsiUpperCase;
using runtime::Trim;

namespace {

// Generic bank phrases that say nothing about the counterparty.
constexpr const char16_t* kGenericPhrases =
    u"\"DEBIT PURCHASE\",\"DEBIT CARD PURCHASE\",\"Mobile Purchase Sign Based\",\"DEBIT PIN PURCHASE\","
    u"\"POS PURCHASE\",\"BILL PAYMENT\",\"ACH ELECTRONIC CREDIT\",\"OTHER DECREASE\",\"INCOMING WIRE TRANSFER\"";

// Where the first two neighbouring blanks of s start; npos when there are none. Most texts have none:
// the search reads every other unit, as any pair of neighbours holds a unit at an odd position.
size_t findDoubleBlank(std::u16string_view s) {
  const char16_t* const units = s.data();
  const size_t n = s.size();
  // Starting at 1 and stepping by 2, each blank found is compared with both neighbours. In "AB  C"
  // the unit at 3 is a blank and so is the one at 2, so the result is 2; in "A  B" unit 1 pairs
  // with unit 2 and the result is 1.
  size_t i = 1;
  while (i < n && !(units[i] == u' ' && (units[i - 1] == u' ' || (i + 1 < n && units[i + 1] == u' ')))) i += 2;
  if (i >= n) return std::u16string_view::npos;
  return units[i - 1] == u' ' ? i - 1 : i;
}

// Every run of blanks from first (where the first double blank starts) on becomes one blank, as
// replacing double blanks until none is left does.
void collapseDoubleBlanks(std::u16string& s, size_t first) {
  const size_t n = s.size();
  // The blank at first stays and the one after it is dropped unread, so s must really hold two
  // blanks there. For "a", three blanks and "b" with first = 1, the third blank is skipped, "b"
  // lands at 2 and the length becomes 3.
  size_t w = first + 1;
  for (size_t r = first + 2; r < n; ++r)
    if (s[r] != u' ' || s[w - 1] != u' ') s[w++] = s[r];
  s.resize(w);
}

// The words are compared as they stand, so the caller must pass upper-case text.
bool containsAny(const std::u16string& upper, std::initializer_list<const char16_t*> words) {
  for (const char16_t* w : words)
    if (upper.find(w) != std::u16string::npos) return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TParsedTransaction

namespace {

// The room transactions are made in: blocks of places of one transaction's size, the first small,
// then four times larger each up to a large page, so that a statement of a few transactions takes
// little and one of thousands takes whole large pages (one page fault each instead of one per 4 KB).
// A place given back is reused; a block whose places are all given back goes, unless it is the
// one being filled. Used from any thread, under one lock.
class [[maybe_unused]] TTransactionRoom {
public:
  static_assert(alignof(TParsedTransaction) <= alignof(std::max_align_t));
  // The transaction's size rounded up to the strictest basic alignment, so that each place in a
  // block is aligned when the first one is: 104 bytes at an alignment of 16 take 112.
  static constexpr size_t Place = (sizeof(TParsedTransaction) + alignof(std::max_align_t) - 1) /
                                  alignof(std::max_align_t) * alignof(std::max_align_t);

  // Places given back are handed out before untouched ones. Another block is looked for only when
  // the current one has neither, so a block that stops being the current one is full, and the
  // release of its last transaction later reaches the erase in Give.
  void* Take() {
    const std::lock_guard<std::mutex> lock(FLock);
    TBlock* block = FCurrent;
    if (!block || (!block->Free && block->Next == block->End)) block = FindOrMakeBlock();
    ++block->Live;
    if (void* place = block->Free) {
      // A free place holds the pointer to the next free one in its own first bytes, so the free
      // list needs no extra memory.
      block->Free = *static_cast<void**>(place);
      return place;
    }
    void* place = block->Next;
    block->Next += Place;
    return place;
  }

  // The place carries no note of its block: the block is found by address, as the last one that
  // starts at or before the place. This relies on FBlocks being sorted by start address.
  void Give(void* place) noexcept {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto at = BlockAfter(static_cast<const std::byte*>(place));
    TBlock& block = **std::prev(at);
    *static_cast<void**>(place) = block.Free;
    block.Free = place;
    if (--block.Live > 0) return;
    if (&block == FCurrent) {
      // Empty: filled again from its start.
      block.Free = nullptr;
      // The free list is dropped together with this reset; otherwise the same places would be
      // handed out twice, once from the list and once by Next.
      block.Next = block.Start();
      return;
    }
    // FCurrent never points to the block erased here, as that case has returned above.
    FBlocks.erase(std::prev(at));
  }

private:
  struct TBlock {
    // End is cut down to a whole number of places, so Next meets it exactly and the test for
    // equality in Take is enough.
    explicit TBlock(size_t bytes)
        : Room(bytes, morvaine::runtime::TLargePages::Whole), Next(Room.Data()),
          End(Room.Data() + Room.Size() / Place * Place) {}
    std::byte* Start() const { return Room.Data(); }
    morvaine::runtime::TLargeBlock Room;
    std::byte* Next;
    std::byte* End;
    void* Free = nullptr;
    // Places handed out and not yet given back; at zero the block can be reset or released.
    size_t Live = 0;
  };

  // A block with a free place, else a new one, which becomes the one being filled.
  TBlock* FindOrMakeBlock() {
    // Older blocks with room are used up before new memory is taken. The blocks sit behind
    // unique_ptr, so FCurrent stays valid when the vector moves its elements.
    for (const std::unique_ptr<TBlock>& b : FBlocks)
      if (b->Free || b->Next != b->End) return FCurrent = b.get();
    auto made = std::make_unique<TBlock>(FNextBytes);
    FNextBytes = std::min(FNextBytes * 4, morvaine::runtime::TLargeBlock::LargePage);
    FCurrent = made.get();
    // Inserted at its sorted position, which the binary search in BlockAfter depends on.
    FBlocks.insert(BlockAfter(made->Start()), std::move(made));
    return FCurrent;
  }

  // The first block that starts after p.
  std::vector<std::unique_ptr<TBlock>>::iterator BlockAfter(const std::byte* p) {
    return std::upper_bound(FBlocks.begin(), FBlocks.end(), p,
                            [](const std::byte* q, const std::unique_ptr<TBlock>& b) { return q < b->Start(); });
  }

  std::mutex FLock;
  std::vector<std::unique_ptr<TBlock>> FBlocks; // by address
  TBlock* FCurrent = nullptr;
  // The first block has room for at least 32 transactions; the next ones ask for 128 and 512
  // places' worth, until the size of a large page caps the growth.
  size_t FNextBytes = 32 * Place;
};

// Never destroyed: a transaction released while the program ends still finds its room.
[[maybe_unused]] TTransactionRoom& TransactionRoom() {
  // A union does not destroy its members by itself, and the empty destructor leaves Room alone, so
  // the blocks outlive the static object's own destruction.
  static union TKeep {
    TKeep() : Room() {}
    ~TKeep() {}
    TTransactionRoom Room;
  } keep;
  return keep.Room;
}

// GCC names the address sanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define MORVAINE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAINE_ADDRESS_SANITIZER 1
#endif
#endif

} // namespace

void* TParsedTransaction::operator new(size_t size) {
#if defined(MORVAINE_ADDRESS_SANITIZER)
  // The sanitizer watches heap blocks: there each transaction keeps one of its own, so that a
  // transaction used after its release is caught.
  return ::operator new(size);
#else
  // An object of another size, such as one of a derived class, does not fit a place and goes to
  // the global heap. operator delete makes the same test on the size, and the two must stay in
  // step, or memory would go back to the wrong allocator.
  if (size != sizeof(TParsedTransaction)) return ::operator new(size);
  return TransactionRoom().Take();
#endif
}

void TParsedTransaction::operator delete(void* transaction, size_t size) noexcept {
  if (!transaction) return;
  // The plain global release: the sized one is only declared where sized deallocation is on,
  // which clang leaves off by default.
#if defined(MORVAINE_ADDRESS_SANITIZER)
  ::operator delete(transaction);
#else
  if (size != sizeof(TParsedTransaction)) return ::operator delete(transaction);
  TransactionRoom().Give(transaction);
#endif
}

TParsedTransaction::TParsedTransaction() = default;

// The account only lists the transaction here and does not own it; KeepTransaction is the way to
// hand over ownership.
TParsedTransaction::TParsedTransaction(TParsedAccount* anAccount) {
  if (anAccount) anAccount->AddTransaction(this);
}

TParsedTransaction::TParsedTransaction(TParsedAccounts& accounts, const std::u16string& anAccountLabel,
                                       const std::u16string& AFileName) {
  AssignAccount(accounts, anAccountLabel, AFileName);
}

// Runs before the members are destroyed, so the account drops its pointer while the date, which
// unlist reads, is still there.
TParsedTransaction::~TParsedTransaction() {
  if (FAccount) FAccount->unlist(this);
  // The owned split parts go with FDetails, each leaving its account.
}

// T is taken by value and is deleted as the call ends. By then unlist has cleared FAccount, so the
// destructor does not take it out a second time.
void TParsedTransaction::DestroyButKeepAccount(std::unique_ptr<TParsedTransaction> T) {
  // A transaction still listed is taken out all the same: the list must never refer to a released one.
  if (T && T->FAccount) T->FAccount->unlist(T.get());
}

// unlist leaves FKeptByAccount as it is, which is how ownership travels to the new account. With a
// null A the transaction ends up in no account.
void TParsedTransaction::moveToAccount(TParsedAccount* A) {
  if (A == FAccount) return;
  if (FAccount) FAccount->unlist(this); // a kept transaction is kept by the account it moves to
  if (A) A->AddTransaction(this);
}

TParsedAccount* TParsedTransaction::AssignAccount(TParsedAccounts& accounts, const std::u16string& anAccountLabel,
                                                  const std::u16string& AFileName) {
  TParsedAccount* account = accounts.FindByLabel(anAccountLabel);
  // The label is not stored in the new account, which knows just its file name. The caller has to
  // fill in the name or ID before FindByLabel can find it under that label.
  if (!account) account = TParsedAccount::Create(accounts, AFileName);
  moveToAccount(account);
  FTouched = true;
  return account;
}

TParsedAccount* TParsedTransaction::SwitchAccount(TParsedAccount* A) {
  if (!A) return nullptr;
  moveToAccount(A);
  FTouched = true;
  return A;
}

const std::u16string& TParsedTransaction::emptyText() {
  static const std::u16string empty;
  return empty;
}

// Builds the full parts first, so the call can lengthen the account's list although it is const.
// SplitCount, GetSplitAmounts and GetSplitCategory answer without building anything.
const std::vector<TParsedTransaction*>& TParsedTransaction::Split() const {
  static const std::vector<TParsedTransaction*> none;
  if (!FDetails) return none;
  makeSplitParts();
  return FDetails->Split;
}

// Turns the compact records, oldest first, into full transactions and empties the deque. FDetails
// must exist. Date, raw date and payee are copied from the parent at this moment: a change to the
// parent made earlier reaches the parts, a later one does not.
void TParsedTransaction::makeSplitParts() const {
  std::deque<TSplitPart>& compact = FDetails->CompactParts;
  if (compact.empty()) return;
  FDetails->Split.reserve(FDetails->Split.size() + compact.size());
  FDetails->OwnedParts.reserve(FDetails->OwnedParts.size() + compact.size());
  while (!compact.empty()) {
    TSplitPart& c = compact.front();
    // The constructor lists the part in the parent's account straight away, so the SetDate that
    // follows also widens that account's date range.
    auto part = std::make_unique<TParsedTransaction>(FAccount);
    part->SetDate(FDate);
    part->SetRawDate(RawDate());
    part->SetPayee(FPayee);
    if (c.HasCategory) part->SetRawCategory(std::move(c.Category));
    if (c.HasMemo) part->SetMemo(std::move(c.Memo));
    part->SetSplitAmount(c.Amount);
    part->FSplitPart = true;
    FDetails->Split.push_back(part.get());
    // Split and OwnedParts hold the same part: Split gives the order and also takes parts owned
    // elsewhere, OwnedParts frees the ones built here.
    FDetails->OwnedParts.push_back(std::move(part));
    compact.pop_front();
  }
}

// The record returned is filled in by the caller. The reference survives further calls, as a deque
// does not move its elements when it grows at the end, but it ends once makeSplitParts turns the
// record into a transaction.
TParsedTransaction::TSplitPart& TParsedTransaction::NewSplitPart() {
  FSplitParent = true;
  if (!FDetails) FDetails = std::make_unique<TDetails>();
  // Tells the account that its list is incomplete until Transactions() has built the parts.
  if (FAccount) FAccount->FPendingParts = true;
  return FDetails->CompactParts.emplace_back();
}

int TParsedTransaction::SplitCount() const {
  return FDetails ? static_cast<int>(FDetails->Split.size() + FDetails->CompactParts.size()) : 0;
}

// As AddSplitTransaction, but the parent also takes ownership and frees the part with itself.
TParsedTransaction* TParsedTransaction::AddSplitPart(std::unique_ptr<TParsedTransaction> T) {
  if (!T) return nullptr;
  TParsedTransaction* part = T.get();
  AddSplitTransaction(part);
  FDetails->OwnedParts.push_back(std::move(T));
  return part;
}

// Ownership stays with the caller, who must keep T alive as long as this transaction refers to it.
// Returns the position of the part, or -1 for null.
int TParsedTransaction::AddSplitTransaction(TParsedTransaction* T) {
  if (!T) return -1;
  FSplitParent = true;
  T->FSplitPart = true;
  if (!FDetails) FDetails = std::make_unique<TDetails>();
  makeSplitParts(); // the parts stay in the order added
  FDetails->Split.push_back(T);
  return static_cast<int>(FDetails->Split.size()) - 1;
}

// Positions run through the built parts first and then the compact ones. With 2 built and 3
// compact parts, part 3 is CompactParts[1]. A position out of range gives 0.
double TParsedTransaction::GetSplitAmounts(int part) const {
  if (part < 0 || part >= SplitCount()) return 0;
  const auto& split = FDetails->Split;
  if (static_cast<size_t>(part) < split.size()) return split[part]->SplitAmount();
  return FDetails->CompactParts[part - split.size()].Amount;
}

std::u16string TParsedTransaction::GetSplitCategory(int part) const {
  if (part < 0 || part >= SplitCount()) return {};
  const auto& split = FDetails->Split;
  if (static_cast<size_t>(part) < split.size()) return split[part]->RawCategory();
  return FDetails->CompactParts[part - split.size()].Category;
}

void TParsedTransaction::SetDate(TDate d) {
  FDate = d;
  // The first date set also serves as the initiated date if none is known; later dates leave it
  // alone.
  if (FInitiatedDate == 0) FInitiatedDate = d;
  if (FAccount) FAccount->UpdateMinMaxDateForTransaction(this);
  FTouched = true;
}

void TParsedTransaction::SetRawCategory(std::u16string v) {
  setField(FEntry, &TEntryTexts::RawCategory, std::move(v));
  // Set for an empty text too, so a category given as empty can be told from one never given.
  FHasCategory = true;
}

void TParsedTransaction::SetPayee(std::u16string v) {
  FPayee = std::move(v);
  // Swapping with an empty string frees the buffer, which clear() need not do. While
  // FMappedIsPayee is set the mapped payee is the payee itself and needs no copy.
  if (FDetails) std::u16string().swap(FDetails->MappedPayee);
  FMappedIsPayee = true;
  FTouched = true;
}

// Gives the mapped payee a copy of its own. It must run before FPayee is changed, or the mapped
// payee would take on the changed text.
void TParsedTransaction::detachMappedPayee() {
  if (!FMappedIsPayee) return;
  FMappedIsPayee = false;
  setField(FDetails, &TDetails::MappedPayee, FPayee, false);
}

// Splits a signed amount into two sides: -12.5 gives 0 in and 12.5 out. Zero clears both sides but
// still counts as an amount given.
void TParsedTransaction::SetAmount(double v) {
  if (v > 0) {
    FAmountIn = v;
    FAmountOut = 0;
  } else {
    FAmountIn = 0;
    FAmountOut = -v;
  }
  FHasAmount = true;
  FTouched = true;
}

// A stored price wins; otherwise it is worked out from the amount without commission and rounded
// to four decimals. An amount of -1005 with a commission of 5 and a quantity of 10 gives (1005 -
// 5) / 10 = 100. Without a quantity or an amount the result is 0.
double TParsedTransaction::Price() const {
  const double price = field(FInvestment, &TInvestment::Price);
  if (price != 0) return price;
  const double amount = Amount();
  const double quantity = Quantity();
  if (quantity != 0 && amount != 0) {
    const double p = (std::fabs(amount) - std::fabs(Commission())) / std::fabs(quantity);
    return std::nearbyint(p * 10000) / 10000; // halves to even under the default rounding mode
  }
  return 0;
}

double TParsedTransaction::SplitAmount() const {
  // A parent reports 0, so that a sum over a parent and its parts counts the money once. This is
  // tested first, so a part that has parts of its own also gives 0.
  if (FSplitParent) return 0;
  if (FSplitPart) return FSplitAmount;
  return Amount();
}

std::u16string TParsedTransaction::ClassTag() const { return RawClass().empty() ? RawTag() : RawClass(); }

// Trimming removes the joining blank when either text is empty.
std::u16string TParsedTransaction::Notes() const { return Trim(FMemo + u" " + Reference2()); }

std::u16string TParsedTransaction::Description() const { return FPayee.empty() ? FMemo : FPayee; }

std::u16string TParsedTransaction::NotesWithoutCategory() const {
  if (!FPayee.empty() && !FMemo.empty()) return FPayee + u": " + FMemo;
  return FPayee.empty() ? FMemo : FPayee;
}

// The getters from here on read through to the account, so a change there shows at once in its
// transactions, and a move to another account changes what they return. Without an account they
// give an empty text or 0.
std::u16string TParsedTransaction::FileName() const { return FAccount ? FAccount->FileName : u""; }
std::u16string TParsedTransaction::AccountName() const { return FAccount ? FAccount->AccountName : u""; }
std::u16string TParsedTransaction::AccountID() const { return FAccount ? FAccount->GetAccountID() : u""; }
std::u16string TParsedTransaction::BankID() const { return FAccount ? FAccount->BankID : u""; }
std::u16string TParsedTransaction::BranchID() const { return FAccount ? FAccount->BranchID : u""; }
std::u16string TParsedTransaction::AccountRawType() const { return FAccount ? FAccount->AccountRawType : u""; }
uint8_t TParsedTransaction::AccountType() const { return FAccount ? FAccount->AccountType : 0; }
std::u16string TParsedTransaction::Currency() const { return FAccount ? FAccount->Currency : u""; }
std::u16string TParsedTransaction::IntuBID() const { return FAccount ? FAccount->IntuBID : u""; }
std::u16string TParsedTransaction::FinancialOrganization() const {
  return FAccount ? FAccount->FinancialOrganization : u"";
}
std::u16string TParsedTransaction::FinancialOrganizationID() const {
  return FAccount ? FAccount->FinancialOrganizationID : u"";
}
double TParsedTransaction::AccountBalance() const { return FAccount ? FAccount->Balance : 0; }

std::u16string TParsedTransaction::ParentAccountType() const {
  return FAccount && FAccount->ParentAccount() ? FAccount->ParentAccount()->AccountRawType : u"";
}
std::u16string TParsedTransaction::ParentAccountName() const {
  return FAccount && FAccount->ParentAccount() ? FAccount->ParentAccount()->AccountName : u"";
}
// The plain AccountID of the parent, without the sub-account that AccountID() above includes for
// the transaction's own account.
std::u16string TParsedTransaction::ParentAccountID() const {
  return FAccount && FAccount->ParentAccount() ? FAccount->ParentAccount()->AccountID : u"";
}

void TParsedTransaction::EnhanceMemo() { enhance(nullptr); }

// The new memo goes to enhance unstored, so that a memo to be joined with the payee is written
// once instead of twice.
void TParsedTransaction::SetMemoAndEnhance(std::u16string_view memo) {
  FHasMemo = true;
  FTouched = true;
  enhance(&memo);
}

// Moves text between payee and memo. Payee "BILL PAYMENT" with memo "ACME 12" leaves "ACME 12" in
// both. If the payee only starts with a phrase, as "POS PURCHASE ACME" with memo "REF 7", the
// payee becomes "REF 7" and the memo "REF 7 POS PURCHASE ACME". If the memo is the phrase, payee
// "ACME" and memo "BILL PAYMENT" give the memo "ACME BILL PAYMENT".
void TParsedTransaction::enhance(const std::u16string_view* newMemo) {
  static const TMatchKeywords generic(kGenericPhrases);
  // This may be a view of FMemo itself, so it must not be read once FMemo has been written to; the
  // steps after that use FMemo.
  const std::u16string_view memo = newMemo ? *newMemo : std::u16string_view(FMemo);
  // A payee that is only a bank phrase gives way to the memo; without a memo it stays, so that the
  // transaction keeps the one description the file gave it.
  bool payeeIsPhrase = false, payeeStartsWithPhrase = false;
  TMatchHelper::MatchExactAndStart(FPayee, generic, payeeIsPhrase, payeeStartsWithPhrase);
  const bool payeeGivesWay = payeeIsPhrase || (payeeStartsWithPhrase && !memo.empty() && FPayee != memo);
  if (!payeeGivesWay && FPayee != memo && TMatchHelper::Match(memo, generic, false, true)) {
    // A memo that is a bank phrase follows the payee: built at once from both.
    std::u16string joined;
    joined.reserve(FPayee.size() + 1 + memo.size());
    joined.append(FPayee).append(u" ").append(memo);
    FMemo = std::move(joined);
  } else {
    if (newMemo) FMemo.assign(*newMemo);
    if (payeeIsPhrase) {
      if (!FMemo.empty()) {
        detachMappedPayee();
        FPayee = FMemo;
      }
    } else if (payeeGivesWay) {
      // Comes before the move below, as the copy is made from FPayee.
      detachMappedPayee();
      std::u16string oldPayee = std::move(FPayee);
      FPayee = FMemo;
      FMemo.append(u" ").append(oldPayee);
    }
  }
  if (const size_t first = findDoubleBlank(FPayee); first != std::u16string::npos) {
    // Detached only when there is something to collapse, so a payee that stays as it was needs no
    // second copy for the mapped payee.
    detachMappedPayee();
    collapseDoubleBlanks(FPayee, first);
  }
  if (const size_t first = findDoubleBlank(FMemo); first != std::u16string::npos) collapseDoubleBlanks(FMemo, first);
}

// Judges from familiar texts whether the sign of the amount looks reversed: 1 for reversed, -1 for
// as expected, 0 for no evidence. A shop purchase of 4.50 gives 1 and one of -4.50 gives -1; shop
// amounts of 200 or more say nothing.
int TParsedTransaction::NeedReverse() const {
  static const TMatchKeywords shops(u"\"STARBUCKS\",\"DONALDS\",\"SHELL\",\"EXXO\"");
  static const TMatchKeywords paymentThanks(u"PAYMENTTHANK");
  const std::u16string t = TMatchHelper::NormaliseSubject(AnsiUpperCase(FMemo) + AnsiUpperCase(FPayee));
  const double a = Amount();
  int r = 0;
  if (a != 0 && std::fabs(a) < 200 && shops.MatchesNormalised(t, false, false)) r = a > 0 ? 1 : -1;
  // Tested after the shops, so a payment text overrides their result. The signs are the other way
  // round here: a payment is expected to be positive, so a negative one gives 1.
  if (paymentThanks.MatchesNormalised(t, false, false)) {
    if (a < 0) r = 1;
    else if (a > 0) r = -1;
  }
  return r;
}

// The key has the form type:ID, the same that RegisterSecurityLookup builds from an ID and a type.
// A security that is not found leaves the transaction unchanged.
void TParsedTransaction::PopulateSecurityById(const TSecurityList* securities) {
  if (!securities || SecurityID().empty()) return;
  if (const TSecurity* sec = securities->Find(SecurityType() + u":" + SecurityID())) {
    SetSecurityName(sec->Name);
    SetTicker(sec->Ticker);
  }
}

void TParsedTransaction::PopulateSecurityByName(const TSecurityList* securities) {
  if (!securities) return;
  // Without a name, an ID and type left from before would refer to nothing, so they are cleared. A
  // name that is not in the list changes nothing.
  if (SecurityName().empty()) {
    SetSecurityID(u"");
    SetSecurityType(u"");
    return;
  }
  if (const TSecurity* sec = securities->Find(TSecurityList::NameKey(SecurityName()))) {
    SetSecurityID(sec->ID);
    SetSecurityType(sec->TypeID);
    SetTicker(sec->Ticker);
  }
}

// Finds or adds the security by its name, then gives the transaction the list's ID and type. The
// ticker goes whichever way it is known: the transaction's own replaces the listed one, and an
// empty one is filled from the list.
void TParsedTransaction::RegisterSecurityByName(TSecurityList& securities) {
  const std::u16string key = TSecurityList::NameKey(SecurityName());
  if (key.empty()) return;
  TSecurity* sec = securities.Find(key);
  if (!sec) {
    sec = &securities.Add(key);
    // Add has already counted the new entry, so the first security in an empty list gets "1".
    sec->ID = runtime::IntToStr(securities.Count());
    sec->TypeID = u"INTERNAL";
    sec->Name = SecurityName();
    if (!Ticker().empty()) sec->Ticker = Ticker();
  } else if (!Ticker().empty()) {
    sec->Ticker = Ticker();
  } else {
    SetTicker(sec->Ticker);
  }
  SetSecurityID(sec->ID);
  SetSecurityType(sec->TypeID);
}

// ---------------------------------------------------------------------------------------------------
// TParsedAccount

TParsedAccount* TParsedAccount::Create(TParsedAccounts& accounts, const std::u16string& AFileName) {
  accounts.FItems.push_back(std::unique_ptr<TParsedAccount>(new TParsedAccount(accounts, AFileName)));
  TParsedAccount* a = accounts.FItems.back().get();
  const uint32_t ticks = accounts.FTickCount ? accounts.FTickCount() : 0;
  // The count includes the new account: the first one made at tick 1234 is "A1-1234". The count
  // can repeat after a Release, and the ticks then tell such IDs apart unless they are equal too.
  a->FListID = u"A" + runtime::IntToStr(accounts.Count()) + u"-" + runtime::IntToStr(ticks);
  return a;
}

TParsedAccount::TParsedAccount(TParsedAccounts& accounts, const std::u16string& AFileName)
    : FileName(AFileName), FRegistry(&accounts) {}

TParsedAccount::~TParsedAccount() {
  // The listed transactions are left without account; those kept here have no other owner.
  std::vector<std::unique_ptr<TParsedTransaction>> kept;
  // Clears every FAccount before anything is deleted. A kept transaction may own split parts that
  // stand further on in this same list; deleting it inside the loop would leave pointers to
  // released parts still to be visited.
  for (TParsedTransaction* t : FTransactions) {
    if (!t) continue;
    t->FAccount = nullptr;
    if (t->FKeptByAccount) {
      t->FKeptByAccount = false;
      kept.emplace_back(t);
    }
  }
  FTransactions.clear();
  FHoles = 0;
  kept.clear(); // split parts they own leave their own accounts
  // Moved out first, so that a callback which adds a notifier does not change the vector being
  // walked. The callbacks see an account whose transactions are already gone.
  std::vector<TNotifyEvent> notifiers = std::move(FNotifiers);
  for (auto& notify : notifiers)
    if (notify) notify(this);
}

// The list returned has no null entries and includes all split parts. Adding or removing a
// transaction changes it, so a caller that does so must not keep iterating over it.
const std::vector<TParsedTransaction*>& TParsedAccount::Transactions() const {
  if (FPendingParts) {
    FPendingParts = false;
    // Parts built here are appended; the ones appended hold no parts of their own.
    const size_t count = FTransactions.size();
    // An index and a fixed count, since makeSplitParts appends to this same vector and may move
    // its storage, which would break iterators.
    for (size_t i = 0; i < count; ++i)
      if (const TParsedTransaction* t = FTransactions[i]; t && t->hasCompactParts()) t->makeSplitParts();
  }
  compact();
  return FTransactions;
}

// Closes the holes in place and keeps the order. Each moved transaction gets its new slot, as
// unlist finds it by FAccountSlot.
void TParsedAccount::compact() const {
  if (FHoles == 0) return;
  size_t w = 0;
  for (TParsedTransaction* t : FTransactions) {
    if (!t) continue;
    t->FAccountSlot = w;
    FTransactions[w++] = t;
  }
  FTransactions.resize(w);
  FHoles = 0;
}

void TParsedAccount::AddTransaction(TParsedTransaction* T) {
  // A transaction is listed by exactly the account it points to.
  if (!T || T->FAccount == this) return;
  if (T->FAccount) T->FAccount->unlist(T);
  // The slot is the position the transaction is about to take, and lets unlist find it without a
  // search.
  T->FAccountSlot = FTransactions.size();
  FTransactions.push_back(T);
  T->FAccount = this;
  // Records not yet built move along with their transaction, so the new account has to know about
  // them.
  if (T->hasCompactParts()) FPendingParts = true;
  UpdateMinMaxDateForTransaction(T);
}

// Takes ownership; the pointer returned is for use only and ends when the account lets the
// transaction go. FKeptByAccount marks this ownership.
TParsedTransaction* TParsedAccount::KeepTransaction(std::unique_ptr<TParsedTransaction> T) {
  if (!T) return nullptr;
  TParsedTransaction* t = T.release();
  AddTransaction(t);
  t->FKeptByAccount = true;
  return t;
}

// Gives ownership back to the caller, but the transaction stays listed until it is moved, removed
// or destroyed. Returns null for one that the account does not list or does not own.
std::unique_ptr<TParsedTransaction> TParsedAccount::HandOver(TParsedTransaction* T) {
  if (!T || T->FAccount != this || !T->FKeptByAccount) return nullptr;
  T->FKeptByAccount = false;
  return std::unique_ptr<TParsedTransaction>(T);
}

// Takes the transaction out and deletes it if the account owns it, after which T must not be used.
// One owned elsewhere lives on without an account.
void TParsedAccount::RemoveTransaction(TParsedTransaction* T) {
  if (!T || T->FAccount != this) return;
  unlist(T);
  if (T->FKeptByAccount) {
    T->FKeptByAccount = false;
    std::unique_ptr<TParsedTransaction> kept(T); // the account was its only owner
  }
}

// Leaves a null in the slot instead of shifting the rest, so that removing many transactions does
// not move the whole list each time. Ownership is not touched.
void TParsedAccount::unlist(TParsedTransaction* T) {
  const size_t slot = T->FAccountSlot;
  if (T->FAccount != this || slot >= FTransactions.size() || FTransactions[slot] != T) return;
  T->FAccount = nullptr;
  // The last transaction leaving keeps the range as it stands.
  if (FTransactions.size() - FHoles == 1) EnsureDateRange();
  if (slot + 1 == FTransactions.size()) {
    FTransactions.pop_back();
    // Holes at the end go as well, so the last slot always holds a transaction.
    while (!FTransactions.empty() && !FTransactions.back()) {
      FTransactions.pop_back();
      --FHoles;
    }
  } else {
    FTransactions[slot] = nullptr;
    ++FHoles;
    // Compacts once holes make up more than half: with 5 slots the third hole triggers it. The
    // cost is thus spread over the removals before it.
    if (FHoles * 2 > FTransactions.size()) compact();
  }
  if (HasTransactions()) {
    const TDate d = T->Date();
    // Only a date at an edge can narrow the range. It is marked stale instead of recomputed, so a
    // series of removals costs one pass in EnsureDateRange.
    if (d != 0 && (d <= FMinDate || d >= FMaxDate)) FDateRangeStale = true;
  }
}

// Recomputes the range if it is stale. A date of 0 means undated and is left out; when no
// transaction has a date, both ends are 0.
void TParsedAccount::EnsureDateRange() const {
  if (!FDateRangeStale) return;
  FDateRangeStale = false;
  FMinDate = 0;
  FMaxDate = 0;
  for (const TParsedTransaction* t : FTransactions) {
    if (!t) continue;
    const TDate d = t->Date();
    if (d == 0) continue;
    if (d < FMinDate || FMinDate == 0) FMinDate = d;
    if (d > FMaxDate) FMaxDate = d;
  }
}

// Freed from the back: transactions listed in the same order then leave from the end of the
// account's list, by pop_back and without making holes.
void ReleaseTransactions(std::vector<std::unique_ptr<TParsedTransaction>>& list) {
  while (!list.empty()) list.pop_back();
}

void TParsedAccount::UpdateMinMaxDateForTransaction(const TParsedTransaction* T) {
  EnsureDateRange();
  // An undated transaction (a new one, before its date is set) says nothing about the range; letting it
  // reset MinDate would leave the account starting at the date of its last transaction.
  const TDate d = T->Date();
  if (d == 0) return;
  if (d < FMinDate || FMinDate == 0) FMinDate = d;
  if (d > FMaxDate) FMaxDate = d;
}

// For use after dates have been replaced, as SetDate only widens the range: changing a sole
// transaction from date 10 to 20 leaves 10 as the minimum until this runs.
void TParsedAccount::RefreshMinMaxDate() {
  FDateRangeStale = true;
  EnsureDateRange();
}

std::u16string TParsedAccount::AccountLabel() const {
  return GetAccountLabel(AccountName, AccountID, AccountRawType);
}

// The label FindByLabel compares: name "Main" and ID "123" give "Main:123"; otherwise whichever is
// present, then the raw type, then "Default". It changes as these fields are filled in.
std::u16string TParsedAccount::GetAccountLabel(const std::u16string& AName, const std::u16string& AId,
                                               const std::u16string& ARawType) {
  if (!AName.empty() && !AId.empty()) return AName + u":" + AId;
  if (!AId.empty()) return AId;
  if (!AName.empty()) return AName;
  if (!ARawType.empty()) return ARawType;
  return u"Default";
}

// Appends the sub-account when it adds something: "123" and "01" give "123-01", while "123" and
// "123" give "123".
std::u16string TParsedAccount::GetAccountID() const {
  if (SubAccountID.empty() || SubAccountID == AccountID) return AccountID;
  if (AccountID.empty()) return SubAccountID;
  return AccountID + u"-" + SubAccountID;
}

std::u16string TParsedAccount::FinalAccountType() const {
  return TargetAccountRawType.empty() ? AccountRawType : TargetAccountRawType;
}

std::u16string TParsedAccount::QBJAccountName() const {
  std::u16string r;
  if (!AccountName.empty() && !AccountID.empty()) r = AccountName + u"#" + AccountID;
  else if (!AccountName.empty()) r = AccountName;
  else r = AccountID;
  return AnsiUpperCase(r);
}

// The order of the tests decides when several words occur: "Debit MasterCard" is a bank account
// because DEBIT is tested before MASTER. Text that matches nothing gives AccountTypeNotSet.
uint8_t TParsedAccount::GetAccountType(const std::u16string& s) {
  const std::u16string u = AnsiUpperCase(s);
  if (containsAny(u, {u"DEBIT", u"BANK", u"CREDITUNION", u"CHECKING", u"CHEQUING"})) return AccountTypeBank;
  if (containsAny(u, {u"CASH"})) return AccountTypeCash;
  if (containsAny(u, {u"CREDITLINE"})) return AccountTypeCreditLine;
  if (containsAny(u, {u"SAVING"})) return AccountTypeSaving;
  if (containsAny(u, {u"INVESTMENT", u"INVST"})) return AccountTypeInvestment;
  if (containsAny(u, {u"VISA", u"MASTER", u"AMERICAN EXPRESS", u"CREDITCARD", u"CREDIT CARD", u"CCARD"}))
    return AccountTypeCreditCard;
  return AccountTypeNotSet;
}

// Walks the list from one end, giving each transaction the running balance before its own amount
// is applied. Starting at 100 with 30 in and then 10 out, the first gets 100; the second gets 70
// when subtracting and 130 when adding. A RawBalance that cannot be parsed leaves Balance as it
// was.
void TParsedAccount::ApplyBalance(bool FromBeginning, bool Backwards, const runtime::TFormatSettings& settings) {
  double parsed;
  if (runtime::TryStrToFloat(RawBalance, parsed, settings.DecimalSeparator)) Balance = parsed;
  double b = Balance;
  // Undoes amounts when the walk starts at the first entry of a backward list or at the last entry
  // of a forward one; in the other two cases amounts are added up.
  const bool subtract = FromBeginning == Backwards;
  auto step = [&](TParsedTransaction* t) {
    t->SetBalance(b);
    if (subtract) b = b - t->AmountIn() + t->AmountOut();
    else b = b + t->AmountIn() - t->AmountOut();
  };
  // Removes null entries, which step would dereference. Unlike Transactions(), it does not build
  // pending split parts.
  compact();
  if (FromBeginning) {
    for (size_t i = 0; i < FTransactions.size(); ++i) step(FTransactions[i]);
  } else {
    for (size_t i = FTransactions.size(); i-- > 0;) step(FTransactions[i]);
  }
}

void TParsedAccount::PopulateSecurities() {
  // Asks for the list without creating it: with no securities registered there is nothing to look
  // up.
  const TSecurityList* list = FRegistry->SecuritiesIfCreated();
  if (!list) return;
  for (TParsedTransaction* t : Transactions()) t->PopulateSecurityById(list);
}

TParsedAccount* TParsedAccount::AssignParentAccount(const std::u16string& anAccountLabel,
                                                    const std::u16string& AFileName) {
  TParsedAccount* account = FRegistry->FindByLabel(anAccountLabel);
  if (!account) account = Create(*FRegistry, AFileName);
  // FChildCount must match the number of accounts naming this parent, as Release skips its search
  // for children when it is 0.
  if (FParentAccount) --FParentAccount->FChildCount;
  FParentAccount = account;
  ++account->FChildCount;
  return account;
}

void TParsedAccount::AddViewNotify(TNotifyEvent NotifyProc) { FNotifiers.push_back(std::move(NotifyProc)); }

// ---------------------------------------------------------------------------------------------------
// TSecurityList

std::u16string TSecurityList::NameKey(const std::u16string& name) { return Trim(AnsiUpperCase(name)); }

// Upper-cases the key as Add does, so lookups ignore case. Returns -1 when the key is missing.
int TSecurityList::IndexOf(const std::u16string& key) const {
  auto it = FIndex.find(AnsiUpperCase(key));
  return it == FIndex.end() ? -1 : it->second;
}

TSecurity* TSecurityList::Find(const std::u16string& key) const {
  const int i = IndexOf(key);
  return i < 0 ? nullptr : FItems[i].second.get();
}

// Does not check for the key: emplace keeps an existing index entry, and the new item could then
// not be found. Callers therefore try Find first. The reference stays valid as the list grows,
// since each security is allocated on its own.
TSecurity& TSecurityList::Add(const std::u16string& key) {
  FItems.emplace_back(key, std::make_unique<TSecurity>());
  FIndex.emplace(AnsiUpperCase(key), static_cast<int>(FItems.size()) - 1);
  return *FItems.back().second;
}

// The given ID only becomes part of the key, as in "STOCK:42"; the security itself gets a running
// number. Name and ticker are overwritten even by empty texts. The overload below takes its texts
// in another order, and as all are strings the compiler cannot notice a mix-up.
void TSecurityList::RegisterSecurityLookup(const std::u16string& ID, const std::u16string& TypeID,
                                           const std::u16string& Name, const std::u16string& Ticker) {
  const std::u16string type = TypeID.empty() ? std::u16string(u"INTERNAL") : TypeID;
  const std::u16string key = AnsiUpperCase(type) + u":" + ID;
  TSecurity* sec = Find(key);
  if (!sec) {
    sec = &Add(key);
    sec->ID = runtime::IntToStr(Count() - 1);
    sec->TypeID = type;
  }
  sec->Name = Name;
  sec->Ticker = Ticker;
}

void TSecurityList::RegisterSecurityLookup(const std::u16string& Name, const std::u16string& Ticker,
                                           const std::u16string& TypeID) {
  const std::u16string key = NameKey(Name);
  TSecurity* sec = Find(key);
  if (!sec) {
    sec = &Add(key);
    sec->ID = runtime::IntToStr(Count());
    sec->TypeID = u"INTERNAL";
  }
  sec->Name = Name;
  // Here an empty ticker or type keeps what is already known, so a later, poorer entry of the same
  // name loses nothing.
  if (!Ticker.empty()) sec->Ticker = Ticker;
  if (!TypeID.empty()) sec->TypeID = TypeID;
}

// ---------------------------------------------------------------------------------------------------
// TParsedAccounts

uint32_t SystemTickCount() {
  using namespace std::chrono;
  // Milliseconds cut to 32 bits: the value starts again from 0 after about 49.7 days.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The tick function may be empty; Create then uses 0 for the ticks.
TParsedAccounts::TParsedAccounts(TTickCountFunc tickCount) : FTickCount(std::move(tickCount)) {}

TParsedAccounts::~TParsedAccounts() {
  FSecurities.reset();
  // Newest first; the transactions the host still holds are left without account.
  while (!FItems.empty()) {
    // Taken out of the list before it is destroyed, so notifiers run by its destructor no longer
    // find it in the registry.
    std::unique_ptr<TParsedAccount> last = std::move(FItems.back());
    FItems.pop_back();
  }
}

int TParsedAccounts::IndexOf(const TParsedAccount* account) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == account) return static_cast<int>(i);
  return -1;
}

// Removes and destroys an account; one that is not in the registry is ignored. It is held in gone
// until the end, so the links to parent and children are put right while it still exists.
void TParsedAccounts::Release(TParsedAccount* account) {
  if (!account) return;
  // Usually the newest account: looked for from the end.
  auto it = std::find_if(FItems.rbegin(), FItems.rend(), [&](const auto& a) { return a.get() == account; });
  if (it == FItems.rend()) return;
  std::unique_ptr<TParsedAccount> gone = std::move(*it);
  // base() of a reverse iterator points one element further on, so next(it).base() is the forward
  // iterator to the element found.
  FItems.erase(std::next(it).base());
  if (gone->FParentAccount) --gone->FParentAccount->FChildCount;
  // Accounts that named it as parent lose their parent rather than keep a dangling one.
  if (gone->FChildCount > 0)
    for (auto& a : FItems)
      if (a->FParentAccount == gone.get()) a->FParentAccount = nullptr;
}

// Compares exactly, including case. When several accounts share a label, the earliest in the list
// wins.
TParsedAccount* TParsedAccounts::FindByLabel(const std::u16string& anAccountLabel) const {
  for (const auto& a : FItems)
    if (a->AccountLabel() == anAccountLabel) return a.get();
  return nullptr;
}

TSecurityList& TParsedAccounts::Securities() {
  if (!FSecurities) FSecurities = std::make_unique<TSecurityList>();
  return *FSecurities;
}

runtime::EFileError FieldTooLongError(const std::u16string& filename, size_t line, std::string_view what) {
  return runtime::EFileError(runtime::Utf16ToUtf8(filename),
                             "line " + std::to_string(line) + ": " + std::string(what) +
                                 " is longer than a statement field can be (" +
                                 std::to_string(MaxStatementFieldLength) + " characters)");
}

} // namespace morvaine
