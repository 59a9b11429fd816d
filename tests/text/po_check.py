#!/usr/bin/env python3
"""Checks the translations in po/ against the texts in the code.

    po_check.py REPO_ROOT

- po/brisvane.pot is current: xgettext over src/ (as scripts/update-po runs
  it) finds exactly its texts;
- there is one PO file per language the build compiles (src/CMakeLists.txt);
- msgfmt --check accepts each;
- each covers every text of the template: translated, not fuzzy, every
  plural form there (as many as its Plural-Forms header says), with the same
  placeholders as the English text (%s, %d, %1$s...) and, for a button's
  "_X", a mnemonic of its own.
Any failure is listed and ends the run with status 1.
"""
import re
import subprocess
import sys
import tempfile
from collections import Counter
from pathlib import Path

ROOT = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(ROOT / "src" / "text"))
import po_to_cpp  # noqa: E402  (the build's own PO reader)

PLACEHOLDER = re.compile(rb"%(?:([1-9][0-9]?)\$)?([sd%])")
failures = []


def placeholders(text):
    """The conversions by argument: Counter of (position, conversion)."""
    found, seq = Counter(), 0
    for m in PLACEHOLDER.finditer(text):
        if m.group(2) == b"%":
            continue
        if m.group(1):
            found[(int(m.group(1)), m.group(2))] += 1
        else:
            seq += 1
            found[(seq, m.group(2))] += 1
    return found


def texts(entries):
    """msgid -> entry, without the header."""
    return {e["msgid"]: e for e in entries if e["msgid"] != b""}


def extract():
    sources = sorted(str(p.relative_to(ROOT)) for p in (ROOT / "src").rglob("*")
                     if p.suffix in (".cpp", ".h"))
    with tempfile.TemporaryDirectory() as tmp:
        listing = Path(tmp) / "sources"
        listing.write_text("\n".join(sources) + "\n")
        out = Path(tmp) / "now.pot"
        subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=Tr",
                        "--keyword=TrN:1,2", "--keyword=N_", "--omit-header",
                        f"--files-from={listing}", f"--output={out}"],
                       cwd=ROOT, check=True)
        return po_to_cpp.parse(out) if out.exists() else []


def main():
    template = texts(po_to_cpp.parse(ROOT / "po" / "brisvane.pot"))
    now = texts(extract())
    for msgid in sorted(set(now) - set(template)):
        failures.append(f"brisvane.pot lacks {msgid!r}: run scripts/update-po")
    for msgid in sorted(set(template) - set(now)):
        failures.append(f"brisvane.pot has {msgid!r}, which the code no longer has: run "
                        "scripts/update-po")
    for msgid, e in now.items():
        if msgid in template and template[msgid].get("msgid_plural") != e.get("msgid_plural"):
            failures.append(f"brisvane.pot has another plural for {msgid!r}")

    cmake = (ROOT / "src" / "CMakeLists.txt").read_text()
    languages = re.search(r"set\(BV_LANGUAGES ([^)]*)\)", cmake).group(1).split()
    present = sorted(p.stem for p in (ROOT / "po").glob("*.po"))
    if present != sorted(languages):
        failures.append(f"po/ has {present}, the build compiles {sorted(languages)}")

    for code in languages:
        path = ROOT / "po" / f"{code}.po"
        if not path.exists():
            continue
        check = subprocess.run(["msgfmt", "--check", "-o", "/dev/null", str(path)],
                               capture_output=True, text=True)
        if check.returncode != 0:
            failures.append(f"{code}: msgfmt --check fails:\n{check.stderr}")
        entries = po_to_cpp.parse(path)
        nplurals = po_to_cpp.nplurals_of(entries, path)
        po = texts(entries)
        for msgid, t in template.items():
            where = f"{code}: {msgid.decode()!r}"
            e = po.get(msgid)
            if e is None:
                failures.append(f"{where} is missing")
                continue
            if e["fuzzy"]:
                failures.append(f"{where} is fuzzy")
            if "msgid_plural" in t:
                forms = [e.get(f"msgstr[{i}]", b"") for i in range(nplurals)]
                if "msgstr" in e or f"msgstr[{nplurals}]" in e:
                    failures.append(f"{where} does not have {nplurals} plural forms")
                english = t["msgid_plural"]
            else:
                forms = [e.get("msgstr", b"")]
                english = msgid
            for i, form in enumerate(forms):
                if not form:
                    failures.append(f"{where}: form {i} is not translated")
                elif placeholders(form) != placeholders(english):
                    failures.append(f"{where}: form {i} {form.decode()!r} has other "
                                    "placeholders than the English text")
                elif msgid.startswith(b"_") and b"_" not in form:
                    failures.append(f"{where}: {form.decode()!r} has no mnemonic")
    for f in failures:
        print(f)
    print(f"{len(template)} texts, {len(languages)} languages, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
