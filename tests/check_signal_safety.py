"""Checks what runs in a signal handler against what the code calls.

The terminal backend's signal exit, LeaveOnSignal (console/terminal/signals.cpp), runs inside a
signal handler, and so does everything it calls: giving the terminal back, the rescue of unsaved
edits through the file service, the exit notes. console/terminal/signals.h lists those
procedures by the header that declares them, and the system functions they may call, in lines
like these under "What runs in a signal handler":

    //   console/terminal/restore.h     RestoreTerminalNow
    //   console/services/files.h       OpenFileForReading, IdentifyFile, ReadFileAt,
    //                                  CloseFile
    //   system                         write, poll, tcsetattr

(a first column without ".h", such as "system" or "C++", lists functions of the system and its
libraries; "std::" is left off when a call is compared with them). This check follows the calls
from LeaveOnSignal through the definitions of the five layers (the in-memory backend, which has no
signal exits, left out), and names, as FILE:LINE:

- a procedure of the tree that it reaches and the list leaves out, or lists under a header that
  does not declare it;
- a declaration of a procedure it reaches whose own comment, the lines right above it, does not
  say "async-signal-safe" (a comment that says "not async-signal-safe" does not count), so that a
  declaration moved away from its comment, or a new procedure put among marked ones, is named;
- a call of a function of no unit of the tree that the list's system lines leave out;
- a procedure the list names that nothing in a signal handler calls, so that the list stays the
  list of what runs there.

A unit's own helpers (in an unnamed namespace, or static) are followed but need no mark: the
mark of the procedure they serve covers them. The calls are read from the text, not compiled:
a call through a pointer is not seen.

    python3 tests/check_signal_safety.py [ROOT]

ROOT is the source tree (default: the one this script is in). The exit status is 1 when there
is a fault.
"""

import pathlib
import re
import sys

LAYERS = ["app", "edit", "screen", "track", "console"]
LEFT_OUT = ["console/memory/"]  # the in-memory backend: no signal exits
LIST_HEADER = "console/terminal/signals.h"
LIST_START = "What runs in a signal handler"
ROOT_PROCEDURE = "LeaveOnSignal"
ROOT_SOURCE = "console/terminal/signals.cpp"

LIST_ROW = re.compile(r"^// {3}(\S+) {2,}(\S.*)$")
LIST_MORE = re.compile(r"^// {5,}(\S.*)$")
MARK = re.compile(r"(?<!not )async-signal-safe", re.IGNORECASE)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
CALL = re.compile(r"([A-Za-z_]\w*)\s*(?:<[^<>;(){}]*>)?\s*\(")  # f(...) and f<N>(...)
# Words that a parenthesis follows without a call.
NOT_CALLS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "alignas", "decltype",
             "static_assert", "noexcept", "catch", "typeid", "offsetof", "defined", "throw",
             "operator", "requires", "static_cast", "reinterpret_cast", "const_cast",
             "dynamic_cast"}
# Words before a name that still leave it a call, not a declaration ("return Foo(x)").
BEFORE_CALLS = {"return", "else", "case", "throw", "do", "and", "or", "not", "co_return"}
LAMBDA = re.compile(r"([A-Za-z_]\w*)\s*=\s*\[")


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked out,
    line breaks kept, so that offsets still give the line."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


class Procedure:
    def __init__(self, name, path, line, internal, body=None):
        self.name = name
        self.path = path
        self.line = line
        self.internal = internal
        self.body = body  # (start, end) offsets in the stripped text of path, or None


def declared_name(head):
    """The name a top-level statement declares as a procedure, and where it stands in the
    statement, or (None, 0): the word before its first parenthesis, with no "=" before it."""
    paren = head.find("(")
    if paren < 0:
        return None, 0
    before = head[:paren].rstrip()
    if "=" in before or re.search(r"\b(using|typedef|struct|enum|class|union)\b", before):
        return None, 0
    match = re.search(r"([A-Za-z_]\w*)$", before)
    if not match or match.group(1) in NOT_CALLS:
        return None, 0
    if not before[:match.start()].strip():
        return None, 0  # a call or a macro at the top level, no declaration
    return match.group(1), match.start()


def top_level_procedures(path, code):
    """The procedures declared or defined at namespace level of one file."""
    found = []
    stack = []  # for each open brace: "namespace", "anonymous", "body" or "other"
    start = 0

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    def internal():
        return "anonymous" in stack

    i = 0
    while i < len(code):
        c = code[i]
        at_top = all(kind in ("namespace", "anonymous") for kind in stack)
        if c == "{":
            if at_top:
                head = code[start:i]
                name, at = declared_name(head) if head.rstrip().endswith(
                    (")", "const", "noexcept", "override")) else (None, 0)
                if re.search(r"\bnamespace\b", head):
                    stack.append("anonymous" if re.search(r"\bnamespace\s*$", head)
                                 else "namespace")
                elif re.match(r'\s*extern\s*"\s*"\s*$', head):
                    stack.append("namespace")
                elif name:
                    found.append(Procedure(name, path, line_of(start + at),
                                           internal() or bool(re.search(r"\bstatic\b", head)),
                                           body=[i, None]))
                    stack.append("body")
                else:
                    stack.append("other")
            else:
                stack.append("other")
            start = i + 1
        elif c == "}":
            kind = stack.pop() if stack else None
            if kind == "body":
                found[-1].body[1] = i
            if all(k in ("namespace", "anonymous") for k in stack):
                start = i + 1
        elif c == ";" and at_top:
            head = code[start:i]
            name, at = declared_name(head)
            if name:
                found.append(Procedure(name, path, line_of(start + at),
                                       internal() or bool(re.search(r"\bstatic\b", head))))
            start = i + 1
        i += 1
    return found


def calls_in(code, body):
    """(name, qualifier, offset) of each call in the body: qualifier is "std" for std::name, "::"
    for ::name and "" for a name alone; calls of members, keywords, macros and local lambdas are
    left out, and so are declarations that look like calls ("Type name(...)")."""
    start, end = body
    text = code[start:end]
    lambdas = set(LAMBDA.findall(text))
    for match in CALL.finditer(text):
        name = match.group(1)
        if name in NOT_CALLS or name in lambdas or re.fullmatch(r"[A-Z_][A-Z0-9_]*", name):
            continue  # a keyword, a local lambda, or a macro
        before = text[:match.start()].rstrip()
        if before.endswith((".", "->")):
            continue  # a member of a value
        qualifier = ""
        if before.endswith(">::"):
            continue  # a member of a template type
        if before.endswith("::"):
            qualified = re.search(r"(\w*)\s*::$", before)
            qualifier = qualified.group(1) if qualified else ""
            if qualifier not in ("", "std"):
                continue  # a member of a type
            qualifier = qualifier or "::"
        else:
            word = re.search(r"([A-Za-z_]\w*)$", before)
            if word and word.group(1) not in BEFORE_CALLS:
                continue  # a declaration with a constructor's arguments: "Type name(...)"
            if re.search(r"[A-Za-z_]\w*\s*<[^<>;(){}]*>$", before):
                continue  # the same with a template type: "Text<20> name(...)"
        yield name, qualifier, start + match.start()


def read_tree(root):
    """For each file of the layers: its raw lines, its stripped code and its procedures."""
    files = {}
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for source in sorted(folder.rglob("*")):
            relative = source.relative_to(root).as_posix()
            if source.suffix not in (".h", ".cpp") or relative.startswith(tuple(LEFT_OUT)):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            code = strip_code(text)
            files[relative] = (text.splitlines(), code, top_level_procedures(relative, code))
    return files


def read_list(root):
    """The list of console/terminal/signals.h: {procedure: (its header there, the line it is
    named in)} and the set of system functions it allows; None when the tree has no such
    header."""
    header = root / LIST_HEADER
    if not header.is_file():
        return None
    listed, system = {}, set()
    column = None
    inside = False
    for number, line in enumerate(header.read_text(encoding="utf-8").splitlines(), 1):
        if LIST_START in line:
            inside = True
            continue
        if not inside:
            continue
        row = LIST_ROW.match(line)
        more = LIST_MORE.match(line)
        if row:
            column, names = row.group(1), row.group(2)
        elif more and column is not None:
            names = more.group(1)
        elif line.startswith("//"):
            column = None  # prose between or after the rows
            continue
        else:
            break
        names = re.sub(r"\([^)]*\)", "", names).replace("std::", "")
        for name in IDENTIFIER.findall(names):
            if name in ("and", "with"):
                continue
            if column.endswith(".h"):
                listed[name] = (column, number)
            else:
                system.add(name)
    return listed, system


def comment_above(lines, line):
    """The comment lines right above line (1-based), over template and attribute lines."""
    index = line - 2
    while index >= 0 and re.match(r"\s*(template\s*<.*>|\[\[\w+\]\])\s*$", lines[index]):
        index -= 1
    block = []
    while index >= 0 and lines[index].lstrip().startswith("//"):
        block.append(lines[index].lstrip()[2:].strip())
        index -= 1
    return " ".join(reversed(block))


def check(root):
    files = read_tree(root)
    found_list = read_list(root)
    if found_list is None or ROOT_SOURCE not in files:
        return ["%s or %s is missing: there is no signal exit to check" % (LIST_HEADER,
                                                                            ROOT_SOURCE)]
    listed, system = found_list
    public, local = {}, {}
    declarations = {}  # name -> [(header, line)]
    for path, (_, _, procedures) in files.items():
        for procedure in procedures:
            if procedure.internal:
                if procedure.body:
                    local.setdefault((path, procedure.name), []).append(procedure)
            elif procedure.body:
                public.setdefault(procedure.name, []).append(procedure)
            if path.endswith(".h") and not procedure.internal:
                declarations.setdefault(procedure.name, []).append((path, procedure.line))

    faults = []
    reached = {}  # name -> the chain of calls that reaches it
    queue = [(p, [ROOT_PROCEDURE]) for p in public.get(ROOT_PROCEDURE, [])
             if p.path == ROOT_SOURCE]
    if not queue:
        return ["%s defines no %s" % (ROOT_SOURCE, ROOT_PROCEDURE)]
    reached[ROOT_PROCEDURE] = [ROOT_PROCEDURE]
    seen = set()
    unlisted_system = set()
    while queue:
        procedure, chain = queue.pop(0)
        key = (procedure.path, procedure.line, procedure.name)
        if key in seen:
            continue
        seen.add(key)
        _, code, _ = files[procedure.path]
        for name, qualifier, offset in calls_in(code, procedure.body):
            where = "%s:%d" % (procedure.path, code.count("\n", 0, offset) + 1)
            own = local.get((procedure.path, name)) if not qualifier else None
            theirs = public.get(name, []) if not qualifier else []
            if own:
                queue.extend((p, chain + [name]) for p in own)
            elif theirs or (not qualifier and name in declarations):
                if name not in reached:
                    reached[name] = chain + [name]
                    faults.extend(unlisted(name, where, chain + [name], listed, declarations))
                queue.extend((p, chain + [name]) for p in theirs)
            elif name not in system and name not in unlisted_system:
                unlisted_system.add(name)
                faults.append("%s calls %s%s, which runs in a signal handler (%s) and is no system "
                              "function the list of %s allows" % (
                                  where, "std::" if qualifier == "std" else "", name,
                                  " -> ".join(chain), LIST_HEADER))

    for name in sorted(reached):
        for header, line in declarations.get(name, []):
            lines = files[header][0]
            if not MARK.search(comment_above(lines, line)):
                faults.append("%s:%d declares %s, which runs in a signal handler (%s), without "
                              "marking it async-signal-safe" % (
                                  header, line, name, " -> ".join(reached[name])))
    for name, (header, line) in sorted(listed.items()):
        if name not in reached:
            faults.append("%s:%d lists %s, which nothing in a signal handler calls" % (
                LIST_HEADER, line, name))
    return faults


def unlisted(name, where, chain, listed, declarations):
    headers = sorted({header for header, _ in declarations.get(name, [])})
    if name not in listed:
        yield "%s calls %s (%s), which runs in a signal handler (%s) and which the list of %s " \
              "leaves out" % (where, name, ", ".join(headers) or "declared in no header",
                              " -> ".join(chain), LIST_HEADER)
    elif listed[name][0] not in headers:
        yield "%s:%d lists %s under %s, which does not declare it (%s does)" % (
            LIST_HEADER, listed[name][1], name, listed[name][0],
            ", ".join(headers) or "no header")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    if faults:
        print("%d fault(s) in what runs in a signal handler" % len(faults))
        return 1
    print("every procedure that runs in a signal handler is in the list of %s under its header "
          "and marked async-signal-safe there, every system function it calls is in that list, "
          "and the list names nothing else" % LIST_HEADER)
    return 0


if __name__ == "__main__":
    sys.exit(main())
