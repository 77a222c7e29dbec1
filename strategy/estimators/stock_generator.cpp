#include "stock_generator.hpp"

#include <cstring>

#include "../../common/call.hpp"
#include "../../common/module.hpp"
#include "../../common/protocol.hpp"
#include "looked_up_names.hpp"
#include "mersenne_twister.hpp"
#include "standard_random.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier Random{"Random"};
const py::identifier randbelow_with_getrandbits{"_randbelow_with_getrandbits"};
}  // namespace names

// The entry `name` of the class `type`'s own dictionary, or a null object.
py::object own_attribute(py::handle type, const py::identifier &name) {
    const py::object namespace_dict = py::object::steal(PyType_GetDict(reinterpret_cast<PyTypeObject *>(type.ptr())));
    return py::dict_entry(namespace_dict, name.get());
}

// What the interpreter's attribute lookup finds for `name` on the class `type`: the entry of the
// first class in its MRO whose dictionary holds the name; a null object when none does. As in the
// interpreter's own lookup, the MRO is owned throughout: a key's __eq__ can give the class other
// bases, which frees the old MRO and with it, once collected, classes that were in it.
py::object class_attribute(py::handle type, const py::identifier &name) {
    const py::object mro = py::object::borrow(py::handle(reinterpret_cast<PyTypeObject *>(type.ptr())->tp_mro));
    for (Py_ssize_t i = 0; mro && i < PyTuple_GET_SIZE(mro.ptr()); ++i) {
        if (py::object found = own_attribute(py::handle(PyTuple_GET_ITEM(mro.ptr(), i)), name)) {
            return found;
        }
    }
    return py::object();
}

// The code `candidate` runs when it is a function running `stock_code` (that very code object, or
// one equal to it: the same instructions, constants and names); a null object otherwise.
py::object stock_code_run_by(py::handle candidate, PyObject *stock_code) {
    if (!candidate || !PyFunction_Check(candidate.ptr())) {
        return py::object();
    }
    // Owned: comparing constants can hash them, and so run code that gives the function other code.
    py::object code = py::object::borrow(py::handle(PyFunction_GET_CODE(candidate.ptr())));
    if (code.ptr() != stock_code && !py::equals(code, py::handle(stock_code))) {
        return py::object();
    }
    return code;
}

// The builtin len: a function written in C, named len, of the module the interpreter defines as
// builtins (Python code can make no such function, nor give one that name).
bool is_builtin_len(py::handle candidate) noexcept {
    PyObject *const function = candidate.ptr();
    if (function == nullptr || !PyCFunction_CheckExact(function)) {
        return false;
    }
    PyObject *const owner = PyCFunction_GET_SELF(function);
    const PyModuleDef *const definition = owner != nullptr && PyModule_Check(owner) ? PyModule_GetDef(owner) : nullptr;
    return definition != nullptr && std::strcmp(definition->m_name, "builtins") == 0 &&
           std::strcmp(reinterpret_cast<PyCFunctionObject *>(function)->m_ml->ml_name, "len") == 0;
}

// Whether `len`, read as `function` reads it (its globals, then its builtins), is the builtin one.
bool reads_builtin_len(py::handle function) {
    const global_namespaces read = global_namespaces::of(function);
    if (!PyDict_CheckExact(read.globals.ptr()) || !PyDict_CheckExact(read.builtins.ptr())) {
        return false;  // read through the mapping protocol, which could answer anything
    }
    return !py::dict_entry(read.globals, looked_up::len.get()) &&
           is_builtin_len(py::dict_entry(read.builtins, looked_up::len.get()));
}

// What `name`, looked up on an instance of `type` with the instance dictionary `instance_dict`,
// finds in the class; a null object when the instance dictionary holds the name too: neither stock
// method is a data descriptor, so that entry would win.
py::object class_attribute_unshadowed(py::handle type, py::handle instance_dict, const py::identifier &name) {
    py::object found = class_attribute(type, name);
    if (found && instance_dict && py::check(PyDict_Contains(instance_dict.ptr(), name.get().ptr())) != 0) {
        return py::object();
    }
    return found;
}

// The code of `function` when it is a function whose code equals `standard`, else `standard`.
py::object equal_code_of(py::handle function, py::object standard) {
    if (function && PyFunction_Check(function.ptr())) {
        py::object code = py::object::borrow(py::handle(PyFunction_GET_CODE(function.ptr())));
        if (py::equals(code, standard)) {
            return code;
        }
    }
    return standard;
}

}  // namespace

PyObject **instance_dict_slot(py::handle instance) noexcept {
    // Declared with the interpreter's object API; it makes a dictionary of the attributes an
    // instance keeps without one, after which the instance keeps them in that dictionary.
    return _PyObject_GetDictPtr(instance.ptr());
}

void stock_generator::capture(py::handle random) noexcept {
    try {
        standard_random_code standard = read_standard_random_code();
        py::object generator_type = py::getattr(py::import("_random"), names::Random);
        if (!standard.choice || !standard.randbelow || !PyType_Check(generator_type.ptr())) {
            return;
        }
        py::object stock_getrandbits = own_attribute(generator_type, looked_up::getrandbits);
        auto *const type = reinterpret_cast<PyTypeObject *>(generator_type.ptr());
        if (!stock_getrandbits || !Py_IS_TYPE(stock_getrandbits.ptr(), &PyMethodDescr_Type) ||
            PyDescr_TYPE(stock_getrandbits.ptr()) != type || !mersenne_twister::layout_matches(type)) {
            return;
        }
        // The library's module, imported as usual, made its methods from code equal to what was
        // read: its own code objects let its methods be told by identity.
        const py::object random_class = py::getattr_if_present(random, names::Random);
        if (random_class && PyType_Check(random_class.ptr())) {
            standard.choice = equal_code_of(own_attribute(random_class, py::names::choice), std::move(standard.choice));
            standard.randbelow = equal_code_of(own_attribute(random_class, names::randbelow_with_getrandbits),
                                               std::move(standard.randbelow));
        }
        choice_code = standard.choice.release();
        randbelow_code = standard.randbelow.release();
        getrandbits = stock_getrandbits.release();
        generator_class = generator_type.release();
    } catch (const py::error_already_set &) {
        PyErr_Clear();  // no stock code to recognise: every draw goes through `choice`
    }
}

stock_methods stock_generator::draws_as_stock(py::handle choice_function, py::handle generator_type,
                                              py::handle instance_dict) const {
    auto *const type = reinterpret_cast<PyTypeObject *>(generator_type.ptr());
    // A class of its own metaclass could order its MRO as it likes, one with its own attribute
    // lookup could answer anything: both are left to the interpreter.
    if (generator_class == nullptr || !PyType_IsSubtype(type, reinterpret_cast<PyTypeObject *>(generator_class)) ||
        !Py_IS_TYPE(type, &PyType_Type) || type->tp_getattro != PyObject_GenericGetAttr) {
        return {};
    }
    py::object choice_runs = stock_code_run_by(choice_function, choice_code);
    if (!choice_runs || !reads_builtin_len(choice_function)) {
        return {};
    }
    py::object randbelow = class_attribute_unshadowed(generator_type, instance_dict, looked_up::randbelow);
    py::object randbelow_runs = stock_code_run_by(randbelow, randbelow_code);
    if (!randbelow_runs ||
        class_attribute_unshadowed(generator_type, instance_dict, looked_up::getrandbits).ptr() != getrandbits) {
        return {};
    }
    return {py::object::borrow(choice_function), std::move(choice_runs), std::move(randbelow),
            std::move(randbelow_runs)};
}

int stock_generator::traverse(visitproc visit, void *arg) const {
    Py_VISIT(choice_code);
    Py_VISIT(randbelow_code);
    Py_VISIT(getrandbits);
    Py_VISIT(generator_class);
    return 0;
}

void stock_generator::clear() noexcept {
    Py_CLEAR(choice_code);
    Py_CLEAR(randbelow_code);
    Py_CLEAR(getrandbits);
    Py_CLEAR(generator_class);
}

}  // namespace quorvane::estimators
