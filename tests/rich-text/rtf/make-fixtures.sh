#!/usr/bin/env bash
# Makes the RTF fixtures that other programs write, once; the results are
# committed beside this script and read by the interchange tests as they are.
#
#   bash tests/rich-text/rtf/make-fixtures.sh
#
# Needs pandoc and LibreOffice Writer (apt-get install -y pandoc
# libreoffice-writer-nogui); neither is needed to build or to run the tests.
# The hand-written fixtures (hand-*.rtf) are not made here.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in pandoc soffice python3; do
  command -v "$tool" >/dev/null || { echo "make-fixtures: $tool is missing" >&2; exit 1; }
done

# A small PNG of our own (4 x 3 pixels, a red and blue pattern).
python3 - "$work/picture.png" <<'PY'
import struct, sys, zlib
w, h = 4, 3
rows = b"".join(b"\0" + b"".join(bytes((255, 0, 0) if (x + y) % 2 else (0, 0, 255)) for x in range(w))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
      + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

# The lesson text the documents share: English with Chinese, lists, a table.
cat > "$work/lesson.md" <<'MD'
# Lesson One: The Seasons 第一课：季节

Spring is **warm** and *windy*. 春天很暖和，常常刮风。

Summer is hot; we swim in the river. 夏天很热，我们在河里游泳。

## Words 生词

- season 季节
- warm 暖和
    - warmer 更暖和
    - warmest 最暖和
- windy 刮风的

1. Read the text aloud. 朗读课文。
2. Answer the questions. 回答问题。
3. Write five sentences. 写五个句子。

| English | 中文 | Part of speech |
|---------|------|----------------|
| spring  | 春天 | noun           |
| hot     | 热   | adjective      |

A link: [the reading room](https://example.com/reading) 阅览室.

Last line of the lesson. 课文的最后一行。
MD

cat > "$work/lesson.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lesson Two 第二课</title></head>
<body>
<h1>Lesson Two: My Day 第二课：我的一天</h1>
<p style="font-family: 'Comic Sans MS', 'SimSun', serif">I get up at seven. 我七点起床。</p>
<p><b>Breakfast</b> is at half past seven. 七点半吃早饭。</p>
<p><img src="picture.png" width="48" height="36" alt="picture"> The picture shows my room. 图片是我的房间。</p>
<ul>
  <li>get up 起床</li>
  <li>breakfast 早饭
    <ul><li>bread 面包</li><li>milk 牛奶</li></ul>
  </li>
</ul>
<ol start="3">
  <li>Morning 上午</li>
  <li>Afternoon 下午</li>
</ol>
<table border="1">
  <tr><td rowspan="2">Time 时间</td><td>7:00</td><td>get up 起床</td></tr>
  <tr><td>7:30</td><td>breakfast 早饭</td></tr>
  <tr><td colspan="2">Evening 晚上</td><td>
    <table border="1"><tr><td>inner one 里面一</td><td>inner two 里面二</td></tr></table>
  </td></tr>
</table>
<p>The end of my day. 我的一天结束了。</p>
</body></html>
HTML

# A table followed at once by a paragraph that starts with a picture.
cat > "$work/table-picture.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Table and picture 表格和图片</title></head>
<body>
<table border="1"><tr><td>spring</td><td>春天</td></tr><tr><td>hot</td><td>热</td></tr></table>
<p><img src="picture.png" width="48" height="36" alt="picture"></p>
<p>After the picture. 图片之后。</p>
</body></html>
HTML

# pandoc, standalone.
pandoc -s -f markdown -t rtf -o "$here/pandoc-lesson.rtf" "$work/lesson.md"

# LibreOffice of a docx (written by pandoc) and of the HTML page.
pandoc -f markdown -t docx -o "$work/lesson-docx.docx" "$work/lesson.md"
profile="$work/profile"
soffice -env:UserInstallation="file://$profile" --headless --convert-to rtf --outdir "$work/out" \
  "$work/lesson-docx.docx" >/dev/null
soffice -env:UserInstallation="file://$profile" --headless --infilter="HTML (StarWriter)" \
  --convert-to rtf --outdir "$work/out" "$work/lesson.html" >/dev/null
soffice -env:UserInstallation="file://$profile" --headless --infilter="HTML (StarWriter)" \
  --convert-to rtf --outdir "$work/out" "$work/table-picture.html" >/dev/null
cp "$work/out/lesson-docx.rtf" "$here/office-docx-lesson.rtf"
cp "$work/out/lesson.rtf" "$here/office-html-lesson.rtf"
cp "$work/out/table-picture.rtf" "$here/office-table-picture.rtf"

ls -l "$here"/pandoc-*.rtf "$here"/office-*.rtf
