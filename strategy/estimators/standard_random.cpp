#include "standard_random.hpp"

#include <osdefs.h>

#include <iterator>
#include <string_view>

#include "../../common/call.hpp"
#include "../../common/module.hpp"
#include "../../common/names.hpp"
#include "../../common/protocol.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier random{"random"};
const py::identifier Random{"Random"};
const py::identifier randbelow_with_getrandbits{"_randbelow_with_getrandbits"};
const py::identifier PathFinder{"PathFinder"};
const py::identifier find_spec{"find_spec"};
const py::identifier loader{"loader"};
const py::identifier get_code{"get_code"};
}  // namespace names

// The archive an interpreter of this version looks for its standard library in, by name.
constexpr std::wstring_view library_archive =
    L"python" Py_STRINGIFY(PY_MAJOR_VERSION) Py_STRINGIFY(PY_MINOR_VERSION) ".zip";

// What ends a folder's name in a path, as the interpreter spells paths on this system.
constexpr wchar_t folder_separators[] = {
    SEP,
#ifdef ALTSEP
    ALTSEP,
#endif
};

// The name of the file `entry` names, after its last folder.
std::wstring_view file_name(std::wstring_view entry) noexcept {
    const std::size_t last_separator =
        entry.find_last_of(std::wstring_view(folder_separators, std::size(folder_separators)));
    return last_separator == std::wstring_view::npos ? entry : entry.substr(last_separator + 1);
}

// The entries of the module search path the interpreter was started with that name its library's
// archive: where an embedded interpreter or a bundle packs the library. The path is the one the
// interpreter worked out (or its embedder gave it) before any code ran, which no change to
// sys.path reaches.
void add_library_archives(py::handle locations) {
    const wchar_t *const startup_path = Py_GetPath();
    if (startup_path == nullptr) {
        return;
    }
    for (std::wstring_view rest(startup_path);;) {
        const std::size_t end = rest.find(DELIM);
        const std::wstring_view entry = rest.substr(0, end);
        if (file_name(entry) == library_archive) {
            py::append(locations,
                       py::object::steal(PyUnicode_FromWideChar(entry.data(), static_cast<Py_ssize_t>(entry.size()))));
        }
        if (end == std::wstring_view::npos) {
            return;
        }
        rest.remove_prefix(end + 1);
    }
}

// Where the interpreter keeps its own standard library, in the order its module path puts them:
// its archive, then the directory sys._stdlib_dir names (None, or empty, where the interpreter
// knows of none). Never wherever sys.path finds a random.py: a script's folder heads sys.path,
// and one holding a random.py of its own would lend it the standard library's place.
py::object standard_library_locations() {
    py::object locations = py::new_list();
    add_library_archives(locations);
    const py::object directory = py::object::borrow(py::handle(PySys_GetObject("_stdlib_dir")));
    if (directory && PyUnicode_Check(directory.ptr()) && PyUnicode_GET_LENGTH(directory.ptr()) > 0) {
        py::append(locations, directory);
    }
    return locations;
}

// The code of the standard library's random module, as its loader reads it: found by the path
// finder of the import system (as for a module not yet imported: sys.modules is not asked) in
// the standard library's own locations only.
py::object standard_module_code() {
    const py::object path_finder = py::getattr(py::import("importlib.machinery"), names::PathFinder);
    const py::object spec =
        py::call_method(path_finder, names::find_spec, names::random.get(), standard_library_locations());
    if (spec.is(py::handle(Py_None))) {
        py::raise(PyExc_ImportError, "the standard library's random module is not where the interpreter keeps it");
    }
    const py::object loader = py::getattr(spec, names::loader);
    return py::call_method(loader, names::get_code, names::random.get());
}

// The code object named `name` among the constants of `code` (a function or a class body defined
// in it); a null object when there is none.
py::object defined_in(py::handle code, const py::identifier &name) {
    if (!code || !PyCode_Check(code.ptr())) {
        return py::object();
    }
    PyObject *const constants = reinterpret_cast<PyCodeObject *>(code.ptr())->co_consts;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(constants); ++i) {
        PyObject *const constant = PyTuple_GET_ITEM(constants, i);
        if (PyCode_Check(constant) &&
            PyUnicode_Compare(reinterpret_cast<PyCodeObject *>(constant)->co_name, name.get().ptr()) == 0) {
            return py::object::borrow(py::handle(constant));
        }
    }
    return py::object();
}

}  // namespace

standard_random_code read_standard_random_code() {
    const py::object module_code = standard_module_code();
    const py::object class_body = defined_in(module_code, names::Random);
    return {defined_in(class_body, py::names::choice), defined_in(class_body, names::randbelow_with_getrandbits)};
}

}  // namespace quorvane::estimators
