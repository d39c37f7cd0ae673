// Serialised objects read from a memory stream. The first byte picks the reader: odd bytes read
// object records with Object::ReadObject until the stream ends, even ones skip records as a plain
// Object does. Debug::Error is these readers' answer to a broken record.
#include "FuzzSupport.h"

#include "core/Bank.h"
#include "core/BankStream.h"
#include "core/Object.h"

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

}  // namespace

ENGINE_FUZZ_SEEDS(seeds) {
    seeds.Add("pivot.bin", Records({Object::PivotClass}));
    seeds.Add("model.bin", Records({Object::ModelClass}));
    seeds.Add("camera.bin", Records({Object::CameraClass}));
    seeds.Add("three.bin", Records({Object::PivotClass, Object::ModelClass, Object::CameraClass}));
    seeds.Add("skip.bin", Records({7, 7}, 0));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
