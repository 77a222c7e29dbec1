// A module for the tests only (built with QUORVANE_TESTING=ON, never shipped): the estimators'
// cent rounding over a whole buffer of doubles, so a test can hold it against the builtin round
// for millions of values in a second.
#include <cstring>

#include "../../common/error.hpp"
#include "../../common/module.hpp"
#include "../../strategy/estimators/cents.hpp"

namespace quorvane::probe {
namespace {

// The buffer of `values` (an array('d')), released when it goes out of scope.
class double_buffer {
public:
    explicit double_buffer(py::handle values) {
        py::check(PyObject_GetBuffer(values.ptr(), &view_, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS));
        if (view_.format == nullptr || std::strcmp(view_.format, "d") != 0) {
            PyBuffer_Release(&view_);
            py::raise(PyExc_TypeError, "expected a contiguous buffer of doubles, such as array('d')");
        }
    }
    double_buffer(const double_buffer &) = delete;
    double_buffer &operator=(const double_buffer &) = delete;
    ~double_buffer() { PyBuffer_Release(&view_); }

    const double *begin() const noexcept { return static_cast<const double *>(view_.buf); }
    Py_ssize_t size() const noexcept { return view_.len / static_cast<Py_ssize_t>(sizeof(double)); }
    Py_ssize_t bytes() const noexcept { return view_.len; }

private:
    Py_buffer view_{};
};

// round_to_cents_all(array('d')) -> bytes holding the rounded doubles, in the same order.
PyObject *round_to_cents_all(PyObject *, PyObject *values) {
    return py::guarded([&] {
        const double_buffer input{py::handle(values)};
        py::object rounded = py::object::steal(PyBytes_FromStringAndSize(nullptr, input.bytes()));
        auto *output = reinterpret_cast<double *>(PyBytes_AS_STRING(rounded.ptr()));
        for (Py_ssize_t i = 0; i < input.size(); ++i) {
            output[i] = estimators::round_to_cents(input.begin()[i]);
        }
        return rounded;
    });
}

PyMethodDef functions[] = {
    py::function("round_to_cents_all", round_to_cents_all),
    {nullptr, nullptr, 0, nullptr},
};

void add_functions(py::handle module) { py::check(PyModule_AddFunctions(module.ptr(), functions)); }

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(py::execution_step<add_functions>)},
    {0, nullptr},
};

PyModuleDef definition = py::executed_module("quorvane_cents_probe", slots);

}  // namespace
}  // namespace quorvane::probe

PyMODINIT_FUNC PyInit_quorvane_cents_probe() { return PyModuleDef_Init(&quorvane::probe::definition); }
