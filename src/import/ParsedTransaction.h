#pragma once
// The in-memory model of imported statements: transactions, accounts, categories and securities,
// the account registry of one run and the callbacks through which readers hand results to the host.
//
// Ownership: every object has one owner.
// - TParsedAccounts (the registry) owns its accounts. TParsedAccount::Create registers a new one; a
//   reader releases one early with TParsedAccounts::Release; the rest go with the registry.
// - The host owns every transaction handed over through TImportItemCallback or
//   TImportMemorizedItemCallback (std::unique_ptr).
// - An account lists its transactions and owns only those it was given to keep (KeepTransaction) and
//   never handed over (HandOver).
// - A split parent owns the parts given to it with AddSplitPart or NewSplitPart; its Split list only
//   refers to them.
// - Each side detaches from the other when it goes: a released transaction leaves its account's list
//   (in constant time); a released account leaves its transactions without account. Host and registry
//   may therefore be released in either order.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <deque>
#include <vector>

#include "runtime/DateUtils.h"
#include "runtime/FormatSettings.h"
#include "runtime/TextFile.h"

namespace morvaine {

using TDate = runtime::TDateTime;

class TParsedAccount;
class TParsedAccounts;
class TSecurityList;

class TParsedTransaction {
public:
  // A statement makes thousands of transactions at once: they come from blocks of room kept for
  // them (a large statement's in large pages) rather than one heap block each; a block goes back
  // to the system when its last transaction is released, but the one being filled, kept for the
  // next.
  static void* operator new(size_t size);
  static void operator delete(void* transaction, size_t size) noexcept;

  TParsedTransaction();
  // The transaction joins the account's list (nullptr allowed: no account).
  explicit TParsedTransaction(TParsedAccount* anAccount);
  // Joins the registry's account with that label, creating the account when there is none.
  TParsedTransaction(TParsedAccounts& accounts, const std::u16string& anAccountLabel,
                     const std::u16string& AFileName);
  // Releases the split list (not the parts) and leaves the account's list.
  ~TParsedTransaction();

  TParsedTransaction(const TParsedTransaction&) = delete;
  TParsedTransaction& operator=(const TParsedTransaction&) = delete;

  // Releases the transaction, for a caller that has already taken it out of its account's list; one
  // still listed is taken out all the same, so the list never refers to a released transaction.
  static void DestroyButKeepAccount(std::unique_ptr<TParsedTransaction> T);

  // The first registry account whose AccountLabel equals the label exactly, or a new account for the file;
  // the transaction moves to it. Marks the transaction touched.
  TParsedAccount* AssignAccount(TParsedAccounts& accounts, const std::u16string& anAccountLabel,
                                const std::u16string& AFileName);
  // Moves the transaction to A (nullptr is ignored and returns nullptr). Marks the transaction touched.
  TParsedAccount* SwitchAccount(TParsedAccount* A);
  // Makes this a split parent and T one of its parts; the index of T in Split, -1 for nullptr. The
  // Split list does not own T.
  int AddSplitTransaction(TParsedTransaction* T);
  // The same for a part this transaction owns from then on; returns the part.
  TParsedTransaction* AddSplitPart(std::unique_ptr<TParsedTransaction> T);

  // A split part as a reader records it: a category, a memo and an amount. A statement may split one
  // record a million ways, so parts are kept in this compact form until Split() is first read, which
  // makes them full part transactions (listed by the account, with the record's date, raw date and
  // payee).
  struct TSplitPart {
    std::u16string Category;
    std::u16string Memo;
    double Amount = 0;
    bool HasCategory = false;
    bool HasMemo = false;
  };
  // Makes this a split parent and opens a new compact part after the others; the reference stays valid
  // until Split() is next read.
  TSplitPart& NewSplitPart();
  // The number of parts, compact or not.
  int SplitCount() const;

  void SetBalance(double value) { FBalance = value; }
  void SetTouched() { FTouched = true; }
  void SetNotTouched() { FTouched = false; }
  bool HasCategory() const { return FHasCategory; }
  bool HasMemo() const { return FHasMemo; }
  bool HasAmount() const { return FHasAmount; }
  bool HasCategoryOrMemo() const { return FHasCategory || FHasMemo; }

  // SplitAmount / RawCategory of the split part at that index; 0 / empty when out of range.
  double GetSplitAmounts(int part) const;
  std::u16string GetSplitCategory(int part) const;

  // Replaces a generic bank phrase in the payee by the memo (and the reverse) and collapses double
  // blanks. Writes the fields directly: no flag, no touched mark.
  void EnhanceMemo();
  // SetMemo(memo) and then EnhanceMemo, without a copy of the memo that the enhancement replaces by one
  // joined to the payee.
  void SetMemoAndEnhance(std::u16string_view memo);
  // 1 when the sign looks reversed, -1 when it looks right, 0 without evidence.
  int NeedReverse() const;

  // Security fields from the security list (nullptr: the list does not exist yet; nothing happens).
  void PopulateSecurityById(const TSecurityList* securities);
  void PopulateSecurityByName(const TSecurityList* securities);
  // Registers the transaction's security by name (creating the list when needed) and takes its
  // identifier and type from it.
  void RegisterSecurityByName(TSecurityList& securities);

  // Stored properties. Every setter stores and marks the transaction touched unless noted.
  int Row() const { return FRow; }
  void SetRow(int v) { FRow = v; FTouched = true; }
  int Id() const { return FId; }
  void SetId(int v) { FId = v; FTouched = true; }
  const std::u16string& RawDate() const { return field(FEntry, &TEntryTexts::RawDate); }
  void SetRawDate(std::u16string v) { setField(FEntry, &TEntryTexts::RawDate, std::move(v)); }
  TDate Date() const { return FDate; }
  // Also sets InitiatedDate while that is 0, and widens the account's date range.
  void SetDate(TDate d);
  TDate SettleDate() const { return FSettleDate; }
  void SetSettleDate(TDate v) { FSettleDate = v; FTouched = true; }
  TDate TradeDate() const { return FTradeDate; }
  void SetTradeDate(TDate v) { FTradeDate = v; FTouched = true; }
  TDate InitiatedDate() const { return FInitiatedDate; }
  void SetInitiatedDate(TDate v) { FInitiatedDate = v; FTouched = true; }
  int TransactionType() const { return FTransactionType; }
  void SetTransactionType(int v) { FTransactionType = v; FTouched = true; }
  double AmountIn() const { return FAmountIn; }
  void SetAmountIn(double v) { FAmountIn = v; FHasAmount = true; FTouched = true; }
  double AmountOut() const { return FAmountOut; }
  void SetAmountOut(double v) { FAmountOut = v; FHasAmount = true; FTouched = true; }
  int Category() const { return FCategory; }
  void SetCategory(int v) { FCategory = v; FTouched = true; }
  const std::u16string& RawCategory() const { return field(FEntry, &TEntryTexts::RawCategory); }
  // Also sets RawJustCategory (the same text) and the has-category flag.
  void SetRawCategory(std::u16string v);
  const std::u16string& RawClass() const { return field(FDetails, &TDetails::RawClass); }
  void SetRawClass(std::u16string v) { setField(FDetails, &TDetails::RawClass, std::move(v)); }
  const std::u16string& ParentClass() const { return field(FDetails, &TDetails::ParentClass); }
  void SetParentClass(std::u16string v) { setField(FDetails, &TDetails::ParentClass, std::move(v)); }
  const std::u16string& IIFType() const { return field(FDetails, &TDetails::IIFType); }
  void SetIIFType(std::u16string v) { setField(FDetails, &TDetails::IIFType, std::move(v)); }
  // Always the text last given to SetRawCategory.
  const std::u16string& RawJustCategory() const { return RawCategory(); }
  const std::u16string& RawTag() const { return field(FDetails, &TDetails::RawTag); }
  void SetRawTag(std::u16string v) { setField(FDetails, &TDetails::RawTag, std::move(v), false); } // no touched mark
  const std::u16string& Memo() const { return FMemo; }
  void SetMemo(std::u16string v) { FMemo = std::move(v); FHasMemo = true; FTouched = true; }
  const std::u16string& Payee() const { return FPayee; }
  // Also sets MappedPayee.
  void SetPayee(std::u16string v);
  const std::u16string& NameType() const { return field(FDetails, &TDetails::NameType); }
  void SetNameType(std::u16string v) { setField(FDetails, &TDetails::NameType, std::move(v)); }
  const std::u16string& Reference() const { return FReference; }
  void SetReference(std::u16string v) { FReference = std::move(v); FTouched = true; }
  const std::u16string& Reference2() const { return field(FDetails, &TDetails::Reference2); }
  void SetReference2(std::u16string v) { setField(FDetails, &TDetails::Reference2, std::move(v)); }
  const std::u16string& CheckNum() const { return field(FEntry, &TEntryTexts::CheckNum); }
  void SetCheckNum(std::u16string v) { setField(FEntry, &TEntryTexts::CheckNum, std::move(v)); }
  const std::u16string& TransType() const { return FTransType; }
  void SetTransType(std::u16string v) { FTransType = std::move(v); FTouched = true; }
  int AlreadyAdded() const { return FAlreadyAdded; }
  void SetAlreadyAdded(int v) { FAlreadyAdded = v; FTouched = true; }
  TParsedAccount* Account() const { return FAccount; }
  double Balance() const { return FBalance; }
  const std::u16string& Address() const { return field(FDetails, &TDetails::Address); }
  void SetAddress(std::u16string v) { setField(FDetails, &TDetails::Address, std::move(v)); }
  const std::u16string& Cleared() const { return field(FEntry, &TEntryTexts::Cleared); }
  void SetCleared(std::u16string v) { setField(FEntry, &TEntryTexts::Cleared, std::move(v)); }
  const std::u16string& Reimbursed() const { return field(FDetails, &TDetails::Reimbursed); }
  void SetReimbursed(std::u16string v) { setField(FDetails, &TDetails::Reimbursed, std::move(v)); }
  const std::u16string& InvestmentAction() const { return field(FInvestment, &TInvestment::InvestmentAction); }
  void SetInvestmentAction(std::u16string v) { setField(FInvestment, &TInvestment::InvestmentAction, std::move(v)); }
  const std::u16string& RawInvestmentAction() const { return field(FInvestment, &TInvestment::RawInvestmentAction); }
  void SetRawInvestmentAction(std::u16string v) { // no touched mark
    setField(FInvestment, &TInvestment::RawInvestmentAction, std::move(v), false);
  }
  const std::u16string& SecurityName() const { return field(FInvestment, &TInvestment::SecurityName); }
  void SetSecurityName(std::u16string v) { setField(FInvestment, &TInvestment::SecurityName, std::move(v)); }
  const std::u16string& SecurityID() const { return field(FInvestment, &TInvestment::SecurityID); }
  void SetSecurityID(std::u16string v) { setField(FInvestment, &TInvestment::SecurityID, std::move(v)); }
  const std::u16string& Ticker() const { return field(FInvestment, &TInvestment::Ticker); }
  void SetTicker(std::u16string v) { setField(FInvestment, &TInvestment::Ticker, std::move(v)); }
  const std::u16string& SecurityType() const { return field(FInvestment, &TInvestment::SecurityType); }
  void SetSecurityType(std::u16string v) { setField(FInvestment, &TInvestment::SecurityType, std::move(v)); }
  // The stored unit price, or one computed from Amount, Commission and Quantity when that is 0.
  double Price() const;
  void SetPrice(double v) { setField(FInvestment, &TInvestment::Price, v); }
  double Quantity() const { return field(FInvestment, &TInvestment::Quantity); }
  void SetQuantity(double v) { setField(FInvestment, &TInvestment::Quantity, v); }
  double Commission() const { return field(FInvestment, &TInvestment::Commission); }
  void SetCommission(double v) { setField(FInvestment, &TInvestment::Commission, v); }
  double AmountTransferred() const { return field(FInvestment, &TInvestment::AmountTransferred); }
  void SetAmountTransferred(double v) { setField(FInvestment, &TInvestment::AmountTransferred, v); }
  bool isTouched() const { return FTouched; }
  const std::vector<TParsedTransaction*>& Split() const;
  bool SplitPart() const { return FSplitPart; }
  void SetSplitPart(bool v) { FSplitPart = v; FTouched = true; }
  bool SplitParent() const { return FSplitParent; }
  void SetSplitParent(bool v) { FSplitParent = v; FTouched = true; }
  // Empties the Split list (the parts stay listed by their account).
  void ClearSplit() {
    if (!FDetails) return;
    FDetails->Split.clear();
    FDetails->CompactParts.clear();
  }
  // 0 for a split parent, the stored split amount for a part, Amount otherwise.
  double SplitAmount() const;
  void SetSplitAmount(double v) { FSplitAmount = v; FTouched = true; }
  double Fees() const { return field(FInvestment, &TInvestment::Fees); }
  void SetFees(double v) { setField(FInvestment, &TInvestment::Fees, v); }
  double Markup() const { return field(FInvestment, &TInvestment::Markup); }
  void SetMarkup(double v) { setField(FInvestment, &TInvestment::Markup, v); }
  const std::u16string& OptionSellType() const { return field(FInvestment, &TInvestment::OptionSellType); }
  void SetOptionSellType(std::u16string v) { setField(FInvestment, &TInvestment::OptionSellType, std::move(v)); }
  const std::u16string& OptionBuyType() const { return field(FInvestment, &TInvestment::OptionBuyType); }
  void SetOptionBuyType(std::u16string v) { setField(FInvestment, &TInvestment::OptionBuyType, std::move(v)); }
  bool IsAdjustment() const { return FIsAdjustment; }
  void SetIsAdjustment(bool v) { FIsAdjustment = v; FTouched = true; }
  const std::u16string& Entry() const { return field(FDetails, &TDetails::Entry); }
  void SetEntry(std::u16string v) { setField(FDetails, &TDetails::Entry, std::move(v)); }
  bool Billable() const { return FBillable; }
  void SetBillable(bool v) { FBillable = v; FTouched = true; }
  const std::u16string& MappedPayee() const { return FMappedIsPayee ? FPayee : field(FDetails, &TDetails::MappedPayee); }
  void SetMappedPayee(std::u16string v) {
    FMappedIsPayee = false;
    setField(FDetails, &TDetails::MappedPayee, std::move(v));
  }
  const std::u16string& InvItem() const { return field(FDetails, &TDetails::InvItem); }
  void SetInvItem(std::u16string v) { setField(FDetails, &TDetails::InvItem, std::move(v)); }

  // Computed properties.
  double Amount() const { return FAmountIn - FAmountOut; }
  // A positive value goes to AmountIn, anything else to AmountOut (negated).
  void SetAmount(double v);
  std::u16string ClassTag() const;
  std::u16string Notes() const;
  std::u16string Description() const;
  std::u16string DescriptionOriginal() const { return Description(); }
  std::u16string NotesWithoutCategory() const;
  // Fields of the transaction's account; empty / 0 without account.
  std::u16string FileName() const;
  std::u16string AccountName() const;
  std::u16string AccountID() const;
  std::u16string BankID() const;
  std::u16string BranchID() const;
  std::u16string AccountRawType() const;
  uint8_t AccountType() const;
  std::u16string Currency() const;
  std::u16string IntuBID() const;
  std::u16string FinancialOrganization() const;
  std::u16string FinancialOrganizationID() const;
  double AccountBalance() const;
  // Fields of the parent account of the transaction's account; empty without one.
  std::u16string ParentAccountType() const;
  std::u16string ParentAccountName() const;
  std::u16string ParentAccountID() const;

private:
  friend class TParsedAccount;
  // Leaves the current account (when any) and joins A (when not nullptr).
  void moveToAccount(TParsedAccount* A);
  // Payee is about to change outside SetPayee: MappedPayee keeps the text it had.
  void detachMappedPayee();

  // Fields most statements never fill live in groups allocated on first use, so that a large bank
  // statement holds only the fields it has. A group that does not exist reads as empty / 0;
  // setting an empty text or a zero on it leaves it absent.
  struct TDetails {
    std::u16string RawClass, ParentClass, IIFType, RawTag, NameType, Reference2, Address, Reimbursed, Entry,
        InvItem, MappedPayee;
    std::vector<TParsedTransaction*> Split;
    std::vector<std::unique_ptr<TParsedTransaction>> OwnedParts; // in Split, or dropped from it
    std::deque<TSplitPart> CompactParts;                          // the parts after those in Split
  };
  // EnhanceMemo on the memo given (nullptr: the memo as it stands), which becomes the memo.
  void enhance(const std::u16string_view* newMemo);
  // Turns the compact parts into part transactions at the end of Split.
  void makeSplitParts() const;
  bool hasCompactParts() const { return FDetails && !FDetails->CompactParts.empty(); }
  struct TInvestment {
    std::u16string InvestmentAction, RawInvestmentAction, SecurityName, SecurityID, Ticker, SecurityType,
        OptionSellType, OptionBuyType;
    double Price = 0, Quantity = 0, Commission = 0, AmountTransferred = 0, Fees = 0, Markup = 0;
  };
  // The texts of a register entry as QIF writes them; OFX statements have none of them but for the
  // check numbers of checks.
  struct TEntryTexts {
    std::u16string RawDate, RawCategory, Cleared, CheckNum;
  };
  static const std::u16string& emptyText();
  template <class V>
  static bool isBlank(const V& v) {
    if constexpr (std::is_same_v<V, double>) return v == 0 && !std::signbit(v);
    else return v.empty();
  }
  template <class G, class V>
  static const V& field(const std::unique_ptr<G>& group, V G::*member) {
    if constexpr (std::is_same_v<V, double>) {
      static constexpr double zero = 0;
      return group ? group.get()->*member : zero;
    } else {
      return group ? group.get()->*member : emptyText();
    }
  }
  template <class G, class V>
  void setField(std::unique_ptr<G>& group, V G::*member, V v, bool touch = true) {
    if (touch) FTouched = true;
    if (!group) {
      if (isBlank(v)) return;
      group = std::make_unique<G>();
    }
    group.get()->*member = std::move(v);
  }

  TDate FDate = 0;
  TDate FSettleDate = 0;
  TDate FTradeDate = 0;
  TDate FInitiatedDate = 0;
  double FAmountIn = 0;
  double FAmountOut = 0;
  double FBalance = 0;
  double FSplitAmount = 0; // kept here: a split part has little else
  TParsedAccount* FAccount = nullptr;
  size_t FAccountSlot = 0; // position in FAccount's list, for removal in constant time
  int FRow = 0;
  int FId = 0;
  int FTransactionType = 0;
  int FCategory = 0;
  int FAlreadyAdded = 0;
  bool FTouched = false;
  bool FSplitPart = false;
  bool FSplitParent = false;
  bool FIsAdjustment = false;
  bool FBillable = false;
  bool FHasCategory = false;
  bool FHasMemo = false;
  bool FHasAmount = false;
  bool FMappedIsPayee = false; // MappedPayee reads Payee (SetPayee set both) instead of its own text
  bool FKeptByAccount = false; // owned by the account that lists it
  std::u16string FMemo;
  std::u16string FPayee;
  std::u16string FReference;
  std::u16string FTransType;
  std::unique_ptr<TEntryTexts> FEntry;
  std::unique_ptr<TDetails> FDetails;
  std::unique_ptr<TInvestment> FInvestment;
};

// Called with the account as sender when the account is released.
using TNotifyEvent = std::function<void(TParsedAccount* Sender)>;

// Account type codes.
enum : uint8_t {
  AccountTypeNotSet = 0,
  AccountTypeBank = 1,
  AccountTypeCreditCard = 2,
  AccountTypeCash = 3,
  AccountTypeInvestment = 4,
  AccountTypeOtherAsset = 5,
  AccountTypeOtherLiability = 6,
  AccountTypeCreditLine = 7,
  AccountTypeSaving = 8,
};

class TParsedAccount {
public:
  // A new account owned by the registry (registered at once, ListID set). Release it early with
  // TParsedAccounts::Release, or leave it to the registry.
  static TParsedAccount* Create(TParsedAccounts& accounts, const std::u16string& AFileName);

  TParsedAccount(const TParsedAccount&) = delete;
  TParsedAccount& operator=(const TParsedAccount&) = delete;

  // Plain fields, read and written without side effects.
  std::u16string AccountName;
  std::u16string BankID;
  std::u16string BranchID;
  std::u16string AccountID;
  std::u16string SubAccountID;
  std::u16string AccountRawType;
  uint8_t AccountType = AccountTypeNotSet;
  std::u16string Currency;
  std::u16string RawBalance;
  double Balance = 0;
  std::u16string FileName;
  std::u16string IntuBID;
  std::u16string FinancialOrganization;
  std::u16string FinancialOrganizationID;
  std::u16string TargetAccountName;
  std::u16string TargetAccountID;
  std::u16string TargetAccountRawType;

  TDate MinDate() const { EnsureDateRange(); return FMinDate; }
  TDate MaxDate() const { EnsureDateRange(); return FMaxDate; }
  // The listed transactions, in the order added.
  const std::vector<TParsedTransaction*>& Transactions() const;
  const std::u16string& ListID() const { return FListID; }
  TParsedAccount* ParentAccount() const { return FParentAccount; }
  TParsedAccounts& Registry() const { return *FRegistry; }

  // Appends T (once) and makes this its account, taking it out of its former account's list; widens
  // the date range. T's owner stays its owner.
  void AddTransaction(TParsedTransaction* T);
  // Lists T and owns it until HandOver.
  TParsedTransaction* KeepTransaction(std::unique_ptr<TParsedTransaction> T);
  // Gives up ownership of a kept transaction, which stays listed; nullptr when T is not kept here.
  std::unique_ptr<TParsedTransaction> HandOver(TParsedTransaction* T);
  // Takes T out of the list; the date range is recomputed when next read. A kept transaction has no
  // other owner and is released.
  void RemoveTransaction(TParsedTransaction* T);
  void UpdateMinMaxDateForTransaction(const TParsedTransaction* T);
  void RefreshMinMaxDate();
  bool HasTransactions() const { return FTransactions.size() > FHoles; }

  std::u16string AccountLabel() const;
  static std::u16string GetAccountLabel(const std::u16string& AName, const std::u16string& AId,
                                        const std::u16string& ARawType);
  std::u16string GetAccountID() const;
  std::u16string FinalAccountType() const;
  std::u16string QBJAccountName() const;
  // Account type code from a type text, by keywords.
  static uint8_t GetAccountType(const std::u16string& s);

  // Running balances from RawBalance (read with the given number conventions; when it does not convert,
  // Balance is the start). See the implementation for the walk order.
  void ApplyBalance(bool FromBeginning, bool Backwards,
                    const runtime::TFormatSettings& settings = runtime::TFormatSettings::Invariant());
  // PopulateSecurityById on every transaction, when the registry's security list exists.
  void PopulateSecurities();
  // Finds or creates the account with that label (as TParsedTransaction::AssignAccount) and makes it the
  // parent.
  TParsedAccount* AssignParentAccount(const std::u16string& anAccountLabel, const std::u16string& AFileName);
  void AddViewNotify(TNotifyEvent NotifyProc);

private:
  friend class TParsedTransaction;
  friend class TParsedAccounts;
  friend struct std::default_delete<TParsedAccount>;
  TParsedAccount(TParsedAccounts& accounts, const std::u16string& AFileName);
  // Only the registry releases an account: its listed transactions are left without account, those
  // kept are released, then the notifiers are called in the order added.
  ~TParsedAccount();

  // The range is brought up to date when read: recomputing it on every removal would make
  // releasing a large statement quadratic.
  void EnsureDateRange() const;
  // Takes T out of the list without touching its ownership.
  void unlist(TParsedTransaction* T);
  void compact() const;
  mutable TDate FMinDate = 0;
  mutable TDate FMaxDate = 0;
  mutable bool FDateRangeStale = false;
  // A removed transaction leaves a hole (nullptr) until the list is compacted: removal costs no search
  // and no shift; compaction runs once holes make up half the list, or when the list is read.
  mutable std::vector<TParsedTransaction*> FTransactions;
  mutable size_t FHoles = 0;
  // Some listed transaction holds split parts not built yet: they are built before the list is read,
  // so building them never changes a list while a caller walks it.
  mutable bool FPendingParts = false;
  int FChildCount = 0; // accounts whose ParentAccount is this one
  std::vector<TNotifyEvent> FNotifiers;
  std::u16string FListID;
  TParsedAccount* FParentAccount = nullptr;
  TParsedAccounts* FRegistry;
};

// One category record of a QIF file.
struct TParsedCategory {
  std::u16string Name;
  std::u16string Description;
  std::u16string CategoryType = u"E"; // "E" expense, "I" income
  bool Tax = false;
  double Budget = 0;
  std::u16string TaxSchedule;
  int Row = 0;
};

// One security of an investment statement.
struct TSecurity {
  std::u16string ID;
  std::u16string TypeID;
  std::u16string Name;
  std::u16string Ticker;
};

// Securities by text key (compared without regard to case), in the order registered; owns them.
class TSecurityList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::u16string& Key(int index) const { return FItems.at(index).first; }
  TSecurity& operator[](int index) const { return *FItems.at(index).second; }
  // Index of the key, -1 when absent.
  int IndexOf(const std::u16string& key) const;
  TSecurity* Find(const std::u16string& key) const;
  // Appends a new empty security under the key; returns it.
  TSecurity& Add(const std::u16string& key);

  // By type and identifier (the OFX form): key "TYPE:ID", an empty type counting as "INTERNAL". A new
  // security gets its 0-based position as ID; Name and Ticker are set from the arguments.
  void RegisterSecurityLookup(const std::u16string& ID, const std::u16string& TypeID,
                              const std::u16string& Name, const std::u16string& Ticker);
  // By name (the QIF form): key the trimmed upper-case name. A new security gets its 1-based position
  // as ID and the type "INTERNAL"; Ticker and TypeID are replaced only by non-empty values.
  void RegisterSecurityLookup(const std::u16string& Name, const std::u16string& Ticker,
                              const std::u16string& TypeID);

  // The key under which a security name is registered.
  static std::u16string NameKey(const std::u16string& name);

private:
  std::vector<std::pair<std::u16string, std::unique_ptr<TSecurity>>> FItems;
  std::unordered_map<std::u16string, int> FIndex; // folded key -> position
};

// Milliseconds of a monotonic clock, as the account identifiers use it.
using TTickCountFunc = std::function<uint32_t()>;
uint32_t SystemTickCount();

// The registry of the accounts of one run (all living accounts, in creation order, not owned while they
// live) and the security list. Its end releases the security list and then every remaining account, last
// first.
class TParsedAccounts {
public:
  explicit TParsedAccounts(TTickCountFunc tickCount = SystemTickCount);
  ~TParsedAccounts();

  TParsedAccounts(const TParsedAccounts&) = delete;
  TParsedAccounts& operator=(const TParsedAccounts&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TParsedAccount* operator[](int index) const { return FItems.at(index).get(); }
  int IndexOf(const TParsedAccount* account) const;
  // Releases one account now (nothing happens for an account not registered here).
  void Release(TParsedAccount* account);
  // The first account whose AccountLabel equals the label exactly; nullptr when none.
  TParsedAccount* FindByLabel(const std::u16string& anAccountLabel) const;

  // The security list, created on the first call.
  TSecurityList& Securities();
  // The security list when it exists, nullptr before the first call of Securities().
  TSecurityList* SecuritiesIfCreated() const { return FSecurities.get(); }
  void RegisterSecurityLookup(const std::u16string& ID, const std::u16string& TypeID,
                              const std::u16string& Name, const std::u16string& Ticker) {
    Securities().RegisterSecurityLookup(ID, TypeID, Name, Ticker);
  }
  void RegisterSecurityLookup(const std::u16string& Name, const std::u16string& Ticker,
                              const std::u16string& TypeID) {
    Securities().RegisterSecurityLookup(Name, Ticker, TypeID);
  }

private:
  friend class TParsedAccount;
  std::vector<std::unique_ptr<TParsedAccount>> FItems; // creation order
  std::unique_ptr<TSecurityList> FSecurities;
  TTickCountFunc FTickCount;
};

// Callbacks through which a reader reports progress and hands over its results.
// Progress: mode 0 once at the start (progress 0), 1 during the work, 2 once at the end (progress 0);
// returning false asks the reader to stop.
using TLoadCallback = std::function<bool(int loadmode, int progress)>;
// One finished transaction; from then on the host owns it.
using TImportItemCallback = std::function<void(std::unique_ptr<TParsedTransaction> T)>;
// One finished category record; the host owns it.
using TImportCategoryItemCallback = std::function<void(std::unique_ptr<TParsedCategory> C)>;
// One finished memorized transaction; the host owns it.
using TImportMemorizedItemCallback = std::function<void(std::unique_ptr<TParsedTransaction> C)>;
// Asks the host to discard what it received so far.
using TImportResetCallback = std::function<void()>;

// Releases a host's transactions, last first.
void ReleaseTransactions(std::vector<std::unique_ptr<TParsedTransaction>>& list);

// The longest text a statement field may hold: what one cell of the spreadsheet targets holds. A
// longer field is no statement's; a file holding one is refused (FieldTooLongError) before it
// costs many times its size in memory.
inline constexpr size_t MaxStatementFieldLength = 32767;

// The refusal of filename for a field over MaxStatementFieldLength: what (a line or a tag's value)
// at line (1-based).
runtime::EFileError FieldTooLongError(const std::u16string& filename, size_t line, std::string_view what);

} // namespace morvaine
