#!/bin/bash
# Gathers the translatable texts of the window and the programs into translations/korvane_en.ts
# (lupdate, from qt6-l10n-tools); the English forms are then written into that file.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
"$lupdate" -locations none -no-obsolete -source-language zh_CN -target-language en \
    app ui core catalogue maintenance packages -ts translations/korvane_en.ts
