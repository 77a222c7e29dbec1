#include "standard_random.hpp"

#include "../../common/call.hpp"
#include "../../common/names.hpp"
#include "../../common/protocol.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier random{"random"};
const py::identifier Random{"Random"};
const py::identifier randbelow_with_getrandbits{"_randbelow_with_getrandbits"};
const py::identifier find_spec{"find_spec"};
const py::identifier loader{"loader"};
const py::identifier get_code{"get_code"};
}  // namespace names

// sys.`name`, or a null object when sys has no such attribute.
py::object sys_attribute(const char *name) { return py::object::borrow(py::handle(PySys_GetObject(name))); }

// How the interpreter's meta path finders would import `random` from `path` (None: the module
// path), as the ModuleSpec the first of them to find it returns, each asked in turn as the import
// system asks them; a null object when none finds it.
py::object spec_of_random(py::handle path) {
    const py::object meta_path = sys_attribute("meta_path");
    if (!meta_path) {
        return py::object();
    }
    const py::object finders = py::iterate(meta_path);
    while (const py::object finder = py::next(finders)) {
        if (const py::object find_spec = py::getattr_if_present(finder, names::find_spec)) {
            py::object spec = py::call(find_spec, names::random.get(), path);
            if (!spec.is(py::handle(Py_None))) {
                return spec;
            }
        }
    }
    return py::object();
}

// The code of the standard library's random module, as its loader reads it.
py::object standard_module_code() {
    py::object spec;
    const py::object directory = sys_attribute("_stdlib_dir");
    if (directory && PyUnicode_Check(directory.ptr())) {
        const py::object path = py::new_list();
        py::append(path, directory);
        spec = spec_of_random(path);
    }
    if (!spec) {
        spec = spec_of_random(py::none());
    }
    if (!spec) {
        py::raise(PyExc_ImportError, "the standard library's random module cannot be found");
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
