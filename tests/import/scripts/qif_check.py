"""A strict QIF reader, written from the format's published line codes, that checks documents our
QIF writer wrote. Arguments: triples of (statement file, our reader's dump of it as JSON lines, the
QIF document written from it).

For each triple:
1. The written document reads strictly: every record stands in a section of a known type, and each
   of its lines has a code that the section's type defines (an investment line such as Y, I, Q or O
   in a bank section is refused, as QIF readers refuse it: "Unknown line code").
2. Its transactions are those our reader found in the statement: date, amount without sign (the
   writer gives a trade the sign of its action) and payee. Memorized records of a QIF statement,
   which no one receives and so stay with their account, may stand beside them.
3. When the statement is a QIF document that reads strictly too, both documents hold the same
   transactions in sections of the same kind (bank-like or investment): amount, security, quantity
   and investment action.
Prints one line per difference and a summary; exits 1 on any difference.
"""
import json
import re
import sys
from decimal import Decimal

# Line codes of the published format, by kind of section.
BANK_CODES = set("DTUMCNPALFSE$%")
INVESTMENT_CODES = set("DNYIQTUCPMOL$")
TRANSACTION_SECTIONS = {"BANK": "bank", "CASH": "bank", "CCARD": "bank", "OTH A": "bank", "OTH L": "bank",
                        "INVST": "investment"}
# Sections that hold no transactions: their records are skipped.
OTHER_SECTIONS = {"CAT", "CLASS", "MEMORIZED", "SECURITY", "PRICES", "BUDGET", "INVITEM", "TEMPLATE", "TAG"}
CENT = Decimal("0.01")


class QIFError(Exception):
    pass


def amount(text, strict=True):
    text = text.replace(",", "").strip()
    try:
        return Decimal(text).quantize(CENT) if text else None
    except ArithmeticError:
        if strict:
            raise QIFError(f"not a number: {text}")
        return None


def read_qif(path, strict=True):
    """The transactions of a QIF document as dicts, and the records of its memorized sections (read
    leniently); QIFError when it does not read strictly. Not strict: unknown sections and line codes
    are passed over."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    kind = None  # None: no section yet; "skip": a section without transactions
    records, fields = [], []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line:
            continue
        if line.startswith("!"):
            if fields and strict:
                raise QIFError(f"line {number}: a record without its end mark before {line}")
            fields = []
            header = line[1:].upper()
            if header.startswith("TYPE:"):
                name = header[5:].strip()
                if name in TRANSACTION_SECTIONS:
                    kind = TRANSACTION_SECTIONS[name]
                elif name == "MEMORIZED":
                    kind = "memorized"
                elif name in OTHER_SECTIONS or not strict:
                    kind = "skip"
                else:
                    raise QIFError(f"line {number}: unknown section type {line}")
            elif header in ("ACCOUNT", "OPTION:AUTOSWITCH", "CLEAR:AUTOSWITCH") or not strict:
                kind = "skip"
            else:
                raise QIFError(f"line {number}: unknown header {line}")
            continue
        if kind is None and line.startswith("#"):
            continue  # a comment ahead of the first section
        if kind is None:
            if strict:
                raise QIFError(f"line {number}: a record before any section")
            kind = "bank"
        if line == "^" or (line.startswith("^") and not strict):
            if kind != "skip" and fields:
                records.append((kind, fields))
            fields = []
            continue
        if kind == "skip":
            continue
        code = line[0]
        allowed = {"investment": INVESTMENT_CODES, "bank": BANK_CODES}.get(kind)
        if strict and allowed is not None and code not in allowed:
            raise QIFError(f"line {number}: Unknown line code: {code} in a {kind} section")
        fields.append((code, line[1:]))
    if fields and strict:
        raise QIFError("the last record has no end mark")

    transactions, memorized = [], []
    for kind, fields in records:
        t = {"kind": kind, "date": None, "amount": None, "payee": "", "security": "", "quantity": Decimal(0),
             "action": ""}
        in_split = False
        for code, value in fields:
            if code == "D":
                t["date"] = value
            elif code in "TU" and t["amount"] is None:
                t["amount"] = amount(value, strict)
            elif code == "P":
                t["payee"] = value
            elif code == "N" and kind == "investment":
                t["action"] = value.strip().upper()
            elif code == "Y":
                t["security"] = value.strip()
            elif code == "Q":
                t["quantity"] = amount(value, strict) or Decimal(0)
            elif code in "SE":
                in_split = True
            elif code == "$" and kind == "investment" and not in_split and t["amount"] is None:
                t["amount"] = amount(value, strict)
            elif code in "TUQ$":
                amount(value, strict)  # a number all the same
        if t["amount"] is None:
            t["amount"] = Decimal(0).quantize(CENT)
        (memorized if kind == "memorized" else transactions).append(t)
    return transactions, memorized


def iso_date(written):
    """A date as the writer writes it for Quicken (MM/DD'YYYY), as YYYY-MM-DD."""
    m = re.fullmatch(r"(\d\d)/(\d\d)'(\d{4})", written or "")
    return f"{m.group(3)}-{m.group(1)}-{m.group(2)}" if m else None


def clean_payee(payee):
    # The characters the writer replaces, its length limit, and blanks as the payee mapping leaves them.
    return " ".join(payee.replace("*", "-").replace("!", ".").replace("'", " ")[:255].split())


def trade(t):
    # A trade is written with the amount of its action, without sign.
    return t["quantity"] != 0


def action(t):
    # The writer names every kind of purchase and sale by its first word.
    a = t["action"]
    for word in ("BUY", "SELL"):
        if a.startswith(word) and a != word + "X":
            return word
    return a


def compare(ours, theirs, extra, key, loose):
    """An empty text when ours holds the items of theirs by key and, beside them, the extra items by
    the loose key; otherwise what differs."""
    ours = list(ours)
    only_theirs = []
    for t in theirs:
        match = next((o for o in ours if key(o) == key(t)), None)
        if match is None:
            only_theirs.append(key(t))
        else:
            ours.remove(match)
    extra = [loose(t) for t in extra]
    only_ours = []
    for o in ours:
        if loose(o) in extra:
            extra.remove(loose(o))
        else:
            only_ours.append(key(o))
    if not only_ours and not only_theirs and not extra:
        return ""
    return (f"only in the written document {sorted(only_ours)}, only in the statement {sorted(only_theirs)}"
            + (f", memorized records not written {extra}" if extra else ""))


def main(args):
    failures = checked = strict = 0
    for original, dump, written in zip(args[0::3], args[1::3], args[2::3]):
        name = original.rsplit("/", 1)[-1]
        checked += 1
        try:
            ours, _ = read_qif(written)
        except QIFError as e:
            failures += 1
            print(f"{name}: the written document does not read: {e}")
            continue
        # A memorized record that no one receives stays with its account and is written with it.
        theirs, memorized = None, []
        if original.lower().endswith(".qif"):
            try:
                theirs, memorized = read_qif(original)
            except QIFError:
                _, memorized = read_qif(original, strict=False)  # only our reading of it is compared
        with open(dump, encoding="utf-8") as f:
            dumped = [o for o in map(json.loads, f) if o["kind"] == "transaction" and not o.get("splitPart")]
        # Date, amount without sign (the writer gives a trade the sign of its action) and payee
        # against our reading of the statement; signs are compared below.
        key = lambda t: (t["date"], abs(t["amount"]), clean_payee(t["payee"]))
        expected = [{"date": o["date"], "amount": Decimal(str(o["amount"])).quantize(CENT), "payee": o["payee"]}
                    for o in dumped]
        actual = [dict(t, date=iso_date(t["date"]) or "") for t in ours]
        extra = [dict(t, date=iso_date(t["date"]) or "") for t in memorized]
        difference = compare(actual, expected, extra, key, lambda t: key(t)[1:])
        if difference:
            failures += 1
            print(f"{name}: {difference}")
            continue
        if theirs is None:
            continue
        strict += 1
        # Section kind, amount, security, quantity and action against the strict reading of the
        # statement.
        key = lambda t: (t["kind"], abs(t["amount"]) if trade(t) else t["amount"], t["security"], t["quantity"],
                         action(t))
        difference = compare(ours, theirs, memorized, key, lambda t: key(t)[1:])
        if difference:
            failures += 1
            print(f"{name}: {difference}")
    print(f"{checked} documents ({strict} of them QIF statements that read strictly too), {failures} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
