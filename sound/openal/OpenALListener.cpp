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
    // then the entity's x axis.
    ALfloat orientation[6] = {mat.j.x, mat.j.y, mat.j.z, mat.k.x, mat.k.y, mat.k.z};
    for (ALfloat& value : orientation) value = OpenALSoundDriver::Finite(value);
    alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace engine
