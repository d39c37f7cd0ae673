/*
 * Each error helper prints its message and answers false, so a setter can return its result at
 * once.
 */
#include "graphics/Uniform.h"

#include "core/String.h"
#include "core/System.h"

namespace engine {

bool Uniform::TypeError(const char* word) {
    // The article is "an" only for a word whose first letter is 'i'.
    System::Print("Error: Uniform \"" + name + "\" is not " + (word[0] == 'i' ? "an " : "a ") +
                  word + " value.");
    return false;
}

bool Uniform::SingleSizeError() {
    System::Print("Error: Uniform \"" + name + "\" does not have a size of 1.");
    return false;
}

bool Uniform::ArraySizeError(int count) {
    System::Print("Error: Uniform \"" + name + "\" does not have a size of " +
                  String::FromNumber(count) + ".");
    return false;
}

}  // namespace engine
