/*
 * Checks that a report passed to TSarvexTrace::Write reaches the listener installed on the calling
 * thread and is destroyed on every path tried: no listener, a normal one and one that throws.
 * TCollector records what arrives, while TCountedError keeps the shared counter Live in step with
 * its objects. The tests expect Live to be back at 0 after a write, so none may leave a report
 * behind. The last test pins the error kinds that the report classes give themselves.
 */
#include "sarvex/core/SarvexTrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {
namespace {

// Counts live error-info objects, to prove every report is freed.
int Live = 0;
class TCountedError : public TRecoveryInvalidFormat {
public:
  TCountedError() : TRecoveryInvalidFormat(XlsMessages::GetString(XlsErr::ErrInvalidFormat), u"a.xls", u"0.0.0") {
    ++Live;
  }
  // The override compiles only because the base destructor is virtual, so deleting through a base
  // pointer is counted too.
  ~TCountedError() override { --Live; }
};

// Copies kind and message out of the report, because the report is gone once Write returns and a
// kept reference would dangle.
class TCollector : public ISarvexTraceListener {
public:
  std::vector<std::pair<SarvexError, std::u16string>> Seen;
  bool Raise = false;
  void OnError(const TSarvexErrorInfo& e) override {
    Seen.emplace_back(e.ErrorKind(), e.Message());
    // Thrown after recording, so the report is in Seen even when the listener fails.
    if (Raise) throw std::runtime_error("listener failed");
  }
};

TEST(TSarvexTrace, ReportsReachTheInstalledListenerOnly) {
  EXPECT_FALSE(TSarvexTrace::Get_HasListeners());
  // Write takes ownership, so the report must be freed even with nobody to receive it.
  TSarvexTrace::Write(std::make_unique<TCountedError>());
  EXPECT_EQ(Live, 0);

  TCollector collector;
  {
    // The listener is installed until the inner block ends. The collector is declared outside, so
    // it outlives the scope and can be read afterwards.
    TSarvexTrace::TListenerScope scope(collector);
    EXPECT_TRUE(TSarvexTrace::Get_HasListeners());
    TSarvexTrace::Write(std::make_unique<TXlsxMissingPartError>(
        XlsMessages::GetString(XlsErr::ErrMissingPart, {u"b.xlsx", u"/xl/styles.xml"}), u"b.xlsx", u"/xl/styles.xml"));
    TSarvexTrace::Write(std::make_unique<TCountedError>());
    // Another thread has no listener and sees nothing of this one.
    std::thread([] { EXPECT_FALSE(TSarvexTrace::Get_HasListeners()); }).join();
  }
  EXPECT_FALSE(TSarvexTrace::Get_HasListeners());
  EXPECT_EQ(Live, 0);
  ASSERT_EQ(collector.Seen.size(), 2u);
  EXPECT_EQ(collector.Seen[0].first, SarvexError::XlsxMissingPart);
  EXPECT_EQ(collector.Seen[0].second, u"The file \"b.xlsx\" doesn't contain the part \"/xl/styles.xml\".");
  // Compares the number itself, so renumbering the enumerator would fail here.
  EXPECT_EQ(static_cast<int32_t>(collector.Seen[1].first), 0x602);
}

TEST(TSarvexTrace, RaisingListenerStillFreesTheReport) {
  TCollector collector;
  collector.Raise = true;
  TSarvexTrace::TListenerScope scope(collector);
  // The listener's exception passes through Write to the caller, and the report is freed while the
  // stack unwinds.
  EXPECT_THROW(TSarvexTrace::Write(std::make_unique<TCountedError>()), std::runtime_error);
  EXPECT_EQ(Live, 0);
}

TEST(TSarvexTrace, KindsOfTheReportClasses) {
  EXPECT_EQ(TXlsTooManyPageBreaksError(u"m", u"f").ErrorKind(), SarvexError::XlsTooManyPageBreaks);
  EXPECT_EQ(TXlsxInvalidNameError(u"m", u"f", u"n", u"=x").ErrorKind(), SarvexError::XlsxInvalidName);
  EXPECT_EQ(TPdfFontNotFoundError(u"m", u"a", u"b").ErrorKind(), SarvexError::PdfFontNotFound);
  const TRecoveryInvalidNameError name(u"The file has an invalid name.", u"f.xls", 3, u"short body");
  EXPECT_EQ(static_cast<int32_t>(name.ErrorKind()), 0x600);
  EXPECT_EQ(name.Position, 3);
  EXPECT_EQ(TRecoveryInvalidFormulaTokens(u"m", u"f").ErrorKind(), SarvexError::RecoveryInvalidFormulaTokens);
}

} // namespace
} // namespace sarvex
