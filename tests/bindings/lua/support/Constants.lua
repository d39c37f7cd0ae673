-- The script constants, class by class in registration order: {name, value}. Key.Alt is the
-- Alt key's own code, as the window reports it.

CONSTANTS = {
    Object = {{"PivotClass", 1}, {"ModelClass", 2}, {"CameraClass", 3}, {"DirectionalLightClass", 4}, {"SpotLightClass", 5}, {"PointLightClass", 6}, {"ListenerClass", 7}, {"Vec2Class", 8}, {"Vec3Class", 9}, {"Vec4Class", 10}, {"Mat4Class", 11}, {"SurfaceClass", 12}, {"BrushClass", 13}, {"EmitterClass", 14}, {"AttractorClass", 15}, {"JointClass", 17}, {"LensFlareClass", 18}, {"BoneClass", 19}},
    Asset = {{"Unmanaged", 1}, {"CreateNew", 2}, {"LoadQuiet", 4}},
    Blend = {{"Solid", 0}, {"Alpha", 1}, {"Shade", 2}, {"Light", 3}, {"Mod2X", 4}},
    Collision = {{"None", 0}, {"Collide", 1}, {"Prop", 1}, {"Scene", 2}, {"Character", 3}, {"Trigger", 4}, {"Debris", 5}},
    Color = {{"Diffuse", 0}, {"Specular", 1}},
    Device = {{"Landscape", 0}, {"Portrait", 1}},
    Entity = {{"NearViewRange", 0}, {"MediumViewRange", 1}, {"FarViewRange", 2}, {"MaxViewRange", 3}, {"LocalAABB", 1}, {"GlobalAABB", 2}, {"RecursiveAABB", 4}, {"RigidBodyPhysics", 1}, {"CharacterPhysics", 2}, {"SpherePick", 1}, {"PolygonPick", 2}},
    Event = {{"TouchDown", 1}, {"TouchMove", 2}, {"TouchUp", 3}, {"WindowClose", 4}, {"WindowSize", 5}, {"WindowMove", 13}, {"WindowActivate", 6}, {"WindowDeactivate", 7}, {"KeyDown", 8}, {"KeyUp", 9}, {"MouseDown", 10}, {"MouseUp", 11}, {"MouseMove", 12}},
    Font = {{"Pixel", 0}, {"Smooth", 1}, {"LCD", 2}, {"English", 0}},
    Key = {{"Alt", 18}, {"BackSpace", 8}, {"CapsLock", 20}, {"ControlKey", 17}, {"Delete", 46}, {"Down", 40}, {"End", 35}, {"Enter", 13}, {"Escape", 27}, {"Home", 36}, {"Insert", 45}, {"Left", 37}, {"NumLock", 144}, {"PageDown", 34}, {"PageUp", 33}, {"RControlKey", 17}, {"Right", 39}, {"Shift", 16}, {"Space", 32}, {"Subtract", 189}, {"Tab", 9}, {"Up", 38}, {"Tilde", 192}, {"Equals", 187}, {"OpenBracket", 219}, {"CloseBracket", 221}, {"Backslash", 220}, {"Semicolon", 186}, {"Quotes", 222}, {"Comma", 188}, {"Period", 190}, {"Slash", 191}, {"WindowsKey", 91}, {"LButton", 1}, {"MButton", 4}, {"RButton", 2}, {"XButton1", 5}, {"XButton2", 6}, {"F1", 112}, {"F2", 113}, {"F3", 114}, {"F4", 115}, {"F5", 116}, {"F6", 117}, {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121}, {"F11", 122}, {"F12", 123}, {"A", 65}, {"B", 66}, {"C", 67}, {"D", 68}, {"E", 69}, {"F", 70}, {"G", 71}, {"H", 72}, {"I", 73}, {"J", 74}, {"K", 75}, {"L", 76}, {"M", 77}, {"N", 78}, {"O", 79}, {"P", 80}, {"Q", 81}, {"R", 82}, {"S", 83}, {"T", 84}, {"U", 85}, {"V", 86}, {"W", 87}, {"X", 88}, {"Y", 89}, {"Z", 90}, {"D0", 48}, {"D1", 49}, {"D2", 50}, {"D3", 51}, {"D4", 52}, {"D5", 53}, {"D6", 54}, {"D7", 55}, {"D8", 56}, {"D9", 57}, {"NumPad0", 96}, {"NumPad1", 97}, {"NumPad2", 98}, {"NumPad3", 99}, {"NumPad4", 100}, {"NumPad5", 101}, {"NumPad6", 102}, {"NumPad7", 103}, {"NumPad8", 104}, {"NumPad9", 105}, {"NumPadPeriod", 110}, {"NumPadDivide", 111}, {"NumPadMultiply", 106}, {"NumPadSubtract", 109}, {"NumPadAddition", 107}},
    Map = {{"LoadScripts", 16}},
    Sound = {{"Mono8", 1}, {"Stereo8", 2}, {"Mono16", 3}, {"Stereo16", 4}, {"Mono32", 5}, {"Stereo32", 6}},
    Texture = {{"Texture2D", 2}, {"Cubemap", 4}, {"RGBA8", 1}, {"RGBA", 1}, {"RGB", 7}, {"Depth", 12}, {"Alpha", 18}, {"Intensity", 19}, {"Pixel", 0}, {"Smooth", 1}, {"Diffuse", 0}, {"Normal", 1}, {"Specular", 2}, {"Displacement", 6}, {"Reflection", 4}, {"Emission", 5}, {"Lightmap", 3}, {"Ambient", 7}, {"Refraction", 8}},
    Window = {{"Titlebar", 1}, {"Resizable", 2}, {"Center", 16}, {"Hidden", 32}, {"FullScreen", 64}},
}
