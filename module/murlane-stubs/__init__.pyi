# Type stub of the murlane extension module.
import os
from typing import Dict, Optional, Tuple, Union

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

__version__: str
# Every voice by name: the bundled ones, and the real synthesizer's where
# the system installs them (/usr/share/mbrola); the path of the bundled
# Japanese one.
VOICES: Dict[str, str]
DEFAULT_VOICE: str
# The volume ratio is kept within these.
VOLUME_MIN: float
VOLUME_MAX: float
RATE_MIN: float
RATE_MAX: float
PITCH_MIN: float
PITCH_MAX: float
RANGE_MAX: float
RATIO_MIN: float
RATIO_MAX: float

class Error(RuntimeError):
    """A conversion failed; str() says what failed, in English, naming the
    file, and the system's reason where it gave one. On Python 3 such an
    error is also the OSError subclass of its errno (FileNotFoundError...).
    """

    # "library", "input", "output", "voice" or "synthesis"; "text" for text
    # that text_to_pho cannot read.
    stage: str
    # The file concerned; None for a WAV in memory.
    path: Optional[str]
    # The line of the whole input where the failing segment starts.
    line: Optional[int]
    # The synthesizer library's own text, and the input's line it speaks of.
    library_error: Optional[str]
    library_line: Optional[int]
    # The message in Japanese.
    japanese: str
    # For a file stage the system failed: its reason and the file.
    errno: Optional[int]
    strerror: Optional[str]
    filename: Optional[str]

# Parameters named with two underscores are positional-only, a form every
# Python 3 that type checkers target reads (the "/" needs 3.8).
def convert(__database: _Path, __pho_path: _Path, __wav_path: _Path, __volume: float) -> Optional[int]:
    """phoファイルからwavファイルを生成します

    Converts the phoneme file `pho_path` into the WAV file `wav_path` with
    the voice `database` (for example DEFAULT_VOICE); `volume` is kept
    within VOLUME_MIN to VOLUME_MAX. Returns 1 on success, None on failure
    (the reason is printed on the process's standard error, file
    descriptor 2).
    """

def synthesize(pho: Union[str, bytes], voice: _Path = ..., volume: float = 1.0, time: float = 1.0,
               pitch: float = 1.0) -> bytes:
    """The WAV for the text of a pho file (str taken as UTF-8, or bytes),
    made in memory: byte for byte what convert writes for a file holding
    the same bytes. `voice` is a name of VOICES, a voice file's path or a
    name of the real synthesizer's folder; it defaults to DEFAULT_VOICE.
    `time` and `pitch` (RATIO_MIN to RATIO_MAX) scale every duration and pitch value,
    as the real synthesizer's program does with -t and -f. Raises Error;
    ValueError for a NaN volume.
    """

def synthesize_file(pho_path: _Path, wav_path: _Path, voice: _Path = ..., volume: float = 1.0, time: float = 1.0,
                    pitch: float = 1.0) -> None:
    """Writes what convert writes, raising Error on failure instead of
    printing a message and returning None; `time` and `pitch` as for
    synthesize.
    """

def voice_info(__voice: _Path) -> Tuple[str, int, str]:
    """(name, sample rate, library file) of a voice, as the library that
    speaks it tells. Raises Error when it cannot be opened.
    """

def text_to_reading(text: str) -> str:
    """How text_to_pho reads `text`: katakana with ' after each accent
    phrase's nucleus, / between phrases, 、 at pauses and 。 or ？ at
    sentence ends, which text_to_pho reads back the same. Raises Error
    (stage "text") as text_to_pho does.
    """

def text_to_pho(text: str, voice: Optional[_Path] = None, rate: float = 1.0, pitch: float = 1.0,
                range: float = 1.0) -> str:
    """The text of a pho file that says the Japanese `text`, in the phone
    names of `voice` (jp2's when its file name holds "jp2", else jp1's),
    sentences separated by ;kuten lines; `rate` from RATE_MIN to RATE_MAX,
    `pitch` (PITCH_MIN to PITCH_MAX) a ratio of the voice's register and
    `range` (0.0 to RANGE_MAX) of its melody. Raises Error (stage "text") for text it cannot read,
    ValueError for a rate, pitch or range out of range.
    """
