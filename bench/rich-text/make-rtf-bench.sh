#!/usr/bin/env bash
# Makes the RTF the import benchmarks read: LibreOffice's RTF of an HTML page
# of mixed text (English and Chinese, bold, italic, colours, fonts), bullet and
# numbered lists and tables of 1,800 rows in all per 5 MB.
#
#   bash bench/rich-text/make-rtf-bench.sh OUT.rtf [MEGABYTES]   (default 5)
#
# Needs LibreOffice Writer (soffice) and python3. The benchmark program runs
# it on demand into the build folder; the file is not committed.
set -euo pipefail

out="$1"
megabytes="${2:-5}"
command -v soffice >/dev/null || { echo "make-rtf-bench: soffice is missing (apt-get install -y libreoffice-writer-nogui)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work/bench.html" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], float(sys.argv[2])
# One section gives about 5 MB / SECTIONS of RTF; each holds 18 table rows,
# so 100 sections per 5 MB give the 1,800 rows.
sections = int(round(100 * megabytes / 5))
colors = ["#c00000", "#0070c0", "#00a000", "#7030a0", "#ff8000"]
fonts = ["Liberation Serif", "Liberation Sans", "Liberation Mono", "WenQuanYi Micro Hei"]
words = ("spring summer autumn winter morning evening teacher student river mountain "
         "breakfast lesson picture question answer window garden").split()
chinese = "春天夏天秋天冬天早上晚上老师学生河山早饭课文图片问题回答窗户花园"
out = ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>bench</title></head><body>']
for s in range(sections):
    out.append(f"<h2>Section {s + 1} 第{s + 1}节</h2>")
    for p in range(31):
        parts = []
        for w in range(24):
            word = words[(s * 7 + p * 3 + w) % len(words)]
            zh = chinese[(s + p + w) % len(chinese)] + chinese[(s * 3 + p + w * 5) % len(chinese)]
            k = (s + p + w) % 9
            if k == 0:
                parts.append(f"<b>{word}</b> {zh}")
            elif k == 3:
                parts.append(f"<i>{word}</i>")
            elif k == 5:
                parts.append(f'<span style="color:{colors[(p + w) % len(colors)]}">{word} {zh}</span>')
            elif k == 7:
                parts.append(f'<span style="font-family:\'{fonts[(s + w) % len(fonts)]}\'; font-size:{10 + (p + w) % 8}pt">{word}</span>')
            else:
                parts.append(word)
        out.append("<p>" + " ".join(parts) + ".</p>")
    out.append("<ul>" + "".join(f"<li>{words[(s + i) % len(words)]} {chinese[i % len(chinese)]}"
                                 + ("<ul><li>inner item</li><li>second inner</li></ul>" if i == 1 else "") + "</li>"
                                 for i in range(4)) + "</ul>")
    out.append("<ol>" + "".join(f"<li>step {i + 1}: {words[(s + i * 2) % len(words)]}</li>" for i in range(4)) + "</ol>")
    out.append('<table border="1">')
    for r in range(18):
        out.append("<tr>" + "".join(f"<td>{words[(s + r + c) % len(words)]} {r + 1}.{c + 1} {chinese[(r + c) % len(chinese)]}</td>"
                                    for c in range(4)) + "</tr>")
    out.append("</table>")
out.append("</body></html>")
open(path, "w", encoding="utf-8").write("\n".join(out))
PY

soffice -env:UserInstallation="file://$work/profile" --headless --infilter="HTML (StarWriter)" \
  --convert-to rtf --outdir "$work" "$work/bench.html" >/dev/null 2>&1
mkdir -p "$(dirname "$out")"
mv "$work/bench.rtf" "$out"
ls -l "$out"
