// The installer: importing this module adds the Quorvane strategy to the host's web interface. Its execution
// step binds the modules and functions it works with, the four blocks of the interface and the paths of the
// host's files, then makes the four insertions. Each insertion reports its own outcome; none fails the import.
#include "../common/globals.hpp"
#include "../common/module.hpp"
#include "../common/names.hpp"
#include "insertion.hpp"

namespace quorvane::installer {
namespace {

// The blocks go into the host's files exactly as they stand here, spaces included.
// clang-format off
// code1: the strategy's entry in the strategy choice.
constexpr char strategy_entry[] =
    "\n"
    "                                            <option value=\"Quorvane\">Quorvane</option>\n";

// code2: the even-bet and dozen-bet choices, hidden until the strategy is chosen. The dozen-bet container is
// left open: the copy of the host's line after the anchor, which follows the block, closes it.
constexpr char sub_menus[] =
    "\n"
    "                                    <div id=\"zephrant_deluxe_even_bet_container\" class=\"hidden\">\n"
    "                                        <select id=\"option_menu_zephrant_even_bet\" name=\"option_menu_zephrant_even_bet\" >\n"
    "                                            <option value=\"\" disabled selected>Select an even bet option:</option>\n"
    "                                            <option value=\"Zephrant Red\">Quorvane on Red</option>\n"
    "                                            <option value=\"Zephrant Black\">Quorvane on Black</option>\n"
    "                                            <option value=\"Zephrant FTW Color\">Quorvane F.T.W. Color</option>\n"
    "                                            <option value=\"Zephrant Low\">Quorvane on 1-18</option>\n"
    "                                            <option value=\"Zephrant High\">Quorvane on 19-36</option>\n"
    "                                            <option value=\"Zephrant FTW Range\">Quorvane F.T.W. Range</option>\n"
    "                                            <option value=\"Zephrant Even\">Quorvane on Even</option>\n"
    "                                            <option value=\"Zephrant Odd\">Quorvane on Odd</option>\n"
    "                                            <option value=\"Zephrant FTW Parity\">Quorvane F.T.W. Parity</option>\n"
    "                                            <option value=\"Zephrant Any Even Bet\">Wait For Any Even Bet</option>\n"
    "                                        </select>\n"
    "                                    </div>\n"
    "                                    <div id=\"zephrant_deluxe_dozen_bet_container\" class=\"hidden\">    \n"
    "                                        <select id=\"option_menu_zephrant_dozen_bet\" name=\"option_menu_zephrant_dozen_bet\" >\n"
    "                                            <option value=\"\" disabled selected>Select a dozen bet option:</option>\n"
    "                                            <option value=\"Zephrant FTW dozens\">FTW dozens</option>\n"
    "                                            <option value=\"Zephrant Plague\">Keep the last dozen that hit open</option>\n"
    "                                        </select>\n"
    "                                    \n"
    "                                    \n";

// code3: sets up the two functions of code4 next to the host's own set-up call.
constexpr char calls[] =
    "\n"
    "toggleWaitZephrantDeluxeOptions();\n"
    "toggleZephrantDeluxeOptions();\n";

// code4: shows and hides the choices and the host's wait field. The last function ends inside an open `else`
// branch of an open handler: the copies of the host's three lines after the anchor close them.
constexpr char script_functions[] =
    "\n"
    "function toggleWaitZephrantDeluxeOptions() {\n"
    "    const tableDropdown = document.getElementById('option_menu_table');\n"
    "    const strategyDropdown = document.getElementById('option_menu_strategy');\n"
    "    const zephrantevenbetOptions = document.getElementById('option_menu_zephrant_even_bet');\n"
    "    const waitOptions = document.getElementById('wait_container');\n"
    "    const waitInput = document.getElementById('wait');\n"
    "\n"
    "    // Central function to update the wait visibility\n"
    "    function updateWaitVisibility() {\n"
    "        // Always hide wait if table is Pragmatic Roulette Classic\n"
    "        if (tableDropdown.value.endsWith('Pragmatic Roulette Classic') || tableDropdown.value.endsWith('Instant Roulette')) {\n"
    "            waitOptions.classList.add('hidden');\n"
    "            waitInput.value = '';\n"
    "            waitInput.removeAttribute('required');\n"
    "            return;\n"
    "        }\n"
    "        \n"
    "        // Check based on strategy and sub-option values\n"
    "        if (strategyDropdown.value === 'Quorvane') {\n"
    "            if (zephrantevenbetOptions.value.endsWith('Color') || \n"
    "                zephrantevenbetOptions.value.endsWith('Range') || \n"
    "                zephrantevenbetOptions.value.endsWith('Parity')) {\n"
    "                waitOptions.classList.add('hidden');\n"
    "                waitInput.value = '';\n"
    "            } else {\n"
    "                waitOptions.classList.remove('hidden');\n"
    "            }\n"
    "        } else {\n"
    "            // For any other strategy, reset sub-options and hide wait\n"
    "            zephrantevenbetOptions.selectedIndex = 0;\n"
    "            waitOptions.classList.add('hidden');\n"
    "            waitInput.value = '';\n"
    "            waitInput.removeAttribute('required');\n"
    "        }\n"
    "    }\n"
    "\n"
    "    // Attach event listeners so that any change re-evaluates the visibility:\n"
    "    tableDropdown.addEventListener('change', updateWaitVisibility);\n"
    "    strategyDropdown.addEventListener('change', updateWaitVisibility);\n"
    "    zephrantevenbetOptions.addEventListener('change', updateWaitVisibility);\n"
    "}\n"
    "\n"
    "function toggleZephrantDeluxeOptions() {\n"
    "    var strategyDropdown = document.getElementById('option_menu_strategy');\n"
    "    var zephrantdeluxeevenbetOptions = document.getElementById('zephrant_deluxe_even_bet_container');\n"
    "    var zephrantdeluxedozenbetOptions = document.getElementById('zephrant_deluxe_dozen_bet_container');\n"
    "    var zephrantdeluxeevenbetSelect = document.getElementById('option_menu_zephrant_even_bet');\n"
    "    var zephrantdeluxedozenbetSelect = document.getElementById('option_menu_zephrant_dozen_bet'); \n"
    "\n"
    "    strategyDropdown.addEventListener('change', function() {\n"
    "        if (this.value === 'Quorvane') {\n"
    "            zephrantdeluxeevenbetOptions.classList.remove('hidden');\n"
    "            zephrantdeluxedozenbetOptions.classList.remove('hidden');\n"
    "            zephrantdeluxeevenbetSelect.setAttribute('required', 'required');\n"
    "            zephrantdeluxedozenbetSelect.setAttribute('required', 'required');\n"
    "        } else {\n"
    "            zephrantdeluxeevenbetOptions.classList.add('hidden');\n"
    "            zephrantdeluxedozenbetOptions.classList.add('hidden');\n"
    "            zephrantdeluxeevenbetSelect.removeAttribute('required');\n"
    "            zephrantdeluxedozenbetSelect.removeAttribute('required');\n";

// The host's lines the blocks go next to, each matched as part of a line.
constexpr char brassveil_entry[] = "<option value=\"Brassveil\">Brassveil</option> ";  // the trailing space belongs to it
constexpr char nerivo_center_input[] =
    "                                        <input type=\"number\" id=\"nerivo_center_input\" name=\"nerivo_center\" placeholder=\"Your lucky number\" min=\"1\" max=\"36\">";
constexpr char quadrel_options_call[] = "toggleQuadrelOptions();";
constexpr char nerivo_input_reset[] = "nerivoInput.value = \"\";";
// clang-format on

namespace names {
const py::identifier sys{"sys"};
const py::identifier abspath{"abspath"};
const py::identifier module_file{"__file__"};
const py::identifier bundle_folder{"_MEIPASS"};
}  // namespace names

PyMethodDef functions[] = {
    py::function("add_code_after_line", add_code_after_line),
    py::function("add_code_after_two_lines", add_code_after_two_lines),
    py::function("add_code_after_three_lines", add_code_after_three_lines),
    {nullptr, nullptr, 0, nullptr},
};

py::object bind_text(py::handle module, const char *name, const char *text) {
    py::object value = py::str(text);
    py::add(module, name, value);
    return value;
}

// Where the host's one-file bundle unpacked its files, or else the folder this module was loaded from.
py::object interface_folder(py::handle module) {
    if (py::object unpacked = py::getattr_if_present(py::global(module, names::sys), names::bundle_folder)) {
        return unpacked;
    }
    const py::object os_path = py::getattr(py::global(module, py::names::os), py::names::path);
    const py::object module_file = py::global(module, names::module_file);
    return py::call_method(os_path, py::names::dirname, py::call_method(os_path, names::abspath, module_file));
}

py::object bind_path(py::handle module, const char *name, py::handle folder, const char *file_name) {
    const py::object os_path = py::getattr(py::global(module, py::names::os), py::names::path);
    py::object value = py::call_method(os_path, py::names::join, folder, py::str(file_name));
    py::add(module, name, value);
    return value;
}

// An insertion the host's files already hold is not made again: the files may persist from an earlier start.
void insert_once(py::handle module, py::handle file_path, py::handle block, const char *anchor, placement where) {
    insert_code(module, file_path, block, py::str(anchor), where, when_present::skip);
}

void install(py::handle module) {
    const py::object code1 = bind_text(module, "code1", strategy_entry);
    const py::object code2 = bind_text(module, "code2", sub_menus);
    const py::object code3 = bind_text(module, "code3", calls);
    const py::object code4 = bind_text(module, "code4", script_functions);
    const py::object base_path = interface_folder(module);
    py::add(module, "base_path", base_path);
    const py::object file_path_html = bind_path(module, "file_path_html", base_path, "index.html");
    const py::object file_path_js = bind_path(module, "file_path_js", base_path, "scripts.js");

    insert_once(module, file_path_html, code1, brassveil_entry, placement::joined_to_anchor);
    insert_once(module, file_path_html, code2, nerivo_center_input, placement::after_next_line);
    insert_once(module, file_path_js, code3, quadrel_options_call, placement::joined_to_anchor);
    insert_once(module, file_path_js, code4, nerivo_input_reset, placement::after_next_three_lines);
}

void install_on_import(py::handle module) {
    py::add(module, "os", py::import("os"));
    py::add(module, "sys", py::import("sys"));
    py::check(PyModule_AddFunctions(module.ptr(), functions));
    install(module);
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(py::execution_step<install_on_import>)},
    {0, nullptr},
};

PyModuleDef definition = py::executed_module("Add_strategy_Quorvane", slots);

}  // namespace
}  // namespace quorvane::installer

PyMODINIT_FUNC PyInit_Add_strategy_Quorvane() { return PyModuleDef_Init(&quorvane::installer::definition); }
