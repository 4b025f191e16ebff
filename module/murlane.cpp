// The Python module murlane: one function, convert(), over the conversion
// core, and where the bundled voices are. The same source builds for
// Python 2.7 and for Python 3; only the argument parsing of paths and the
// registration differ between them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "convert/convert_file.h"
#include "frontend/text_to_pho.h"
#include "platform/interrupt.h"
#include "platform/platform.h"

namespace {

PyDoc_STRVAR(module_doc,
    "Turns phoneme files (the pho text of a diphone speech synthesizer) into\n"
    "16-bit mono WAV files.\n"
    "\n"
    "convert(database, pho_path, wav_path, volume) does one file. The voices\n"
    "that come with the module are in VOICES (a name to path mapping), and\n"
    "DEFAULT_VOICE is the path of the Japanese one. The synthesizer library\n"
    "is searched on LD_LIBRARY_PATH first, then beside the module, then the\n"
    "bundled engine is used.");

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
    "volume is a ratio, kept within 0.2 to 8.0. The four arguments are\n"         \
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

// The volume ratio is kept within these, compared as 32-bit floats.
constexpr float volume_min = 0.2f;
constexpr float volume_max = 8.0f;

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

PyObject* convert_and_report(const char* database, const char* pho_path, const char* wav_path,
                             float volume) {
    // Only a signal handler can call again from the thread whose conversion
    // holds the lock, and it would wait for itself.
    if (converting.load() == PyThreadState_Get()) {
        PyErr_SetString(PyExc_RuntimeError, "reentrant call inside murlane.convert");
        return nullptr;
    }
    PyThreadState* const state = PyEval_SaveThread();
    while (!conversion_lock.try_lock_for(signal_interval)) {
        if (signal_raised(state)) {
            PyEval_RestoreThread(state);
            return nullptr;
        }
    }
    converting = state;
    last_signal_check = std::chrono::steady_clock::now();
    murlane::platform::set_interrupt_check(check_for_interrupt);
    const bool converted = murlane::convert_file(database, pho_path, wav_path, clamp_volume(volume));
    murlane::platform::set_interrupt_check(nullptr);
    converting = nullptr;
    conversion_lock.unlock();
    PyEval_RestoreThread(state);

    if (PyErr_Occurred()) return nullptr;
    if (converted) return Py_BuildValue("i", 1);
    Py_RETURN_NONE;
}

// Made by each interpreter's part: a path or name as that interpreter's str.
PyObject* text_of(const char* text, Py_ssize_t size);
PyObject* text_of(const char* text) { return text_of(text, static_cast<Py_ssize_t>(std::strlen(text))); }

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

// __version__, VOICES (every bundled voice by name) and DEFAULT_VOICE (the
// path of the Japanese one, whether or not it is there).
bool add_attributes(PyObject* module) {
    static char folder[long_path_size];
    static char default_path[long_path_size];
    if (!bundle_folder(folder, sizeof folder)) folder[0] = '\0';
    PyOS_snprintf(default_path, sizeof default_path, "%s%s%s", folder, default_voice, voice_suffix);
    PyObject* const voices = PyDict_New();
    PyObject* const default_voice_path = text_of(default_path);
    voice_listing listing = {folder, voices, voices == nullptr};
    if (folder[0] != '\0') murlane::platform::list_files(folder, voice_suffix, add_voice, &listing);
    if (listing.failed || default_voice_path == nullptr || PyModule_AddObject(module, "VOICES", voices) != 0) {
        Py_XDECREF(voices);
        Py_XDECREF(default_voice_path);
        return false;
    }
    if (PyModule_AddObject(module, "DEFAULT_VOICE", default_voice_path) != 0) {
        Py_DECREF(default_voice_path);
        return false;
    }
    return PyModule_AddStringConstant(module, "__version__", MURLANE_VERSION) == 0;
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
             "Raises ValueError, saying why, for empty text, text with no speech in\n"
             "it, a character it cannot read (named, with its position), kanji without\n"
             "the dictionary, and a rate out of range.");

// The front-end holds the interpreter lock: it is quick, and the
// dictionary it keeps is shared.
PyObject* text_to_pho_or_raise(const char* text, Py_ssize_t size, const char* voice, double rate) {
    std::string pho;
    std::string error;
    if (!murlane::frontend::text_to_pho(std::string(text, static_cast<std::size_t>(size)),
                                        murlane::frontend::phone_set_for(voice), rate, pho, error)) {
        PyErr_SetString(PyExc_ValueError, error.c_str());
        return nullptr;
    }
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

// Python 3 decodes documentation strings as UTF-8. The first line gives
// inspect.signature() the positional-only parameters.
PyDoc_STRVAR(convert_doc,
             "convert($module, database, pho_path, wav_path, volume, /)\n--\n\n"
             MURLANE_CONVERT_LINE_UTF8 MURLANE_CONVERT_CONTRACT("ValueError"));

PyObject* text_of(const char* text, Py_ssize_t size) { return decode_path(text, size); }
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
