#!/usr/bin/env bash
# Fails when a seam between folders is crossed: a library header included outside the folder
# that wraps the library, or core/ or math/ including a folder above them. Tests and
# benchmarks may include what they measure, so only engine, program and tool sources count.
set -uo pipefail
cd "$(dirname "$0")/.."

sources=(core math platform graphics scene geometry physics scripting bindings navigation sound
         network app tools)
status=0

# Prints every include in the sources matching the pattern, outside the allowed folders.
# Usage: forbid "<what>" "<include pattern>" <allowed folder>...
forbid() {
    local what=$1 pattern=$2
    shift 2
    local allowed=("$@")
    local hits
    hits=$(for folder in "${sources[@]}"; do
               [ -d "$folder" ] && grep -rnE --include='*.h' --include='*.hpp' --include='*.c' \
                   --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$folder"
           done)
    for folder in "${allowed[@]}"; do
        hits=$(grep -v "^$folder/" <<<"$hits")
    done
    if [ -n "$hits" ]; then
        echo "$what:"
        sed 's/^/  /' <<<"$hits"
        status=1
    fi
}

forbid "Bullet headers outside physics/bullet/" \
    'bt[A-Za-z0-9_]*\.h|LinearMath/|BulletCollision/|BulletDynamics/|BulletSoftBody/|bullet/' \
    physics/bullet
forbid "GL headers outside graphics/opengl2/" 'GL/|GLES[0-9]*/|EGL/' graphics/opengl2
forbid "SDL headers outside platform/" 'SDL[A-Za-z0-9_]*\.h|SDL2/' platform
forbid "Lua headers outside scripting/ and bindings/" \
    'lua\.h|lualib\.h|lauxlib\.h|luaconf\.h|lua\.hpp|lua5\.1/|tolua\+\+\.h' scripting bindings
forbid "OpenAL headers outside sound/openal/" 'AL/' sound/openal
forbid "ENet headers outside network/enet/" 'enet/' network/enet
forbid "Recast and Detour headers outside navigation/" \
    'Recast[A-Za-z0-9_]*\.h|Detour[A-Za-z0-9_]*\.h|DebugDraw\.h|recastnavigation/' navigation

# core/ and math/ are the bottom of the engine: they include each other and nothing above.
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' core math |
       grep -vE '#[[:space:]]*include[[:space:]]*"(core|math)/')
if [ -n "$hits" ]; then
    echo "core/ and math/ including a folder above them:"
    sed 's/^/  /' <<<"$hits"
    status=1
fi

[ $status -eq 0 ] && echo "check-seams: every seam holds"
exit $status
