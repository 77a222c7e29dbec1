// The form-data reader and the questions the live run asks about result histories.
// Each takes exactly one positional argument.
#pragma once

#include "../common/reference.hpp"

namespace quorvane::utilities {

PyObject *read_data_from_file(PyObject *module, PyObject *file_path);
PyObject *process_data(PyObject *module, PyObject *data);
PyObject *get_dozen(PyObject *module, PyObject *result);
PyObject *last_two_hit(PyObject *module, PyObject *lst);
PyObject *first_two_dozens(PyObject *module, PyObject *results);
PyObject *dozens_other_than_first(PyObject *module, PyObject *results);

// The dozens 1, 2 and 3 other than `dozen` (compared with `!=`), in ascending order, as a new list.
py::object dozens_other_than(py::handle dozen);

extern const char first_two_dozens_doc[];
extern const char dozens_other_than_first_doc[];

}  // namespace quorvane::utilities
