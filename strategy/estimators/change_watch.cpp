#include "change_watch.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "looked_up_names.hpp"

namespace quorvane::estimators::change_watch {

namespace {

// The watchers one interpreter lent, and how many module instances there use them (-1: none left).
struct interpreter_watchers {
    std::int64_t interpreter;
    int dict_watcher;
    int type_watcher;
    int module_instances;
};

// One entry per interpreter with a live module instance, under the GIL like the version.
std::vector<interpreter_watchers> registry;

// The names of looked_up::all, for the dict callback, which must not fail.
std::array<PyObject *, looked_up::all.size()> watched_keys{};

interpreter_watchers *current_interpreter() noexcept {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    const auto found = std::ranges::find(registry, id, &interpreter_watchers::interpreter);
    return found == registry.end() ? nullptr : &*found;
}

// Whether a change to the entry `key` could change what a play looks up. An entry is found by
// equality, so a key that is not an exact str could stand for any name. Names are compared by
// value: each interpreter interns its own copy of a name.
bool may_be_looked_up(PyObject *key) noexcept {
    if (!PyUnicode_CheckExact(key)) {
        return true;
    }
    return std::ranges::any_of(watched_keys, [key](PyObject *name) {
        return key == name ||
               (PyUnicode_GET_LENGTH(key) == PyUnicode_GET_LENGTH(name) && PyUnicode_Compare(key, name) == 0);
    });
}

// Called before a watched dictionary changes; the cleared, cloned and freed events have no key.
int namespace_changed(PyDict_WatchEvent, PyObject *, PyObject *key, PyObject *) noexcept {
    if (key == nullptr || may_be_looked_up(key)) {
        ++detail::version;
    }
    return 0;
}

int class_changed(PyTypeObject *) noexcept {
    ++detail::version;
    return 0;
}

// A watcher id, or -1 (and no error set) when the interpreter has no slot left.
int taken(int watcher) noexcept {
    if (watcher < 0) {
        PyErr_Clear();
    }
    return watcher;
}

void give_back(const interpreter_watchers &watchers) noexcept {
    // Called while the module is freed, possibly with an exception on its way: keep it.
    PyObject *const pending = PyErr_GetRaisedException();
    if (watchers.dict_watcher >= 0 && PyDict_ClearWatcher(watchers.dict_watcher) < 0) {
        PyErr_Clear();
    }
    if (watchers.type_watcher >= 0 && PyType_ClearWatcher(watchers.type_watcher) < 0) {
        PyErr_Clear();
    }
    PyErr_SetRaisedException(pending);
}

}  // namespace

void start_for_module() {
    for (std::size_t i = 0; i < looked_up::all.size(); ++i) {
        watched_keys[i] = looked_up::all[i]->get().ptr();
    }
    if (interpreter_watchers *watchers = current_interpreter()) {
        ++watchers->module_instances;
        return;
    }
    const interpreter_watchers taken_now{
        .interpreter = PyInterpreterState_GetID(PyInterpreterState_Get()),
        .dict_watcher = taken(PyDict_AddWatcher(namespace_changed)),
        .type_watcher = taken(PyType_AddWatcher(class_changed)),
        .module_instances = 1,
    };
    try {
        registry.push_back(taken_now);
    } catch (const std::bad_alloc &) {
        give_back(taken_now);
        throw;
    }
}

void stop_for_module() noexcept {
    interpreter_watchers *const watchers = current_interpreter();
    if (watchers == nullptr || --watchers->module_instances > 0) {
        return;
    }
    give_back(*watchers);
    registry.erase(registry.begin() + (watchers - registry.data()));
}

bool watch_namespace(py::handle namespace_dict) noexcept {
    const interpreter_watchers *const watchers = current_interpreter();
    if (watchers == nullptr || watchers->dict_watcher < 0 || !PyDict_CheckExact(namespace_dict.ptr())) {
        return false;
    }
    if (PyDict_Watch(watchers->dict_watcher, namespace_dict.ptr()) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

bool watch_class(PyTypeObject *type) noexcept {
    const interpreter_watchers *const watchers = current_interpreter();
    if (watchers == nullptr || watchers->type_watcher < 0) {
        return false;
    }
    if (PyType_Watch(watchers->type_watcher, reinterpret_cast<PyObject *>(type)) < 0) {
        PyErr_Clear();
        return false;
    }
    // Changes are reported only while the type (and so each class in its MRO) has a valid version tag.
    return PyUnstable_Type_AssignVersionTag(type) == 1;
}

}  // namespace quorvane::estimators::change_watch
