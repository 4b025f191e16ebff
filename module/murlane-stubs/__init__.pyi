# Type stub of the murlane extension module.
import os
from typing import Dict, Optional, Union

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

__version__: str
# Every bundled voice by name, and the path of the Japanese one.
VOICES: Dict[str, str]
DEFAULT_VOICE: str

def convert(database: _Path, pho_path: _Path, wav_path: _Path, volume: float, /) -> Optional[int]:
    """phoファイルからwavファイルを生成します

    Converts the phoneme file `pho_path` into the WAV file `wav_path` with
    the voice `database` (for example DEFAULT_VOICE); `volume` is kept
    within 0.2 to 8.0. Returns 1 on success, None on failure (the reason is
    printed on the process's standard error, file descriptor 2).
    """

def text_to_pho(text: str, voice: Optional[_Path] = None, rate: float = 1.0) -> str:
    """The text of a pho file that says the Japanese `text`, in the phone
    names of `voice` (jp2's when its file name holds "jp2", else jp1's),
    sentences separated by ;kuten lines; `rate` from 0.25 to 4.0. Raises
    ValueError for text it cannot read.
    """
