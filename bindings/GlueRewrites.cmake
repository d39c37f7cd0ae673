# Run on the generated glue, to send some of its forms through the engine's own conversions.
# Each rewrite fails when the generator's form is not found, so that a new generator cannot
# quietly bring the old form back.
file(READ "${GLUE}" text)

function(rewrite pattern replacement what)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  list(LENGTH found count)
  if(count EQUAL 0)
    message(FATAL_ERROR "No ${what} found in ${GLUE}: the generator's form changed")
  endif()
  string(REGEX REPLACE "${pattern}" "${replacement}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

# Whole-number arguments: the generator casts the script's double to int, which is undefined
# for NaN and numbers out of range.
rewrite("\\(\\(int\\) *tolua_tonumber\\(" "((int) engine::ScriptTypes::ToInt("
        "whole-number argument")
# Text results: the generator pushes a string's c_str(), which ends the text at its first zero
# byte.
rewrite("tolua_pushcppstring\\(tolua_S, *\\(const char\\*\\)" "engine::ScriptTypes::PushText(tolua_S,"
        "text result")

file(WRITE "${GLUE}" "${text}")
