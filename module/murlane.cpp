// The Python module murlane: convert(), which prints its failures, and
// synthesize() and synthesize_file(), which raise them as murlane.Error,
// over the conversion core; and which voices there are. The same source
// builds for Python 2.7 and for Python 3: each interpreter's part says how
// its arguments parse and how its strings are made; the functions, their
// table and the module's state are written once.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_file.h"
#include "convert/runtime.h"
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
// calls take it; empty when the module's own folder is unknown.
std::string bundle_folder() {
    std::string folder(murlane::platform::library_path_size, '\0');
    const std::size_t n = murlane::platform::calls.code_folder(&folder[0], folder.size());
    if (n == 0) return std::string();
    const char separator = folder[n - 1];
    folder.resize(n);
    return folder + MURLANE_BUNDLE_FOLDER + separator;
}

constexpr float volume_min = static_cast<float>(MURLANE_VOLUME_MIN);
constexpr float volume_max = static_cast<float>(MURLANE_VOLUME_MAX);

// A NaN fails both tests and is passed on as it is.
float clamp_volume(float volume) {
    if (volume < volume_min) volume = volume_min;
    else if (volume > volume_max) volume = volume_max;
    return volume;
}

// How often a working conversion looks for a signal (Ctrl-C).
constexpr std::chrono::milliseconds signal_interval{50};

// The thread state of this thread's conversion in progress (null: none),
// saved while it runs without the interpreter lock. The core runs one call
// at a time; a thread that waits for it asks its own signals.
thread_local PyThreadState* converting = nullptr;
thread_local std::chrono::steady_clock::time_point last_signal_check;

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
    return signal_raised(converting);
}

// In the child of a fork made while a thread converted: that thread is not
// in the child, so what it held is let go of, not waited for.
void after_fork_in_child() {
    converting = nullptr;
    murlane::platform::set_interrupt_check(nullptr);
    murlane::runtime_after_fork_in_child();
}

// Once, however often the module is initialised.
void handle_forks() {
    static const bool handled = (murlane::platform::calls.at_fork_child(after_fork_in_child), true);
    (void)handled;
}

// Runs `work` without the interpreter lock (the core waits for its turn):
// 1 when it succeeded, 0 when it failed, -1 when an exception is set (a
// signal handler raised, memory ran out, or the call came from inside a
// conversion). What `work` reads must be the caller's C++ copies, and no
// Python object may be left for a destructor to release: when the
// interpreter exits meanwhile, Python 3 ends a daemon thread that takes the
// lock back by unwinding its stack, and the destructors run without the
// lock (a WAV being grown is then left, not freed).
template <typename Work>
int run_unlocked(const char* function, Work work) {
    // Only a signal handler can call again from the thread whose conversion
    // holds the core, and it would wait for itself.
    if (converting != nullptr) {
        char message[64];
        PyOS_snprintf(message, sizeof message, "reentrant call inside murlane.%s", function);
        PyErr_SetString(PyExc_RuntimeError, message);
        return -1;
    }
    PyThreadState* const state = PyEval_SaveThread();
    converting = state;
    last_signal_check = std::chrono::steady_clock::now();
    murlane::platform::set_interrupt_check(check_for_interrupt);
    bool done = false;
    bool out_of_memory = false;
    try {
        done = work();
    } catch (const std::bad_alloc&) {
        // Raised below, once the lock is back.
        out_of_memory = true;
    }
    murlane::platform::set_interrupt_check(nullptr);
    converting = nullptr;
    PyEval_RestoreThread(state);
    if (out_of_memory) PyErr_NoMemory();
    if (PyErr_Occurred()) return -1;
    return done ? 1 : 0;
}

// What the module keeps: in the module object's own state on Python 3, in
// the one module there is on Python 2. Made at import, read by the calls
// with the interpreter lock held.
struct module_state {
    PyObject* error_type = nullptr;  // murlane.Error
    // Python 3: murlane.Error's types that are also an OSError subclass,
    // by that subclass; made when first raised.
    PyObject* os_error_types = nullptr;
    // The path of the bundled Japanese voice, the default of the calls.
    std::string default_voice;
    // VOICES as made at import: a name and its path.
    std::vector<std::pair<std::string, std::string>> voices;
};

// Made by each interpreter's part.
module_state& state_of(PyObject* module);
// A path or name as that interpreter's str.
PyObject* text_of(const char* text, Py_ssize_t size);
PyObject* text_of(const char* text) { return text_of(text, static_cast<Py_ssize_t>(std::strlen(text))); }
// The Japanese message as its text.
PyObject* japanese_text_of(const char* utf8);
// The pho text as its str.
PyObject* ascii_text_of(const char* text, std::size_t size);
// Made by each interpreter's part: the pho text that text_to_pho returns,
// grown as the front-end asks (called without the interpreter lock).
struct pho_text;
pho_text* new_pho_text();
char* grow_pho(void* context, std::size_t capacity);
PyObject* finish_pho(pho_text& pho, bool made, std::size_t size);
// The type to raise for a failure whose system reason is errno `code` (0:
// none): murlane.Error, on Python 3 also the OSError subclass Python gives
// that code (FileNotFoundError for ENOENT). A new reference, or null.
PyObject* error_type_for(module_state& state, int code);

// The real synthesizer's voice `name` where distributions install them:
// NAME/NAME in the folder, or NAME itself; false when it is not there.
bool system_voice(const char* name, std::string& path) {
    const char* const folder = murlane::platform::system_voice_folder;
    const std::size_t length = std::strlen(folder);
    if (length == 0) return false;
    path.assign(folder).append(name).append(1, folder[length - 1]).append(name);
    if (murlane::platform::calls.is_regular_file(path.c_str())) return true;
    path.assign(folder).append(name);
    return murlane::platform::calls.is_regular_file(path.c_str());
}

// A path or name copied out of its argument (null stays null), for a call
// that runs without the interpreter lock.
struct copied_path {
    std::string text;
    bool given = false;
    void assign(const char* from) {
        given = from != nullptr;
        if (given) text.assign(from);
    }
    const char* c_str() const { return given ? text.c_str() : nullptr; }
};

// A voice as the command takes it: a name of VOICES, a voice file's path,
// or a name of the real synthesizer's folder; null is DEFAULT_VOICE. Its
// path is copied into `path`.
void voice_path(const module_state& state, const char* given, copied_path& path) {
    if (given == nullptr) {
        path.assign(state.default_voice.c_str());
        return;
    }
    for (const auto& voice : state.voices)
        if (voice.first == given) {
            path.assign(voice.second.c_str());
            return;
        }
    const bool system = std::strpbrk(given, "/\\") == nullptr && std::strcmp(given, ".") != 0 &&
                        std::strcmp(given, "..") != 0 && !murlane::platform::calls.is_regular_file(given) &&
                        system_voice(given, path.text);
    if (!system) path.text.assign(given);
    path.given = true;
}

// Runs `copy`, which takes what a call needs out of its Python arguments;
// false with MemoryError set when it could not.
template <typename Copy>
bool copied(Copy copy) {
    try {
        copy();
        return true;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
    }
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
    "japanese: the message in Japanese (UTF-8 bytes on Python 2).\n"
    "errno, strerror, filename: for a file stage the system failed, its reason\n"
    "(an errno value and its text, which str() ends with) and the file; else\n"
    "None. On Python 3 such an error is also an instance of the OSError\n"
    "subclass for its errno (FileNotFoundError, PermissionError,\n"
    "IsADirectoryError...).");

// None for 0, else the number.
PyObject* line_or_none(std::int64_t line) {
    if (line > 0) return Py_BuildValue("L", static_cast<long long>(line));
    Py_RETURN_NONE;
}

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

// Raises murlane.Error, of `type` (taken), with `message` and the
// attributes, each taken (a null one fails the raise); always null.
template <std::size_t count>
PyObject* raise_error(PyObject* type, PyObject* message, const error_attribute (&attributes)[count]) {
    PyObject* const error =
        type == nullptr || message == nullptr ? nullptr : PyObject_CallFunctionObjArgs(type, message, nullptr);
    Py_XDECREF(message);
    bool made = error != nullptr;
    for (const auto& a : attributes) {
        made = made && a.value != nullptr && PyObject_SetAttrString(error, a.name, a.value) == 0;
        Py_XDECREF(a.value);
    }
    if (made) PyErr_SetObject(type, error);
    Py_XDECREF(error);
    Py_XDECREF(type);
    return nullptr;
}

PyObject* number_or_none(int number) {
    if (number != 0) return Py_BuildValue("i", number);
    Py_RETURN_NONE;
}

// Raises murlane.Error for `why`; always null.
PyObject* raise_failure(module_state& state, const murlane::failure& why) {
    char english[1024];
    char japanese[1024];
    murlane::describe(why, false, english, sizeof english);
    murlane::describe(why, true, japanese, sizeof japanese);
    // The message names the path as the interpreter's str does. An OSError
    // tells its file as filename.
    return raise_error(error_type_for(state, why.os_error), text_of(english), {
        {"stage", text_of(murlane::stage_name(why.stage))},
        {"path", text_or_none(why.path)},
        {"line", line_or_none(why.line)},
        {"library_error", library_text(why.library_error.data())},
        {"library_line", line_or_none(why.library_line)},
        {"japanese", japanese_text_of(japanese)},
        {"errno", number_or_none(why.os_error)},
        {"strerror", text_or_none(why.os_error != 0 ? why.os_error_text.data() : nullptr)},
        {"filename", text_or_none(why.os_error != 0 ? why.path : nullptr)},
    });
}

// "テキストを読めません" (cannot read the text).
constexpr char text_failure_japanese[] =
    "\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x82\x92\xe8\xaa\xad\xe3\x82\x81\xe3\x81\xbe"
    "\xe3\x81\x9b\xe3\x82\x93";

// Raises murlane.Error, stage 'text', for text the front-end cannot read:
// `why` (UTF-8) names the character and its place; always null.
PyObject* raise_text_failure(module_state& state, const std::string& why) {
    return raise_error(error_type_for(state, 0), japanese_text_of(why.c_str()), {
        {"stage", text_of("text")},
        {"path", text_or_none(nullptr)},
        {"line", line_or_none(0)},
        {"library_error", text_or_none(nullptr)},
        {"library_line", line_or_none(0)},
        {"japanese", japanese_text_of(text_failure_japanese)},
        {"errno", number_or_none(0)},
        {"strerror", text_or_none(nullptr)},
        {"filename", text_or_none(nullptr)},
    });
}

// Made by each interpreter's part: the WAV in memory, grown as the core
// asks (called without the interpreter lock), and made the call's result.
struct wav_bytes;
char* grow_wav(void* context, std::size_t capacity);
PyObject* finish_wav(wav_bytes& wav, bool made, std::size_t size);
wav_bytes* new_wav_bytes();

// A NaN volume is no ratio: convert passes it on, as it always has; the
// calls that raise refuse it.
bool volume_is_a_number(float volume) {
    if (volume == volume) return true;
    PyErr_SetString(PyExc_ValueError, "volume must be a number, not NaN");
    return false;
}

// The lowest and highest time and pitch ratios taken.
constexpr double lowest_ratio = 0.1;
constexpr double highest_ratio = 10.0;

// True with the ratios in `ratios`; else false with ValueError raised
// (also for NaN).
bool ratios_or_raise(double time, double pitch, murlane::speech_ratios& ratios) {
    for (const auto& r : {std::make_pair("time", time), std::make_pair("pitch", pitch)}) {
        if (!(r.second >= lowest_ratio && r.second <= highest_ratio)) {
            char text[64];
            std::snprintf(text, sizeof text, "%s must be between %.1f and %.1f", r.first, lowest_ratio, highest_ratio);
            PyErr_SetString(PyExc_ValueError, text);
            return false;
        }
    }
    ratios.time = static_cast<float>(time);
    ratios.pitch = static_cast<float>(pitch);
    return true;
}

PyObject* synthesize_and_raise(module_state& state, const char* pho, std::size_t size, const char* voice,
                               float volume, murlane::speech_ratios ratios) {
    if (!volume_is_a_number(volume)) return nullptr;
    wav_bytes* const wav = new_wav_bytes();
    if (wav == nullptr) return PyErr_NoMemory();
    murlane::memory_output output = {grow_wav, wav, 0};
    murlane::failure why;
    const int result = run_unlocked("synthesize", [&] {
        return murlane::convert_memory(voice, pho, size, output, clamp_volume(volume), why, ratios);
    });
    PyObject* const bytes = finish_wav(*wav, result > 0, output.size);
    return result == 0 ? raise_failure(state, why) : bytes;
}

// What the caller calls a file it passed, for the messages: the command
// reads standard input as /dev/stdin and tells it as <stdin>.
struct file_names {
    const char* pho = nullptr;
    const char* wav = nullptr;
};

// `replace`: the command's way, a new file renamed over wav_path once complete.
PyObject* synthesize_file_and_raise(module_state& state, const char* pho_path, const char* wav_path,
                                    const char* voice, float volume, murlane::speech_ratios ratios, bool replace,
                                    file_names names) {
    if (!volume_is_a_number(volume)) return nullptr;
    murlane::failure why;
    const int result = run_unlocked("synthesize_file", [&] {
        return replace ? murlane::convert_file_replacing(voice, pho_path, wav_path, clamp_volume(volume), why, ratios)
                       : murlane::convert_file(voice, pho_path, wav_path, clamp_volume(volume), why, ratios);
    });
    if (result < 0) return nullptr;
    if (result > 0) Py_RETURN_NONE;
    if (names.pho != nullptr && why.path == pho_path) why.path = names.pho;
    if (names.wav != nullptr && why.path == wav_path) why.path = names.wav;
    return raise_failure(state, why);
}

// The answer is the call's own: another thread's call may fill another
// while this one turns it into objects.
PyObject* describe_and_raise(module_state& state, const char* voice) {
    std::unique_ptr<murlane::voice_description> description(new (std::nothrow) murlane::voice_description);
    if (!description) return PyErr_NoMemory();
    murlane::failure why;
    const int result = run_unlocked("voice_info", [&] { return murlane::describe_voice(voice, *description, why); });
    if (result < 0) return nullptr;
    if (result == 0) return raise_failure(state, why);
    PyObject* const name = text_of(description->name.data());
    PyObject* const library = text_of(description->library.data());
    PyObject* const info =
        name && library ? Py_BuildValue("(OiO)", name, description->rate, library) : nullptr;
    Py_XDECREF(name);
    Py_XDECREF(library);
    return info;
}

#define MURLANE_VOICE_ARGUMENT_DOC                                                       \
    "voice is a name of VOICES, a voice file's path or the name of a voice of\n"         \
    "the real synthesizer's folder (default DEFAULT_VOICE)"

#define MURLANE_RATIOS_DOC                                                              \
    "time and pitch\n"                                                                  \
    "scale every duration and every pitch value of the pho text, as the real\n"        \
    "synthesizer's program does with -t and -f (RATIO_MIN to RATIO_MAX;\n"           \
    "ValueError else)."

#define MURLANE_SYNTHESIZE_DOC                                                          \
    "Makes the WAV for the text of a pho file, pho (str, taken as UTF-8, or\n"          \
    "bytes), in memory and returns it as bytes: byte for byte what convert\n"           \
    "writes for a file holding the same bytes. No file is touched, not even a\n"        \
    "scratch file. " MURLANE_VOICE_ARGUMENT_DOC ";\n"                                   \
    "volume a ratio, kept within " MURLANE_VOLUME_RANGE " (NaN: ValueError). " MURLANE_RATIOS_DOC "\n" \
    "Raises Error on failure.\n"

#define MURLANE_SYNTHESIZE_FILE_DOC                                                     \
    "Converts the phoneme file pho_path into the WAV file wav_path as convert\n"        \
    "does, with the same bytes, but returns None on success and raises Error on\n"      \
    "failure, printing nothing. " MURLANE_VOICE_ARGUMENT_DOC ";\n"                      \
    "volume a ratio, kept within " MURLANE_VOLUME_RANGE " (NaN: ValueError). " MURLANE_RATIOS_DOC "\n"

PyDoc_STRVAR(synthesize_file_replacing_doc,
             "_synthesize_file_replacing(pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0,\n"
             "                           pho_name=None, wav_name=None, time=1.0, pitch=1.0)\n\n"
             "As synthesize_file, the way the murlane command writes: to a new file\n"
             "beside wav_path, renamed over it only once complete, so that a failed or\n"
             "interrupted call leaves wav_path as it was, or absent, and no new file\n"
             "(one that is a link, a FIFO or a device is written in place). The file\n"
             "being replaced is locked as convert locks its output. Error names\n"
             "pho_path and wav_path as pho_name and wav_name, when given.");

#define MURLANE_VOICE_INFO_DOC                                                          \
    "Opens the voice (as synthesize takes it) with the library that speaks it\n"        \
    "and returns (name, rate, library): the name the library reports, the\n"            \
    "voice's sample rate and the library's file. Raises Error when the voice\n"         \
    "cannot be opened.\n"

// Adds a voice's name and path to the mapping and to the state.
struct voice_listing {
    std::string folder;
    PyObject* voices;
    module_state& state;
    bool failed;

    void add(const std::string& name, const std::string& path) {
        PyObject* const key = text_of(name.data(), static_cast<Py_ssize_t>(name.size()));
        PyObject* const value = text_of(path.c_str());
        failed = key == nullptr || value == nullptr || PyDict_SetItem(voices, key, value) != 0;
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (!failed) state.voices.emplace_back(name, path);
    }
    bool has(const std::string& name) const {
        for (const auto& voice : state.voices)
            if (voice.first == name) return true;
        return false;
    }
};

void add_voice(const char* file, void* context) {
    voice_listing& listing = *static_cast<voice_listing*>(context);
    if (listing.failed) return;
    listing.add(std::string(file, std::strlen(file) - (sizeof voice_suffix - 1)), listing.folder + file);
}

// Adds the real synthesizer's voices where distributions install them. A
// bundled voice's name wins.
void add_system_voice(const char* name, void* context) {
    voice_listing& listing = *static_cast<voice_listing*>(context);
    std::string path;
    if (!listing.failed && !listing.has(name) && system_voice(name, path)) listing.add(name, path);
}

// __version__, VOICES, DEFAULT_VOICE (the path of the Japanese one, whether
// or not it is there), the volume's range and Error; and the bundled
// engine, which speaks the bundled voices, where it is there.
bool add_attributes(PyObject* module, module_state& state) {
    const std::string folder = bundle_folder();
    state.default_voice = folder + default_voice + voice_suffix;
    const std::string engine = folder + murlane::platform::synthesizer_library;
    if (!folder.empty() && murlane::platform::calls.is_regular_file(engine.c_str()))
        murlane::set_bundled_engine(engine.c_str());
    PyObject* const voices = PyDict_New();
    PyObject* const default_voice_path = text_of(state.default_voice.c_str());
    voice_listing listing = {folder, voices, state, voices == nullptr};
    if (!folder.empty()) murlane::platform::calls.list_files(folder.c_str(), voice_suffix, add_voice, &listing);
    const char* const system_folder = murlane::platform::system_voice_folder;
    if (system_folder[0] != '\0') murlane::platform::calls.list_names(system_folder, add_system_voice, &listing);
    if (listing.failed || default_voice_path == nullptr || PyModule_AddObject(module, "VOICES", voices) != 0) {
        Py_XDECREF(voices);
        Py_XDECREF(default_voice_path);
        return false;
    }
    if (PyModule_AddObject(module, "DEFAULT_VOICE", default_voice_path) != 0) {
        Py_DECREF(default_voice_path);
        return false;
    }
    state.error_type = PyErr_NewExceptionWithDoc(const_cast<char*>("murlane.Error"), const_cast<char*>(error_doc),
                                                 PyExc_RuntimeError, nullptr);
    if (state.error_type == nullptr) return false;
    Py_INCREF(state.error_type);  // one for the module, one kept in the state
    if (PyModule_AddObject(module, "Error", state.error_type) != 0) {
        Py_DECREF(state.error_type);
        return false;
    }
    namespace frontend = murlane::frontend;
    const std::pair<const char*, double> bounds[] = {
        {"VOLUME_MIN", MURLANE_VOLUME_MIN},       {"VOLUME_MAX", MURLANE_VOLUME_MAX},
        {"RATE_MIN", frontend::slowest_rate},    {"RATE_MAX", frontend::fastest_rate},
        {"PITCH_MIN", frontend::lowest_pitch},   {"PITCH_MAX", frontend::highest_pitch},
        {"RANGE_MAX", frontend::widest_range},   {"RATIO_MIN", lowest_ratio},
        {"RATIO_MAX", highest_ratio}};
    for (const auto& bound : bounds)
        if (PyModule_AddObject(module, bound.first, PyFloat_FromDouble(bound.second)) != 0) return false;
    return PyModule_AddStringConstant(module, "__version__", MURLANE_VERSION) == 0;
}

// The state made and filled for a new module; false with an exception set.
bool set_up(PyObject* module, module_state& state) {
    try {
        return add_attributes(module, state);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
    }
}

PyDoc_STRVAR(text_to_pho_doc,
             "text_to_pho($module, /, text, voice=None, rate=1.0, pitch=1.0, range=1.0)\n--\n\n"
             "Returns the text of a pho file that says the Japanese text (kanji, kana,\n"
             "digits, punctuation), in the phone names of the voice: jp2's for a voice\n"
             "whose file name holds \"jp2\" (jp2, ja-jp2.voice), else jp1's (ja.voice,\n"
             "jp1, jp3). None is DEFAULT_VOICE. For a voice that is not murlane's\n"
             "own, what jp1 has no diphone for is said with what it has (fu after u\n"
             "as hu, wo as uo, ...), so that the real jp1 speaks every text.\n"
             "Sentences are separated by ;kuten lines, so that convert() cuts them\n"
             "apart. rate speeds the speech up (2.0: twice as fast) or slows it\n"
             "down, from RATE_MIN to RATE_MAX. pitch raises or lowers the voice's\n"
             "register (a ratio, PITCH_MIN to PITCH_MAX; the register starts from the\n"
             "voice's own default pitch) and range widens or narrows the melody above\n"
             "its floor (0.0, a monotone, to RANGE_MAX).\n"
             "\n"
             "Kanji are read with MeCab and NAIST-JDIC, loaded when first needed\n"
             "(Debian's libmecab2 and open-jtalk-mecab-naist-jdic; on Windows\n"
             "libmecab.dll and a folder naist-jdic beside the module, or the folder\n"
             "MURLANE_NAIST_JDIC names, as on Linux). Kana need neither;\n"
             "text in kana alone may mark an accent nucleus with ' after its mora\n"
             "and phrase boundaries with /.\n"
             "\n"
             "Raises murlane.Error, stage 'text', saying why, for empty text, text\n"
             "with no speech in it, a character it cannot read (named, with its\n"
             "position) and kanji without the dictionary; ValueError for a rate,\n"
             "pitch or range out of range.");

// The front-end reads without the interpreter lock, so that other threads
// run meanwhile, and asks for Ctrl-C between two pieces of the text.
PyObject* text_to_pho_or_raise(module_state& state, const std::string& input, const char* voice, double rate,
                               double pitch, double range) {
    std::string error;
    try {
        murlane::frontend::speech_settings settings = murlane::frontend::settings_for_voice(voice);
        settings.rate = rate;
        settings.voice.pitch = pitch;
        settings.voice.range = range;
        // A ratio out of range is a bad argument, not text that cannot be read.
        if (!murlane::frontend::settings_in_range(settings, error)) {
            PyErr_SetString(PyExc_ValueError, error.c_str());
            return nullptr;
        }
        pho_text* const pho = new_pho_text();
        if (pho == nullptr) return PyErr_NoMemory();
        murlane::memory_output output = {grow_pho, pho, 0};
        const int result = run_unlocked("text_to_pho", [&] {
            return murlane::frontend::text_to_pho(input, settings, output, error);
        });
        PyObject* const text = finish_pho(*pho, result > 0, output.size);
        return result == 0 ? raise_text_failure(state, error) : text;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyDoc_STRVAR(text_to_reading_doc,
             "text_to_reading($module, /, text)\n--\n\n"
             "Returns how text_to_pho reads the Japanese text: katakana, with ' after\n"
             "the mora that carries an accent phrase's nucleus, / between two phrases,\n"
             "、 where a pause falls and 。 or ？ at a sentence's end. Given back to\n"
             "text_to_pho, mended where it was misread, it is read as marked kana and\n"
             "says what the text said; a reading with no other mark ends in /, so\n"
             "that it is.\n"
             "\n"
             "Raises murlane.Error, stage 'text', as text_to_pho does.");

PyObject* text_to_reading_or_raise(module_state& state, const std::string& input) {
    std::string reading;
    std::string error;
    const int result = run_unlocked("text_to_reading", [&] {
        return murlane::frontend::text_to_reading(input, reading, error);
    });
    if (result < 0) return nullptr;
    if (result == 0) return raise_text_failure(state, error);
    return japanese_text_of(reading.c_str());
}

// Text as UTF-8 in memory the parser made ("es#" or "et#", "utf-8"). The
// parser frees it when a later argument fails, without forgetting it here:
// hence `parsed`, set once the whole parse succeeded.
struct text_argument {
    char* text = nullptr;
    Py_ssize_t length = 0;
    bool parsed = false;
    text_argument() = default;
    text_argument(const text_argument&) = delete;
    ~text_argument() {
        if (parsed) PyMem_Free(text);
    }
    const char* data() const { return text; }
    std::size_t size() const { return static_cast<std::size_t>(length); }
};
#define MURLANE_TEXT_ARGUMENT(a) "utf-8", &(a).text, &(a).length

}  // namespace

// Each interpreter's part: how the arguments parse (a format unit and what
// it fills, for a path, an optional voice, the pho text and the text to
// read), how its strings are made, the WAV in memory, the documentation
// that differs, and the module's state.
#if PY_MAJOR_VERSION >= 3

namespace {

#ifdef MS_WINDOWS
// The platform layer calls the A functions, which read the ANSI code page
// (the mbcs codec); the filesystem encoding is UTF-8 there since Python 3.6.
// By the codec's name: python3.dll of 3.6 exports no MBCS call.
PyObject* encode_path(PyObject* text) { return PyUnicode_AsEncodedString(text, "mbcs", "strict"); }
PyObject* decode_path(const char* path, Py_ssize_t size) { return PyUnicode_Decode(path, size, "mbcs", "strict"); }
#else
PyObject* encode_path(PyObject* text) { return PyUnicode_EncodeFSDefault(text); }
PyObject* decode_path(const char* path, Py_ssize_t size) { return PyUnicode_DecodeFSDefaultAndSize(path, size); }
#endif

#ifndef Py_LIMITED_API
PyObject* fspath(PyObject* argument) { return PyOS_FSPath(argument); }
#else
// python3.dll of 3.6 does not export PyOS_FSPath; os.fspath is the same.
PyObject* fspath(PyObject* argument) {
    if (PyUnicode_Check(argument) || PyBytes_Check(argument)) {
        Py_INCREF(argument);
        return argument;
    }
    PyObject* const os = PyImport_ImportModule("os");
    PyObject* const function = os != nullptr ? PyObject_GetAttrString(os, "fspath") : nullptr;
    PyObject* const path = function != nullptr ? PyObject_CallFunctionObjArgs(function, argument, nullptr) : nullptr;
    Py_XDECREF(function);
    Py_XDECREF(os);
    return path;
}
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
    PyObject* path = fspath(argument);
    if (path == nullptr) return 0;
    if (PyUnicode_Check(path)) {
        PyObject* const text = path;
        path = encode_path(text);
        Py_DECREF(text);
        if (path == nullptr) return 0;
    }
    if (std::strlen(PyBytes_AsString(path)) != static_cast<std::size_t>(PyBytes_Size(path))) {
        Py_DECREF(path);
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return 0;
    }
    *result = path;
    return Py_CLEANUP_SUPPORTED;
}

// A voice as a path, or None for the default.
int voice_converter(PyObject* argument, void* address) {
    if (argument == Py_None) return 1;
    return path_converter(argument, address);
}

// A path as bytes; the parser's clean-up releases it when a later argument
// fails.
struct path_argument {
    PyObject* bytes = nullptr;
    path_argument() = default;
    path_argument(const path_argument&) = delete;
    ~path_argument() { Py_XDECREF(bytes); }
    const char* text() const { return bytes != nullptr ? PyBytes_AsString(bytes) : nullptr; }
};
#define MURLANE_PATH_UNIT "O&"
#define MURLANE_PATH_ARGUMENT(a) path_converter, &(a).bytes
#define MURLANE_OPTIONAL_PATH_UNIT "O&"
#define MURLANE_OPTIONAL_PATH_ARGUMENT(a) voice_converter, &(a).bytes

#ifndef Py_LIMITED_API
// The pho text: str as UTF-8, or a bytes-like object as it is. `parsed`
// once the whole parse succeeded, else the parser has released it.
struct pho_argument {
    Py_buffer view{};
    bool parsed = false;
    pho_argument() = default;
    pho_argument(const pho_argument&) = delete;
    ~pho_argument() {
        if (parsed) PyBuffer_Release(&view);
    }
    const char* data() const { return static_cast<const char*>(view.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view.len); }
};
#define MURLANE_PHO_UNIT "s*"
#define MURLANE_PHO_ARGUMENT(a) &(a).view
#else
// The limited API of 3.6 has no buffers: the pho text is str, as UTF-8,
// bytes or bytearray, held as bytes. Called with null, releases them.
int pho_converter(PyObject* argument, void* address) {
    PyObject** const result = static_cast<PyObject**>(address);
    if (argument == nullptr) {
        Py_CLEAR(*result);
        return 1;
    }
    if (PyUnicode_Check(argument)) {
        *result = PyUnicode_AsUTF8String(argument);
    } else if (PyBytes_Check(argument)) {
        Py_INCREF(argument);
        *result = argument;
    } else if (PyByteArray_Check(argument)) {
        *result = PyBytes_FromStringAndSize(PyByteArray_AsString(argument), PyByteArray_Size(argument));
    } else {
        PyErr_SetString(PyExc_TypeError, "a str or a bytes-like object is required");
        return 0;
    }
    return *result != nullptr ? Py_CLEANUP_SUPPORTED : 0;
}

struct pho_argument {
    PyObject* bytes = nullptr;
    bool parsed = false;
    pho_argument() = default;
    pho_argument(const pho_argument&) = delete;
    ~pho_argument() { Py_XDECREF(bytes); }
    const char* data() const { return PyBytes_AsString(bytes); }
    std::size_t size() const { return static_cast<std::size_t>(PyBytes_Size(bytes)); }
};
#define MURLANE_PHO_UNIT "O&"
#define MURLANE_PHO_ARGUMENT(a) pho_converter, &(a).bytes
#endif

// The text to read, as UTF-8: str, or bytes as they are.
#define MURLANE_TEXT_UNIT "es#"

PyDoc_STRVAR(synthesize_doc,
             "synthesize($module, /, pho, voice=DEFAULT_VOICE, volume=1.0, time=1.0, pitch=1.0)\n--\n\n" MURLANE_SYNTHESIZE_DOC);
PyDoc_STRVAR(synthesize_file_doc,
             "synthesize_file($module, /, pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0, time=1.0,\n"
             "                pitch=1.0)\n--\n\n"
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

PyObject* ascii_text_of(const char* text, std::size_t size) {
    return PyUnicode_DecodeASCII(text, static_cast<Py_ssize_t>(size), "strict");
}

#ifndef Py_LIMITED_API
// The WAV is a bytes object that grows in place (large blocks are
// remapped, not copied), so it costs little more than its own size.
struct wav_bytes {
    PyObject* bytes = nullptr;
};

wav_bytes* new_wav_bytes() { return new (std::nothrow) wav_bytes; }

// `grow` called with the interpreter lock taken back, as an object is
// grown; a MemoryError it leaves set is what the call raises.
template <typename Grow>
char* grown_with_lock(std::size_t capacity, Grow grow) {
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return nullptr;
    PyEval_RestoreThread(converting);
    char* const data = grow(static_cast<Py_ssize_t>(capacity));
    PyEval_SaveThread();
    return data;
}

char* grow_wav(void* context, std::size_t capacity) {
    wav_bytes& wav = *static_cast<wav_bytes*>(context);
    return grown_with_lock(capacity, [&wav](Py_ssize_t size) {
        if (wav.bytes == nullptr) wav.bytes = PyBytes_FromStringAndSize(nullptr, size);
        else _PyBytes_Resize(&wav.bytes, size);  // releases it on failure
        return wav.bytes == nullptr ? nullptr : PyBytes_AsString(wav.bytes);
    });
}

PyObject* finish_wav(wav_bytes& wav, bool made, std::size_t size) {
    PyObject* bytes = wav.bytes;
    delete &wav;
    if (made && bytes != nullptr && _PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(size)) == 0) return bytes;
    Py_XDECREF(bytes);
    return nullptr;
}

// The pho text is the str itself, written in place and grown as the WAV's
// bytes are, so that the text is never held twice.
struct pho_text {
    PyObject* text = nullptr;
};

pho_text* new_pho_text() { return new (std::nothrow) pho_text; }

char* grow_pho(void* context, std::size_t capacity) {
    pho_text& pho = *static_cast<pho_text*>(context);
    return grown_with_lock(capacity, [&pho](Py_ssize_t size) {
        if (pho.text == nullptr) pho.text = PyUnicode_New(size, 127);
        else if (PyUnicode_Resize(&pho.text, size) != 0) Py_CLEAR(pho.text);
        return pho.text == nullptr ? nullptr : static_cast<char*>(PyUnicode_DATA(pho.text));
    });
}

PyObject* finish_pho(pho_text& pho, bool made, std::size_t size) {
    PyObject* text = pho.text;
    delete &pho;
    if (!made || text == nullptr) {
        Py_XDECREF(text);
        return nullptr;
    }
    // The str was made ASCII: a byte past it would break it, so such a
    // text fails as decoding it would.
    const char* const data = static_cast<const char*>(PyUnicode_DATA(text));
    unsigned char high = 0;
    for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(data[i]);
    if (high >= 0x80) {
        PyObject* const decoded = ascii_text_of(data, size);
        Py_DECREF(text);
        return decoded;
    }
    if (PyUnicode_Resize(&text, static_cast<Py_ssize_t>(size)) == 0) return text;
    Py_DECREF(text);
    return nullptr;
}
#endif

// Each module object's own.
module_state& state_of(PyObject* module) { return *static_cast<module_state*>(PyModule_GetState(module)); }

// murlane.Error and `os_type` both, still named murlane.Error; str() is
// the message, as murlane.Error's, not OSError's "[Errno 2] ...".
PyObject* new_os_error_type(PyObject* error_type, PyObject* os_type) {
    PyObject* const bases = PyTuple_Pack(2, error_type, os_type);
    PyObject* const members = PyDict_New();
    PyObject* const as_text = PyObject_GetAttrString(PyExc_BaseException, "__str__");
    PyObject* const doc = PyObject_GetAttrString(error_type, "__doc__");
    PyObject* type = nullptr;
    if (bases && members && as_text && doc && PyDict_SetItemString(members, "__str__", as_text) == 0 &&
        PyDict_SetItemString(members, "__doc__", doc) == 0)
        type = PyErr_NewException(const_cast<char*>("murlane.Error"), bases, members);
    Py_XDECREF(bases);
    Py_XDECREF(members);
    Py_XDECREF(as_text);
    Py_XDECREF(doc);
    return type;
}

PyObject* error_type_for(module_state& state, int code) {
    if (code == 0) {
        Py_INCREF(state.error_type);
        return state.error_type;
    }
    // The subclass OSError's constructor picks for the code.
    PyObject* const sample = PyObject_CallFunction(PyExc_OSError, "is", code, "");
    if (sample == nullptr) return nullptr;
    PyObject* const os_type = PyObject_Type(sample);
    Py_DECREF(sample);
    if (state.os_error_types == nullptr) state.os_error_types = PyDict_New();
    PyObject* type = state.os_error_types == nullptr ? nullptr : PyDict_GetItem(state.os_error_types, os_type);
    if (type != nullptr) {
        Py_INCREF(type);
    } else if (state.os_error_types != nullptr) {
        type = new_os_error_type(state.error_type, os_type);
        if (type != nullptr && PyDict_SetItem(state.os_error_types, os_type, type) != 0) Py_CLEAR(type);
    }
    Py_DECREF(os_type);
    return type;
}

}  // namespace

#else

namespace {

// Paths stay byte strings, as the arguments are; "s" refuses a NUL byte
// with TypeError.
struct path_argument {
    const char* chars = nullptr;
    const char* text() const { return chars; }
};
#define MURLANE_PATH_UNIT "s"
#define MURLANE_PATH_ARGUMENT(a) &(a).chars
#define MURLANE_OPTIONAL_PATH_UNIT "z"
#define MURLANE_OPTIONAL_PATH_ARGUMENT(a) &(a).chars

// "et#" hands a str on as it is and encodes unicode as UTF-8, where "s#"
// would take it as ASCII.
#define MURLANE_TEXT_UNIT "et#"
using pho_argument = text_argument;
#define MURLANE_PHO_UNIT MURLANE_TEXT_UNIT
#define MURLANE_PHO_ARGUMENT MURLANE_TEXT_ARGUMENT

PyDoc_STRVAR(synthesize_doc, "synthesize(pho, voice=DEFAULT_VOICE, volume=1.0, time=1.0, pitch=1.0) -> bytes\n\n" MURLANE_SYNTHESIZE_DOC);
PyDoc_STRVAR(synthesize_file_doc,
             "synthesize_file(pho_path, wav_path, voice=DEFAULT_VOICE, volume=1.0, time=1.0, pitch=1.0)\n\n" MURLANE_SYNTHESIZE_FILE_DOC);
PyDoc_STRVAR(voice_info_doc, "voice_info(voice) -> (name, rate, library)\n\n" MURLANE_VOICE_INFO_DOC);

// Python 2 shows documentation strings as the bytes they are: UTF-8 for the
// terminals of POSIX systems, Shift_JIS on Windows.
#ifdef MS_WINDOWS
#define MURLANE_CONVERT_LINE MURLANE_CONVERT_LINE_SHIFT_JIS
#else
#define MURLANE_CONVERT_LINE MURLANE_CONVERT_LINE_UTF8
#endif
PyDoc_STRVAR(convert_doc, MURLANE_CONVERT_LINE MURLANE_CONVERT_CONTRACT("TypeError"));

PyObject* text_of(const char* text, Py_ssize_t size) { return PyString_FromStringAndSize(text, size); }

// A UTF-8 byte string, as Python 2's paths and messages are.
PyObject* japanese_text_of(const char* utf8) { return text_of(utf8); }

PyObject* ascii_text_of(const char* text, std::size_t size) {
    return PyString_FromStringAndSize(text, static_cast<Py_ssize_t>(size));
}

// Python 2's modules have no state of their own; the module is made once.
module_state the_state;
module_state& state_of(PyObject* /*module*/) { return the_state; }

// Python 2's OSError has no subclasses by reason: errno and strerror tell it.
PyObject* error_type_for(module_state& state, int /*code*/) {
    Py_INCREF(state.error_type);
    return state.error_type;
}

}  // namespace

#endif

#if PY_MAJOR_VERSION < 3 || defined(Py_LIMITED_API)
namespace {

// Python 2's strings, and bytes under the limited API, do not grow through
// the calls the module keeps to: the WAV grows in memory of its own, without
// the interpreter lock, and is copied once at the end.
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
    PyObject* const bytes = made ? PyBytes_FromStringAndSize(wav.data, static_cast<Py_ssize_t>(size)) : nullptr;
    std::free(wav.data);
    delete &wav;
    return bytes;
}

// So is the pho text, copied once into its str at the end.
struct pho_text {
    std::string text;
};

pho_text* new_pho_text() { return new (std::nothrow) pho_text; }

char* grow_pho(void* context, std::size_t capacity) {
    std::string& text = static_cast<pho_text*>(context)->text;
    try {
        text.resize(capacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &text[0];
}

PyObject* finish_pho(pho_text& pho, bool made, std::size_t size) {
    PyObject* const text = made ? ascii_text_of(pho.text.data(), size) : nullptr;
    delete &pho;
    return text;
}

}  // namespace
#endif

namespace {

// Each function below copies its arguments and lets go of them, with the
// interpreter lock, in a block of its own before the call that runs without
// it: see run_unlocked.

PyObject* py_convert(PyObject* /*self*/, PyObject* args) {
    copied_path database, pho_path, wav_path;
    float volume = 0;
    {
        path_argument database_given, pho_given, wav_given;
        if (!PyArg_ParseTuple(args, MURLANE_PATH_UNIT MURLANE_PATH_UNIT MURLANE_PATH_UNIT "f:convert",
                              MURLANE_PATH_ARGUMENT(database_given), MURLANE_PATH_ARGUMENT(pho_given),
                              MURLANE_PATH_ARGUMENT(wav_given), &volume) ||
            !copied([&] {
                database.assign(database_given.text());
                pho_path.assign(pho_given.text());
                wav_path.assign(wav_given.text());
            }))
            return nullptr;
    }
    return convert_and_report(database.c_str(), pho_path.c_str(), wav_path.c_str(), volume);
}

PyObject* py_synthesize(PyObject* self, PyObject* args, PyObject* keywords) {
    static const char* const names[] = {"pho", "voice", "volume", "time", "pitch", nullptr};
    module_state& state = state_of(self);
    std::string pho;
    copied_path voice;
    float volume = 1.0f;
    double time = 1.0, pitch = 1.0;
    {
        pho_argument pho_given;
        path_argument voice_given;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, MURLANE_PHO_UNIT "|" MURLANE_PATH_UNIT "fdd:synthesize",
                                         const_cast<char**>(names), MURLANE_PHO_ARGUMENT(pho_given),
                                         MURLANE_PATH_ARGUMENT(voice_given), &volume, &time, &pitch))
            return nullptr;
        pho_given.parsed = true;
        if (!copied([&] {
                pho.assign(pho_given.data(), pho_given.size());
                voice_path(state, voice_given.text(), voice);
            }))
            return nullptr;
    }
    murlane::speech_ratios ratios;
    if (!ratios_or_raise(time, pitch, ratios)) return nullptr;
    return synthesize_and_raise(state, pho.data(), pho.size(), voice.c_str(), volume, ratios);
}

// The names for the messages are the command's alone.
PyObject* parse_and_synthesize_file(PyObject* self, PyObject* args, PyObject* keywords, bool replace) {
    static const char* const names[] = {"pho_path", "wav_path", "voice", "volume", "pho_name", "wav_name",
                                        "time", "pitch", nullptr};
    static const char* const plain_names[] = {"pho_path", "wav_path", "voice", "volume", "time", "pitch", nullptr};
    module_state& state = state_of(self);
    copied_path pho_path, wav_path, voice, pho_name, wav_name;
    float volume = 1.0f;
    double time = 1.0, pitch = 1.0;
    {
        path_argument pho_given, wav_given, voice_given, pho_name_given, wav_name_given;
        const int parsed =
            replace ? PyArg_ParseTupleAndKeywords(args, keywords,
                                                  MURLANE_PATH_UNIT MURLANE_PATH_UNIT "|" MURLANE_PATH_UNIT
                                                  "f" MURLANE_OPTIONAL_PATH_UNIT MURLANE_OPTIONAL_PATH_UNIT
                                                  "dd:_synthesize_file_replacing",
                                                  const_cast<char**>(names), MURLANE_PATH_ARGUMENT(pho_given),
                                                  MURLANE_PATH_ARGUMENT(wav_given), MURLANE_PATH_ARGUMENT(voice_given),
                                                  &volume, MURLANE_OPTIONAL_PATH_ARGUMENT(pho_name_given),
                                                  MURLANE_OPTIONAL_PATH_ARGUMENT(wav_name_given), &time, &pitch)
                    : PyArg_ParseTupleAndKeywords(args, keywords,
                                                  MURLANE_PATH_UNIT MURLANE_PATH_UNIT "|" MURLANE_PATH_UNIT
                                                  "fdd:synthesize_file",
                                                  const_cast<char**>(plain_names), MURLANE_PATH_ARGUMENT(pho_given),
                                                  MURLANE_PATH_ARGUMENT(wav_given), MURLANE_PATH_ARGUMENT(voice_given),
                                                  &volume, &time, &pitch);
        if (!parsed || !copied([&] {
                pho_path.assign(pho_given.text());
                wav_path.assign(wav_given.text());
                voice_path(state, voice_given.text(), voice);
                pho_name.assign(pho_name_given.text());
                wav_name.assign(wav_name_given.text());
            }))
            return nullptr;
    }
    murlane::speech_ratios ratios;
    if (!ratios_or_raise(time, pitch, ratios)) return nullptr;
    return synthesize_file_and_raise(state, pho_path.c_str(), wav_path.c_str(), voice.c_str(), volume, ratios,
                                     replace, {pho_name.c_str(), wav_name.c_str()});
}

PyObject* py_synthesize_file(PyObject* self, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(self, args, keywords, false);
}

PyObject* py_synthesize_file_replacing(PyObject* self, PyObject* args, PyObject* keywords) {
    return parse_and_synthesize_file(self, args, keywords, true);
}

PyObject* py_voice_info(PyObject* self, PyObject* args) {
    module_state& state = state_of(self);
    copied_path voice;
    {
        path_argument voice_given;
        if (!PyArg_ParseTuple(args, MURLANE_PATH_UNIT ":voice_info", MURLANE_PATH_ARGUMENT(voice_given)) ||
            !copied([&] { voice_path(state, voice_given.text(), voice); }))
            return nullptr;
    }
    return describe_and_raise(state, voice.c_str());
}

PyObject* py_text_to_pho(PyObject* self, PyObject* args, PyObject* keywords) {
    static const char* const names[] = {"text", "voice", "rate", "pitch", "range", nullptr};
    module_state& state = state_of(self);
    std::string text;
    // The phone set follows the voice's file name; None is the default's.
    copied_path voice;
    double rate = 1.0, pitch = 1.0, range = 1.0;
    {
        text_argument text_given;
        path_argument voice_given;
        if (!PyArg_ParseTupleAndKeywords(args, keywords,
                                         MURLANE_TEXT_UNIT "|" MURLANE_OPTIONAL_PATH_UNIT "ddd:text_to_pho",
                                         const_cast<char**>(names), MURLANE_TEXT_ARGUMENT(text_given),
                                         MURLANE_OPTIONAL_PATH_ARGUMENT(voice_given), &rate, &pitch, &range))
            return nullptr;
        text_given.parsed = true;
        if (!copied([&] {
                text.assign(text_given.data(), text_given.size());
                if (voice_given.text() != nullptr) voice_path(state, voice_given.text(), voice);
            }))
            return nullptr;
    }
    return text_to_pho_or_raise(state, text, voice.c_str(), rate, pitch, range);
}

PyObject* py_text_to_reading(PyObject* self, PyObject* args, PyObject* keywords) {
    static const char* const names[] = {"text", nullptr};
    std::string text;
    {
        text_argument text_given;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, MURLANE_TEXT_UNIT ":text_to_reading",
                                         const_cast<char**>(names), MURLANE_TEXT_ARGUMENT(text_given)))
            return nullptr;
        text_given.parsed = true;
        if (!copied([&] { text.assign(text_given.data(), text_given.size()); })) return nullptr;
    }
    return text_to_reading_or_raise(state_of(self), text);
}

// The functions that take keywords, as the table holds them.
template <PyObject* (*function)(PyObject*, PyObject*, PyObject*)>
PyCFunction with_keywords() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

PyMethodDef methods[] = {
    {"convert", py_convert, METH_VARARGS, convert_doc},
    {"text_to_pho", with_keywords<py_text_to_pho>(), METH_VARARGS | METH_KEYWORDS, text_to_pho_doc},
    {"synthesize", with_keywords<py_synthesize>(), METH_VARARGS | METH_KEYWORDS, synthesize_doc},
    {"synthesize_file", with_keywords<py_synthesize_file>(), METH_VARARGS | METH_KEYWORDS, synthesize_file_doc},
    {"voice_info", py_voice_info, METH_VARARGS, voice_info_doc},
    {"_synthesize_file_replacing", with_keywords<py_synthesize_file_replacing>(), METH_VARARGS | METH_KEYWORDS,
     synthesize_file_replacing_doc},
    {"text_to_reading", with_keywords<py_text_to_reading>(), METH_VARARGS | METH_KEYWORDS, text_to_reading_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The registration: a failure leaves its exception set for the import
// machinery to raise.
#if PY_MAJOR_VERSION >= 3

namespace {

int traverse_module(PyObject* module, visitproc visit, void* arg) {
    Py_VISIT(state_of(module).error_type);
    Py_VISIT(state_of(module).os_error_types);
    return 0;
}

int clear_module(PyObject* module) {
    Py_CLEAR(state_of(module).error_type);
    Py_CLEAR(state_of(module).os_error_types);
    return 0;
}

void free_module(void* module) {
    clear_module(static_cast<PyObject*>(module));
    state_of(static_cast<PyObject*>(module)).~module_state();
}

// Single-phase; the conversion in progress is the process's, whatever the
// module objects.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "murlane", module_doc, sizeof(module_state), methods, nullptr,
    traverse_module,       clear_module, free_module,
};

}  // namespace

PyMODINIT_FUNC PyInit_murlane(void) {
    handle_forks();
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    module_state* const state = new (PyModule_GetState(module)) module_state;
    if (!set_up(module, *state)) Py_CLEAR(module);
    return module;
}

#else

PyMODINIT_FUNC initmurlane(void) {
    handle_forks();
    PyObject* const module = Py_InitModule4("murlane", methods, module_doc, nullptr, PYTHON_API_VERSION);
    if (module != nullptr) set_up(module, the_state);
}

#endif
