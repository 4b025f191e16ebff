// The interpreter's side of the stand-in for python27.dll and python3.dll
// (stand_in_python.cpp, built once for each): what a test
// program needs to do what the interpreter does around an extension module
// (make arguments, call a method, look at its result and at the error it
// left). The C API the module itself calls is the stand-in's other half; it
// is declared by the interpreter's headers the module is built with, and
// nothing here repeats it.
#pragma once

#include <cstddef>

extern "C" {

// An object of the stand-in, opaque to the test.
struct stand_in_object;

// One entry of a module's method table, laid out as the interpreter's.
struct stand_in_method {
    const char* name;
    stand_in_object* (*call)(stand_in_object* self, stand_in_object* args);
    int flags;
    const char* doc;
};
constexpr int stand_in_varargs = 1;
constexpr int stand_in_keywords = 2;

// New references. A str is Python 2's byte string, Python 3's text (given
// as UTF-8).
stand_in_object* stand_in_string(const char* bytes, std::size_t size);
stand_in_object* stand_in_float(double value);
stand_in_object* stand_in_int(long value);
// Steals the references to its items.
stand_in_object* stand_in_tuple(stand_in_object* const* items, int count);
// A dict holding `value` under `name`, for keyword arguments.
stand_in_object* stand_in_keywords_of(const char* name, stand_in_object* value);
// Adds `value` under `name` to a dict of keywords; steals the reference.
void stand_in_keyword_add(stand_in_object* dict, const char* name, stand_in_object* value);
// Null does nothing.
void stand_in_release(stand_in_object* object);

// The type's name ("str", "bytes", "int", "float", "tuple", "dict",
// "NoneType", "module"), and the value of a str (as UTF-8 on Python 3), of
// bytes or of an int.
const char* stand_in_type(const stand_in_object* object);
const char* stand_in_bytes(const stand_in_object* object, std::size_t* size);
long stand_in_long(const stand_in_object* object);
// A borrowed reference to a dict's or a module's item, or null.
stand_in_object* stand_in_item(const stand_in_object* dict_or_module, const char* key);
int stand_in_size(const stand_in_object* dict);
// A borrowed reference to a tuple's item, or null past its end.
stand_in_object* stand_in_tuple_item(const stand_in_object* tuple, int index);
const char* stand_in_key(const stand_in_object* dict, int index);

// The last module Py_InitModule4 or PyModule_Create2 made (borrowed), with
// the method table, documentation and API version it was given.
stand_in_object* stand_in_module(const stand_in_method** methods, const char** doc,
                                 int* api_version);

// The pending error's type name ("TypeError", ...) and message, or null;
// clearing it as the interpreter does when it raises it.
const char* stand_in_error(const char** message);
void stand_in_clear_error();
// Whether the pending error is an instance of the built-in class of that
// name (OSError, FileNotFoundError, PermissionError, RuntimeError).
int stand_in_error_derives(const char* name);
// An attribute of the pending error's instance, where one was raised with
// PyErr_SetObject (borrowed), or null.
stand_in_object* stand_in_error_attribute(const char* name);

// None, and how many references an object has.
stand_in_object* stand_in_none();
int stand_in_references(const stand_in_object* object);

// Objects alive now, to see that calls leave no reference behind.
long stand_in_live_objects();
}
