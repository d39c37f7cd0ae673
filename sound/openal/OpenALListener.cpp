#include "sound/openal/OpenALListener.h"

#include "sound/openal/OpenALSoundDriver.h"

#include <AL/al.h>

namespace engine {

void OpenALListener::Hear() {
    Listener::Hear();
    const Vec3 t = OpenALSoundDriver::ToLibrary(mat.GetTranslation());
    alListener3f(AL_POSITION, t.x, t.y, t.z);
    // The entity faces along its z axis with y up. Under a mirror "at" across "up" points to
    // the entity's left, so "up" is turned round to keep on the right the side a mirrored camera
    // draws there.
    const float sign = mat.GetDeterminant() < 0 ? -1.0f : 1.0f;
    const Vec3 at = OpenALSoundDriver::ToLibrary(Vec3(mat.k.x, mat.k.y, mat.k.z));
    const Vec3 up = OpenALSoundDriver::ToLibrary(Vec3(mat.j.x, mat.j.y, mat.j.z)) * sign;
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace engine
