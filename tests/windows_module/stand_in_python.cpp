// A stand-in for the 32-bit Windows interpreter's DLL, as small as the
// module needs: python27.dll, or with STAND_IN_PYTHON3 the python3.dll of
// the limited API. It has the C API calls murlane.pyd makes (module
// creation, argument parsing, value building, errors, the interpreter lock)
// with the real interpreter's object layout, written from the public
// declarations of what the module uses, and the interpreter's side that a
// test program drives (stand_in_python.h). It checks what a real
// interpreter would not forgive: an API call while the lock is given up, an
// object freed twice, None freed.
#include "tests/windows_module/stand_in_python.h"

#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lets a compiled extension module run against plain C++ structs, each starting with a reference
// count and a type pointer, which make creates and the type's deallocator destroys once the count
// reaches zero. Creating the module records its method table in new_module; a test then fetches
// that table with stand_in_module, builds arguments with the other stand_in functions and calls
// the methods, which call back into the API functions here. All calls share one pending error, one
// lock flag and the counters live and live_buffers, by which a test finds references or buffers
// not given back. Misuse of the API aborts through fail, while errors a Python caller could see
// are left pending and reported by the return value.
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
// module's Py_DECREF reads on Python 2: the deallocator, at byte 24. The
// flags after it are the stand-in's own (the limited API asks for them by
// PyType_GetFlags).
struct type_object {
    // The offsets follow from 32-bit fields: the header takes bytes 0 to 7 and the four fields
    // after it 8 to 23, so dealloc starts at 24. A field added before dealloc would move it and
    // make compiled code jump through the wrong word.
    stand_in_object head;
    int item_count;
    const char* name;
    int basic_size;
    int item_size;
    void (*dealloc)(stand_in_object*);
    unsigned long flags;
};
static_assert(sizeof(stand_in_object) == 8, "the 32-bit object header");
static_assert(offsetof(type_object, dealloc) == 24, "tp_dealloc as the interpreter lays it out");

// Python 3's type flags for the checks its headers make by them.
constexpr unsigned long long_flag = 1UL << 24;
constexpr unsigned long tuple_flag = 1UL << 26;
constexpr unsigned long bytes_flag = 1UL << 27;
constexpr unsigned long unicode_flag = 1UL << 28;
constexpr unsigned long dict_flag = 1UL << 29;

#ifdef STAND_IN_PYTHON3
const char* const dll_name = "python3.dll";
#else
const char* const dll_name = "python27.dll";
#endif

// Objects created by make and not yet destroyed. None, the types, the exception classes and the
// fspath function are not made that way, so they do not count.
long live = 0;

// Aborts the process, so callers carry on after a failed check without a return of their own: a
// pointer tested just before a call to this is not null on the lines that follow.
void fail(const char* what) {
    std::fprintf(stderr, "stand-in %s: %s\n", dll_name, what);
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

// Statically stored objects start with a count of 1 that belongs to nobody. Balanced use therefore
// cannot bring them to zero, and arriving here means one release too many.
void never_freed(stand_in_object*) { fail("None, a type or a class freed: a reference given back never taken"); }

struct string_object;
struct int_object;
struct float_object;
struct tuple_object;
struct dict_object;
struct module_object;
struct function_object;

// str is Python 2's byte string, Python 3's text (held as UTF-8); bytes is
// Python 3's alone.
type_object type_of_type = {{1, nullptr}, 0, "type", 0, 0, never_freed, 0};
type_object string_type = {{1, &type_of_type}, 0, "str", 0, 0, destroy<string_object>, unicode_flag};
type_object bytes_type = {{1, &type_of_type}, 0, "bytes", 0, 0, destroy<string_object>, bytes_flag};
type_object int_type = {{1, &type_of_type}, 0, "int", 0, 0, destroy<int_object>, long_flag};
type_object float_type = {{1, &type_of_type}, 0, "float", 0, 0, destroy<float_object>, 0};
type_object tuple_type = {{1, &type_of_type}, 0, "tuple", 0, 0, destroy<tuple_object>, tuple_flag};
type_object dict_type = {{1, &type_of_type}, 0, "dict", 0, 0, destroy<dict_object>, dict_flag};
type_object module_type = {{1, &type_of_type}, 0, "module", 0, 0, destroy<module_object>, 0};
type_object function_type = {{1, &type_of_type}, 0, "builtin_function_or_method", 0, 0, never_freed, 0};
type_object none_type = {{1, &type_of_type}, 0, "NoneType", 0, 0, never_freed, 0};

template <typename T>
T* make(type_object& type) {
    T* const object = new T();
    object->head = {1, &type};
    ++live;
    return object;
}

void add_reference(stand_in_object* object) { ++object->refcount; }

// Accepts null, so an optional reference can be given back without a test. When the count reaches
// zero the object is gone on return, so the caller must not read it afterwards unless it holds
// another reference.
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
    // The tuple owns one reference to each item and gives them back in its destructor. Whoever
    // fills it must hand over references and not merely lend them.
    std::vector<stand_in_object*> items;
    ~tuple_object() {
        for (stand_in_object* item : items) release(item);
    }
};
struct dict_object {
    stand_in_object head;
    // Pairs in order of insertion, searched from the front. The dict owns a reference to both key
    // and value.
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
    void* state = nullptr;  // Python 3's, of the size its definition asks
    ~module_object() {
        release(&dict->head);
        std::free(state);
    }
};
struct function_object {
    stand_in_object head;
    stand_in_object* (*call)(stand_in_object* argument);
};

template <typename T>
T* as(stand_in_object* object, const type_object& type) {
    return object != nullptr && object->type == &type ? reinterpret_cast<T*>(object) : nullptr;
}
template <typename T>
const T* as(const stand_in_object* object, const type_object& type) {
    return object != nullptr && object->type == &type ? reinterpret_cast<const T*>(object) : nullptr;
}

// What a call gives as text: str, and on Python 3 bytes too.
const string_object* text_or_bytes(const stand_in_object* object) {
    const string_object* const text = as<string_object>(object, string_type);
    return text != nullptr ? text : as<string_object>(object, bytes_type);
}

stand_in_object* new_string(type_object& type, const char* bytes, std::size_t size) {
    string_object* const string = make<string_object>(type);
    // With null bytes the string is filled with zeros, so that a caller can ask for a buffer of a
    // given size and write into it afterwards: null and 4 give four zero bytes.
    if (bytes != nullptr) string->bytes.assign(bytes, size);
    else string->bytes.assign(size, '\0');
    return &string->head;
}

// What PyString_FromStringAndSize and PyBytes_FromStringAndSize make.
stand_in_object* sized_string(type_object& type, const char* bytes, int size, const char* caller);

// The exception classes, as objects of their own, each with its bases.
struct exception_class {
    stand_in_object head;
    const char* name;
    std::vector<const exception_class*> bases;
};
exception_class base_exception = {{1, &type_of_type}, "BaseException", {}};
exception_class runtime_error = {{1, &type_of_type}, "RuntimeError", {&base_exception}};
exception_class type_error = {{1, &type_of_type}, "TypeError", {&base_exception}};
exception_class value_error = {{1, &type_of_type}, "ValueError", {&base_exception}};
exception_class system_error = {{1, &type_of_type}, "SystemError", {&base_exception}};
exception_class memory_error = {{1, &type_of_type}, "MemoryError", {&base_exception}};
exception_class attribute_error = {{1, &type_of_type}, "AttributeError", {&base_exception}};
exception_class os_error = {{1, &type_of_type}, "OSError", {&base_exception}};
exception_class file_not_found_error = {{1, &type_of_type}, "FileNotFoundError", {&os_error}};
exception_class permission_error = {{1, &type_of_type}, "PermissionError", {&os_error}};

// Classes the module makes (murlane.Error and its OSError kinds), kept for
// the process, and their instances: a message and the attributes set on
// them.
std::vector<exception_class*> made_classes;
struct exception_instance {
    stand_in_object head;
    const exception_class* type;
    std::string message;
    std::vector<std::pair<std::string, stand_in_object*>> attributes;
    ~exception_instance() {
        for (auto& attribute : attributes) release(attribute.second);
    }
};
type_object instance_type = {{1, &type_of_type}, 0, "exception", 0, 0, destroy<exception_instance>, 0};

// Compares addresses and not only the type, because type_object and exception_class both carry
// type_of_type as their type. Casting on that alone would read a plain type such as str as an
// exception class.
exception_class* class_of(stand_in_object* object) {
    if (object == nullptr || object->type != &type_of_type) return nullptr;
    for (exception_class* c : made_classes)
        if (&c->head == object) return c;
    for (exception_class* c : {&base_exception, &runtime_error, &type_error, &value_error, &system_error,
                               &memory_error, &attribute_error, &os_error, &file_not_found_error, &permission_error})
        if (&c->head == object) return c;
    return nullptr;
}

// Walks the bases depth first, and a class derives from itself. FileNotFoundError against
// BaseException goes through OSError and gives true; against ValueError it runs out of bases and
// gives false.
bool derives(const exception_class* c, const exception_class* base) {
    if (c == base) return true;
    for (const exception_class* b : c->bases)
        if (derives(b, base)) return true;
    return false;
}

// The class of the pending error, or null when there is none. It holds no reference;
// pending_instance below does hold one and is null when the error was set from a message alone.
const exception_class* pending = nullptr;
std::string pending_message;
exception_instance* pending_instance = nullptr;  // raised by PyErr_SetObject

void set_error(const exception_class& type, const std::string& message) {
    pending = &type;
    // The message is copied before the old instance is released, since it may be a reference into
    // that very instance when the same error is raised again.
    pending_message = message;
    if (pending_instance != nullptr) release(&pending_instance->head);
    pending_instance = nullptr;
}

// The interpreter lock: held but for the spans a conversion gives it up.
struct thread_state {
    int unused;
} main_thread;
// True between PyEval_SaveThread and PyEval_RestoreThread. API functions test it through
// check_lock, so a call made in that span aborts instead of passing unnoticed.
bool lock_released = false;

void check_lock() {
    if (lock_released) fail("a C API call without the interpreter lock");
}

// Keys are equal as text when both are text, else when they are one object
// (the module keys a dict by class).
bool same_key(const stand_in_object* a, const stand_in_object* b) {
    const string_object* const x = text_or_bytes(a);
    const string_object* const y = text_or_bytes(b);
    // A str and a bytes object with the same bytes are different keys, because the types are
    // compared too. If only one side is text, the address comparison gives false.
    return x != nullptr && y != nullptr ? x->head.type == y->head.type && x->bytes == y->bytes : a == b;
}

// Gives a borrowed reference, or null without setting an error. Keys that are not str, such as
// classes, are passed over.
stand_in_object* item_of(const dict_object& dict, const char* key) {
    for (const auto& item : dict.items) {
        const string_object* const name = as<string_object>(item.first, string_type);
        if (name != nullptr && name->bytes == key) return item.second;
    }
    return nullptr;
}

module_object* last_module = nullptr;
const stand_in_method* last_methods = nullptr;
const char* last_doc = nullptr;
int last_api_version = 0;

#ifdef STAND_IN_PYTHON3
// Python 3's os.fspath, for the one module the stand-in has.
stand_in_object* fspath(stand_in_object* argument) {
    if (text_or_bytes(argument) != nullptr) {
        // The argument itself is the result, but the caller receives a reference of its own, as
        // from any call that makes a new object.
        add_reference(argument);
        return argument;
    }
    set_error(type_error, std::string("expected str, bytes or os.PathLike object, not ") + argument->type->name);
    return nullptr;
}
function_object fspath_function = {{1, &function_type}, fspath};
module_object* os_module = nullptr;
#endif

}  // namespace

// Declared here because parse_units compares arguments with the address of None, ahead of its
// definition further down.
extern "C" stand_in_object _Py_NoneStruct;

namespace {

// Buffers PyArg_Parse* made for "et#" and "es#", which the caller gives back.
long live_buffers = 0;

// A converter of "O&" and where it writes, to call again with null when a
// later argument fails.
using converter = int (*)(stand_in_object*, void*);
// A bit in the converter's result that asks for a second call with null if parsing fails later. A
// result of 1 means success without it, as 1 & 0x20000 is 0; a result of 0x20000 is success and
// requests the cleanup.
constexpr int cleanup_supported = 0x20000;
// Either a buffer or a converter to undo: buffer is null for a converter entry, and that is how
// parse tells them apart. It points at the caller's variable and not at the memory, so the
// variable can be reset as well.
struct made_argument {
    char** buffer;
    converter convert;
    void* address;
};

// The format units the module uses: s (str without NUL), z (str or None),
// et# and es# (text as it is, or Python 3's str as UTF-8, into a new buffer,
// and its size), O& (a converter), f and d (a number), | for the optional
// ones after it and :name; keywords by the names in `keywords`.
int parse_units(stand_in_object* args, stand_in_object* keyword_args, const char* format, char** keywords,
                std::va_list out, std::vector<made_argument>& made) {
    check_lock();
    const tuple_object* const tuple = as<tuple_object>(args, tuple_type);
    const dict_object* const named = as<dict_object>(keyword_args, dict_type);
    // Null keyword arguments are allowed and leave named null; what is refused is an object that
    // is there but is not a dict.
    if (tuple == nullptr || (keyword_args != nullptr && named == nullptr)) {
        set_error(system_error, "new style getargs format but argument is not a tuple");
        return 0;
    }
    std::size_t wanted = 0, required = 0;
    bool optional = false;
    // Counts arguments and not characters, so the modifiers of a unit are skipped, including the s
    // of es#. For "et#|O&f:name" the units e, O and f count, giving wanted 3 and required 1, and
    // the colon ends the scan.
    for (const char* f = format; *f && *f != ':' && *f != ';'; ++f) {
        if (*f == '|') optional = true;
        else if (*f != 't' && *f != '#' && *f != '&' && !(*f == 's' && f > format && f[-1] == 'e')) {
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
        // Positional arguments are taken first, and a keyword is looked up just for positions the
        // tuple does not reach. keywords is indexed by the same position, so its names must stand
        // in the order of the format units.
        stand_in_object* item = index < tuple->items.size() ? tuple->items[index] : nullptr;
        if (item == nullptr && named != nullptr && keywords != nullptr) item = item_of(*named, keywords[index]);
        const std::string position = "argument " + std::to_string(index + 1);
        ++index;
        const string_object* const string = as<string_object>(item, string_type);
        const float_object* const real = as<float_object>(item, float_type);
        const int_object* const integer = as<int_object>(item, int_type);
        // Each branch takes its output pointers from the list before it looks at the item. An
        // absent optional argument must still consume them, or later units would write through the
        // wrong pointers; its own variables keep the values the caller gave them.
        if (*f == 'e') {
            const char* const encoding = va_arg(out, const char*);
            (void)encoding;  // str is held as the bytes the module asks for
            char** const buffer = va_arg(out, char**);
            int* const size = va_arg(out, int*);
            const bool as_it_is = f[1] == 't';
            // Leaves f on the # so that the loop's increment moves to the next unit. Without it
            // the t and # would be read as units of their own.
            f += 2;  // "t#" or "s#"
            if (item == nullptr) continue;
            const string_object* const text = as_it_is ? text_or_bytes(item) : string;
            if (text == nullptr) {
                set_error(type_error, position + " must be str, not " + item->type->name);
                return 0;
            }
            *buffer = static_cast<char*>(std::malloc(text->bytes.size() + 1));
            // Copies one byte more than the text, the ending NUL. The size reported leaves it out,
            // so for "abc" 4 bytes are copied and the size is 3; zero bytes inside the text are
            // kept.
            std::memcpy(*buffer, text->bytes.c_str(), text->bytes.size() + 1);
            *size = static_cast<int>(text->bytes.size());
            ++live_buffers;
            // Recorded once the buffer exists, so a failure in a later argument can free it. After
            // a successful parse the buffer belongs to the caller, who returns it through
            // PyMem_Free.
            made.push_back({buffer, nullptr, nullptr});
        } else if (*f == 'O') {
            const converter convert = va_arg(out, converter);
            void* const address = va_arg(out, void*);
            ++f;  // "&"
            if (item == nullptr) continue;
            const int converted = convert(item, address);
            // A converter that returns 0 has refused the argument. No error is set here, so
            // setting one is left to the converter.
            if (converted == 0) return 0;
            if (converted & cleanup_supported) made.push_back({nullptr, convert, address});
        } else if (*f == 's' || *f == 'z') {
            const char** const text = va_arg(out, const char**);
            if (item == nullptr) continue;
            // None becomes a null pointer, which the module can tell from an empty string.
            if (*f == 'z' && item == &_Py_NoneStruct) {
                *text = nullptr;
                continue;
            }
            if (string == nullptr) {
                set_error(type_error, position + " must be string" + (*f == 'z' ? " or None" : "") + ", not " +
                                          item->type->name);
                return 0;
            }
            // The caller gets a pointer without a length, so a zero byte inside would cut the text
            // unnoticed. For the three bytes a, NUL, b strlen gives 1 against a size of 3, and the
            // argument is refused. The pointer that is handed out borrows from the string object
            // and lasts as long as that object does.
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
            // Integers are accepted where a float is wanted and converted first to double. The
            // store after this must match the unit, since f points at a 4-byte float and d at an
            // 8-byte double.
            const double value = real ? real->value : static_cast<double>(integer->value);
            if (*f == 'f') *static_cast<float*>(number) = static_cast<float>(value);
            else *static_cast<double*>(number) = value;
        } else {
            fail("a format unit the stand-in does not have");
        }
    }
    return 1;
}

// A parse that fails gives back what it made, as the real one does.
int parse(stand_in_object* args, stand_in_object* keyword_args, const char* format, char** keywords,
          std::va_list out) {
    std::vector<made_argument> made;
    const int parsed = parse_units(args, keyword_args, format, keywords, out, made);
    // On failure nothing made for earlier arguments stays with the caller: buffers are freed and
    // their variables set to null, and converters that asked for it are called with null. On
    // success the list is dropped and ownership has passed to the caller.
    if (!parsed) {
        for (const made_argument& m : made) {
            if (m.buffer != nullptr) {
                std::free(*m.buffer);
                *m.buffer = nullptr;
                --live_buffers;
            } else {
                m.convert(nullptr, m.address);
            }
        }
    }
    return parsed;
}

module_object* new_module(const char* name, const stand_in_method* methods, const char* doc, int api_version);

// The class starts with one reference, which goes to the caller; made_classes adds none. It is
// created with plain new and not with make, so it does not appear in the live count.
exception_class* new_class(const char* name, stand_in_object* base) {
    exception_class* const made = new exception_class{{1, &type_of_type}, nullptr, {}};
    // The name is copied to a string that is kept as long as the class, so the caller's buffer may
    // go away after the call.
    made->name = (new std::string(name))->c_str();
    // A base may be one class or a tuple of classes, which is how a class gets both the module's
    // own error and OSError as bases. The base order of the tuple is kept.
    if (const tuple_object* const bases = as<tuple_object>(base, tuple_type)) {
        for (stand_in_object* b : bases->items) {
            if (class_of(b) == nullptr) fail("a base that is not a class");
            made->bases.push_back(class_of(b));
        }
    } else if (class_of(base) != nullptr) {
        made->bases.push_back(class_of(base));
    } else {
        fail("an exception class of a base the stand-in does not have");
    }
    made_classes.push_back(made);
    return made;
}

// An instance of `type` with its message, as calling the class makes.
stand_in_object* new_instance(const exception_class* type, const std::string& message) {
    exception_instance* const instance = make<exception_instance>(instance_type);
    instance->type = type;
    instance->message = message;
    return &instance->head;
}

stand_in_object* sized_string(type_object& type, const char* bytes, int size, const char* caller) {
    check_lock();
    // Must come before the cast to an unsigned size, which would turn -1 into 4294967295 on this
    // platform.
    if (size < 0) {
        set_error(system_error, std::string("Negative size passed to ") + caller);
        return nullptr;
    }
    return new_string(type, bytes, static_cast<std::size_t>(size));
}

#ifdef STAND_IN_PYTHON3
// Between the ANSI code page, which Windows' A functions read, and UTF-8.
std::string recode(const std::string& text, UINT from, UINT to) {
    // The Windows conversion functions treat a length of zero as an error, so empty text returns
    // early.
    if (text.empty()) return text;
    // Each direction takes two calls, one to measure and one to convert, with UTF-16 in between.
    // With explicit lengths no ending NUL is counted. An é in UTF-8 is 2 bytes, becomes one wide
    // character, and in code page 1252 is 1 byte.
    const int wide = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring between(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &between[0], wide);
    const int n = WideCharToMultiByte(to, 0, between.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(to, 0, between.data(), wide, &out[0], n, nullptr, nullptr);
    return out;
}

void check_codec(const char* encoding) {
    if (std::strcmp(encoding, "mbcs") != 0) fail("a codec the stand-in does not have");
}
#endif

}  // namespace

extern "C" {

stand_in_object* PyDict_New();
int PyDict_SetItemString(stand_in_object* dict, const char* name, stand_in_object* value);
stand_in_object* PyImport_ImportModule(const char* name);

// The C API the module calls.

stand_in_object _Py_NoneStruct = {1, &none_type};
stand_in_object* PyExc_RuntimeError = &runtime_error.head;
stand_in_object* PyExc_ValueError = &value_error.head;
stand_in_object* PyExc_TypeError = &type_error.head;
stand_in_object* PyExc_BaseException = &base_exception.head;
stand_in_object* PyExc_OSError = &os_error.head;

#ifdef STAND_IN_PYTHON3

type_object PyByteArray_Type = {{1, &type_of_type}, 0, "bytearray", 0, 0, never_freed, 0};

void _Py_Dealloc(stand_in_object* object) {
    if (object->refcount != 0) fail("_Py_Dealloc of an object still referenced");
    object->type->dealloc(object);
}

// The Python 3 headers make their checks for str, bytes, int, tuple and dict by testing a bit of
// this result, so a type needs its flag set in the table above to be recognised.
unsigned long PyType_GetFlags(type_object* type) { return type->flags; }

int PyType_IsSubtype(type_object* a, type_object* b) { return a == b; }

stand_in_object* PyBytes_FromStringAndSize(const char* bytes, int size) {
    return sized_string(bytes_type, bytes, size, "PyBytes_FromStringAndSize");
}

char* PyBytes_AsString(stand_in_object* object) {
    check_lock();
    string_object* const bytes = as<string_object>(object, bytes_type);
    if (bytes == nullptr) fail("PyBytes_AsString of other than bytes");
    // A pointer into the object itself, so the module can fill bytes it created with null
    // contents. It is valid while the object lives and its text is not replaced.
    return &bytes->bytes[0];
}

int PyBytes_Size(stand_in_object* object) {
    check_lock();
    const string_object* const bytes = as<string_object>(object, bytes_type);
    if (bytes == nullptr) fail("PyBytes_Size of other than bytes");
    return static_cast<int>(bytes->bytes.size());
}

// No bytearray is ever made here.
char* PyByteArray_AsString(stand_in_object*) {
    fail("a bytearray the stand-in never made");
    return nullptr;
}

int PyByteArray_Size(stand_in_object*) {
    fail("a bytearray the stand-in never made");
    return -1;
}

stand_in_object* PyUnicode_DecodeUTF8(const char* bytes, int size, const char* /*errors*/) {
    check_lock();
    return new_string(string_type, bytes, static_cast<std::size_t>(size));
}

stand_in_object* PyUnicode_DecodeASCII(const char* bytes, int size, const char* /*errors*/) {
    check_lock();
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) > 0x7f) fail("text that is not ASCII decoded as ASCII");
    return new_string(string_type, bytes, static_cast<std::size_t>(size));
}

stand_in_object* PyUnicode_Decode(const char* bytes, int size, const char* encoding, const char* /*errors*/) {
    check_lock();
    check_codec(encoding);
    const std::string text = recode(std::string(bytes, static_cast<std::size_t>(size)), CP_ACP, CP_UTF8);
    return new_string(string_type, text.data(), text.size());
}

stand_in_object* PyUnicode_AsEncodedString(stand_in_object* object, const char* encoding, const char* /*errors*/) {
    check_lock();
    check_codec(encoding);
    const string_object* const text = as<string_object>(object, string_type);
    if (text == nullptr) fail("PyUnicode_AsEncodedString of other than str");
    const std::string bytes = recode(text->bytes, CP_UTF8, CP_ACP);
    return new_string(bytes_type, bytes.data(), bytes.size());
}

stand_in_object* PyUnicode_AsUTF8String(stand_in_object* object) {
    check_lock();
    const string_object* const text = as<string_object>(object, string_type);
    if (text == nullptr) fail("PyUnicode_AsUTF8String of other than str");
    return new_string(bytes_type, text->bytes.data(), text->bytes.size());
}

// The definition of a module, as Python 3 lays it out.
struct module_definition {
    stand_in_object head;
    void* init;
    int index;
    stand_in_object* copy;
    const char* name;
    const char* doc;
    int size;
    const stand_in_method* methods;
    void* slots;
    void* traverse;
    void* clear;
    void* free;
};
// With 4-byte fields after the 8-byte header, init is at 8, index at 12, copy at 16 and name at
// 20; the seven fields after name bring free to 48.
static_assert(offsetof(module_definition, name) == 20 && offsetof(module_definition, free) == 48,
              "PyModuleDef as the 32-bit interpreter lays it out");

stand_in_object* PyModule_Create2(module_definition* definition, int api_version) {
    check_lock();
    if (definition->slots != nullptr) fail("a module of many phases");
    module_object* const module = new_module(definition->name, definition->methods, definition->doc, api_version);
    // os, as the interpreter has it from its start, before any test counts.
    release(PyImport_ImportModule("os"));
    // The state starts zeroed, so the module can tell fields it has not set yet. With a size of 0
    // or less state stays null, and that is what PyModule_GetState then returns. The module's
    // destructor frees it.
    if (definition->size > 0) module->state = std::calloc(1, static_cast<std::size_t>(definition->size));
    // The module now counts 2: one for last_module and one for the caller.
    add_reference(&module->head);  // the caller's; the stand-in keeps its own
    return &module->head;
}

void* PyModule_GetState(stand_in_object* object) {
    check_lock();
    module_object* const module = as<module_object>(object, module_type);
    if (module == nullptr) fail("PyModule_GetState of other than a module");
    return module->state;
}

// os, with fspath.
stand_in_object* PyImport_ImportModule(const char* name) {
    check_lock();
    if (std::strcmp(name, "os") != 0) fail("an import of a module the stand-in does not have");
    if (os_module == nullptr) {
        os_module = make<module_object>(module_type);
        os_module->dict = reinterpret_cast<dict_object*>(PyDict_New());
        PyDict_SetItemString(&os_module->dict->head, "fspath", &fspath_function.head);
    }
    // A new reference each time, while os_module keeps the first one for the life of the process.
    // Later calls return the same object.
    add_reference(&os_module->head);
    return &os_module->head;
}

stand_in_object* PyTuple_Pack(int count, ...) {
    check_lock();
    std::vector<stand_in_object*> items;
    std::va_list in;
    va_start(in, count);
    for (int i = 0; i < count; ++i) {
        items.push_back(va_arg(in, stand_in_object*));
        // The arguments are only lent by the caller, whereas stand_in_tuple takes over the
        // references it is given. One is therefore added for each item.
        add_reference(items.back());
    }
    va_end(in);
    return stand_in_tuple(items.data(), count);
}

// A class's type is type; an instance's, its class.
stand_in_object* PyObject_Type(stand_in_object* object) {
    check_lock();
    const exception_instance* const instance = as<exception_instance>(object, instance_type);
    // The result for an instance is the exception class itself, the same object the module made or
    // was given, so it can serve as a dict key by identity.
    stand_in_object* const type = instance != nullptr ? const_cast<stand_in_object*>(&instance->type->head)
                                                      : &object->type->head;
    add_reference(type);
    return type;
}

// OSError(code, text): the subclass the code picks, as OSError's own
// constructor does.
stand_in_object* _PyObject_CallFunction_SizeT(stand_in_object* callable, const char* format, ...) {
    check_lock();
    if (callable != &os_error.head || std::strcmp(format, "is") != 0) fail("a call the stand-in cannot make");
    std::va_list in;
    va_start(in, format);
    const int code = va_arg(in, int);
    const char* const text = va_arg(in, const char*);
    va_end(in);
    // The code serves only to choose the class: ENOENT gives FileNotFoundError, EACCES
    // PermissionError, anything else OSError. The instance stores the text and not the code.
    const exception_class* const type = code == ENOENT ? &file_not_found_error
                                        : code == EACCES ? &permission_error
                                                         : &os_error;
    return new_instance(type, text);
}

stand_in_object* PyErr_NewException(char* name, stand_in_object* base, stand_in_object* /*dict*/) {
    check_lock();
    return &new_class(name, base)->head;
}

#else

stand_in_object* PyString_FromStringAndSize(const char* bytes, int size) {
    return sized_string(string_type, bytes, size, "PyString_FromStringAndSize");
}

stand_in_object* Py_InitModule4(const char* name, const stand_in_method* methods, const char* doc,
                                stand_in_object* /*self*/, int api_version) {
    check_lock();
    // Kept, as sys.modules keeps it: the reference given back is borrowed.
    return &new_module(name, methods, doc, api_version)->head;
}

#endif

stand_in_object* PyDict_New() {
    check_lock();
    return &make<dict_object>(dict_type)->head;
}

int PyDict_SetItem(stand_in_object* dict_object_, stand_in_object* key, stand_in_object* value) {
    check_lock();
    dict_object* const dict = as<dict_object>(dict_object_, dict_type);
    if (dict == nullptr || key == nullptr || value == nullptr) {
        set_error(system_error, "bad argument to PyDict_SetItem");
        return -1;
    }
    // Both references are taken before the old pair is released. Storing the very object the dict
    // already holds could otherwise free it first, when the dict has the last reference.
    add_reference(key);
    add_reference(value);
    for (auto& item : dict->items) {
        if (same_key(item.first, key)) {
            release(item.first);
            release(item.second);
            item = {key, value};
            return 0;
        }
    }
    dict->items.emplace_back(key, value);
    return 0;
}

int PyDict_SetItemString(stand_in_object* dict, const char* name, stand_in_object* value) {
    stand_in_object* const key = new_string(string_type, name, std::strlen(name));
    const int result = PyDict_SetItem(dict, key, value);
    // The dict has its own reference to the key by now, or has refused it; either way the one from
    // new_string is given back here.
    release(key);
    return result;
}

// Borrowed, and no error when missing.
stand_in_object* PyDict_GetItem(stand_in_object* dict_object_, stand_in_object* key) {
    check_lock();
    const dict_object* const dict = as<dict_object>(dict_object_, dict_type);
    if (dict == nullptr) return nullptr;
    for (const auto& item : dict->items)
        if (same_key(item.first, key)) return item.second;
    return nullptr;
}

// Takes over the reference to `value` when it succeeds, as the real one.
int PyModule_AddObject(stand_in_object* module_, const char* name, stand_in_object* value) {
    check_lock();
    module_object* const module = as<module_object>(module_, module_type);
    if (module == nullptr || value == nullptr) {
        // A null value often comes from a call that has just failed, so an error already pending
        // is kept and not overwritten by a vaguer one.
        if (!pending) set_error(system_error, "PyModule_AddObject needs a module and a value");
        return -1;
    }
    const int result = PyDict_SetItemString(&module->dict->head, name, value);
    // SetItemString added a reference for the dict, so the caller's is dropped here: a new value
    // goes from 1 to 2 and back to 1. On failure it stays with the caller, which is why
    // PyModule_AddStringConstant releases its string in that case.
    if (result == 0) release(value);
    return result;
}

int PyModule_AddStringConstant(stand_in_object* module, const char* name, const char* value) {
    stand_in_object* const string = new_string(string_type, value, std::strlen(value));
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
    // A null pointer is not counted, so the counter falls once for each buffer that is really
    // returned.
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
    } else if (std::strcmp(format, "(OiO)") == 0) {
        stand_in_object* items[3];
        items[0] = va_arg(in, stand_in_object*);
        items[1] = stand_in_int(va_arg(in, int));
        items[2] = va_arg(in, stand_in_object*);
        // The O items are borrowed and need a reference for the tuple to own. The integer in the
        // middle is new, and its single reference passes to the tuple.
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
    // Returns null so that a caller can pass the failure on in the same statement.
    return nullptr;
}

stand_in_object* PyFloat_FromDouble(double value) {
    check_lock();
    return stand_in_float(value);
}

stand_in_object* PyErr_NewExceptionWithDoc(char* name, char* /*doc*/, stand_in_object* base,
                                           stand_in_object* /*dict*/) {
    check_lock();
    return &new_class(name, base)->head;
}

// Calls a class with its message, or a function the stand-in has (os.fspath)
// with its one argument.
stand_in_object* PyObject_CallFunctionObjArgs(stand_in_object* callable, ...) {
    check_lock();
    std::va_list in;
    va_start(in, callable);
    stand_in_object* const argument = va_arg(in, stand_in_object*);
    // The argument list ends with a null. The second value is read only if the first is not null,
    // because reading past the end of the list is undefined.
    const bool one = argument != nullptr && va_arg(in, stand_in_object*) == nullptr;
    va_end(in);
    if (!one) fail("a call with other than one argument");
    if (const function_object* const function = as<function_object>(callable, function_type))
        return function->call(argument);
    const exception_class* const type = class_of(callable);
    const string_object* const text = as<string_object>(argument, string_type);
    if (type == nullptr || text == nullptr) fail("a call the stand-in cannot make");
    return new_instance(type, text->bytes);
}

// A module's item, or a class's __str__ and __doc__ (stand-ins of their own).
stand_in_object* PyObject_GetAttrString(stand_in_object* object, const char* name) {
    check_lock();
    stand_in_object* found = nullptr;
    if (const module_object* const module = as<module_object>(object, module_type)) {
        found = item_of(*module->dict, name);
        // item_of lends its result, while this function returns a reference the caller must give
        // back. The string made for a class below is new already and needs no addition.
        if (found != nullptr) add_reference(found);
    } else if (class_of(object) != nullptr && (std::strcmp(name, "__str__") == 0 || std::strcmp(name, "__doc__") == 0)) {
        found = new_string(string_type, name, std::strlen(name));
    }
    if (found == nullptr) set_error(attribute_error, std::string("no attribute ") + name);
    return found;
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
    const exception_class* const raised = class_of(type);
    exception_instance* const instance = as<exception_instance>(value, instance_type);
    // The instance must be of the class named or of one derived from it. What becomes pending is
    // the instance's own class, so raising a FileNotFoundError instance as OSError is recorded as
    // FileNotFoundError.
    if (raised == nullptr || instance == nullptr || !derives(instance->type, raised))
        fail("an error the stand-in cannot raise");
    set_error(*instance->type, instance->message);
    // Comes after set_error, which releases the previous instance and clears the pointer. The
    // caller keeps its own reference to value, and this one is held until the error is replaced or
    // cleared.
    add_reference(value);
    pending_instance = instance;
}

void PyErr_SetString(stand_in_object* type, const char* message) {
    check_lock();
    // The type must be an exception class, such as a PyExc_ object or one the module made; the
    // cast does not check it. The message is copied.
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

thread_state* PyEval_SaveThread() {
    // Also catches giving the lock up twice, as the flag is then already set.
    check_lock();
    lock_released = true;
    return &main_thread;
}

void PyEval_RestoreThread(thread_state* state) {
    // Tests the flag directly, since check_lock would abort in just the state that is right here.
    // The state must be the pointer PyEval_SaveThread returned.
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
    // _vsnprintf writes no NUL when the text fills the buffer. With size 4, "abcd" gives 4 and
    // "abcde" a negative result, and both leave "abc" after this line; a result equal to size
    // therefore also means a lost character. A size of 0 leaves the buffer untouched.
    if (size > 0) buffer[size - 1] = '\0';
    return n;
}

// The interpreter's side.

stand_in_object* stand_in_string(const char* bytes, std::size_t size) { return new_string(string_type, bytes, size); }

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

// Takes over the caller's reference to each item and adds none. A test that wants to keep using an
// item after releasing the tuple must take that into account.
stand_in_object* stand_in_tuple(stand_in_object* const* items, int count) {
    tuple_object* const tuple = make<tuple_object>(tuple_type);
    tuple->items.assign(items, items + count);
    return &tuple->head;
}

stand_in_object* stand_in_keywords_of(const char* name, stand_in_object* value) {
    stand_in_object* const dict = PyDict_New();
    stand_in_keyword_add(dict, name, value);
    return dict;
}

// Takes over the reference to value: the dict adds its own and the caller's is released here, so a
// freshly made value can be passed straight in.
void stand_in_keyword_add(stand_in_object* dict, const char* name, stand_in_object* value) {
    PyDict_SetItemString(dict, name, value);
    release(value);
}

void stand_in_release(stand_in_object* object) { release(object); }

const char* stand_in_type(const stand_in_object* object) { return object->type->name; }

const char* stand_in_bytes(const stand_in_object* object, std::size_t* size) {
    const string_object* const string = text_or_bytes(object);
    if (string == nullptr) return nullptr;
    *size = string->bytes.size();
    return string->bytes.data();
}

// Gives -1 for anything that is not an int, which looks the same as an int holding -1. Check
// stand_in_type first where that matters.
long stand_in_long(const stand_in_object* object) {
    const int_object* const integer = as<int_object>(object, int_type);
    return integer ? integer->value : -1;
}

// Looks in a module's dict or in a dict itself. The reference is borrowed, so the caller must not
// release it.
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
    // The key must be a str, as the cast does not check it, and the index must be within the dict,
    // as at throws otherwise. Position follows the order of insertion.
    return dict ? reinterpret_cast<string_object*>(dict->items.at(static_cast<std::size_t>(index)).first)->bytes.c_str()
                : nullptr;
}

stand_in_object* stand_in_module(const stand_in_method** methods, const char** doc, int* api_version) {
    *methods = last_methods;
    *doc = last_doc;
    *api_version = last_api_version;
    return last_module ? &last_module->head : nullptr;
}

// The returned name is null when no error is pending. The message points into pending_message and
// is good until the next error is set or cleared, so copy it to keep it.
const char* stand_in_error(const char** message) {
    *message = pending_message.c_str();
    return pending ? pending->name : nullptr;
}

int stand_in_error_derives(const char* name) {
    if (pending == nullptr) return 0;
    // Only these four names are known, and any other gives 0. With a pending class made from the
    // module's error and OSError, "OSError" gives 1 through the bases.
    for (exception_class* c : {&os_error, &file_not_found_error, &permission_error, &runtime_error})
        if (std::strcmp(c->name, name) == 0) return derives(pending, c);
    return 0;
}

// Attributes exist only for an error raised with an instance; after PyErr_SetString this gives
// null. The result is borrowed from the instance and may go when the error is cleared.
stand_in_object* stand_in_error_attribute(const char* name) {
    if (pending_instance == nullptr) return nullptr;
    for (const auto& attribute : pending_instance->attributes)
        if (attribute.first == name) return attribute.second;
    return nullptr;
}

void stand_in_clear_error() {
    pending = nullptr;
    pending_message.clear();
    // May free the instance together with its attribute values, so read them before clearing. A
    // test that counts live objects has to clear the error first, as a pending instance is still
    // counted.
    if (pending_instance != nullptr) release(&pending_instance->head);
    pending_instance = nullptr;
}

stand_in_object* stand_in_none() { return &_Py_NoneStruct; }

int stand_in_references(const stand_in_object* object) { return object->refcount; }

// Meant to be compared before and after a call and not with zero, since the module, its dict and
// the dict's contents stay alive in between.
long stand_in_live_objects() { return live + live_buffers; }

}  // extern "C"

namespace {

module_object* new_module(const char* name, const stand_in_method* methods, const char* doc, int api_version) {
    module_object* const module = make<module_object>(module_type);
    // PyDict_New checks the lock and returns the dict's header, which is its first member, so the
    // cast gives back the dict. Its one reference passes to the module.
    module->dict = reinterpret_cast<dict_object*>(PyDict_New());
    stand_in_object* const module_name = new_string(string_type, name, std::strlen(name));
    PyDict_SetItemString(&module->dict->head, "__name__", module_name);
    release(module_name);
    if (last_module != nullptr) release(&last_module->head);
    last_module = module;
    // The methods are kept as the table the module passed and are not put in its dict, so a test
    // reaches them through stand_in_module and an attribute lookup does not find them. Table and
    // doc are not copied and must outlive their use.
    last_methods = methods;
    last_doc = doc;
    last_api_version = api_version;
    return module;
}

}  // namespace
