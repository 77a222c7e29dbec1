// A module for the tests only (built with QUORVANE_TESTING=ON, never shipped): C++ exceptions of
// every kind thrown through the boundaries the modules use, a function's and an execution
// step's, so a test can see which Python error each one becomes.
#include <new>
#include <stdexcept>
#include <string_view>

#include "../../common/call.hpp"
#include "../../common/module.hpp"

namespace quorvane::probe {
namespace {

// Throws what `kind` names: "python error" (a ValueError set through the C API), "memory",
// "standard" (a std::out_of_range), "standard, not UTF-8", "unknown" (an int); "nothing" returns.
void throw_kind(py::handle kind) {
    Py_ssize_t size = 0;
    const char *text = PyUnicode_AsUTF8AndSize(kind.ptr(), &size);
    if (text == nullptr) {
        throw py::error_already_set();
    }
    const std::string_view named(text, static_cast<std::size_t>(size));
    if (named == "python error") {
        py::raise(PyExc_ValueError, "set through the C API");
    }
    if (named == "memory") {
        throw std::bad_alloc();
    }
    if (named == "standard") {
        throw std::out_of_range("position 7 is past the end");
    }
    if (named == "standard, not UTF-8") {
        throw std::runtime_error("caf\xe9");  // Latin-1, as a platform's message may be
    }
    if (named == "unknown") {
        throw 42;
    }
}

// throw_through_function(kind): returns None, or raises what the boundary made of the throw.
PyObject *throw_through_function(PyObject *, PyObject *kind) {
    return py::guarded([&] {
        throw_kind(py::handle(kind));
        return py::none();
    });
}

const py::identifier kind_name{"kind"};

void throw_kind_of(py::handle module) { throw_kind(py::getattr(module, kind_name)); }

// throw_through_execution_step(module): runs an execution step that throws what `module.kind`
// names on `module`; returns None when the step succeeds.
PyObject *throw_through_execution_step(PyObject *, PyObject *module) {
    if (py::execution_step<throw_kind_of>(module) < 0) {
        return nullptr;
    }
    return py::none().release();
}

PyMethodDef functions[] = {
    py::function("throw_through_function", throw_through_function),
    py::function("throw_through_execution_step", throw_through_execution_step),
    {nullptr, nullptr, 0, nullptr},
};

void add_functions(py::handle module) { py::check(PyModule_AddFunctions(module.ptr(), functions)); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(py::execution_step<add_functions>)},
    {0, nullptr},
};

PyModuleDef definition = py::executed_module("quorvane_boundary_probe", slots);

}  // namespace
}  // namespace quorvane::probe

PyMODINIT_FUNC PyInit_quorvane_boundary_probe() { return PyModuleDef_Init(&quorvane::probe::definition); }
