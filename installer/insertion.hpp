// Insertion of a block of text next to the first line of a text file that contains an anchor.
// Every error of an insertion is printed, never raised: the caller goes on with its next one.
#pragma once

#include "../common/reference.hpp"

namespace quorvane::installer {

// What stands between the anchor line and the block.
enum class placement {
    joined_to_anchor,        // nothing: the anchor line's line end goes, the block continues its text
    after_next_line,         // the line after the anchor
    after_next_three_lines,  // the three lines after the anchor, as many as there are
};

// Whether a file that already holds the block gets it once more.
enum class when_present { insert_again, skip };

// Rewrites `file_path` with `code_to_add` placed after the first line containing `target_line`.
void insert_code(py::handle module, py::handle file_path, py::handle code_to_add, py::handle target_line,
                 placement where, when_present present);

// The module's functions: each takes file_path, code_to_add and target_line, by position or keyword.
PyObject *add_code_after_line(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *add_code_after_two_lines(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *add_code_after_three_lines(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

}  // namespace quorvane::installer
