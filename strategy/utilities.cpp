/*
 * Reads the saved form options and picks dozens out of result histories. The exported functions at
 * the end only wrap the helpers above in py::guarded, so the helpers work with owned py::object
 * values and throw on failure. A dozen is 1, 2 or 3, and 0 stands for a result in none of them,
 * which both dozen searches skip. Those searches ask the module's get_dozen for each result, and
 * get_dozen itself runs dozen_of.
 */
#include "utilities.hpp"

#include "../common/closing.hpp"
#include "../common/globals.hpp"
#include "../common/names.hpp"
#include "../common/number.hpp"
#include "../common/protocol.hpp"
#include "names.hpp"

namespace quorvane::utilities {

const char first_two_dozens_doc[] =
    "\n"
    "    Returns exactly two dozens:\n"
    "      - If results contain \u22652 distinct nonzero dozens, returns the first two in order seen.\n"
    "      - If all nonzero results map to the same dozen, returns [that_dozen, one_other_dozen].\n"
    "      - If there are no nonzero dozens in results, returns [1, 3] by default.\n"
    "    ";

const char dozens_other_than_first_doc[] =
    "\n"
    "    Returns the two dozens different from the first nonzero dozen seen in results.\n"
    "    - If no nonzero dozens are found, defaults to [1, 3].\n"
    "    ";

namespace {

namespace names {
const py::identifier getsize{"getsize"};
const py::identifier json{"json"};
const py::identifier load{"load"};
const py::identifier get{"get"};
const py::identifier reversed{"reversed"};
const py::identifier option_menu_zephrant_even_bet{"option_menu_zephrant_even_bet"};
const py::identifier option_menu_zephrant_dozen_bet{"option_menu_zephrant_dozen_bet"};
const py::identifier wait{"wait"};
}  // namespace names

py::object load_form_data(py::handle module, py::handle file_path) {
    const py::object os_path = py::getattr(py::global(module, py::names::os), py::names::path);
    const py::number size(py::call_method(os_path, names::getsize, file_path));
    // An empty file holds no JSON document and would make the parser fail, so it is answered with
    // None before it is opened. That None cannot go on to process_data, which calls `get` on its
    // argument.
    if (size == 0) {
        return py::none();
    }
    const py::object file = py::call(py::global(module, py::names::open), file_path);
    return py::with_closing(file, [&] { return py::call_method(py::global(module, names::json), names::load, file); });
}

py::object form_options(py::handle data) {
    // On a dict, get answers None for a missing key, so an incomplete form still gives a tuple of
    // three.
    const py::object even_bet = py::call_method(data, names::get, names::option_menu_zephrant_even_bet.get());
    const py::object dozen_bet = py::call_method(data, names::get, names::option_menu_zephrant_dozen_bet.get());
    const py::object wait = py::call_method(data, names::get, names::wait.get());
    return py::object::steal(PyTuple_Pack(3, even_bet.ptr(), dozen_bet.ptr(), wait.ptr()));
}

// Both ends of each range belong to it: 12 gives 1, 13 gives 2 and 36 gives 3. Zero, negative
// numbers and numbers above 36 give 0.
long dozen_of(py::handle result) {
    const py::number value = py::number::borrow(result);
    if (1 <= value && value <= 12) {
        return 1;
    }
    if (13 <= value && value <= 24) {
        return 2;
    }
    if (25 <= value && value <= 36) {
        return 3;
    }
    return 0;
}

// The last nonzero value of `lst` and the nearest nonzero value before it that differs from it.
py::object last_two_distinct(py::handle module, py::handle lst) {
    // For [5, 8, 0, 8] the walk meets 8, skips the zero and the repeated 8, then takes 5; the
    // final reversal gives [5, 8]. With fewer than two distinct nonzero values the list is
    // shorter, down to empty.
    const py::object newest_first = py::iterate(py::call(py::global(module, names::reversed), lst));
    py::object last_two = py::new_list();
    const py::number zero(0);
    while (const py::object element = py::next(newest_first)) {
        if (py::equals(element, zero)) {
            continue;
        }
        const Py_ssize_t found = PyList_GET_SIZE(last_two.ptr());
        if (found == 2) {
            break;
        }
        // The test for an empty list comes first because index found - 1 would be -1 there.
        if (found == 0 || py::compare(element, py::handle(PyList_GET_ITEM(last_two.ptr(), found - 1)), Py_NE)) {
            py::append(last_two, element);
        }
    }
    // Values were collected newest first; this puts them back in the order they have in `lst`.
    py::check(PyList_Reverse(last_two.ptr()));
    return last_two;
}

py::object dozen_pair(py::handle first, long second) {
    py::object pair = py::new_list();
    py::append(pair, first);
    py::append(pair, py::integer(second));
    return pair;
}

// The smallest of the three dozens that differs from `dozen`.
long smallest_other_dozen(py::handle dozen) {
    const py::object others = dozens_other_than(dozen);
    // An ordinary number equals at most one of 1 to 3, so this takes an object whose comparison
    // claims to equal all three.
    if (PyList_GET_SIZE(others.ptr()) == 0) {
        py::raise(PyExc_ValueError, "min() arg is an empty sequence");
    }
    // The list is ascending, so its first item is the smallest: dozen 1 gives 2, while 2 and 3
    // give 1.
    return PyLong_AsLong(PyList_GET_ITEM(others.ptr(), 0));  // one of the ints 1 to 3 it holds
}

// Results [0, 5, 7, 30, 14] map to dozens 0, 1, 1 and 3, which gives [1, 3]; 14 is never read.
// With [5, 7] only dozen 1 is found and the pair is filled up to [1, 2].
py::object first_two_distinct_dozens(py::handle module, py::handle results) {
    const py::object seen = py::object::steal(PySet_New(nullptr));
    py::object unique = py::new_list();
    const py::object iterator = py::iterate(results);
    const py::number zero(0);
    while (const py::object result = py::next(iterator)) {
        const py::object dozen = py::call(py::global(module, quorvane::names::get_dozen), result);
        // The set only answers whether a dozen was met before; `unique` keeps the order in which
        // they were seen.
        if (py::equals(dozen, zero) || py::check(PySet_Contains(seen.ptr(), dozen.ptr())) != 0) {
            continue;
        }
        py::check(PySet_Add(seen.ptr(), dozen.ptr()));
        py::append(unique, dozen);
        if (PyList_GET_SIZE(unique.ptr()) == 2) {
            break;
        }
    }
    switch (PyList_GET_SIZE(unique.ptr())) {
    case 2:
        return unique;
    case 1: {
        // A borrowed item, valid because `unique` holds it until the new pair has been built.
        const py::handle only(PyList_GET_ITEM(unique.ptr(), 0));
        return dozen_pair(only, smallest_other_dozen(only));
    }
    default:
        return dozen_pair(py::integer(1), 3);
    }
}

py::object dozens_besides_first(py::handle module, py::handle results) {
    const py::object iterator = py::iterate(results);
    const py::number zero(0);
    while (const py::object result = py::next(iterator)) {
        const py::object dozen = py::call(py::global(module, quorvane::names::get_dozen), result);
        // The first nonzero dozen settles the answer, and later results are not read: [0, 5, 30]
        // stops at 5, dozen 1, and gives [2, 3].
        if (py::compare(dozen, zero, Py_NE)) {
            return dozens_other_than(dozen);
        }
    }
    return dozen_pair(py::integer(1), 3);
}

}  // namespace

py::object dozens_other_than(py::handle dozen) {
    py::object others = py::new_list();
    for (long candidate = 1; candidate <= 3; ++candidate) {
        py::object value = py::integer(candidate);
        // A value equal to none of the candidates removes nothing, so 0 gives all three dozens.
        if (py::compare(value, dozen, Py_NE)) {
            py::append(others, value);
        }
    }
    return others;
}

PyObject *read_data_from_file(PyObject *module, PyObject *file_path) {
    return py::guarded([&] { return load_form_data(py::handle(module), py::handle(file_path)); });
}

PyObject *process_data(PyObject *, PyObject *data) {
    return py::guarded([&] { return form_options(py::handle(data)); });
}

PyObject *get_dozen(PyObject *, PyObject *result) {
    return py::guarded([&] { return py::integer(dozen_of(py::handle(result))); });
}

PyObject *last_two_hit(PyObject *module, PyObject *lst) {
    return py::guarded([&] { return last_two_distinct(py::handle(module), py::handle(lst)); });
}

PyObject *first_two_dozens(PyObject *module, PyObject *results) {
    return py::guarded([&] { return first_two_distinct_dozens(py::handle(module), py::handle(results)); });
}

PyObject *dozens_other_than_first(PyObject *module, PyObject *results) {
    return py::guarded([&] { return dozens_besides_first(py::handle(module), py::handle(results)); });
}

}  // namespace quorvane::utilities
