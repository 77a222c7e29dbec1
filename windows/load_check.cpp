// Loads an extension module as CPython does on Windows, and runs its init function:
//
//     load_check PYTHON_DLL MODULE_FILE NAME
//
// The interpreter's DLL is loaded first, as it is in the host's process before any module; the
// module then with the search flags CPython uses (its own folder and the system's, never PATH),
// which fails if a DLL it imports cannot be found. Loading runs its static initialisers. Every
// symbol it imports must be exported by the DLL it was bound to. PyInit_NAME must then return the
// module's own definition, given back by PyModuleDef_Init (the definition has its index), with the
// execution slot of multi-phase initialisation. Exits 0 and says so, or 1 naming what failed.
#include <Python.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failure(const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

std::string load_error(const char *file) {
    const DWORD code = GetLastError();
    std::string reason = "cannot load " + std::string(file) + ": error " + std::to_string(code);
    if (code == ERROR_MOD_NOT_FOUND) {
        reason += " (it, or a DLL it imports, was not found)";
    } else if (code == ERROR_PROC_NOT_FOUND) {
        reason += " (a symbol it imports is missing from the DLL that should export it)";
    }
    return reason;
}

// The first import of `module` that the DLL it names does not export, said as a failure, or
// nothing when every import resolves. Windows does not load such a module, but wine does, with a
// stub in the symbol's place that fails only when called: every import is looked up again so that
// both fail alike. Imports are by name (the import libraries here give no ordinals); one by
// ordinal is reported as such.
std::string unresolved_import(HMODULE module) {
    const auto *image = reinterpret_cast<const unsigned char *>(module);
    const auto &dos_header = *reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto &headers = *reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image + dos_header.e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        const char *dll_name = reinterpret_cast<const char *>(image + dll->Name);
        const HMODULE exporter = GetModuleHandleA(dll_name);
        for (auto *entry = reinterpret_cast<const IMAGE_THUNK_DATA64 *>(image + dll->OriginalFirstThunk);
             entry->u1.AddressOfData != 0; ++entry) {
            if (IMAGE_SNAP_BY_ORDINAL64(entry->u1.Ordinal)) {
                return "imports " + std::string(dll_name) + "!#" + std::to_string(IMAGE_ORDINAL64(entry->u1.Ordinal)) +
                       " by ordinal, which this check does not look up";
            }
            const char *symbol = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(image + entry->u1.AddressOfData)->Name;
            if (exporter == nullptr || GetProcAddress(exporter, symbol) == nullptr) {
                return "imports " + std::string(dll_name) + "!" + symbol + ", which that DLL does not export";
            }
        }
    }
    return {};
}

bool has_execution_slot(const PyModuleDef &definition) {
    for (const PyModuleDef_Slot *slot = definition.m_slots; slot != nullptr && slot->slot != 0; ++slot) {
        if (slot->slot == Py_mod_exec) {
            return true;
        }
    }
    return false;
}

// Whether `address` lies in the image of `module`.
bool inside(HMODULE module, const void *address) {
    HMODULE owner = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &owner) != 0 && owner == module;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        return failure("usage: load_check PYTHON_DLL MODULE_FILE NAME");
    }
    const char *python_dll = argv[1];
    const char *module_file = argv[2];
    const std::string name = argv[3];

    if (LoadLibraryA(python_dll) == nullptr) {
        return failure(load_error(python_dll));
    }
    const HMODULE module =
        LoadLibraryExA(module_file, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (module == nullptr) {
        return failure(load_error(module_file));
    }

    if (const std::string unresolved = unresolved_import(module); !unresolved.empty()) {
        return failure(std::string(module_file) + " " + unresolved);
    }

    const std::string init_name = "PyInit_" + name;
    const FARPROC init_address = GetProcAddress(module, init_name.c_str());
    if (init_address == nullptr) {
        return failure(std::string(module_file) + " does not export " + init_name);
    }
    // GetProcAddress hands back every export as one function type; PyInit_ functions take nothing.
    const auto init = reinterpret_cast<PyObject *(*)()>(reinterpret_cast<void (*)()>(init_address));
    const auto *definition = reinterpret_cast<const PyModuleDef *>(init());

    if (definition == nullptr || !inside(module, definition)) {
        return failure(init_name + " did not return a definition held by the module");
    }
    if (definition->m_name == nullptr || definition->m_name != name) {
        return failure(init_name + " returned the definition of another module");
    }
    if (definition->m_base.m_index == 0) {
        return failure(init_name + " returned its definition without PyModuleDef_Init");
    }
    if (!has_execution_slot(*definition)) {
        return failure(init_name + " returned a definition without an execution slot");
    }
    std::printf("%s: loaded; %s returned its definition through PyModuleDef_Init, with an execution slot\n",
                module_file, init_name.c_str());
    return 0;
}
