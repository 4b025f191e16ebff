#!/usr/bin/env bash
# Builds everything, then speaks the bundled example through
# murlane.convert with the bundled engine and voice:
#   examples/greetings.pho -> build/greetings.wav
source "$(dirname "$0")/common.sh"
configure_and_build

# The newest Python 3 the module was built for.
line=$(grep '^3\.' "$BUILD/python-interpreters.txt" | sort -V | tail -n 1)
[ -n "$line" ] || { echo "error: no Python 3 module was built" >&2; exit 1; }
python=${line#* }
module_dir=$BUILD/python/${line%% *}
wav=${1:-$BUILD/greetings.wav}

env -u LD_LIBRARY_PATH "$python" - "$module_dir" "$ROOT" "$wav" <<'PY'
import os, sys
module_dir, root, wav = sys.argv[1:]
sys.path.insert(0, module_dir)
import murlane
pho = os.path.join(root, "examples", "greetings.pho")
if murlane.convert(murlane.DEFAULT_VOICE, pho, wav, 1.0) != 1:
    sys.exit("conversion failed")
print("%s: %.2f s of speech" % (wav, (os.path.getsize(wav) - 44) / 44100.0))
PY
