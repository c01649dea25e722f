#!/bin/sh
# Brings translations/lumarel_en.ts up to date with the Text::tr texts of
# src/: a new text comes in unfinished (the test of the translation names
# it), a text no longer used goes. Then write its English in Qt Linguist or
# in the file itself.
set -e
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
"$lupdate" -silent -source-language zh_CN -target-language en -locations none -no-obsolete \
  src -ts translations/lumarel_en.ts
