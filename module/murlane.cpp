// The Python module murlane: convert(), which prints its failures, and
// synthesize() and synthesize_file(), which raise them as murlane.Error,
// over the conversion core; and which voices there are. The same source
// builds for Python 2.7 and for Python 3; only the argument parsing of paths
// and the registration differ between them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "convert/convert_file.h"
#include "frontend/text_to_pho.h"
#include "convert/voice_description.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "synth/voice_library.h"

namespace {

// The volume ratio is kept within these, compared as 32-bit floats.
#define MURLANE_VOLUME_MIN 0.2
#define MURLANE_VOLUME_MAX 8.0
#define MURLANE_TEXT(x) #x
#define MURLANE_NUMBER_TEXT(x) MURLANE_TEXT(x)
#define MURLANE_VOLUME_RANGE MURLANE_NUMBER_TEXT(MURLANE_VOLUME_MIN) " to " MURLANE_NUMBER_TEXT(MURLANE_VOLUME_MAX)

PyDoc_STRVAR(module_doc,
    "Turns phoneme files (the pho text of a diphone speech synthesizer) into\n"
    "16-bit mono WAV files.\n"
    "\n"
    "convert(database, pho_path, wav_path, volume) does one file and returns\n"
    "None on failure; synthesize(pho) makes the WAV in memory and\n"
    "synthesize_file(pho_path, wav_path) writes it, both raising Error. The\n"
    "voices are in VOICES (a name to path mapping): the bundled ones, and the\n"
    "real synthesizer's where the system installs them; DEFAULT_VOICE is the\n"
    "path of the bundled Japanese one. A bundled voice is always spoken by the\n"
    "bundled engine; any other voice by the synthesizer library the system\n"
    "finds: on LD_LIBRARY_PATH first, then beside the module, then the\n"
    "bundled engine. The volume ratio is kept within VOLUME_MIN to VOLUME_MAX.");

// "phoファイルからwavファイルを生成します" (generates a wav file from a pho
// file), the line convert's documentation begins with: in UTF-8, and in
// Shift_JIS for Python 2 on Windows, whose consoles show that.
#define MURLANE_CONVERT_LINE_UTF8                                                  \
    "pho\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8b\xe3\x82\x89wav" \
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe7\x94\x9f\xe6\x88\x90" \
    "\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99"
#define MURLANE_CONVERT_LINE_SHIFT_JIS                                                             \
    "pho\x83t\x83@\x83" "C\x83\x8b\x82\xa9\x82\xe7wav\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x90\xb6" \
    "\x90\xac\x82\xb5\x82\xdc\x82\xb7"

// The contract, after the Japanese line; each build says which exception its
// parser raises for a NUL byte in a path.
#define MURLANE_CONVERT_CONTRACT(nul_exception) \
    "\n\n"                                                                         \
    "Converts the phoneme file pho_path into the WAV file wav_path (created or\n"  \
    "overwritten) with the voice database, for example murlane.DEFAULT_VOICE.\n"   \
    "volume is a ratio, kept within " MURLANE_VOLUME_RANGE ". The four arguments are\n" \
    "positional; paths are str (on Python 3 also bytes or os.PathLike).\n"       \
    "\n"                                                                           \
    "Returns 1 on success and None on failure. The reason for a failure is\n"    \
    "printed on the process's standard error (file descriptor 2, not\n"          \
    "sys.stderr): in UTF-8, or in Shift_JIS on Windows and under a Shift_JIS\n"   \
    "locale. Arguments that do not parse raise TypeError (" nul_exception " for a\n" \
    "path holding a NUL byte) and nothing is converted."

// The bundled voices are every file with this suffix in the bundle folder.
constexpr char voice_suffix[] = ".voice";
constexpr char default_voice[] = "ja";

// The bundle folder with a trailing separator, as the platform layer's
// calls take it.
bool bundle_folder(char* buffer, std::size_t size) {
    const std::size_t n = murlane::platform::code_folder(buffer, size);
    if (n == 0) return false;
    const int m = PyOS_snprintf(buffer + n, size - n, "%s%c", MURLANE_BUNDLE_FOLDER, buffer[n - 1]);
    return m > 0 && static_cast<std::size_t>(m) < size - n;
}

constexpr float volume_min = static_cast<float>(MURLANE_VOLUME_MIN);
constexpr float volume_max = static_cast<float>(MURLANE_VOLUME_MAX);

// A NaN fails both tests and is passed on as it is.
float clamp_volume(float volume) {
    if (volume < volume_min) volume = volume_min;
    else if (volume > volume_max) volume = volume_max;
    return volume;
}

// Conversions run without the interpreter lock, one at a time: the core's
// records for the library and the WAV header exist once per process, and the
// synthesizer library holds one run per process.
std::timed_mutex conversion_lock;

// How often a waiting or working conversion looks for a signal (Ctrl-C).
constexpr std::chrono::milliseconds signal_interval{50};

// The thread state of the conversion in progress (null: none), saved while
// it runs without the interpreter lock; other threads compare it with their
// own.
std::atomic<PyThreadState*> converting{nullptr};
std::chrono::steady_clock::time_point last_signal_check;

// Runs the interpreter's signal handlers with its lock taken back; true
// when one raised (KeyboardInterrupt), which then stays set.
bool signal_raised(PyThreadState* state) {
    PyEval_RestoreThread(state);
    const bool raised = PyErr_CheckSignals() != 0;
    PyEval_SaveThread();
    return raised;
}

// The core asks at once after an interrupted system call or before it
// reports a failure, and often at regular points: those are answered from
// the clock between two real checks.
int check_for_interrupt(int now) {
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_signal_check < signal_interval) return 0;
    last_signal_check = time;
    return signal_raised(converting.load());
}

// In the child of a fork made while a thread converted: that thread is not
// in the child, so what it held is let go of, not waited for.
void after_fork_in_child() {
    new (&conversion_lock) std::timed_mutex;
    converting = nullptr;
    murlane::platform::set_interrupt_check(nullptr);
    murlane::convert_after_fork_in_child();
}

// Once, however often the module is initialised.
void handle_forks() {
    static const bool handled = (murlane::platform::at_fork_child(after_fork_in_child), true);
    (void)handled;
}

// Runs `work` without the interpreter lock, holding murlane's lock: 1 when
// it succeeded, 0 when it failed, -1 when an exception is set (a signal
// handler raised, or the call came from inside a conversion).
template <typename Work>
int run_unlocked(const char* function, Work work) {
    // Only a signal handler can call again from the thread whose conversion
    // holds the lock, and it would wait for itself.
    if (converting.load() == PyThreadState_Get()) {
        char message[64];
        PyOS_snprintf(message, sizeof message, "reentrant call inside murlane.%s", function);
        PyErr_SetString(PyExc_RuntimeError, message);
        return -1;
    }
    PyThreadState* const state = PyEval_SaveThread();
    while (!conversion_lock.try_lock_for(signal_interval)) {
        if (signal_raised(state)) {
            PyEval_RestoreThread(state);
            return -1;
        }
    }
    converting = state;
    last_signal_check = std::chrono::steady_clock::now();
    murlane::platform::set_interrupt_check(check_for_interrupt);
    const bool done = work();
    murlane::platform::set_interrupt_check(nullptr);
    converting = nullptr;
    conversion_lock.unlock();
    PyEval_RestoreThread(state);
    if (PyErr_Occurred()) return -1;
    return done ? 1 : 0;
}

PyObject* convert_and_report(const char* database, const char* pho_path, const char* wav_path,
                             float volume) {
    const int result = run_unlocked("convert", [&] {
        return murlane::convert_file(database, pho_path, wav_path, clamp_volume(volume));
    });
    if (result < 0) return nullptr;
    if (result > 0) return Py_BuildValue("i", 1);
    Py_RETURN_NONE;
}

// Made by each interpreter's part: a path or name as that interpreter's str.
PyObject* text_of(const char* text, Py_ssize_t size);
PyObject* text_of(const char* text) { return text_of(text, static_cast<Py_ssize_t>(std::strlen(text))); }

// murlane.Error, made at import.
PyObject* error_type = nullptr;

PyDoc_STRVAR(error_doc,
    "A conversion failed, or text_to_pho could not read its text. str() says\n"
    "what failed, in English, naming the file (or the text's character).\n"
    "\n"
    "stage: 'library', 'input', 'output', 'voice' or 'synthesis'; 'text' for\n"
    "text that text_to_pho cannot read.\n"
    "path: the file concerned (the library, the input, the output or the\n"
    "voice), or None for a WAV in memory.\n"
    "line: the line of the whole input where the failing segment starts, or\n"
    "None when the failure came before or after the segments.\n"
    "library_error: the synthesizer library's own text, or None.\n"
    "library_line: the line of the whole input that text speaks of, or None.\n"
    "japanese: the message in Japanese (UTF-8 bytes on Python 2).");

// None for 0, else the number.
PyObject* line_or_none(long line) {
    if (line > 0) return Py_BuildValue("l", line);
    Py_RETURN_NONE;
}

// Made by each interpreter's part: the Japanese message as its text.
PyObject* japanese_text_of(const char* utf8);

PyObject* text_or_none(const char* text) {
    if (text != nullptr && text[0] != '\0') return text_of(text);
    Py_RETURN_NONE;
}

// The library's text without the line feed it ends with.
PyObject* library_text(const char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    if (n == 0) Py_RETURN_NONE;
    return text_of(text, static_cast<Py_ssize_t>(n));
}

struct error_attribute {
    const char* name;
    PyObject* value;
};

// Raises murlane.Error with `message` and the attributes, each taken (a
// null one fails the raise); always null.
PyObject* raise_error(PyObject* message, const error_attribute (&attributes)[6]) {
    PyObject* const error = message == nullptr ? nullptr : PyObject_CallFunctionObjArgs(error_type, message, nullptr);
    Py_XDECREF(message);
    bool made = error != nullptr;
    for (const auto& a : attributes) {
        made = made && a.value != nullptr && PyObject_SetAttrString(error, a.name, a.value) == 0;
        Py_XDECREF(a.value);
    }
    if (made) PyErr_SetObject(error_type, error);
    Py_XDECREF(error);
    return nullptr;
}

// Raises murlane.Error for `why`; always null.
PyObject* raise_failure(const murlane::failure& why) {
    char english[1024];
    char japanese[1024];
    murlane::describe(why, false, english, sizeof english);
    murlane::describe(why, true, japanese, sizeof japanese);
    // The message names the path as the interpreter's str does.
    return raise_error(text_of(english), {
        {"stage", text_of(murlane::stage_name(why.stage))},
        {"path", text_or_none(why.path)},
        {"line", line_or_none(why.line)},
        {"library_error", library_text(why.library_error.data())},
        {"library_line", line_or_none(why.library_line)},
        {"japanese", japanese_text_of(japanese)},
    });
}

// "テキストを読めません" (cannot read the text).
constexpr char text_failure_japanese[] =
    "\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x82\x92\xe8\xaa\xad\xe3\x82\x81\xe3\x81\xbe"
    "\xe3\x81\x9b\xe3\x82\x93";

// Raises murlane.Error, stage 'text', for text the front-end cannot read:
// `why` (UTF-8) names the character and its place; always null.
PyObject* raise_text_failure(const std::string& why) {
    return raise_error(japanese_text_of(why.c_str()), {
        {"stage", text_of("text")},
        {"path", text_or_none(nullptr)},
        {"line", line_or_none(0)},
        {"library_error", text_or_none(nullptr)},
        {"library_line", line_or_none(0)},
        {"japanese", japanese_text_of(text_failure_japanese)},
    });
}

// Made by each interpreter's part: the WAV in memory, grown as the core
// asks (called without the interpreter lock), and made the call's result.
struct wav_bytes;
char* grow_wav(void* context, std::size_t capacity);
PyObject* finish_wav(wav_bytes& wav, bool made, std::size_t size);
wav_bytes* new_wav_bytes();

PyObject* synthesize_and_raise(const char* pho, std::size_t size, const char* voice, float volume) {
    wav_bytes* const wav = new_wav_bytes();
    if (wav == nullptr) return PyErr_NoMemory();
    murlane::memory_output output = {grow_wav, wav, 0};
    murlane::failure why;
    const int result = run_unlocked("synthesize", [&] {
        return murlane::convert_memory(voice, pho, size, output, clamp_volume(volume), why);
    });
    PyObject* const bytes = finish_wav(*wav, result > 0, output.size);
    return result == 0 ? raise_failure(why) : bytes;
}

// What the caller calls a file it passed, for the messages: the command
// reads standard input as /dev/stdin and tells it as <stdin>.
struct file_names {
    const char* pho = nullptr;
    const char* wav = nullptr;
};

// `replace`: the command's way, a new file renamed over wav_path once complete.
PyObject* synthesize_file_and_raise(const char* pho_path, const char* wav_path, const char* voice, float volume,
                                    bool replace, file_names names = {}) {
    murlane::failure why;
    const int result = run_unlocked("synthesize_file", [&] {
        return replace ? murlane::convert_file_replacing(voice, pho_path, wav_path, clamp_volume(volume), why)
                       : murlane::convert_file(voice, pho_path, wav_path, clamp_volume(volume), why);
    });
    if (result < 0) return nullptr;
    if (result > 0) Py_RETURN_NONE;
    if (names.pho != nullptr && why.path == pho_path) why.path = names.pho;
    if (names.wav != nullptr && why.path == wav_path) why.path = names.wav;
    return raise_failure(why);
}

PyObject* describe_and_raise(const char* voice) {
    static murlane::voice_description description;
    murlane::failure why;
    const int result = run_unlocked("voice_info", [&] { return murlane::describe_voice(voice, description, why); });
    if (result < 0) return nullptr;
    if (result == 0) return raise_failure(why);
    PyObject* const name = text_of(description.name.data());
    PyObject* const library = text_of(description.library.data());
    PyObject* const info =
        name && library ? Py_BuildValue("(OiO)", name, description.rate, library) : nullptr;
    Py_XDECREF(name);
    Py_XDECREF(library);
    return info;
}

#define MURLANE_SYNTHESIZE_DOC                                                          \
    "Makes the WAV for the text of a pho file, pho (str, taken as UTF-8, or\n"          \
    "bytes), in memory and returns it as bytes: byte for byte what convert\n"           \
    "writes for a file holding the same bytes. No file is touched, not even a\n"        \
    "scratch file. voice is a voice file's path (default DEFAULT_VOICE);\n"              \
    "volume a ratio, kept within " MURLANE_VOLUME_RANGE ". Raises Error on failure.\n"

#define MURLANE_SYNTHESIZE_FILE_DOC                                                     \
    "Converts the phoneme file pho_path into the WAV file wav_path as convert\n"        \
    "does, with the same bytes, but returns None on success and raises Error on\n"      \
    "failure, printing nothing. voice is a voice file's path (default\n"                  \
    "DEFAULT_VOICE); volume a ratio, kept within " MURLANE_VOLUME_RANGE ".\n"

PyDoc_STRVAR(synthesize_file_replacing_doc,
             "_synthesize_file_replacing(pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0,\n"
             "                           pho_name=None, wav_name=None)\n\n"
             "As synthesize_file, the way the murlane command writes: to a new file\n"
             "beside wav_path, renamed over it only once complete, so that a failed or\n"
             "interrupted call leaves wav_path as it was, or absent, and no new file\n"
             "(one that is a link, a FIFO or a device is written in place). The file\n"
             "being replaced is locked as convert locks its output. Error names\n"
             "pho_path and wav_path as pho_name and wav_name, when given.");

#define MURLANE_VOICE_INFO_DOC                                                          \
    "Opens the voice with the library that speaks it and returns (name, rate,\n"       \
    "library): the name the library reports, the voice's sample rate and the\n"         \
    "library's file. Raises Error when the voice cannot be opened.\n"

// Linux's PATH_MAX; paths are made once, at import, in static buffers.
constexpr std::size_t long_path_size = 4096;

// Adds a voice's name and path to the mapping.
struct voice_listing {
    const char* folder;
    PyObject* voices;
    bool failed;
};

void add_voice(const char* file, void* context) {
    voice_listing& listing = *static_cast<voice_listing*>(context);
    static char path[long_path_size];
    const int n = PyOS_snprintf(path, sizeof path, "%s%s", listing.folder, file);
    if (listing.failed || n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return;
    PyObject* const name = text_of(file, static_cast<Py_ssize_t>(std::strlen(file) - (sizeof voice_suffix - 1)));
    PyObject* const value = text_of(path);
    listing.failed = name == nullptr || value == nullptr || PyDict_SetItem(listing.voices, name, value) != 0;
    Py_XDECREF(name);
    Py_XDECREF(value);
}

// Adds the real synthesizer's voices where distributions install them:
// NAME/NAME in the folder, or NAME itself. A bundled voice's name wins.
void add_system_voice(const char* name, void* context) {
    voice_listing& listing = *static_cast<voice_listing*>(context);
    static char path[long_path_size];
    if (listing.failed) return;
    PyObject* const key = text_of(name);
    if (key == nullptr || PyDict_GetItem(listing.voices, key) != nullptr) {
        listing.failed = key == nullptr;
        Py_XDECREF(key);
        return;
    }
    const char* const folder = listing.folder;
    int n = PyOS_snprintf(path, sizeof path, "%s%s%c%s", folder, name, folder[std::strlen(folder) - 1], name);
    bool found = n > 0 && static_cast<std::size_t>(n) < sizeof path && murlane::platform::is_regular_file(path);
    if (!found) {
        n = PyOS_snprintf(path, sizeof path, "%s%s", folder, name);
        found = n > 0 && static_cast<std::size_t>(n) < sizeof path && murlane::platform::is_regular_file(path);
    }
    if (found) {
        PyObject* const value = text_of(path);
        listing.failed = value == nullptr || PyDict_SetItem(listing.voices, key, value) != 0;
        Py_XDECREF(value);
    }
    Py_DECREF(key);
}

// The path of the bundled Japanese voice, the default of synthesize().
char default_path[long_path_size];

// __version__, VOICES, DEFAULT_VOICE (the path of the Japanese one, whether
// or not it is there), the volume's range and Error; and the bundled
// engine, which speaks the bundled voices, where it is there.
bool add_attributes(PyObject* module) {
    static char folder[long_path_size];
    static char engine[long_path_size];
    if (!bundle_folder(folder, sizeof folder)) folder[0] = '\0';
    PyOS_snprintf(default_path, sizeof default_path, "%s%s%s", folder, default_voice, voice_suffix);
    const int n = PyOS_snprintf(engine, sizeof engine, "%s%s", folder, murlane::platform::synthesizer_library);
    if (folder[0] != '\0' && n > 0 && static_cast<std::size_t>(n) < sizeof engine &&
        murlane::platform::is_regular_file(engine))
        murlane::set_bundled_engine(engine);
    PyObject* const voices = PyDict_New();
    PyObject* const default_voice_path = text_of(default_path);
    voice_listing listing = {folder, voices, voices == nullptr};
    if (folder[0] != '\0') murlane::platform::list_files(folder, voice_suffix, add_voice, &listing);
    listing.folder = murlane::platform::system_voice_folder;
    if (listing.folder[0] != '\0') murlane::platform::list_names(listing.folder, add_system_voice, &listing);
    if (listing.failed || default_voice_path == nullptr || PyModule_AddObject(module, "VOICES", voices) != 0) {
        Py_XDECREF(voices);
        Py_XDECREF(default_voice_path);
        return false;
    }
    if (PyModule_AddObject(module, "DEFAULT_VOICE", default_voice_path) != 0) {
        Py_DECREF(default_voice_path);
        return false;
    }
    error_type = PyErr_NewExceptionWithDoc(const_cast<char*>("murlane.Error"), const_cast<char*>(error_doc),
                                           PyExc_RuntimeError, nullptr);
    if (error_type == nullptr) return false;
    Py_INCREF(error_type);  // one for the module, one kept here
    if (PyModule_AddObject(module, "Error", error_type) != 0) {
        Py_DECREF(error_type);
        return false;
    }
    return PyModule_AddObject(module, "VOLUME_MIN", PyFloat_FromDouble(MURLANE_VOLUME_MIN)) == 0 &&
           PyModule_AddObject(module, "VOLUME_MAX", PyFloat_FromDouble(MURLANE_VOLUME_MAX)) == 0 &&
           PyModule_AddStringConstant(module, "__version__", MURLANE_VERSION) == 0;
}

// Made by each interpreter's part: the pho text as that interpreter's str.
PyObject* ascii_text_of(const std::string& text);

PyDoc_STRVAR(text_to_pho_doc,
             "text_to_pho($module, /, text, voice=None, rate=1.0)\n--\n\n"
             "Returns the text of a pho file that says the Japanese text (kanji, kana,\n"
             "digits, punctuation), in the phone names of the voice: jp2's for a voice\n"
             "whose file name holds \"jp2\" (jp2, ja-jp2.voice), else jp1's (ja.voice,\n"
             "jp1, jp3). None is DEFAULT_VOICE. Sentences are separated by ;kuten\n"
             "lines, so that convert() cuts them apart. rate speeds the speech up\n"
             "(2.0: twice as fast) or slows it down, from 0.25 to 4.0.\n"
             "\n"
             "Kanji are read with MeCab and NAIST-JDIC, loaded when first needed\n"
             "(Debian's libmecab2 and open-jtalk-mecab-naist-jdic). Kana need neither;\n"
             "text in kana alone may mark an accent nucleus with ' after its mora\n"
             "and phrase boundaries with /.\n"
             "\n"
             "Raises murlane.Error, stage 'text', saying why, for empty text, text\n"
             "with no speech in it, a character it cannot read (named, with its\n"
             "position) and kanji without the dictionary; ValueError for a rate out\n"
             "of range.");

// The front-end holds the interpreter lock: it is quick, and the
// dictionary it keeps is shared.
PyObject* text_to_pho_or_raise(const char* text, Py_ssize_t size, const char* voice, double rate) {
    // A rate out of range is a bad argument, not text that cannot be read.
    if (!(rate >= murlane::frontend::slowest_rate && rate <= murlane::frontend::fastest_rate)) {
        PyErr_SetString(PyExc_ValueError, "rate must be between 0.25 and 4.0");
        return nullptr;
    }
    std::string pho;
    std::string error;
    if (!murlane::frontend::text_to_pho(std::string(text, static_cast<std::size_t>(size)),
                                        murlane::frontend::phone_set_for(voice), rate, pho, error))
        return raise_text_failure(error);
    return ascii_text_of(pho);
}

char* text_to_pho_keywords[] = {const_cast<char*>("text"), const_cast<char*>("voice"), const_cast<char*>("rate"),
                                nullptr};

}  // namespace

#if PY_MAJOR_VERSION >= 3

namespace {

#ifdef MS_WINDOWS
// The platform layer calls the A functions, which read the ANSI code page;
// the filesystem encoding is UTF-8 there since Python 3.6.
PyObject* encode_path(PyObject* text) { return PyUnicode_AsMBCSString(text); }
PyObject* decode_path(const char* path, Py_ssize_t size) { return PyUnicode_DecodeMBCS(path, size, "strict"); }
#else
PyObject* encode_path(PyObject* text) { return PyUnicode_EncodeFSDefault(text); }
PyObject* decode_path(const char* path, Py_ssize_t size) { return PyUnicode_DecodeFSDefaultAndSize(path, size); }
#endif

// A path argument as bytes in the encoding the platform layer reads: str,
// bytes or os.PathLike, as PyUnicode_FSConverter takes them (TypeError for
// other types, ValueError for an embedded NUL). Called with null, releases
// what it made, for the parser's clean-up after a later argument failed.
int path_converter(PyObject* argument, void* address) {
    PyObject** const result = static_cast<PyObject**>(address);
    if (argument == nullptr) {
        Py_CLEAR(*result);
        return 1;
    }
    PyObject* path = PyOS_FSPath(argument);
    if (path == nullptr) return 0;
    if (PyUnicode_Check(path)) {
        PyObject* const text = path;
        path = encode_path(text);
        Py_DECREF(text);
        if (path == nullptr) return 0;
    }
    if (std::strlen(PyBytes_AS_STRING(path)) != static_cast<std::size_t>(PyBytes_GET_SIZE(path))) {
        Py_DECREF(path);
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return 0;
    }
    *result = path;
    return Py_CLEANUP_SUPPORTED;
}

PyObject* py_convert(PyObject* /*self*/, PyObject* args) {
    PyObject* database = nullptr;
    PyObject* pho_path = nullptr;
    PyObject* wav_path = nullptr;
    float volume = 0;
    PyObject* result = nullptr;
    if (PyArg_ParseTuple(args, "O&O&O&f:convert", path_converter, &database, path_converter, &pho_path,
                         path_converter, &wav_path, &volume)) {
        result = convert_and_report(PyBytes_AS_STRING(database), PyBytes_AS_STRING(pho_path),
                                    PyBytes_AS_STRING(wav_path), volume);
    }
    // On a parse failure the converter has already released what it made.
    Py_XDECREF(database);
    Py_XDECREF(pho_path);
    Py_XDECREF(wav_path);
    return result;
}

// The voice argument: a path, DEFAULT_VOICE when not given.
const char* voice_or_default(PyObject* voice) { return voice == nullptr ? default_path : PyBytes_AS_STRING(voice); }

PyObject* py_synthesize(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"pho", "voice", "volume", nullptr};
    Py_buffer pho;
    PyObject* voice = nullptr;
    float volume = 1.0f;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "s*|O&f:synthesize", const_cast<char**>(names), &pho,
                                     path_converter, &voice, &volume))
        return nullptr;
    PyObject* const result = synthesize_and_raise(static_cast<const char*>(pho.buf),
                                                  static_cast<std::size_t>(pho.len), voice_or_default(voice), volume);
    PyBuffer_Release(&pho);
    Py_XDECREF(voice);
    return result;
}

PyObject* parse_and_synthesize_file(PyObject* args, PyObject* keywords, const char* format, bool replace) {
    // The names for the messages are the command's alone.
    static const char* names[] = {"pho_path", "wav_path", "voice", "volume", "pho_name", "wav_name", nullptr};
    static const char* plain_names[] = {"pho_path", "wav_path", "voice", "volume", nullptr};
    PyObject* pho_path = nullptr;
    PyObject* wav_path = nullptr;
    PyObject* voice = nullptr;
    float volume = 1.0f;
    PyObject* pho_name = nullptr;
    PyObject* wav_name = nullptr;
    PyObject* result = nullptr;
    if (PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(replace ? names : plain_names),
                                    path_converter, &pho_path,
                                    path_converter, &wav_path, path_converter, &voice, &volume, path_converter,
                                    &pho_name, path_converter, &wav_name)) {
        const file_names given = {pho_name ? PyBytes_AS_STRING(pho_name) : nullptr,
                                  wav_name ? PyBytes_AS_STRING(wav_name) : nullptr};
        result = synthesize_file_and_raise(PyBytes_AS_STRING(pho_path), PyBytes_AS_STRING(wav_path),
                                           voice_or_default(voice), volume, replace, given);
    }
    Py_XDECREF(pho_path);
    Py_XDECREF(wav_path);
    Py_XDECREF(voice);
    Py_XDECREF(pho_name);
    Py_XDECREF(wav_name);
    return result;
}

PyObject* py_synthesize_file(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(args, keywords, "O&O&|O&f:synthesize_file", false);
}

PyObject* py_synthesize_file_replacing(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(args, keywords, "O&O&|O&fO&O&:_synthesize_file_replacing", true);
}

PyObject* py_voice_info(PyObject* /*self*/, PyObject* args) {
    PyObject* voice = nullptr;
    if (!PyArg_ParseTuple(args, "O&:voice_info", path_converter, &voice)) return nullptr;
    PyObject* const result = describe_and_raise(PyBytes_AS_STRING(voice));
    Py_DECREF(voice);
    return result;
}

PyDoc_STRVAR(synthesize_doc,
             "synthesize($module, /, pho, voice=DEFAULT_VOICE, volume=1.0)\n--\n\n" MURLANE_SYNTHESIZE_DOC);
PyDoc_STRVAR(synthesize_file_doc,
             "synthesize_file($module, /, pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0)\n--\n\n"
             MURLANE_SYNTHESIZE_FILE_DOC);
PyDoc_STRVAR(voice_info_doc, "voice_info($module, voice, /)\n--\n\n" MURLANE_VOICE_INFO_DOC);

// Python 3 decodes documentation strings as UTF-8. The first line gives
// inspect.signature() the positional-only parameters.
PyDoc_STRVAR(convert_doc,
             "convert($module, database, pho_path, wav_path, volume, /)\n--\n\n"
             MURLANE_CONVERT_LINE_UTF8 MURLANE_CONVERT_CONTRACT("ValueError"));

PyObject* text_of(const char* text, Py_ssize_t size) { return decode_path(text, size); }

PyObject* japanese_text_of(const char* utf8) {
    return PyUnicode_DecodeUTF8(utf8, static_cast<Py_ssize_t>(std::strlen(utf8)), "replace");
}

// The WAV is a bytes object that grows in place (large blocks are
// remapped, not copied), so it costs little more than its own size.
struct wav_bytes {
    PyObject* bytes = nullptr;
};

wav_bytes* new_wav_bytes() { return new (std::nothrow) wav_bytes; }

// The interpreter lock is taken back to grow it.
char* grow_wav(void* context, std::size_t capacity) {
    wav_bytes& wav = *static_cast<wav_bytes*>(context);
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return nullptr;
    const auto size = static_cast<Py_ssize_t>(capacity);
    PyEval_RestoreThread(converting.load());
    if (wav.bytes == nullptr) wav.bytes = PyBytes_FromStringAndSize(nullptr, size);
    else _PyBytes_Resize(&wav.bytes, size);  // releases it on failure
    // A MemoryError stays set and is what the call raises.
    char* const data = wav.bytes == nullptr ? nullptr : PyBytes_AS_STRING(wav.bytes);
    PyEval_SaveThread();
    return data;
}

PyObject* finish_wav(wav_bytes& wav, bool made, std::size_t size) {
    PyObject* bytes = wav.bytes;
    delete &wav;
    if (made && bytes != nullptr && _PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(size)) == 0) return bytes;
    Py_XDECREF(bytes);
    return nullptr;
}
PyObject* ascii_text_of(const std::string& text) {
    return PyUnicode_DecodeASCII(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// A voice as a path, or None for the default.
int voice_converter(PyObject* argument, void* address) {
    if (argument == Py_None) return 1;
    return path_converter(argument, address);
}

// The text as UTF-8: str, or bytes as they are.
PyObject* py_text_to_pho(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    char* text = nullptr;
    Py_ssize_t size = 0;
    PyObject* voice = nullptr;
    double rate = 1.0;
    PyObject* result = nullptr;
    if (PyArg_ParseTupleAndKeywords(args, keywords, "es#|O&d:text_to_pho", text_to_pho_keywords, "utf-8", &text,
                                    &size, voice_converter, &voice, &rate)) {
        result = text_to_pho_or_raise(text, size, voice != nullptr ? PyBytes_AS_STRING(voice) : nullptr, rate);
        PyMem_Free(text);
    }
    Py_XDECREF(voice);
    return result;
}

PyMethodDef methods[] = {
    {"convert", py_convert, METH_VARARGS, convert_doc},
    {"text_to_pho", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_text_to_pho)),
     METH_VARARGS | METH_KEYWORDS, text_to_pho_doc},
    {"synthesize", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize)),
     METH_VARARGS | METH_KEYWORDS, synthesize_doc},
    {"synthesize_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize_file)),
     METH_VARARGS | METH_KEYWORDS, synthesize_file_doc},
    {"voice_info", py_voice_info, METH_VARARGS, voice_info_doc},
    {"_synthesize_file_replacing",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize_file_replacing)),
     METH_VARARGS | METH_KEYWORDS, synthesize_file_replacing_doc},
    {nullptr, nullptr, 0, nullptr},
};

// Single-phase, without per-module state: the core's records exist once per
// process, however often the module is imported.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "murlane", module_doc, -1, methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_murlane(void) {
    handle_forks();
    PyObject* module = PyModule_Create(&module_def);
    if (module != nullptr && !add_attributes(module)) Py_CLEAR(module);
    return module;
}

#else

namespace {

PyObject* py_convert(PyObject* /*self*/, PyObject* args) {
    const char* database;
    const char* pho_path;
    const char* wav_path;
    float volume;
    if (!PyArg_ParseTuple(args, "sssf", &database, &pho_path, &wav_path, &volume)) return nullptr;
    // The strings are borrowed from the argument tuple, which outlives the call.
    return convert_and_report(database, pho_path, wav_path, volume);
}

const char* voice_or_default(const char* voice) { return voice == nullptr ? default_path : voice; }

PyObject* py_synthesize(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"pho", "voice", "volume", nullptr};
    // "et#" hands a str on as it is and encodes unicode as UTF-8, where "s#"
    // would take it as ASCII.
    char* pho = nullptr;
    Py_ssize_t size = 0;
    const char* voice = nullptr;
    float volume = 1.0f;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "et#|sf:synthesize", const_cast<char**>(names), "utf-8", &pho,
                                     &size, &voice, &volume))
        return nullptr;
    PyObject* const result =
        synthesize_and_raise(pho, static_cast<std::size_t>(size), voice_or_default(voice), volume);
    PyMem_Free(pho);
    return result;
}

PyObject* parse_and_synthesize_file(PyObject* args, PyObject* keywords, const char* format, bool replace) {
    // The names for the messages are the command's alone.
    static const char* names[] = {"pho_path", "wav_path", "voice", "volume", "pho_name", "wav_name", nullptr};
    static const char* plain_names[] = {"pho_path", "wav_path", "voice", "volume", nullptr};
    const char* pho_path;
    const char* wav_path;
    const char* voice = nullptr;
    float volume = 1.0f;
    file_names given;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(replace ? names : plain_names),
                                     &pho_path, &wav_path, &voice, &volume, &given.pho, &given.wav))
        return nullptr;
    return synthesize_file_and_raise(pho_path, wav_path, voice_or_default(voice), volume, replace, given);
}

PyObject* py_synthesize_file(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(args, keywords, "ss|sf:synthesize_file", false);
}

PyObject* py_synthesize_file_replacing(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(args, keywords, "ss|sfzz:_synthesize_file_replacing", true);
}

PyObject* py_voice_info(PyObject* /*self*/, PyObject* args) {
    const char* voice;
    if (!PyArg_ParseTuple(args, "s:voice_info", &voice)) return nullptr;
    return describe_and_raise(voice);
}

PyDoc_STRVAR(synthesize_doc, "synthesize(pho, voice=DEFAULT_VOICE, volume=1.0) -> bytes\n\n" MURLANE_SYNTHESIZE_DOC);
PyDoc_STRVAR(synthesize_file_doc,
             "synthesize_file(pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0)\n\n" MURLANE_SYNTHESIZE_FILE_DOC);
PyDoc_STRVAR(voice_info_doc, "voice_info(voice) -> (name, rate, library)\n\n" MURLANE_VOICE_INFO_DOC);

// Python 2 shows documentation strings as the bytes they are: UTF-8 for the
// terminals of POSIX systems, Shift_JIS on Windows. Its "s" format refuses a
// NUL byte with TypeError.
#ifdef MS_WINDOWS
#define MURLANE_CONVERT_LINE MURLANE_CONVERT_LINE_SHIFT_JIS
#else
#define MURLANE_CONVERT_LINE MURLANE_CONVERT_LINE_UTF8
#endif
PyDoc_STRVAR(convert_doc, MURLANE_CONVERT_LINE MURLANE_CONVERT_CONTRACT("TypeError"));

// Paths stay byte strings, as the arguments are.
PyObject* text_of(const char* text, Py_ssize_t size) { return PyString_FromStringAndSize(text, size); }

// A UTF-8 byte string, as Python 2's paths and messages are.
PyObject* japanese_text_of(const char* utf8) { return text_of(utf8); }

// Python 2's strings do not grow through the calls the module keeps to
// (those a Windows interpreter's stand-in has): the WAV grows in memory of
// its own, without the interpreter lock, and is copied once at the end.
struct wav_bytes {
    char* data = nullptr;
};

wav_bytes* new_wav_bytes() { return new (std::nothrow) wav_bytes; }

char* grow_wav(void* context, std::size_t capacity) {
    wav_bytes& wav = *static_cast<wav_bytes*>(context);
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return nullptr;
    char* const grown = static_cast<char*>(std::realloc(wav.data, capacity));
    if (grown != nullptr) wav.data = grown;
    return grown;
}

PyObject* finish_wav(wav_bytes& wav, bool made, std::size_t size) {
    PyObject* const bytes = made ? PyString_FromStringAndSize(wav.data, static_cast<Py_ssize_t>(size)) : nullptr;
    std::free(wav.data);
    delete &wav;
    return bytes;
}
PyObject* ascii_text_of(const std::string& text) {
    return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The text as UTF-8: unicode, or str as it is.
PyObject* py_text_to_pho(PyObject* /*self*/, PyObject* args, PyObject* keywords) {
    char* text = nullptr;
    Py_ssize_t size = 0;
    const char* voice = nullptr;
    double rate = 1.0;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "et#|zd:text_to_pho", text_to_pho_keywords, "utf-8", &text,
                                     &size, &voice, &rate))
        return nullptr;
    PyObject* const result = text_to_pho_or_raise(text, size, voice, rate);
    PyMem_Free(text);
    return result;
}

PyMethodDef methods[] = {
    {"convert", py_convert, METH_VARARGS, convert_doc},
    {"text_to_pho", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_text_to_pho)),
     METH_VARARGS | METH_KEYWORDS, text_to_pho_doc},
    {"synthesize", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize)),
     METH_VARARGS | METH_KEYWORDS, synthesize_doc},
    {"synthesize_file", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize_file)),
     METH_VARARGS | METH_KEYWORDS, synthesize_file_doc},
    {"voice_info", py_voice_info, METH_VARARGS, voice_info_doc},
    {"_synthesize_file_replacing",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(py_synthesize_file_replacing)),
     METH_VARARGS | METH_KEYWORDS, synthesize_file_replacing_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// A failure leaves its exception set for the import machinery to raise.
PyMODINIT_FUNC initmurlane(void) {
    handle_forks();
    PyObject* const module = Py_InitModule4("murlane", methods, module_doc, nullptr, 1013);
    if (module != nullptr) add_attributes(module);
}

#endif
