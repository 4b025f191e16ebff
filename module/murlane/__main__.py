"""python -m murlane: the murlane command."""
import sys

from murlane_cli import main

sys.exit(main())
