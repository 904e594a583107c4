#pragma once
// Small OFX statements built in the test, so a fixture shows exactly what a case needs.
#include <cstdio>
#include <string>

namespace morvaine::test {

// One bank statement of count transactions: amounts alternate between deposits of (i + 1) and
// withdrawals of (i + 1) / 2, payees are payeePrefix followed by the number.
inline std::string OfxStatement(int count, const std::string& accountId = "1234",
                                const std::string& payeePrefix = "PAYEE ", const std::string& accountType = "CHECKING") {
  std::string s = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1><STMTTRNRS><STMTRS>\n"
                  "<CURDEF>USD\n<BANKACCTFROM><BANKID>121000248<ACCTID>" +
                  accountId + "<ACCTTYPE>" + accountType + "</BANKACCTFROM>\n<BANKTRANLIST>\n";
  for (int i = 0; i < count; ++i) {
    char amount[32];
    std::snprintf(amount, sizeof amount, i % 2 == 0 ? "%d.00" : "-%d.50", i + 1);
    char date[16];
    std::snprintf(date, sizeof date, "202403%02d", 1 + i % 28);
    s += "<STMTTRN>\n<TRNTYPE>" + std::string(i % 2 == 0 ? "CREDIT" : "DEBIT") + "\n<DTPOSTED>" + date +
         "120000\n<TRNAMT>" + amount + "\n<FITID>F" + std::to_string(i) + "\n<NAME>" + payeePrefix +
         std::to_string(i) + "\n<MEMO>Memo, " + std::to_string(i) + "\n</STMTTRN>\n";
  }
  s += "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>100.00<DTASOF>20240316</LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
  return s;
}

} // namespace morvaine::test
