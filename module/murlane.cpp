// The Python module murlane: one function, convert(), over the conversion
// core. The same source builds for Python 2.7 and for Python 3; only the
// argument parsing of paths and the registration differ between them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "convert/convert_file.h"
#include "platform/interrupt.h"

namespace {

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

// The core asks after every interrupted system call, and often at regular
// points: those are answered from the clock between two real checks.
int check_for_interrupt(int after_signal) {
    const auto now = std::chrono::steady_clock::now();
    if (!after_signal && now - last_signal_check < signal_interval) return 0;
    last_signal_check = now;
    return signal_raised(converting.load());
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
    Py_INCREF(Py_None);
    return Py_None;
}

}  // namespace

#if PY_MAJOR_VERSION >= 3

namespace {

// Paths may be str, bytes or os.PathLike, encoded as the filesystem
// encoding; PyUnicode_FSConverter raises TypeError for other types and
// ValueError for an embedded NUL.
PyObject* py_convert(PyObject* /*self*/, PyObject* args) {
    PyObject* database = nullptr;
    PyObject* pho_path = nullptr;
    PyObject* wav_path = nullptr;
    float volume = 0;
    PyObject* result = nullptr;
    if (PyArg_ParseTuple(args, "O&O&O&f:convert", PyUnicode_FSConverter, &database,
                         PyUnicode_FSConverter, &pho_path, PyUnicode_FSConverter, &wav_path,
                         &volume)) {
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
const char convert_doc[] =
    "convert($module, database, pho_path, wav_path, volume, /)\n--\n\n"
    "pho\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8b\xe3\x82\x89wav"
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe7\x94\x9f\xe6\x88\x90"
    "\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99";

PyMethodDef methods[] = {
    {"convert", py_convert, METH_VARARGS, convert_doc},
    {nullptr, nullptr, 0, nullptr},
};

// Single-phase, without per-module state: the core's records exist once per
// process, however often the module is imported.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "murlane", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_murlane(void) { return PyModule_Create(&module_def); }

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

// "phoファイルからwavファイルを生成します" (generates a wav file from a pho
// file), in Shift_JIS.
const char convert_doc[] =
    "pho\x83t\x83@\x83" "C\x83\x8b\x82\xa9\x82\xe7wav\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x90\xb6"
    "\x90\xac\x82\xb5\x82\xdc\x82\xb7";

PyMethodDef methods[] = {
    {"convert", py_convert, METH_VARARGS, convert_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// A failure leaves its exception set for the import machinery to raise.
PyMODINIT_FUNC initmurlane(void) {
    Py_InitModule4("murlane", methods, nullptr, nullptr, 1013);
}

#endif
