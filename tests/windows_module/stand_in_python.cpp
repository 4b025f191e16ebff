// A stand-in for the 32-bit Windows python27.dll, as small as the module
// needs: the C API calls murlane.pyd makes (module creation at API 1013,
// argument parsing, value building, errors, the interpreter lock) with the
// real interpreter's object layout, written from what the module uses, and
// the interpreter's side that a test program drives (stand_in_python.h).
// It checks what a real interpreter would not forgive: an API call while the
// lock is given up, an object freed twice, None freed.
#include "tests/windows_module/stand_in_python.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct type_object;

}  // namespace

// Every object begins with its reference count and its type, both 32 bits
// wide on this platform.
struct stand_in_object {
    int refcount;
    type_object* type;
};

namespace {

// The start of the interpreter's type object, up to the one field the
// module's Py_DECREF reads: the deallocator, at byte 24.
struct type_object {
    stand_in_object head;
    int item_count;
    const char* name;
    int basic_size;
    int item_size;
    void (*dealloc)(stand_in_object*);
};
static_assert(sizeof(stand_in_object) == 8, "the 32-bit object header");
static_assert(offsetof(type_object, dealloc) == 24, "tp_dealloc as the interpreter lays it out");

long live = 0;

void fail(const char* what) {
    std::fprintf(stderr, "stand-in python27.dll: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

template <typename T>
void destroy(stand_in_object* object) {
    if (object->refcount != 0) fail("an object freed while referenced");
    object->refcount = -1;
    --live;
    delete reinterpret_cast<T*>(object);
}

void never_freed(stand_in_object*) { fail("None freed: a reference was given back that was never taken"); }

struct string_object;
struct int_object;
struct float_object;
struct tuple_object;
struct dict_object;
struct module_object;

type_object type_of_type = {{1, nullptr}, 0, "type", 0, 0, never_freed};
type_object string_type = {{1, &type_of_type}, 0, "str", 0, 0, destroy<string_object>};
type_object int_type = {{1, &type_of_type}, 0, "int", 0, 0, destroy<int_object>};
type_object float_type = {{1, &type_of_type}, 0, "float", 0, 0, destroy<float_object>};
type_object tuple_type = {{1, &type_of_type}, 0, "tuple", 0, 0, destroy<tuple_object>};
type_object dict_type = {{1, &type_of_type}, 0, "dict", 0, 0, destroy<dict_object>};
type_object module_type = {{1, &type_of_type}, 0, "module", 0, 0, destroy<module_object>};
type_object none_type = {{1, &type_of_type}, 0, "NoneType", 0, 0, never_freed};

template <typename T>
T* make(type_object& type) {
    T* const object = new T();
    object->head = {1, &type};
    ++live;
    return object;
}

void add_reference(stand_in_object* object) { ++object->refcount; }

void release(stand_in_object* object) {
    if (object != nullptr && --object->refcount == 0) object->type->dealloc(object);
}

struct string_object {
    stand_in_object head;
    std::string bytes;
};
struct int_object {
    stand_in_object head;
    long value;
};
struct float_object {
    stand_in_object head;
    double value;
};
struct tuple_object {
    stand_in_object head;
    std::vector<stand_in_object*> items;
    ~tuple_object() {
        for (stand_in_object* item : items) release(item);
    }
};
struct dict_object {
    stand_in_object head;
    std::vector<std::pair<stand_in_object*, stand_in_object*>> items;
    ~dict_object() {
        for (auto& item : items) {
            release(item.first);
            release(item.second);
        }
    }
};
struct module_object {
    stand_in_object head;
    dict_object* dict;
    ~module_object() { release(&dict->head); }
};

template <typename T>
T* as(stand_in_object* object, const type_object& type) {
    return object != nullptr && object->type == &type ? reinterpret_cast<T*>(object) : nullptr;
}
template <typename T>
const T* as(const stand_in_object* object, const type_object& type) {
    return object != nullptr && object->type == &type ? reinterpret_cast<const T*>(object) : nullptr;
}

// The exception classes, as objects of their own.
struct exception_class {
    stand_in_object head;
    const char* name;
};
exception_class runtime_error = {{1, &type_of_type}, "RuntimeError"};
exception_class type_error = {{1, &type_of_type}, "TypeError"};
exception_class value_error = {{1, &type_of_type}, "ValueError"};
exception_class system_error = {{1, &type_of_type}, "SystemError"};
exception_class memory_error = {{1, &type_of_type}, "MemoryError"};

// Classes the module makes (murlane.Error), kept for the process, and
// their instances: a message and the attributes set on them.
std::vector<exception_class*> made_classes;
struct exception_instance {
    stand_in_object head;
    std::string message;
    std::vector<std::pair<std::string, stand_in_object*>> attributes;
    ~exception_instance() {
        for (auto& attribute : attributes) release(attribute.second);
    }
};
type_object instance_type = {{1, &type_of_type}, 0, "exception", 0, 0, destroy<exception_instance>};

const exception_class* pending = nullptr;
std::string pending_message;
exception_instance* pending_instance = nullptr;  // raised by PyErr_SetObject

void set_error(const exception_class& type, const std::string& message) {
    pending = &type;
    pending_message = message;
    if (pending_instance != nullptr) release(&pending_instance->head);
    pending_instance = nullptr;
}

exception_class* made_class(stand_in_object* object) {
    for (exception_class* c : made_classes)
        if (&c->head == object) return c;
    return nullptr;
}

// The interpreter lock: held but for the spans a conversion gives it up.
struct thread_state {
    int unused;
} main_thread;
bool lock_released = false;

void check_lock() {
    if (lock_released) fail("a C API call without the interpreter lock");
}

stand_in_object* item_of(const dict_object& dict, const char* key) {
    for (const auto& item : dict.items)
        if (reinterpret_cast<string_object*>(item.first)->bytes == key) return item.second;
    return nullptr;
}

module_object* last_module = nullptr;
const stand_in_method* last_methods = nullptr;
const char* last_doc = nullptr;
int last_api_version = 0;

}  // namespace

extern "C" stand_in_object _Py_NoneStruct;

namespace {

// Buffers PyArg_Parse* made for "et#", which the caller gives back.
long live_buffers = 0;

// The format units the module uses: s (str without NUL), f and d (a number),
// z (str or None), et# (str as it is, into a new buffer, and its size), | for
// the optional ones after it and :name; keywords by the names in `keywords`.
int parse_units(stand_in_object* args, stand_in_object* keyword_args, const char* format, char** keywords,
                std::va_list out, std::vector<char**>& made) {
    check_lock();
    const tuple_object* const tuple = as<tuple_object>(args, tuple_type);
    const dict_object* const named = as<dict_object>(keyword_args, dict_type);
    if (tuple == nullptr || (keyword_args != nullptr && named == nullptr)) {
        set_error(system_error, "new style getargs format but argument is not a tuple");
        return 0;
    }
    std::size_t wanted = 0, required = 0;
    bool optional = false;
    for (const char* f = format; *f && *f != ':' && *f != ';'; ++f) {
        if (*f == '|') optional = true;
        else if (*f != 't' && *f != '#') {
            ++wanted;
            if (!optional) ++required;
        }
    }
    const std::size_t given = tuple->items.size() + (named ? named->items.size() : 0);
    if (tuple->items.size() > wanted || given < required) {
        set_error(type_error, "function takes " + std::string(optional ? "at most " : "exactly ") +
                                  std::to_string(optional ? wanted : required) + " arguments (" +
                                  std::to_string(given) + " given)");
        return 0;
    }
    std::size_t index = 0;
    for (const char* f = format; *f && *f != ':' && *f != ';'; ++f) {
        if (*f == '|') continue;
        stand_in_object* item = index < tuple->items.size() ? tuple->items[index] : nullptr;
        if (item == nullptr && named != nullptr && keywords != nullptr) item = item_of(*named, keywords[index]);
        const std::string position = "argument " + std::to_string(index + 1);
        ++index;
        const string_object* const string = as<string_object>(item, string_type);
        const float_object* const real = as<float_object>(item, float_type);
        const int_object* const integer = as<int_object>(item, int_type);
        if (*f == 'e') {
            const char* const encoding = va_arg(out, const char*);
            (void)encoding;  // a str is passed on as it is
            char** const buffer = va_arg(out, char**);
            int* const size = va_arg(out, int*);
            f += 2;  // "t#"
            if (item == nullptr) continue;
            if (string == nullptr) {
                set_error(type_error, position + " must be string or read-only buffer, not " + item->type->name);
                return 0;
            }
            *buffer = static_cast<char*>(std::malloc(string->bytes.size() + 1));
            std::memcpy(*buffer, string->bytes.c_str(), string->bytes.size() + 1);
            *size = static_cast<int>(string->bytes.size());
            ++live_buffers;
            made.push_back(buffer);
        } else if (*f == 's' || *f == 'z') {
            const char** const text = va_arg(out, const char**);
            if (item == nullptr) continue;
            if (*f == 'z' && item == &_Py_NoneStruct) {
                *text = nullptr;
                continue;
            }
            if (string == nullptr) {
                set_error(type_error, position + " must be string" + (*f == 'z' ? " or None" : "") + ", not " +
                                          item->type->name);
                return 0;
            }
            if (std::strlen(string->bytes.c_str()) != string->bytes.size()) {
                set_error(type_error, position + " must be string without null bytes, not str");
                return 0;
            }
            *text = string->bytes.c_str();
        } else if (*f == 'f' || *f == 'd') {
            void* const number = va_arg(out, void*);
            if (item == nullptr) continue;
            if (real == nullptr && integer == nullptr) {
                set_error(type_error, "a float is required");
                return 0;
            }
            const double value = real ? real->value : static_cast<double>(integer->value);
            if (*f == 'f') *static_cast<float*>(number) = static_cast<float>(value);
            else *static_cast<double*>(number) = value;
        } else {
            fail("a format unit the stand-in does not have");
        }
    }
    return 1;
}

// A parse that fails gives back the buffers it made, as the real one does.
int parse(stand_in_object* args, stand_in_object* keyword_args, const char* format, char** keywords,
          std::va_list out) {
    std::vector<char**> made;
    const int parsed = parse_units(args, keyword_args, format, keywords, out, made);
    if (!parsed) {
        for (char** buffer : made) {
            std::free(*buffer);
            *buffer = nullptr;
            --live_buffers;
        }
    }
    return parsed;
}

}  // namespace

extern "C" {

// The C API the module calls.

stand_in_object _Py_NoneStruct = {1, &none_type};
stand_in_object* PyExc_RuntimeError = &runtime_error.head;
stand_in_object* PyExc_ValueError = &value_error.head;

stand_in_object* PyString_FromStringAndSize(const char* bytes, int size) {
    check_lock();
    if (size < 0) {
        set_error(system_error, "Negative size passed to PyString_FromStringAndSize");
        return nullptr;
    }
    string_object* const string = make<string_object>(string_type);
    if (bytes != nullptr) string->bytes.assign(bytes, static_cast<std::size_t>(size));
    else string->bytes.assign(static_cast<std::size_t>(size), '\0');
    return &string->head;
}

stand_in_object* PyDict_New() {
    check_lock();
    return &make<dict_object>(dict_type)->head;
}

int PyDict_SetItem(stand_in_object* dict_object_, stand_in_object* key, stand_in_object* value) {
    check_lock();
    dict_object* const dict = as<dict_object>(dict_object_, dict_type);
    if (dict == nullptr || as<string_object>(key, string_type) == nullptr || value == nullptr) {
        set_error(system_error, "bad argument to PyDict_SetItem");
        return -1;
    }
    add_reference(key);
    add_reference(value);
    for (auto& item : dict->items) {
        if (reinterpret_cast<string_object*>(item.first)->bytes == reinterpret_cast<string_object*>(key)->bytes) {
            release(item.first);
            release(item.second);
            item = {key, value};
            return 0;
        }
    }
    dict->items.emplace_back(key, value);
    return 0;
}

stand_in_object* Py_InitModule4(const char* name, const stand_in_method* methods, const char* doc,
                                stand_in_object* /*self*/, int api_version) {
    check_lock();
    module_object* const module = make<module_object>(module_type);
    module->dict = reinterpret_cast<dict_object*>(PyDict_New());
    stand_in_object* const key = PyString_FromStringAndSize("__name__", 8);
    stand_in_object* const module_name = PyString_FromStringAndSize(name, static_cast<int>(std::strlen(name)));
    PyDict_SetItem(&module->dict->head, key, module_name);
    release(key);
    release(module_name);
    if (last_module != nullptr) release(&last_module->head);
    // Kept, as sys.modules keeps it: the reference given back is borrowed.
    last_module = module;
    last_methods = methods;
    last_doc = doc;
    last_api_version = api_version;
    return &module->head;
}

// Takes over the reference to `value` when it succeeds, as the real one.
int PyModule_AddObject(stand_in_object* module_, const char* name, stand_in_object* value) {
    check_lock();
    module_object* const module = as<module_object>(module_, module_type);
    if (module == nullptr || value == nullptr) {
        if (!pending) set_error(system_error, "PyModule_AddObject needs a module and a value");
        return -1;
    }
    stand_in_object* const key = PyString_FromStringAndSize(name, static_cast<int>(std::strlen(name)));
    const int result = PyDict_SetItem(&module->dict->head, key, value);
    release(key);
    if (result == 0) release(value);
    return result;
}

int PyModule_AddStringConstant(stand_in_object* module, const char* name, const char* value) {
    stand_in_object* const string = PyString_FromStringAndSize(value, static_cast<int>(std::strlen(value)));
    const int result = PyModule_AddObject(module, name, string);
    if (result != 0) release(string);
    return result;
}

int _PyArg_ParseTuple_SizeT(stand_in_object* args, const char* format, ...) {
    std::va_list out;
    va_start(out, format);
    const int parsed = parse(args, nullptr, format, nullptr, out);
    va_end(out);
    return parsed;
}

int _PyArg_ParseTupleAndKeywords_SizeT(stand_in_object* args, stand_in_object* keyword_args, const char* format,
                                       char** keywords, ...) {
    std::va_list out;
    va_start(out, keywords);
    const int parsed = parse(args, keyword_args, format, keywords, out);
    va_end(out);
    return parsed;
}

void PyMem_Free(void* buffer) {
    if (buffer != nullptr) --live_buffers;
    std::free(buffer);
}

// "i", "l" and "(OiO)", the formats the module builds.
stand_in_object* _Py_BuildValue_SizeT(const char* format, ...) {
    check_lock();
    std::va_list in;
    va_start(in, format);
    stand_in_object* result = nullptr;
    if (std::strcmp(format, "i") == 0) {
        result = stand_in_int(va_arg(in, int));
    } else if (std::strcmp(format, "l") == 0) {
        result = stand_in_int(va_arg(in, long));
    } else if (std::strcmp(format, "L") == 0) {
        // The tests' numbers fit a long.
        result = stand_in_int(static_cast<long>(va_arg(in, long long)));
    } else if (std::strcmp(format, "(OiO)") == 0) {
        stand_in_object* items[3];
        items[0] = va_arg(in, stand_in_object*);
        items[1] = stand_in_int(va_arg(in, int));
        items[2] = va_arg(in, stand_in_object*);
        add_reference(items[0]);
        add_reference(items[2]);
        result = stand_in_tuple(items, 3);
    } else {
        fail("a value format the stand-in does not have");
    }
    va_end(in);
    return result;
}

stand_in_object* PyErr_NoMemory() {
    check_lock();
    set_error(memory_error, "");
    return nullptr;
}

stand_in_object* PyFloat_FromDouble(double value) {
    check_lock();
    return stand_in_float(value);
}

// Borrowed, and no error when missing.
stand_in_object* PyDict_GetItem(stand_in_object* dict_object_, stand_in_object* key) {
    check_lock();
    const dict_object* const dict = as<dict_object>(dict_object_, dict_type);
    const string_object* const name = as<string_object>(key, string_type);
    return dict != nullptr && name != nullptr ? item_of(*dict, name->bytes.c_str()) : nullptr;
}

stand_in_object* PyErr_NewExceptionWithDoc(char* name, char* /*doc*/, stand_in_object* base,
                                           stand_in_object* /*dict*/) {
    check_lock();
    if (base != PyExc_RuntimeError) fail("an exception class of a base the stand-in does not have");
    exception_class* const made = new exception_class{{1, &type_of_type}, nullptr};
    made->name = (new std::string(name))->c_str();
    made_classes.push_back(made);
    return &made->head;
}

// Calls a class made by PyErr_NewExceptionWithDoc with its message.
stand_in_object* PyObject_CallFunctionObjArgs(stand_in_object* callable, ...) {
    check_lock();
    if (made_class(callable) == nullptr) fail("a call of something the stand-in cannot call");
    std::va_list in;
    va_start(in, callable);
    stand_in_object* const message = va_arg(in, stand_in_object*);
    const bool one = message != nullptr && va_arg(in, stand_in_object*) == nullptr;
    va_end(in);
    const string_object* const text = as<string_object>(message, string_type);
    if (!one || text == nullptr) fail("an exception made from other than one str");
    exception_instance* const instance = make<exception_instance>(instance_type);
    instance->message = text->bytes;
    return &instance->head;
}

int PyObject_SetAttrString(stand_in_object* object, const char* name, stand_in_object* value) {
    check_lock();
    exception_instance* const instance = as<exception_instance>(object, instance_type);
    if (instance == nullptr || value == nullptr) fail("an attribute the stand-in cannot set");
    add_reference(value);
    instance->attributes.emplace_back(name, value);
    return 0;
}

void PyErr_SetObject(stand_in_object* type, stand_in_object* value) {
    check_lock();
    const exception_class* const made = made_class(type);
    exception_instance* const instance = as<exception_instance>(value, instance_type);
    if (made == nullptr || instance == nullptr) fail("an error the stand-in cannot raise");
    set_error(*made, instance->message);
    add_reference(value);
    pending_instance = instance;
}

// The formats the module uses are printf's too (%s, %d).
stand_in_object* PyErr_Format(stand_in_object* type, const char* format, ...) {
    check_lock();
    char message[512];
    std::va_list in;
    va_start(in, format);
    std::vsnprintf(message, sizeof message, format, in);
    va_end(in);
    set_error(*reinterpret_cast<exception_class*>(type), message);
    return nullptr;
}

void PyErr_SetString(stand_in_object* type, const char* message) {
    check_lock();
    set_error(*reinterpret_cast<exception_class*>(type), message);
}

stand_in_object* PyErr_Occurred() {
    check_lock();
    return pending ? const_cast<stand_in_object*>(&pending->head) : nullptr;
}

// No signal handler is ever pending here.
int PyErr_CheckSignals() {
    check_lock();
    return 0;
}

thread_state* PyThreadState_Get() {
    check_lock();
    return &main_thread;
}

thread_state* PyEval_SaveThread() {
    check_lock();
    lock_released = true;
    return &main_thread;
}

void PyEval_RestoreThread(thread_state* state) {
    if (!lock_released || state != &main_thread) fail("the interpreter lock taken back without being given up");
    lock_released = false;
}

// As the interpreter built with the Microsoft runtime: _vsnprintf, whose
// result is negative when the text was cut, and the buffer always ends.
int PyOS_snprintf(char* buffer, std::size_t size, const char* format, ...) {
    std::va_list in;
    va_start(in, format);
    const int n = _vsnprintf(buffer, size, format, in);
    va_end(in);
    if (size > 0) buffer[size - 1] = '\0';
    return n;
}

// The interpreter's side.

stand_in_object* stand_in_string(const char* bytes, std::size_t size) {
    return PyString_FromStringAndSize(bytes, static_cast<int>(size));
}

stand_in_object* stand_in_float(double value) {
    float_object* const real = make<float_object>(float_type);
    real->value = value;
    return &real->head;
}

stand_in_object* stand_in_int(long value) {
    int_object* const integer = make<int_object>(int_type);
    integer->value = value;
    return &integer->head;
}

stand_in_object* stand_in_tuple(stand_in_object* const* items, int count) {
    tuple_object* const tuple = make<tuple_object>(tuple_type);
    tuple->items.assign(items, items + count);
    return &tuple->head;
}

stand_in_object* stand_in_keywords_of(const char* name, stand_in_object* value) {
    stand_in_object* const dict = PyDict_New();
    stand_in_object* const key = PyString_FromStringAndSize(name, static_cast<int>(std::strlen(name)));
    PyDict_SetItem(dict, key, value);
    release(key);
    release(value);
    return dict;
}

void stand_in_keyword_add(stand_in_object* dict, const char* name, stand_in_object* value) {
    stand_in_object* const key = PyString_FromStringAndSize(name, static_cast<int>(std::strlen(name)));
    PyDict_SetItem(dict, key, value);
    release(key);
    release(value);
}

void stand_in_release(stand_in_object* object) { release(object); }

const char* stand_in_type(const stand_in_object* object) { return object->type->name; }

const char* stand_in_bytes(const stand_in_object* object, std::size_t* size) {
    const string_object* const string = as<string_object>(object, string_type);
    if (string == nullptr) return nullptr;
    *size = string->bytes.size();
    return string->bytes.data();
}

long stand_in_long(const stand_in_object* object) {
    const int_object* const integer = as<int_object>(object, int_type);
    return integer ? integer->value : -1;
}

stand_in_object* stand_in_item(const stand_in_object* object, const char* key) {
    if (const module_object* module = as<module_object>(object, module_type)) return item_of(*module->dict, key);
    const dict_object* const dict = as<dict_object>(object, dict_type);
    return dict ? item_of(*dict, key) : nullptr;
}

stand_in_object* stand_in_tuple_item(const stand_in_object* object, int index) {
    const tuple_object* const tuple = as<tuple_object>(object, tuple_type);
    return tuple != nullptr && index >= 0 && static_cast<std::size_t>(index) < tuple->items.size()
               ? tuple->items[static_cast<std::size_t>(index)]
               : nullptr;
}

int stand_in_size(const stand_in_object* object) {
    const dict_object* const dict = as<dict_object>(object, dict_type);
    return dict ? static_cast<int>(dict->items.size()) : -1;
}

const char* stand_in_key(const stand_in_object* object, int index) {
    const dict_object* const dict = as<dict_object>(object, dict_type);
    return dict ? reinterpret_cast<string_object*>(dict->items.at(static_cast<std::size_t>(index)).first)->bytes.c_str()
                : nullptr;
}

stand_in_object* stand_in_module(const stand_in_method** methods, const char** doc, int* api_version) {
    *methods = last_methods;
    *doc = last_doc;
    *api_version = last_api_version;
    return last_module ? &last_module->head : nullptr;
}

const char* stand_in_error(const char** message) {
    *message = pending_message.c_str();
    return pending ? pending->name : nullptr;
}

stand_in_object* stand_in_error_attribute(const char* name) {
    if (pending_instance == nullptr) return nullptr;
    for (const auto& attribute : pending_instance->attributes)
        if (attribute.first == name) return attribute.second;
    return nullptr;
}

void stand_in_clear_error() {
    pending = nullptr;
    pending_message.clear();
    if (pending_instance != nullptr) release(&pending_instance->head);
    pending_instance = nullptr;
}

stand_in_object* stand_in_none() { return &_Py_NoneStruct; }

int stand_in_references(const stand_in_object* object) { return object->refcount; }

long stand_in_live_objects() { return live + live_buffers; }

}  // extern "C"
