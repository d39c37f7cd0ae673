// Serialised objects read from a memory stream. The first byte picks the reader: odd bytes read
// object records with Object::ReadObject until the stream ends, even ones skip records as a plain
// Object does. Debug::Error is these readers' answer to a broken record.
#include "FuzzSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Object.h"
#include "scene/SceneClasses.h"

using namespace engine;

ENGINE_FUZZ_NEEDS_GRAPHICS;

namespace {

fuzz::Bytes Records(std::initializer_list<int> ids, unsigned char operation = 1) {
    fuzz::Writer stream;
    stream.Byte(operation);
    for (int id : ids) {
        stream.Int(id).Int(0).Int(8);
        for (int n = 0; n < 8; ++n) stream.Byte(static_cast<unsigned char>(n));
    }
    return stream.bytes;
}

// An entity record as the engine writes it: class id, local matrix and local box.
fuzz::Writer& Entity(fuzz::Writer& stream, int id, float x) {
    stream.Int(id);
    for (int n = 0; n < 16; ++n) stream.Float(n % 5 == 0 ? 1.0f : n == 12 ? x : 0.0f);
    for (float v : {-1.f, -1.f, -1.f, 1.f, 1.f, 1.f}) stream.Float(v);
    return stream;
}

// A model with a triangle surface (positions, colours, 16- or 32-bit indices) and a pivot and a
// camera below it.
fuzz::Bytes Triangle(int width) {
    fuzz::Writer stream;
    stream.Byte(1);
    Entity(stream, Object::ModelClass, 0).Int(1);
    stream.Int(2).Int(0).Int(3).Int(8).Int(36);
    for (int n = 0; n < 9; ++n) stream.Float(n % 4 == 0 ? 1.0f : 0.0f);
    stream.Int(5).Int(4).Int(2).Int(12);
    for (int n = 0; n < 12; ++n) stream.Byte(255);
    stream.Int(1).Int(width).Int(3 * width);
    for (int n = 0; n < 3; ++n) width == 2 ? stream.Raw(&n, 2) : stream.Int(n);
    stream.Int(2);
    Entity(stream, Object::PivotClass, 1);
    Entity(stream, Object::CameraClass, 2);
    return stream.bytes;
}

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    seeds.Add("triangle16.bin", Triangle(2));
    seeds.Add("triangle32.bin", Triangle(4));
    seeds.Add("pivot.bin", Records({Object::PivotClass}));
    seeds.Add("model.bin", Records({Object::ModelClass}));
    seeds.Add("camera.bin", Records({Object::CameraClass}));
    seeds.Add("three.bin", Records({Object::PivotClass, Object::ModelClass, Object::CameraClass}));
    seeds.Add("skip.bin", Records({7, 7}, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without the scene's classes known every record stops at its class id.
    static const bool registered = (SceneClasses::Register(), true);
    (void)registered;
    if (size < 1) return 0;
    Bank* bank = Bank::Create(static_cast<int>(size - 1));
    bank->Poke(0, data + 1, static_cast<int>(size - 1));
    BankStream* stream = BankStream::Create(bank, true);
    const bool objects = data[0] & 1;
    fuzz::AllowEngineError([&] {
        // A record's size may point backwards; stop once the stream stops advancing.
        for (int at = -1; !stream->Eof() && stream->GetPos() > at;) {
            at = stream->GetPos();
            if (objects) {
                if (Object* object = Object::ReadObject(stream)) object->Release();
            } else {
                Object().Read(stream);
            }
        }
    });
    stream->Release();
    return 0;
}
