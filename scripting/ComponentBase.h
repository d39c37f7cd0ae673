#pragma once

#include "core/Asset.h"

#include <map>
#include <string>

namespace engine {

class Component;

// One loaded script file: running it once builds the script's class table, which every
// component made from it copies. Its path is the lower-cased resolved path, the class name
// the file name without folder and extension. The class table is also published as the global
// of the class name while the script is loaded (unless a built-in global has that name), but
// components reach it through a reference of this asset's own, so two scripts of one file name
// in different folders never mix.
class ComponentBase : public Asset {
public:
    // Prints "Deleting script" and unloads the class, calling its "Cleanup".
    ~ComponentBase() override;

    std::string GetClassName() override;

    // Reads the property declarations, then runs the file with a fresh global "Script" table
    // that becomes the class table. False when the file cannot be read, fails to run or
    // leaves "Script" something other than a table.
    bool Reload(int flags) override;
    // Unloads the class: "Cleanup" on the class table, then the class global goes.
    void Reset() override;
    // A script asset is not copied.
    Asset* Copy() override;
    // A new component (reference count 1) with its own instance table; NULL while the class
    // is not loaded in the current script state.
    virtual Component* Instance();

    // True when the class table lives in the current script state.
    bool IsLoaded() const;

    // File name without folder and extension, lower-cased.
    std::string classname;
    // The resolved path as the loader spelled it, which the file is read from: the lower-cased
    // path may name another file where letter case matters.
    std::string file;
    // Declared property name to its lower-cased type, from lines "Script.name = value --type".
    std::map<std::string, std::string> properties;

private:
    // False when the file cannot be read.
    bool ReadDeclarations();
    // Registry reference of the class table in the state of the generation; none when 0.
    int classref = 0;
    int generation = 0;
};

}  // namespace engine
