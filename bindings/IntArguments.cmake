# Run on the generated glue: its whole-number arguments are read through the engine's
# conversion, since the generator casts the script's double to int, which is undefined for NaN
# and numbers out of range. Fails when the generator's form is not found, so that a new
# generator cannot quietly bring the cast back.
file(READ "${GLUE}" text)
string(REGEX MATCHALL "\\(\\(int\\) *tolua_tonumber\\(" casts "${text}")
list(LENGTH casts count)
if(count EQUAL 0)
  message(FATAL_ERROR "No whole-number argument found in ${GLUE}: the generator's form changed")
endif()
string(REGEX REPLACE "\\(\\(int\\) *tolua_tonumber\\(" "((int) engine::ScriptTypes::ToInt(" text "${text}")
file(WRITE "${GLUE}" "${text}")
