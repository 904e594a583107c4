#!/usr/bin/python3
"""Services the subsystems promise each other, checked against the sources.

Reads the neighbouring-service sections of the design documents (the sections numbered
0.N), takes every backticked type name (T..., I..., E...) and every Type.Member name,
and looks each up in src/: a type must be declared there (class, struct, union, enum, using,
typedef or namespace), a member must be declared inside that type (or one of its bases). Create
and the implicit conversions are the C++ constructors, present with their type; a name such as
TNoFill_Create, or one ending in RTTI (TShapeTypeRTTI, the name of a value), is a free function,
and a member TType.Name is present as the free function TType_Name. The prefix Srx one document uses is read as Vev.

Usage: service-walk.py [--docs DIR] [--src DIR] [--pending FILE] [--all]
Prints one line per missing service ("type NAME" or "member TYPE.MEMBER"), then a summary line
"services: T types (P present), M members (Q present), N missing, K pending". With --pending the
exit status is 1 when a missing service is not listed there, or a listed one is no longer missing.
"""
import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

SECTION = re.compile(r"^# \w+ 0\.\d+:.*?$(.*?)(?=^# |\Z)", re.M | re.S)
TICK = re.compile(r"`([^`\n]+)`")
TYPE_NAME = re.compile(r"^(?:T|I|E)[A-Z]\w*$")
FUNCTION_NAME = re.compile(r"^T\w*(?:_\w+|RTTI)$")  # a free function such as TNoFill_Create or TShapeTypeRTTI
MEMBER_NAME = re.compile(r"^([A-Z]\w*)(?:<[^>]*>)?\.(&?\w+)$")
OPERATORS = {"&op_Equality": "operator\\s*==", "&op_Inequality": "operator\\s*!="}


def canonical(name):
    # One document writes the library prefix Srx where the code uses Vev.
    return name.replace("Srx", "Vev")


def named_services(docs_dir):
    types, members = set(), set()
    for path in sorted(glob.glob(os.path.join(docs_dir, "*.md"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for section in SECTION.finditer(text):
            for tick in TICK.finditer(section.group(1)):
                word = canonical(tick.group(1).strip())
                word = re.sub(r"<[^>]*>$", "", word)
                m = MEMBER_NAME.match(word)
                if m:
                    members.add((m.group(1), m.group(2)))
                    if TYPE_NAME.match(m.group(1)):
                        types.add(m.group(1))
                elif TYPE_NAME.match(word):
                    types.add(word)
    return types, members


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def body_end(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


DECL = re.compile(
    r"\b(class|struct|union|enum\s+class|enum\s+struct|enum|namespace)\s+"
    r"(?:alignas\s*\([^)]*\)\s*|\[\[[^\]]*\]\]\s*|[A-Z_]+_EXPORT\s+)*((?:\w+::)*\w+)\s*(final\s*)?(:[^;{]*)?\{")
OPAQUE_ENUM = re.compile(r"\benum\s+(?:class|struct)\s+(\w+)\s*:\s*[\w:]+\s*;")
ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*([^;]+);")
TYPEDEF = re.compile(r"\btypedef\s+([^;]+?)\b(\w+)\s*;")


class Index:
    def __init__(self, src_dir):
        self.bodies = {}   # name -> list of body texts
        self.bases = {}    # name -> set of base names
        self.aliases = {}  # name -> target text
        self.functions = set()
        for path in sorted(glob.glob(os.path.join(src_dir, "**", "*.h"), recursive=True) +
                           glob.glob(os.path.join(src_dir, "**", "*.cpp"), recursive=True)):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for m in DECL.finditer(text):
                open_at = m.end() - 1
                name = m.group(2).split("::")[-1]
                self.bodies.setdefault(name, []).append(text[open_at:body_end(text, open_at) + 1])
                if m.group(4):
                    self.bases.setdefault(name, set()).update(re.findall(r"\b([A-Z]\w*)\b", m.group(4)))
            for m in OPAQUE_ENUM.finditer(text):
                self.bodies.setdefault(m.group(1), []).append("")
            for m in ALIAS.finditer(text):
                self.aliases.setdefault(m.group(1), m.group(2))
            self.functions.update(re.findall(r"\b(T\w*_\w+|T\w*RTTI)\s*\(", text))
            for m in TYPEDEF.finditer(text):
                self.aliases.setdefault(m.group(2), m.group(1))

    def has_type(self, name):
        if FUNCTION_NAME.match(name):
            return name in self.functions
        return name in self.bodies or name in self.aliases

    def has_member(self, owner, member, seen=None):
        seen = seen or set()
        if owner in seen:
            return False
        seen.add(owner)
        pattern = OPERATORS.get(member)
        if member in ("&op_Implicit", "Create"):
            # Construction: the C++ constructor (or a static Create) of a declared type.
            return self.has_type(owner)
        if owner + "_" + member in self.functions:
            # One document names as a member what another names as its free function (TType_Name).
            return True
        regex = re.compile(pattern if pattern else r"\b" + re.escape(member) + r"\b")
        for body in self.bodies.get(owner, []):
            if regex.search(body):
                return True
        related = set(self.bases.get(owner, set()))
        if owner in self.aliases:
            related.update(re.findall(r"\b([A-Z]\w*)\b", self.aliases[owner]))
        return any(self.has_member(other, member, seen) for other in related)


def default_documents():
    # The shared documents sit beside the checkout, or beside the folder of worktrees.
    for up in ("..", os.path.join("..", "..")):
        folder = os.path.normpath(os.path.join(ROOT, up, "shared", "spec"))
        if os.path.isdir(folder):
            return folder
    return os.path.normpath(os.path.join(ROOT, "..", "shared", "spec"))


class Uses:
    """A rough look for uses: a type named outside its own declaration, a member reached through
    ".", "->" or "::" on a line that does not define it."""

    def __init__(self, folders):
        self.lines = []
        for folder in folders:
            for path in sorted(glob.glob(os.path.join(folder, "**", "*.h"), recursive=True) +
                               glob.glob(os.path.join(folder, "**", "*.cpp"), recursive=True)):
                with open(path, encoding="utf-8", errors="replace") as f:
                    self.lines.extend(l for l in strip_comments(f.read()).split("\n") if l.strip())
        self.text = "\n".join(self.lines)

    def type_used(self, name):
        declaration = re.compile(r"\b(class|struct|union|enum|namespace|using)\s+(\w+::)*" + re.escape(name) + r"\b")
        return any(declaration.search(l) is None for l in self.lines if re.search(r"\b" + re.escape(name) + r"\b", l))

    def member_used(self, owner, member):
        if member.startswith("&") or member == "Create":
            return self.type_used(owner)
        if re.search(r"\b" + re.escape(owner + "_" + member) + r"\b", self.text):
            return self.type_used(owner + "_" + member)
        reach = re.compile(r"(\.|->|::)" + re.escape(member) + r"\b")
        definition = re.compile(r"^\S.*\b" + re.escape(owner) + r"::" + re.escape(member) + r"\s*\(")
        if any(definition.search(l) is None for l in self.lines if reach.search(l)):
            return True
        # A call inside the type itself: the name followed by "(" with no return type before it.
        call = re.compile(r"(^|[^\w.>:])" + re.escape(member) + r"\s*\(")
        for l in self.lines:
            m = call.search(l)
            if not m:
                continue
            before = l[:m.start() + len(m.group(1))].strip()
            words = re.findall(r"\w+", before)
            if not before or (words and words[-1] in ("return", "else", "co_return")) or \
                    not re.fullmatch(r"[\w:<>,\*&\s]*", before):
                return True
        return False


def read_pending(path):
    pending = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, reason = line.partition(" | ")
            pending[key.strip()] = reason.strip()
    return pending


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", default=default_documents())
    parser.add_argument("--src", default=os.path.join(ROOT, "src"))
    parser.add_argument("--pending")
    parser.add_argument("--all", action="store_true", help="list present services too")
    parser.add_argument("--callers", action="store_true",
                        help="list present services that nothing in src/ or tests/ seems to use")
    args = parser.parse_args()

    types, members = named_services(args.docs)
    if not types and not members:
        print("no services found under " + args.docs, file=sys.stderr)
        return 2
    index = Index(args.src)
    missing = []
    present_types = present_members = 0
    for name in sorted(types):
        if index.has_type(name):
            present_types += 1
            if args.all:
                print("present type " + name)
        else:
            missing.append("type " + name)
    for owner, member in sorted(members):
        if index.has_member(owner, member):
            present_members += 1
            if args.all:
                print("present member %s.%s" % (owner, member))
        else:
            missing.append("member %s.%s" % (owner, member))

    if args.callers:
        uses = Uses([args.src, os.path.join(ROOT, "tests")])
        for name in sorted(types):
            if index.has_type(name) and not uses.type_used(name):
                print("no caller: type " + name)
        for owner, member in sorted(members):
            if index.has_member(owner, member) and not uses.member_used(owner, member):
                print("no caller: member %s.%s" % (owner, member))

    pending = read_pending(args.pending) if args.pending else {}
    unlisted = [m for m in missing if m not in pending]
    stale = [p for p in pending if p not in missing]
    for line in missing:
        print(line + (" | " + pending[line] if line in pending else ""))
    for line in stale:
        print("no longer missing, remove from the pending list: " + line)
    print("services: %d types (%d present), %d members (%d present), %d missing, %d pending" %
          (len(types), present_types, len(members), present_members, len(missing), len(missing) - len(unlisted)))
    if args.pending and (unlisted or stale):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
