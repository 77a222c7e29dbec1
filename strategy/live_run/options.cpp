#include "options.hpp"

#include "../../common/names.hpp"
#include "option_values.hpp"

namespace quorvane::live_run {

namespace {

namespace names {
const py::identifier makedirs{"makedirs"};
const py::identifier exist_ok{"exist_ok"};
const py::identifier read_data_from_file{"read_data_from_file"};
const py::identifier process_data{"process_data"};
}  // namespace names

// <APPDATA>/Kelmora_Roulette/form_data.txt, its folder created when missing.
py::object form_data_path(py::handle module) {
    const py::object os = py::global(module, py::names::os);
    const py::object appdata = py::call_method(os, py::names::getenv, py::str("APPDATA"));
    if (!py::truthy(appdata)) {
        // An empty value would put the folder under the working directory, where the host never
        // writes the form data, and the run would wait for it forever.
        py::raise(PyExc_RuntimeError,
                  "the environment variable APPDATA is not set: it names the folder that holds the form data "
                  "(Kelmora_Roulette/form_data.txt)");
    }
    const py::object os_path = py::getattr(os, py::names::path);
    const py::object folder = py::call_method(os_path, py::names::join, appdata, py::str("Kelmora_Roulette"));
    py::call_with_keyword(py::getattr(os, names::makedirs), {folder}, names::exist_ok, py::boolean(true));
    return py::call_method(os_path, py::names::join, folder, py::str("form_data.txt"));
}

py::object read_form_data(py::handle module, py::handle path) {
    return py::call(py::global(module, names::read_data_from_file), path);
}

void empty_file(py::handle module, py::handle path) {
    const py::object file = py::call(py::global(module, py::names::open), path, py::str("w"));
    py::call_method(file, py::names::close);
}

// The form data is consumed: the file is emptied after the first read, so each submission of
// the form feeds one run. When there was none, the run waits for the next submission, and
// empties the file again once it has it.
py::object consume_form_data(py::handle module) {
    const py::object path = form_data_path(module);
    py::object data = read_form_data(module, path);
    empty_file(module, path);
    if (py::equals(data, py::none())) {
        do {
            data = read_form_data(module, path);
        } while (py::equals(data, py::none()));
        empty_file(module, path);
    }
    return data;
}

// The wait as the form stored it, made a number of spins; no wait given means 0.
py::object wait_in_spins(py::handle wait) {
    const py::object no_wait[] = {py::boolean(false), py::str(" "), py::str(""), py::none()};
    for (const py::object &empty : no_wait) {
        if (py::equals(wait, empty)) {
            return py::integer(0);
        }
    }
    return py::object::steal(PyNumber_Long(wait.ptr()));
}

run_options options_from_form(py::handle module) {
    const py::object form_options = py::call(py::global(module, names::process_data), consume_form_data(module));
    py::object even_bet = py::subscript(form_options, 0);
    py::object dozen_bet = py::subscript(form_options, 1);
    py::object scan_times = wait_in_spins(py::subscript(form_options, 2));
    // Without a wait there is no scan to choose the chance; the run follows the last colour instead.
    if (py::equals(even_bet, options::any_even_bet.get()) && py::equals(scan_times, py::integer(0))) {
        even_bet = py::object::borrow(chances::follow_option(chances::chance::red).get());
    }
    return {std::move(even_bet), std::move(dozen_bet), std::move(scan_times)};
}

run_options options_given(py::handle number) {
    return {py::subscript(number, 0), py::subscript(number, 1), py::subscript(number, 2)};
}

void reject_unplayable(const run_options &options) {
    const bet_group group = group_of(options.even_bet);
    if (group == bet_group::unknown) {
        py::raise_format(PyExc_ValueError, "unknown even-money option %R: expected one of %s", options.even_bet.ptr(),
                         even_money_options_text().c_str());
    }
    if (!is_dozen_option(options.dozen_bet)) {
        py::raise_format(PyExc_ValueError, "unknown dozen option %R: expected '%s' or '%s'", options.dozen_bet.ptr(),
                         options::ftw_dozens.text(), options::plague.text());
    }
    if (group == bet_group::any_even_bet && !py::compare(options.scan_times, py::integer(0), Py_GT)) {
        py::raise_format(PyExc_ValueError, "'%s' needs a wait of at least 1 spin to choose its chance, not %R",
                         options::any_even_bet.text(), options.scan_times.ptr());
    }
}

}  // namespace

run_options take_options(py::handle module, py::handle number) {
    run_options options = py::equals(number, py::integer(0)) ? options_from_form(module) : options_given(number);
    reject_unplayable(options);
    return options;
}

}  // namespace quorvane::live_run
