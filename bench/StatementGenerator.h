/*
 * Builds a whole statement in one string: a fixed header, one formatted record per transaction
 * and, for OFX, a footer. Both OFX forms share one loop and differ only in the texts they pass to
 * it, while QIF formats the same items itself. The random state runs on between calls, so a second
 * Generate on the same object continues the sequence, and repeating a statement takes a new
 * generator with the same seed.
 */
#pragma once
// Synthetic statements for benchmarks: n bank transactions, each with a type, a posting date with a
// time zone, an amount, an id, a payee and a memo, as OFX 1.x SGML (CRLF line ends, no closing
// tags on leaf elements), OFX 2.x XML or QIF. The content is deterministic for a given seed.
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvaine::bench {

enum class TStatementForm { OfxSgml, OfxXml, Qif };

class TStatementGenerator {
public:
  explicit TStatementGenerator(uint32_t seed = 12345) : FState(seed) {}

  std::string Generate(TStatementForm form, int count) {
    std::string out;
    // An estimate to save reallocations, not a limit: 1,000 QIF items reserve 91,024 bytes, and
    // longer output just grows the string. The count is widened first so that the product is not
    // computed in int.
    out.reserve(static_cast<size_t>(count) * (form == TStatementForm::Qif ? 90 : 260) + 1024);
    switch (form) {
    case TStatementForm::OfxSgml: Sgml(out, count); break;
    case TStatementForm::OfxXml: Xml(out, count); break;
    case TStatementForm::Qif: Qif(out, count); break;
    }
    return out;
  }

private:
  struct TItem {
    const char* Type;
    char Date[16];  // YYYYMMDD
    char Amount[24];
    char Id[32];
    const char* Payee;
    char Memo[48];
  };

  // A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat
  // quickly, so the lowest eight are dropped, leaving 0 to 16,777,215.
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }

  // Draws five numbers whatever the item turns out to be, so equal seeds give the same
  // transactions in each form. An added draw would change all the later items.
  TItem Item(int i) {
    static const char* const payees[] = {"ACME GROCERY #1042",      "CITY WATER & POWER", "COFFEE HOUSE 77",
                                         "ONLINE BOOKS MARKETPLACE", "PAYROLL DEPOSIT",    "GAS STATION 5521",
                                         "PHARMACY DOWNTOWN",        "RESTAURANT LA MESA", "TRANSFER TO SAVINGS"};
    TItem t{};
    const uint32_t r = Next();
    const bool credit = r % 7 == 0;
    t.Type = credit ? "CREDIT" : "DEBIT";
    const int day = i / 3000; // about 3000 transactions a day, going forward in time
    // Months have 28 days here, so each date is valid, and a year is 12 * 28 = 336 days. Item
    // 100,000 falls on day 33, which gives 20200206.
    std::snprintf(t.Date, sizeof t.Date, "%04d%02d%02d", 2020 + day / 336, 1 + day / 28 % 12, 1 + day % 28);
    // Between 1 and 250,000, so an amount is never zero; 12,305 cents of a debit become -123.05.
    const uint32_t cents = Next() % 250000 + 1;
    std::snprintf(t.Amount, sizeof t.Amount, "%s%u.%02u", credit ? "" : "-", cents / 100, cents % 100);
    // The index keeps ids distinct within a statement: item 100,000 gets 202002060100000.
    std::snprintf(t.Id, sizeof t.Id, "%s%07d", t.Date, i);
    t.Payee = payees[Next() % (sizeof payees / sizeof *payees)];
    std::snprintf(t.Memo, sizeof t.Memo, "POS PURCHASE CARD %04u REF %06u", Next() % 10000, Next() % 1000000);
    return t;
  }

  // The stated period ends in 2030, which covers the dates of the first 11,088,000 items.
  void Sgml(std::string& out, int count) {
    Ofx(out, count,
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
        "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
        "<OFX>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STMTRS>\r\n<CURDEF>USD\r\n"
        "<BANKACCTFROM>\r\n<BANKID>121000248\r\n<ACCTID>123456789\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n"
        "<BANKTRANLIST>\r\n<DTSTART>20200101\r\n<DTEND>20301231\r\n",
        "<STMTTRN>\r\n<TRNTYPE>%s\r\n<DTPOSTED>%s120000.000[-5:EST]\r\n<TRNAMT>%s\r\n<FITID>%s\r\n"
        "<NAME>%s\r\n<MEMO>%s\r\n</STMTTRN>\r\n",
        "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>1000.00\r\n<DTASOF>20301231\r\n</LEDGERBAL>\r\n"
        "</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n");
  }

  void Xml(std::string& out, int count) {
    Ofx(out, count,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
        "<OFX>\n  <BANKMSGSRSV1>\n    <STMTTRNRS>\n      <TRNUID>1</TRNUID>\n      <STMTRS>\n"
        "        <CURDEF>USD</CURDEF>\n        <BANKACCTFROM>\n          <BANKID>121000248</BANKID>\n"
        "          <ACCTID>123456789</ACCTID>\n          <ACCTTYPE>CHECKING</ACCTTYPE>\n        </BANKACCTFROM>\n"
        "        <BANKTRANLIST>\n          <DTSTART>20200101</DTSTART>\n          <DTEND>20301231</DTEND>\n",
        "          <STMTTRN>\n            <TRNTYPE>%s</TRNTYPE>\n"
        "            <DTPOSTED>%s120000.000[-5:EST]</DTPOSTED>\n            <TRNAMT>%s</TRNAMT>\n"
        "            <FITID>%s</FITID>\n            <NAME>%s</NAME>\n            <MEMO>%s</MEMO>\n"
        "          </STMTTRN>\n",
        "        </BANKTRANLIST>\n        <LEDGERBAL>\n          <BALAMT>1000.00</BALAMT>\n"
        "          <DTASOF>20301231</DTASOF>\n        </LEDGERBAL>\n      </STMTRS>\n    </STMTTRNRS>\n"
        "  </BANKMSGSRSV1>\n</OFX>\n");
  }

  // recordFormat takes type, date, amount, id, payee and memo, in that order.
  void Ofx(std::string& out, int count, const char* header, const char* recordFormat, const char* footer) {
    out += header;
    char buf[768];
    for (int i = 0; i < count; ++i) {
      const TItem t = Item(i);
      // The escaped payee is a temporary that lives until snprintf returns, so its pointer is good
      // for this call only. The arguments must match the order of the format's placeholders.
      std::snprintf(buf, sizeof buf, recordFormat, t.Type, t.Date, t.Amount, t.Id, Escape(t.Payee).c_str(), t.Memo);
      out += buf;
    }
    out += footer;
  }

  // Cuts the date by position, so 20200206 becomes 02/06/2020. The payee goes in unescaped, as
  // this is plain text, and a caret line closes each record.
  void Qif(std::string& out, int count) {
    out += "!Type:Bank\r\n";
    char buf[256];
    for (int i = 0; i < count; ++i) {
      const TItem t = Item(i);
      // QIF has no zone and no type field: the date is written m/d/y, the id as the check number.
      std::snprintf(buf, sizeof buf, "D%.2s/%.2s/%.4s\r\nT%s\r\nN%s\r\nP%s\r\nM%s\r\n^\r\n", t.Date + 4, t.Date + 6,
                    t.Date, t.Amount, t.Id, t.Payee, t.Memo);
      out += buf;
    }
  }

  // Replaces only the ampersand, as in CITY WATER & POWER; a payee with an angle bracket would
  // need more handling here.
  static std::string Escape(const char* s) {
    std::string r;
    for (; *s; ++s) r += *s == '&' ? std::string("&amp;") : std::string(1, *s);
    return r;
  }

  uint32_t FState;
};

} // namespace morvaine::bench
