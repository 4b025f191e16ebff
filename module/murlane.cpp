// The Python module murlane: one function, convert(), over the conversion
// core. The same source builds for Python 2.7 and for Python 3; only the
// argument parsing of paths and the registration differ between them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "convert/convert_file.h"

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

// The interpreter lock is held throughout: the core's records for the
// library and the WAV header are process-wide and have no lock of their own.
PyObject* convert_and_report(const char* database, const char* pho_path, const char* wav_path,
                             float volume) {
    if (murlane::convert_file(database, pho_path, wav_path, clamp_volume(volume)))
        return Py_BuildValue("i", 1);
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
