-- What the bindings register: the type names, every class with its script base, and the
-- functions, fields and constants of each class bound so far. A class bound later adds its
-- entry to MANIFEST; a class without an entry must still be empty.

local TYPE_NAMES = {
    "Emitter", "Mat4", "Face", "Quat", "Component", "NewtonDynamicsPhysicsDriver",
    "OpenALSoundDriver", "Math", "Prefab", "Light", "Listener", "Mat3", "Surface", "Color",
    "OpenGL2GraphicsDriver", "GraphicsDriver", "Key", "Material", "Collision", "Map", "Event",
    "Driver", "Model", "Source", "Vec2", "Asset", "OpenGLES2GraphicsDriver", "Time", "Bone",
    "Entity", "PhysicsDriver", "Context", "Texture", "Buffer", "Blend", "Sprite", "Camera",
    "Object", "Vec3", "DirectionalLight", "Pivot", "Window", "Shader", "PointLight",
    "Interpreter", "World", "SpotLight", "Sound", "Brush", "Stream", "Joint", "Debug",
    "Attractor", "Device", "Transform", "PickInfo", "System", "NetworkDriver", "AABB", "Vec4",
    "Plane", "SoundDriver", "dVec3", "Shape", "Font"}

-- Every class in registration order with its script base.
local CLASSES = {
    {"Object"}, {"Asset", "Object"}, {"Blend"}, {"Buffer", "Object"}, {"Collision"}, {"Color"},
    {"Component", "Object"}, {"Context", "Buffer"}, {"Device"}, {"Driver", "Object"},
    {"GraphicsDriver", "Driver"}, {"OpenGL2GraphicsDriver", "GraphicsDriver"},
    {"OpenGLES2GraphicsDriver", "GraphicsDriver"}, {"NetworkDriver", "Driver"},
    {"PhysicsDriver", "Driver"}, {"NewtonDynamicsPhysicsDriver", "PhysicsDriver"},
    {"SoundDriver", "Driver"}, {"OpenALSoundDriver", "SoundDriver"}, {"Entity", "Object"},
    {"Attractor", "Entity"}, {"Bone", "Entity"}, {"Brush", "Entity"}, {"Camera", "Entity"},
    {"Emitter", "Entity"}, {"Joint", "Entity"}, {"Light", "Entity"},
    {"DirectionalLight", "Light"}, {"PointLight", "Light"}, {"SpotLight", "Light"},
    {"Listener", "Entity"}, {"Model", "Entity"}, {"Pivot", "Entity"}, {"Sprite", "Entity"},
    {"Event", "Object"}, {"Font", "Asset"}, {"Interpreter"}, {"Key"}, {"Map"},
    {"Material", "Asset"}, {"AABB", "Object"}, {"dVec3", "Object"}, {"Mat3", "Object"},
    {"Mat4", "Object"}, {"Math"}, {"Plane", "Object"}, {"Quat", "Object"}, {"Vec2", "Object"},
    {"Vec3", "Object"}, {"Vec4", "Object"}, {"PickInfo", "Object"}, {"Prefab", "Map"},
    {"Shader", "Asset"}, {"Shape", "Asset"}, {"Sound", "Asset"}, {"Source", "Object"},
    {"Stream", "Object"}, {"Surface", "Object"}, {"Texture", "Asset"}, {"Transform"},
    {"Window", "Object"}, {"World", "Object"}, {"Debug"}, {"System"}, {"Time"}}

local function Names(entries)
    local names = {}
    for _, entry in ipairs(entries) do names[#names + 1] = entry[1] end
    return names
end

-- functions: the distinct function names; fields: member fields (read-write). Constants come
-- from support/Constants.lua.
MANIFEST = {
    Object = {
        functions = {"GetClass", "GetClassName", "SetUserData", "GetUserData", "Debug",
                     "ToString", "Release", "AddRef", "GetRefCount", "GetAddress"}},
    Asset = {functions = {"GetPath", "Copy"}, fields = {"path"}},
    Component = {functions = {"CallOutputs"}},
    Device = {functions = {"SetOrientation", "GetOrientation", "GetAcceleration"}},
    Driver = {functions = {"GetName"}},
    GraphicsDriver = {functions = {"SetBlendMode", "GetCurrent", "SetCurrent"}},
    NetworkDriver = {functions = {"GetCurrent", "SetCurrent"}},
    PhysicsDriver = {functions = {"GetCurrent", "SetCurrent"}},
    SoundDriver = {functions = {"GetCurrent", "SetCurrent"}},
    OpenALSoundDriver = {functions = {"Create"}},
    Sound = {functions = {"GetLength", "Play", "Load"}},
    Source = {functions = {"SetTime", "GetTime", "Play", "Cue", "Pause", "Resume", "Stop",
                           "SetSound", "GetState", "SetVolume", "SetPitch", "SetVelocity",
                           "SetRange", "SetLoopMode", "SetPosition", "GetPitch", "Create"}},
    Window = {functions = {"Show", "Hide", "GetWidth", "GetHeight", "GetClientWidth",
                           "GetClientHeight", "SetLayout", "Minimize", "Maximize", "Restore",
                           "Minimized", "Maximized", "Closed", "KeyDown", "KeyHit", "FlushKeys",
                           "HideMouse", "ShowMouse", "SetMousePosition", "GetMousePosition",
                           "MouseDown", "MouseHit", "MouseX", "MouseY", "MouseZ", "FlushMouse",
                           "GetTouchPosition", "TouchDown", "TouchHit", "GetCurrent", "Create"}},
    Event = {functions = {"new", "new_local", ".call"}, fields = {"id", "source", "data"}},
    Buffer = {functions = {"Clear", "GetWidth", "GetHeight"}},
    Context = {functions = {"GetWindow", "Sync", "Create", "GetCurrent", "SetCurrent", "DrawRect",
                            "DrawLine", "Plot", "DrawImage", "SetColor", "GetColor",
                            "SetTranslation", "SetRotation", "SetScale", "SetFont", "GetFont",
                            "DrawText", "SetShader", "GetShader", "SetBlendMode",
                            "GetBlendMode"}},
    Texture = {functions = {"GetPixels", "SetPixels", "CountMipmaps", "GetMipmapSize", "GetWidth",
                            "GetHeight", "GetDepth", "SetFilter", "Bind", "GetFormat",
                            "SetClampMode", "GetClampMode", "GetFilter", "Draw", "Create", "Load"}},
    Shader = {functions = {"GetLog", "Compile", "Link", "SetInt", "SetFloat", "SetVec2", "SetVec3",
                           "SetVec4", "SetMat3", "SetMat4", "GetInt", "GetFloat", "GetVec2",
                           "GetVec3", "GetVec4", "GetMat3", "GetMat4", "Create", "Load"}},
    Material = {functions = {
        "SetFloat", "SetVec2", "SetVec3", "SetVec4", "SetBlendMode", "GetBlendMode", "SetColor",
        "GetColor", "SetShader", "SetTexture", "GetTexture", "GetShader", "SetBackFaceCullMode",
        "GetBackFaceCullMode", "SetSortMode", "SetLightingMode", "GetLightingMode", "GetSortMode",
        "SetDepthTestMode", "GetDepthTestMode", "SetDepthMaskMode", "GetDepthMaskMode",
        "SetShadowMode", "GetShadowMode", "GetFloat", "GetVec2", "GetVec3", "GetVec4", "GetMat3",
        "GetMat4", "Create", "Load"}},
    Font = {functions = {"DrawText", "GetTextWidth", "GetHeight", "Load"}},
    Stream = {functions = {"GetPos", "Seek", "GetSize", "EOF", "ReadUChar", "ReadInt",
                           "ReadShort", "ReadUShort", "ReadUInt", "ReadFloat", "ReadString",
                           "ReadLine", "Read", "Write", "WriteUChar", "WriteInt", "WriteFloat",
                           "WriteString", "WriteLine", "WriteUShort"}},
    Interpreter = {functions = {
        "Reset", "Pop", "PushValue", "Remove", "GetStackSize", "PushFloat", "PushInt",
        "SetStackSize", "ExecuteString", "Invoke", "GetField", "SetField", "SetTable",
        "GetTable", "GetGlobal", "PushString", "IsString", "ToString", "PushObject",
        "PushCObject", "IsObject", "ToObject", "SetGlobal", "IsFunction", "IsTable", "IsBool",
        "ToBool", "NewTable", "CollectGarbage", "PushVec2", "PushVec3", "PushVec4", "PushMat3",
        "PushMat4", "PushAABB", "PushBool", "ExecuteFile", "EvaluateFile", "EvaluateString",
        "PushNull", "Connect", "Disconnect", "IsConnected", "CheckError"}},
    Debug = {functions = {"Assert", "Error", "Stop"}},
    System = {functions = {"GetMemoryUsage", "CollectGarbage", "GetProperty", "Print",
                           "GetPlatformName"}},
    Time = {functions = {"Update", "GetCurrent", "UPS", "Millisecs", "Resume", "Pause",
                         "GetSpeed", "Delay", "Step"}},
    Vec2 = {functions = {"new", "new_local", ".call", "Normalize", "ToString", "Length",
                         "DistanceToPoint"},
            fields = {"x", "y", "r", "g"}},
    Vec3 = {functions = {"new", "new_local", ".call", ".eq", ".seti", ".geti", ".sub", ".add",
                         ".mul", ".div", "xy", "zy", "xz", "Length", "Normalize", "Inverse",
                         "DistanceToPoint", "Cross", "Dot"},
            fields = {"x", "y", "z", "r", "g", "b"}},
    Vec4 = {functions = {"xy", "xyz", ".add", ".eq", ".mul", ".seti", ".geti"},
            fields = {"x", "y", "z", "w", "r", "g", "b", "a"}},
    dVec3 = {functions = {"new", "new_local", ".call", ".eq", ".seti", ".geti", ".sub", ".add",
                          ".mul", ".div", "Length", "Normalize", "Inverse", "DistanceToPoint",
                          "Cross", "Dot"},
             fields = {"x", "y", "z", "r", "g", "b"}},
    Math = {functions = {"Hex", "Sin", "Cos", "Tan", "ASin", "ACos", "ATan", "ATan2", "Degrees",
                         "Radians", "IncAngle", "Pow2", "Round", "Sgn", "Rnd", "Clamp", "Inc",
                         "Curve", "CurveAngle", "Mod", "Min", "Max", "Abs"}},
    Plane = {functions = {"new", "new_local", ".call", "Inverse", "DistanceToPoint", "Invert",
                          "Normalize", "IntersectsLine", "IntersectsPlanes"}},
    Mat3 = {functions = {"new", "new_local", ".call", ".mul", ".seti", ".geti", "Transpose",
                         "Inverse"}},
    Mat4 = {functions = {"new", "new_local", ".call", ".mul", ".eq", ".seti", ".geti",
                         "Transpose", "Inverse", "GetTranslation", "GetRotation", "GetScale",
                         "GetQuaternion", "Normalize"},
            fields = {"i", "j", "k", "t"}},
    Quat = {functions = {"new", "new_local", ".call", "ToString", "Inverse", "Multiply",
                         "Normalize", "Slerp"}},
    AABB = {functions = {"new", "new_local", ".call", "Update", "IntersectsPoint",
                         "IntersectsAABB", "IntersectsPlane", "IntersectsLine", "DistanceToPoint"},
            fields = {"min", "max", "center", "size", "radius"}},
    Transform = {functions = {"Point", "Vector", "Normal", "Rotation", "Plane"}},
    Camera = {functions = {"Create", "GetZoom", "SetDebugEntityBoxesMode", "SetDebugPhysicsMode",
                           "SetDebugNavigationMode", "Pick", "Project", "UnProject", "GetRange",
                           "SetRange", "SetProjectionMode", "GetProjectionMode", "SetClearColor",
                           "GetClearColor", "SetZoom", "SetFOV", "GetFOV"}},
    Light = {functions = {"SetRange", "GetRange"}},
    DirectionalLight = {functions = {"Create"}},
    PointLight = {functions = {"Create"}},
    SpotLight = {functions = {"SetConeAngles", "GetConeAngles", "Create"}},
    Model = {functions = {"AddSurface", "CountSurfaces", "GetSurface", "FindSurface", "Box",
                          "Sphere", "Cone", "Cylinder", "Create", "Load"}},
    Sprite = {functions = {"SetSize", "GetSize", "SetAngle", "Create"}},
    Surface = {functions = {
        "GetAABB", "GetMaterial", "Add", "GetVertexBinormal", "GetVertexTangent", "Pick",
        "FlipNormals", "SetMaterial", "CountVertices", "CountTriangles", "UpdateNormals",
        "AddTriangle", "AddIndice", "AddVertex", "SetVertexPosition", "SetVertexNormal",
        "SetVertexTexCoords", "SetVertexColor", "SetVertexTangent", "SetVertexBinormal",
        "GetVertexPosition", "GetVertexNormal", "GetVertexTexCoords", "GetVertexColor",
        "UpdateTangentsAndBinormals", "GetTriangleNormal", "Create"}},
    Emitter = {functions = {
        "SetEmissionShape", "GetEmissionShape", "SetEmissionVolume", "GetEmissionVolume",
        "SetVelocity", "GetVelocity", "SetAcceleration", "GetAcceleration", "SetRotationSpeed",
        "GetRotationSpeed", "SetRotationByVelocityMode", "GetRotationByVelocityMode",
        "SetReleaseQuantity", "GetReleaseQuantity", "SetInterval", "GetInterval", "SetLoopMode",
        "GetLoopMode", "SetParticleCount", "GetParticleCount", "SetDuration", "GetDuration",
        "Pause", "Play", "GetPaused", "SetMaxScale", "GetMaxScale", "CountAlphaControlPoints",
        "CountScaleControlPoints", "ClearAlphaControlPoints", "ClearScaleControlPoints",
        "AddAlphaControlPoint", "GetAlphaAtTime", "AddScaleControlPoint", "GetScaleAtTime",
        "SetFacingDirection", "GetFacingDirection", "SetAnimationRows", "GetAnimationRows",
        "SetAnimationColumns", "GetAnimationColumns", "SetAnimationCycles",
        "GetAnimationCycles", "Reset", "Update", "SetParticleColor", "GetParticleColor",
        "SetViewMode", "GetViewMode", "Create"}},
    Attractor = {functions = {"GetAlphaMode", "SetAlphaMode", "GetForce", "SetForce", "GetRange",
                              "SetRange", "Create"},
                 fields = {"range", "force", "fadeOut"}},
    Joint = {functions = {"SetLimits", "GetLimits", "Hinge", "Ball", "Slider", "Fixed"}},
    Shape = {functions = {"Box", "Cylinder", "Cone", "Sphere", "ConvexHull", "PolyMesh",
                          "ConvexDecomposition", "Load"}},
    Entity = {functions = {
        "GetDistanceToEntity", "EmitSound", "GetCulled", "SetOcclusionCullingMode",
        "GetOcclusionCullingMode", "SetCharacterControllerAngle", "GetCharacterControllerAngle",
        "GetPhysicsMode", "GetAirborne", "GetCrouched", "GoToPoint", "Follow", "Stop", "SetInput",
        "SetPhysicsMode", "RemoveAnimationSequence", "ExtractAnimationSequence", "SetPickMode",
        "GetPickMode", "SetQuaternion", "GetQuaternion", "CopyAnimations", "LoadAnimation",
        "GetAnimationFrame", "CountAnimations", "GetAnimationLength", "LockMatrix", "UnlockMatrix",
        "GetParent", "SetAnimationFrame", "GetComponent", "SetFriction", "GetPickRadius",
        "SetPickRadius", "GetGravityMode", "SetGravityMode", "SetSweptCollisionMode",
        "GetSweptCollisionMode", "BuildShape", "SetMass", "GetMass", "GetViewRange", "SetViewRange",
        "SetString", "CallFunction", "SetObject", "SetFloat", "AddForce", "AddTorque", "GetVelocity",
        "GetPointVelocity", "GetOmega", "Pick", "SetPosition", "Translate", "OnCollision", "Turn",
        "Debug", "SetRotation", "SetScale", "GetPosition", "GetRotation", "GetScale", "GetMatrix",
        "SetCollisionType", "GetCollisionType", "SetColor", "SetIntensity", "GetIntensity", "Move",
        "AlignToVector", "Point", "SetMatrix", "GetAABB", "UpdateAABB", "CopyTo", "Copy",
        "Instance", "CopyKids", "FindChild", "CountKeys", "GetKeyName", "GetKeyValue",
        "SetKeyValue", "ClearKeys", "Hide", "Show", "SetMaterial", "GetMaterial", "CountChildren",
        "GetChild", "SetParent", "Hidden", "PhysicsSetRotation", "PhysicsSetPosition",
        "AddPointForce", "SetNavigationMode", "GetNavigationMode", "SetShape", "GetShape",
        "CalcAverageOmega"},
              fields = {"world", "position", "rotation", "scale", "mat", "parent"}},
    World = {functions = {"Pick", "Update", "Render", "SetAmbientLight", "ForEachVisibleEntityDo",
                          "ForEachEntityInAABBDo", "Create", "SetCurrent", "GetCurrent"}},
    PickInfo = {functions = {"new", "new_local", ".call"},
                fields = {"position", "normal", "entity", "surface", "face", "triangle"}},
    Pivot = {functions = {"Create"}},
    Map = {functions = {"Load"}},
    Prefab = {functions = {"Load"}},
    Listener = {functions = {"Create"}},
}

local registry = debug.getregistry()

-- Type names: each a metatable in the registry naming itself, with its "const" twin.
local found = {}
for key, value in pairs(registry) do
    if type(key) == "string" and type(value) == "table" and registry[value] == key and
        key ~= "tolua_commonclass" then
        found[key] = true
    end
end
for _, name in ipairs(TYPE_NAMES) do
    check(found[name], name)
    check(found["const " .. name], "const " .. name)
    found[name], found["const " .. name] = nil, nil
end
eq(#TYPE_NAMES, 65)
eq(next(found), nil, "a type name no class declares")

local function Sorted(list)
    local copy = {}
    for i, v in ipairs(list or {}) do copy[i] = v end
    table.sort(copy)
    return copy
end

local function Keys(t, wanted)
    local keys = {}
    for key, value in pairs(t or {}) do
        if wanted(key, value) then keys[#keys + 1] = key end
    end
    table.sort(keys)
    return keys
end

eq(#CLASSES, 64)
for _, entry in ipairs(CLASSES) do
    local name, base = entry[1], entry[2]
    local class = rawget(_G, name)
    check(rawequal(class, registry[name]), name .. " is a global class")
    local parent = getmetatable(class)
    if base then
        check(rawequal(parent, registry[base]), name .. " derives from " .. base)
    else
        check(rawequal(parent, registry.tolua_commonclass), name .. " has no base")
    end
    local expected = MANIFEST[name] or {}
    local functions = Keys(class, function(key, value)
        return type(value) == "function" and not string.match(key, "^__") and key ~= ".collector"
    end)
    same(functions, Sorted(expected.functions), name .. " functions")
    local getters = Keys(rawget(class, ".get"), function() return true end)
    local setters = Keys(rawget(class, ".set"), function() return true end)
    local constants = Names(CONSTANTS[name] or {})
    local variables = Sorted(expected.fields)
    for _, constant in ipairs(constants) do variables[#variables + 1] = constant end
    table.sort(variables)
    same(getters, variables, name .. " variables")
    same(setters, Sorted(expected.fields), name .. " fields")
end

-- Each class's count of distinct function names, member fields and constants, and the totals
-- with the two global functions.
local COUNTS = {
    {"Object", 10, 0, 18}, {"Asset", 2, 1, 3}, {"Blend", 0, 0, 5}, {"Buffer", 3, 0, 0},
    {"Collision", 0, 0, 7}, {"Color", 0, 0, 2}, {"Component", 1, 0, 0}, {"Context", 21, 0, 0},
    {"Device", 3, 0, 2}, {"Driver", 1, 0, 0}, {"GraphicsDriver", 3, 0, 0},
    {"OpenGL2GraphicsDriver", 0, 0, 0}, {"OpenGLES2GraphicsDriver", 0, 0, 0},
    {"NetworkDriver", 2, 0, 0}, {"PhysicsDriver", 2, 0, 0},
    {"NewtonDynamicsPhysicsDriver", 0, 0, 0}, {"SoundDriver", 2, 0, 0},
    {"OpenALSoundDriver", 1, 0, 0}, {"Entity", 101, 6, 11}, {"Attractor", 7, 3, 0},
    {"Bone", 0, 0, 0}, {"Brush", 0, 0, 0}, {"Camera", 17, 0, 0}, {"Emitter", 50, 0, 0},
    {"Joint", 6, 0, 0}, {"Light", 2, 0, 0}, {"DirectionalLight", 1, 0, 0},
    {"PointLight", 1, 0, 0}, {"SpotLight", 3, 0, 0}, {"Listener", 1, 0, 0}, {"Model", 10, 0, 0},
    {"Pivot", 1, 0, 0}, {"Sprite", 4, 0, 0}, {"Event", 3, 3, 13}, {"Font", 4, 0, 4},
    {"Interpreter", 44, 0, 0}, {"Key", 0, 0, 101}, {"Map", 1, 0, 1}, {"Material", 32, 0, 0},
    {"AABB", 9, 5, 0}, {"dVec3", 16, 6, 0}, {"Mat3", 8, 0, 0}, {"Mat4", 14, 4, 0},
    {"Math", 23, 0, 0}, {"Plane", 9, 0, 0}, {"Quat", 8, 0, 0}, {"Vec2", 7, 4, 0},
    {"Vec3", 19, 6, 0}, {"Vec4", 7, 8, 0}, {"PickInfo", 3, 6, 0}, {"Prefab", 1, 0, 0},
    {"Shader", 19, 0, 0}, {"Shape", 8, 0, 0}, {"Sound", 3, 0, 6}, {"Source", 17, 0, 0},
    {"Stream", 20, 0, 0}, {"Surface", 27, 0, 0}, {"Texture", 16, 0, 19}, {"Transform", 5, 0, 0},
    {"Window", 31, 0, 5}, {"World", 9, 0, 0}, {"Debug", 3, 0, 0}, {"System", 5, 0, 0},
    {"Time", 9, 0, 0}}
local names, variables = 2, 0
for _, count in ipairs(COUNTS) do
    local class = rawget(_G, count[1])
    local functions = Keys(class, function(key, value)
        return type(value) == "function" and not string.match(key, "^__") and key ~= ".collector"
    end)
    local fields = Keys(rawget(class, ".set"), function() return true end)
    local getters = Keys(rawget(class, ".get"), function() return true end)
    eq(#functions, count[2], count[1] .. " function names")
    eq(#fields, count[3], count[1] .. " fields")
    eq(#getters - #fields, count[4], count[1] .. " constants")
    names, variables = names + #functions, variables + #getters
end
eq(#COUNTS, 64)
eq(names, 637)
eq(variables, 249)

-- The engine's dofile and require replace Lua's.
eq(select("#", dofile("/no/such/file.lua")), 2)
