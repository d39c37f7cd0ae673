#include "sound/openal/OpenALListener.h"

#include "sound/openal/OpenALSoundDriver.h"

#include <AL/al.h>

namespace engine {

void OpenALListener::Hear() {
    Listener::Hear();
    Vec3 t = mat.GetTranslation();
    alListener3f(AL_POSITION, OpenALSoundDriver::Finite(t.x), OpenALSoundDriver::Finite(t.y),
                 OpenALSoundDriver::Finite(t.z));
    // The second row goes as "at" and the third as "up": the library's right-hand axis is
    // then the entity's x axis. Under a mirror "at" across "up" points the other way, so "up"
    // is turned round to keep on the right the side a mirrored camera draws there.
    const float up = mat.GetDeterminant() < 0 ? -1.0f : 1.0f;
    ALfloat orientation[6] = {mat.j.x, mat.j.y, mat.j.z, up * mat.k.x, up * mat.k.y, up * mat.k.z};
    for (ALfloat& value : orientation) value = OpenALSoundDriver::Finite(value);
    alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace engine
