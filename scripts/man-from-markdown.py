#!/usr/bin/env python3
"""Turns the manual page's markdown source (docs/velmara-cli.md) into roff.

Only what that page uses is understood: "#" title line, "##" sections,
paragraphs, "term" lines followed by ":   definition" paragraphs, "* " lists,
four-space indented examples, `code` and *emphasis*.
usage: man-from-markdown.py SOURCE.md OUTPUT.1
"""
import re
import sys


def inline(text):
    text = text.replace("\\", "\\e")
    text = re.sub(r"`([^`]*)`", r"\\fB\1\\fR", text)
    text = re.sub(r"\*([^*]+)\*", r"\\fI\1\\fR", text)
    text = text.replace("-", "\\-")
    if text.startswith(".") or text.startswith("'"):
        text = "\\&" + text
    return text


def main(source, target):
    lines = open(source, encoding="utf-8").read().split("\n")
    out = []
    title = lines[0].lstrip("# ").strip()
    name, _, summary = title.partition(" -- ")
    page = re.match(r"([\w-]+)\((\d)\)", name)
    out.append('.TH "%s" "%s" "" "Velmara" "User Commands"' % (page.group(1).upper(), page.group(2)))
    out.append(".SH NAME")
    out.append("%s \\- %s" % (page.group(1), inline(summary)))
    i = 1
    paragraph = []

    def flush():
        if paragraph:
            out.append(inline(" ".join(paragraph)))
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            flush()
            out.append(".SH " + line[3:].strip())
        elif line.startswith("    ") and not paragraph:
            flush()
            if out[-1] != ".nf" and not lines[i - 1].startswith("    "):
                out.append(".PP")
                out.append(".nf")
            out.append(inline(line[4:]))
            if i + 1 >= len(lines) or not lines[i + 1].startswith("    "):
                out.append(".fi")
        elif line.startswith(":   "):
            flush()
            paragraph.append(line[4:].strip())
        elif line.startswith("* "):
            flush()
            out.append(".IP \\(bu 2")
            paragraph.append(line[2:].strip())
        elif line.strip() == "":
            flush()
        elif i + 1 < len(lines) and lines[i + 1].startswith(":   "):
            flush()
            out.append(".TP")
            out.append(inline(line.strip()))
        else:
            starts = not paragraph and lines[i - 1].strip() == ""
            if starts and not out[-1].startswith((".SH", ".TP", ".IP")):
                out.append(".PP")
            paragraph.append(line.strip())
        i += 1
    flush()
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
