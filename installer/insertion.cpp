#include "insertion.hpp"

#include <algorithm>
#include <array>

#include "../common/closing.hpp"
#include "../common/globals.hpp"
#include "../common/module.hpp"
#include "../common/names.hpp"
#include "../common/protocol.hpp"
#include "../common/signature.hpp"

namespace quorvane::installer {
namespace {

namespace names {
const py::identifier readlines{"readlines"};
const py::identifier writelines{"writelines"};
const py::identifier endswith{"endswith"};
const py::identifier rstrip{"rstrip"};
const py::identifier realpath{"realpath"};
const py::identifier stat{"stat"};
const py::identifier st_mode{"st_mode"};
const py::identifier fchmod{"fchmod"};
const py::identifier chmod{"chmod"};
const py::identifier replace{"replace"};
const py::identifier unlink{"unlink"};
const py::identifier mkstemp{"mkstemp"};
}  // namespace names

const py::identifier line_end{"\n"};
const py::identifier no_text{""};
const py::identifier write_mode{"w"};

// Read as text in the platform's default encoding; every line end reads as "\n".
py::object read_lines(py::handle module, py::handle file_path) {
    const py::object file = py::call(py::global(module, py::names::open), file_path);
    return py::with_closing(file, [&] { return py::call_method(file, names::readlines); });
}

bool holds_text(py::handle lines, py::handle text) {
    const py::object whole = py::object::steal(PyUnicode_Join(no_text.get().ptr(), lines.ptr()));
    return py::contains(whole, text);
}

// The anchor line, the last of `new_lines`, loses its line end: the block continues its text.
void join_to_anchor(py::handle new_lines, py::handle anchor_line) {
    if (py::truthy(py::call_method(anchor_line, names::endswith, line_end.get()))) {
        py::object joined = py::call_method(anchor_line, names::rstrip, line_end.get());
        py::check(PyList_SetItem(new_lines.ptr(), py::length(new_lines) - 1, joined.release()));
    }
}

// Copies up to `wanted` of the lines after the anchor, never reading past the last line.
void copy_following_lines(py::handle new_lines, py::handle lines, Py_ssize_t anchor, Py_ssize_t wanted) {
    const Py_ssize_t following = std::min(wanted, py::length(lines) - anchor - 1);
    for (Py_ssize_t i = anchor + 1; i <= anchor + following; ++i) {
        py::append(new_lines, py::item(lines, i));
    }
}

void place_block(py::handle new_lines, py::handle lines, Py_ssize_t anchor, py::handle code_to_add, placement where) {
    switch (where) {
    case placement::joined_to_anchor:
        join_to_anchor(new_lines, py::item(lines, anchor));
        break;
    case placement::after_next_line:
        copy_following_lines(new_lines, lines, anchor, 1);
        break;
    case placement::after_next_three_lines:
        copy_following_lines(new_lines, lines, anchor, 3);
        break;
    }
    py::append(new_lines, code_to_add);
}

// Every line in its own turn, with the block placed after the first line containing `target_line`; the lines
// copied before the block therefore appear twice. A null object when no line contains it.
py::object lines_with_block(py::handle lines, py::handle code_to_add, py::handle target_line, placement where) {
    py::object new_lines = py::new_list();
    bool found = false;
    for (Py_ssize_t i = 0; i < py::length(lines); ++i) {
        py::check_signals();
        const py::object line = py::item(lines, i);
        py::append(new_lines, line);
        if (py::contains(line, target_line) && !found) {
            place_block(new_lines, lines, i, code_to_add, where);
            found = true;
        }
    }
    return found ? std::move(new_lines) : py::object();
}

// While it lives, `error` is the exception being handled, as inside an `except` clause: any exception raised
// meanwhile, by Python code or by C, takes it as its context, the interpreter breaking any cycle that would make.
class handling {
public:
    explicit handling(py::handle error) noexcept : outer_(PyErr_GetHandledException()) {
        PyErr_SetHandledException(error.ptr());
    }
    handling(const handling &) = delete;
    handling &operator=(const handling &) = delete;
    ~handling() {
        PyErr_SetHandledException(outer_);
        Py_XDECREF(outer_);
    }

private:
    PyObject *outer_;  // owned; null when nothing was being handled
};

// Called with the rewrite's error pending, as the body of `except BaseException:` ending in `raise`: runs
// os.<name>(argument), ignores an OSError of it and raises the rewrite's error again. Anything else, an
// interrupt above all, is raised in its place with the rewrite's error as its context.
[[noreturn]] void clean_up(py::handle os, const py::identifier &name, py::handle argument) {
    py::object pending = py::object::steal(PyErr_GetRaisedException());
    {
        const handling scope(pending);
        try {
            py::call_method(os, name, argument);
        } catch (const py::error_already_set &) {
            if (!PyErr_ExceptionMatches(PyExc_OSError)) {
                throw;
            }
            PyErr_Clear();  // a clean-up left undone is the lesser harm than hiding why the rewrite failed
        }
    }
    PyErr_SetRaisedException(pending.release());
    throw py::error_already_set();
}

// A text file on the descriptor, as open(new_path, "w") gives one: the platform's default encoding, and every
// "\n" written as the platform's line end. mkstemp opens in binary mode everywhere, so on Windows the text
// layer alone makes the "\r\n", as it does for a file opened by name.
py::object open_for_text(py::handle module, py::handle os, py::handle descriptor) {
    try {
        return py::call(py::global(module, py::names::open), descriptor, write_mode.get());
    } catch (const py::error_already_set &) {
        // Until a file object owns the descriptor it is ours to close. An open that failed after taking it has
        // closed it already: the OSError of closing it again is ignored.
        clean_up(os, py::names::close, descriptor);
    }
}

// The original's permission bits, set through the descriptor. Windows has no fchmod: there they go by name, and
// its chmod sets no more than the read-only flag.
void set_permissions(py::handle os, py::handle descriptor, py::handle new_path, py::handle permissions) {
    if (const py::object fchmod = py::getattr_if_present(os, names::fchmod)) {
        py::call(fchmod, descriptor, permissions);
    } else {
        py::call_method(os, names::chmod, new_path, permissions);
    }
}

// Everything goes through the descriptor mkstemp returned, never through the name: whatever is put under the
// name meanwhile (a link to a file elsewhere) is neither written nor given the permissions.
void write_new_file(py::handle module, py::handle os, py::handle descriptor, py::handle new_path, py::handle lines,
                    py::handle permissions) {
    const py::object file = open_for_text(module, os, descriptor);
    py::with_closing(file, [&] {
        py::call_method(file, names::writelines, lines);
        set_permissions(os, descriptor, new_path, permissions);
        return py::none();
    });
}

// Opening the file itself for writing would empty it before the first line is written, so the text goes to a
// new file in the same folder that then takes the original's place in one step. Until that step the original
// is untouched; whatever fails, the new file is removed. Its name is used for that step or that removal alone.
void rewrite(py::handle module, py::handle file_path, py::handle new_lines) {
    const py::object os = py::global(module, py::names::os);
    const py::object os_path = py::getattr(os, py::names::path);
    // Through a link, the file it points to is the one rewritten, as opening the link for writing would.
    const py::object target = py::call_method(os_path, names::realpath, file_path);
    const py::object mode = py::getattr(py::call_method(os, names::stat, target), names::st_mode);
    const py::object permissions = py::object::steal(PyNumber_And(mode.ptr(), py::integer(07777).ptr()));
    const py::object folder = py::call_method(os_path, py::names::dirname, target);
    const py::object created = py::call_method(py::import("tempfile"), names::mkstemp, py::none(), py::none(), folder);
    const py::object descriptor = py::item(created, 0);
    const py::object new_path = py::item(created, 1);
    try {
        write_new_file(module, os, descriptor, new_path, new_lines, permissions);
        py::call_method(os, names::replace, new_path, target);
    } catch (const py::error_already_set &) {
        clean_up(os, names::unlink, new_path);
    }
}

void report_missing_anchor(py::handle module, py::handle target_line) {
    py::print(module, py::object::steal(PyUnicode_FromFormat("Target line '%S' not found in file. Code not added.",
                                                             target_line.ptr())));
}

void report_error(py::handle module, py::handle error) {
    py::print(module, py::object::steal(PyUnicode_FromFormat("An error occurred: %S", error.ptr())));
}

constexpr std::array<const char *, 3> parameters{"file_path", "code_to_add", "target_line"};

PyObject *insert_with_arguments(const py::signature<3> &signature, placement where, PyObject *module,
                                PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    return py::guarded([&] {
        const auto [file_path, code_to_add, target_line] = signature.bind(args, nargs, kwnames);
        insert_code(py::handle(module), file_path, code_to_add, target_line, where, when_present::insert_again);
        return py::none();
    });
}

}  // namespace

void insert_code(py::handle module, py::handle file_path, py::handle code_to_add, py::handle target_line,
                 placement where, when_present present) {
    try {
        const py::object lines = read_lines(module, file_path);
        if (present == when_present::skip && holds_text(lines, code_to_add)) {
            return;
        }
        const py::object new_lines = lines_with_block(lines, code_to_add, target_line, where);
        if (!new_lines) {
            report_missing_anchor(module, target_line);
            return;
        }
        rewrite(module, file_path, new_lines);
    } catch (const py::error_already_set &) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) {
            throw;  // an interrupt or an exit request is not an error of the insertion
        }
        report_error(module, py::object::steal(PyErr_GetRaisedException()));
    }
}

PyObject *add_code_after_line(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr py::signature<3> signature{"add_code_after_line", parameters};
    return insert_with_arguments(signature, placement::joined_to_anchor, module, args, nargs, kwnames);
}

PyObject *add_code_after_two_lines(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr py::signature<3> signature{"add_code_after_two_lines", parameters};
    return insert_with_arguments(signature, placement::after_next_line, module, args, nargs, kwnames);
}

PyObject *add_code_after_three_lines(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr py::signature<3> signature{"add_code_after_three_lines", parameters};
    return insert_with_arguments(signature, placement::after_next_three_lines, module, args, nargs, kwnames);
}

}  // namespace quorvane::installer
