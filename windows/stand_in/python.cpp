// The stand-in python312.dll's one working function, PyModuleDef_Init, the only one a module's
// init function calls under multi-phase initialisation. It is built as the interpreter's own
// library is (Py_BUILD_CORE), so that the headers declare what it defines as exported.
#include <Python.h>

#include <cstdio>
#include <cstdlib>

#include "unexpected_call.hpp"

static_assert(sizeof(quorvane::stand_in::data_block) >= sizeof(PyTypeObject));

namespace {

Py_ssize_t definitions_seen = 0;

}  // namespace

// As the interpreter does, a definition gets its index the first time it is seen and comes back
// as the module's init result; the loader checks for both.
PyObject *PyModuleDef_Init(PyModuleDef *def) {
    if (def->m_base.m_index == 0) {
        def->m_base.m_index = ++definitions_seen;
    }
    return reinterpret_cast<PyObject *>(def);
}

namespace quorvane::stand_in {

void unexpected_call(const char *function) {
    std::fprintf(stderr,
                 "%s was called while the module loaded: the stand-in python312.dll has only PyModuleDef_Init\n",
                 function);
    std::fflush(stderr);
    std::_Exit(3);
}

}  // namespace quorvane::stand_in
